/*
 * Builds the escaped copy in one left-to-right pass over the bytes. An ASCII byte is handled alone
 * by the switch. Any other byte starts a UTF-8 sequence that is decoded and checked, then either
 * copied whole or escaped. A byte that does not begin a valid sequence is escaped by itself and
 * the scan resumes at the next byte, so one bad byte never swallows the characters after it.
 */
#include "io/control_text.hpp"

#include <charconv>

namespace io {

std::string escape_controls(std::string_view text, bool escape_quotes) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    // Writes a byte as \x and two lower-case hex digits, high nibble first: 0x1B gives \x1b.
    auto byte_escape = [&out](unsigned char b) {
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 0xF];
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '"':
            case '\\':
                if (escape_quotes) {
                    out += '\\';
                }
                out += static_cast<char>(c);
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    byte_escape(c);
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        // One UTF-8 sequence: its length from the lead byte, its code point from all of it.
        const std::size_t len = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        bool valid = len > 0 && i + len <= text.size();
        char32_t cp = len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; valid && k < len; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            valid = (cont & 0xC0) == 0x80;
            cp = (cp << 6) | (cont & 0x3F);
        }
        // Rejects what the lead byte alone lets through: three-byte overlong forms, UTF-16
        // surrogates, four-byte overlong forms and values past U+10FFFF. Lead bytes 0xC0, 0xC1 and
        // 0xF5 up already got length 0, which covers the two-byte overlong forms.
        valid = valid && !(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
                !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        if (!valid) {
            byte_escape(c);
            ++i;
            continue;
        }
        const bool hidden = (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
                            (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
                            cp == 0x200E || cp == 0x200F || cp == 0x061C;
        if (hidden) {
            char buf[16];
            const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(cp), 16);
            out += "\\u{" + std::string(buf, r.ptr) + "}";
        } else {
            out.append(text, i, len);
        }
        i += len;
    }
    return out;
}

} // namespace io
