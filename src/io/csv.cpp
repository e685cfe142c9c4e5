/*
 * Writes and reads CSV. For writing, cell_text turns a cell into text (reals through format_real),
 * and format_record joins the fields, each quoted by quote_field. For reading, to_utf8 first
 * brings the bytes to UTF-8 and detect_separator picks ',' or ';' from the first line.
 * parse_records then scans the text once with a small state machine, rejecting malformed quoting
 * and recording the line each record starts on; parse drops those line numbers.
 */
#include "io/csv.hpp"

#include "io/number_text.hpp"

#include <cmath>
#include <cstdlib>

namespace csv {

std::string format_real(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Shortest round-trip digits in scientific form, then laid out by the repr rule.
    const std::string sci = io::number_text(value, std::chars_format::scientific);
    // Split into mantissa and exponent, and the point dropped, leaving only the significant
    // digits: for 1234.5 the digits are 12345 and the exponent is 3.
    const auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    const int exp = std::stoi(sci.substr(epos + 1));
    const bool neg = !mant.empty() && mant[0] == '-';
    if (neg) {
        mant.erase(0, 1);
    }
    std::string digits;
    for (char c : mant) {
        if (c != '.') {
            digits += c;
        }
    }
    std::string out;
    // Positional form for exponents -4 to 15. With exponent 3 the first four digits form the
    // integer part, giving 1234.5. For 100.0 the digits are 1 and the exponent 2, so it is padded
    // with zeros to 100 and given ".0".
    if (exp >= -4 && exp < 16) {
        if (exp >= 0) {
            const auto int_len = static_cast<std::size_t>(exp) + 1;
            if (digits.size() <= int_len) {
                out = digits + std::string(int_len - digits.size(), '0') + ".0";
            } else {
                out = digits.substr(0, int_len) + "." + digits.substr(int_len);
            }
        } else {
            // Below 1 the digits follow -exp-1 zeros: 0.001 has exponent -3, so two zeros go
            // between the point and the digit 1.
            out = "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
        }
    } else {
        // One digit before the point, and a point only when more digits follow: 1e-05, 1.5e+20.
        out = digits.substr(0, 1);
        if (digits.size() > 1) {
            out += "." + digits.substr(1);
        }
        // Exponent with its sign and at least two digits ("1e-07", "1e+16").
        out += exp < 0 ? "e-" : "e+";
        const std::string e = std::to_string(std::abs(exp));
        if (e.size() < 2) {
            out += '0';
        }
        out += e;
    }
    return neg ? "-" + out : out;
}

std::string cell_text(const Cell& cell) {
    if (std::holds_alternative<long long>(cell)) {
        return std::to_string(std::get<long long>(cell));
    }
    if (std::holds_alternative<double>(cell)) {
        return format_real(std::get<double>(cell));
    }
    if (std::holds_alternative<std::string>(cell)) {
        return std::get<std::string>(cell);
    }
    return {};
}

std::string quote_field(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    // Otherwise each quote is doubled inside the outer quotes, so a field holding a"b is written
    // as "a""b".
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
    return out;
}

std::string format_record(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += quote_field(fields[i]);
    }
    // An empty vector and a vector holding one empty field both give a bare CR LF.
    out += "\r\n";
    return out;
}

bool is_valid_utf8(const std::string& bytes) {
    // Decodes each multi-byte sequence fully. It refuses lead bytes 0x80-0xBF and 0xF8 up,
    // truncated sequences, bad continuation bytes, values below min (C0 80 decodes to 0 and is
    // refused), values past U+10FFFF and surrogates.
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t len = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

namespace {

constexpr const char* BOM = "\xEF\xBB\xBF";

bool has_bom(const std::string& text) {
    return text.size() >= 3 && text.compare(0, 3, BOM) == 0;
}

// Encodes code points below 0x10000 in one to three bytes, which covers every value to_utf8
// passes.
void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string to_utf8(const std::string& bytes) {
    if (is_valid_utf8(bytes)) {
        // Valid text is returned as it is, apart from a leading byte-order mark. Plain ASCII is
        // valid UTF-8, so it never reaches the table.
        return has_bom(bytes) ? bytes.substr(3) : bytes;
    }
    // Windows-1252: Latin-1 except 0x80-0x9F, which hold typographic signs. The five bytes the
    // code page leaves unassigned map to the control characters of the same value.
    static constexpr unsigned HIGH[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Each byte becomes one code point: 0x80-0x9F through HIGH, and every other byte the code
        // point of the same value, so 0xE9 becomes U+00E9, two bytes in UTF-8.
        append_utf8(out, c >= 0x80 && c < 0xA0 ? HIGH[c - 0x80] : c);
    }
    return out;
}

char detect_separator(const std::string& text) {
    std::size_t commas = 0;
    std::size_t semicolons = 0;
    // Each quote toggles the flag, so separators inside quoted fields are not counted; a doubled
    // quote toggles twice and leaves the flag unchanged. The scan ends at the first line end
    // outside quotes. A tie, including none of either, gives ','.
    bool quoted = false;
    for (std::size_t i = has_bom(text) ? 3 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            break;
        } else if (!quoted && c == ',') {
            ++commas;
        } else if (!quoted && c == ';') {
            ++semicolons;
        }
    }
    return semicolons > commas ? ';' : ',';
}

std::vector<std::vector<std::string>> parse(const std::string& text, char separator) {
    std::vector<std::vector<std::string>> out;
    for (Record& r : parse_records(text, separator)) {
        out.push_back(std::move(r.fields));
    }
    return out;
}

std::vector<Record> parse_records(const std::string& text, char separator) {
    // An empty ParseProgress makes stopped() always false, so here the optional is always filled.
    return *parse_records(text, separator, ParseProgress());
}

std::optional<std::vector<Record>> parse_records(const std::string& text, char separator,
                                                 const ParseProgress& keep_going) {
    if (!is_valid_utf8(text)) {
        throw CsvError("el archivo no está codificado en UTF-8");
    }
    std::vector<Record> records;
    std::size_t record_line = 1;
    std::vector<std::string> record;
    std::string field;
    std::size_t line = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (has_bom(text)) {
        i = 3; // tolerate a byte-order mark written by other programs
    }
    if (i == n) {
        return records;
    }
    // Captures line by reference, so the message names the line reached when the error is found;
    // for an unclosed quote, that is where the text ran out.
    auto error = [&line](const char* what) {
        return CsvError(std::string(what) + " (línea " + std::to_string(line) + ")");
    };
    // The pending field always becomes the record's last field, so "a," ends as two fields: a and
    // an empty one.
    auto end_record = [&] {
        record.push_back(std::move(field));
        field.clear();
        records.push_back({record_line, std::move(record)});
        record.clear();
    };
    // Asked between records, so a stop never leaves a record half read.
    auto stopped = [&] { return keep_going && records.size() % 1024 == 0 && !keep_going(i); };
    bool at_field_start = true;
    while (i < n) {
        const char c = text[i];
        if (at_field_start && c == '"') {
            // Quoted field: runs to the closing quote; doubled quotes are one quote.
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                if (text[i] == '\n') {
                    ++line;
                }
                field += text[i++];
            }
            if (!closed) {
                throw error("comillas sin cerrar");
            }
            if (i < n && text[i] != separator && text[i] != '\r' && text[i] != '\n') {
                throw error("texto después de unas comillas de cierre");
            }
            // Marks that a field was read, so a quoted empty field "" at the very end of the text
            // still makes a record.
            at_field_start = false;
            continue;
        }
        if (c == separator) {
            record.push_back(std::move(field));
            field.clear();
            at_field_start = true;
            ++i;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r') {
                if (i + 1 >= n || text[i + 1] != '\n') {
                    throw error("retorno de carro sin salto de línea");
                }
                ++i;
            }
            ++i;
            end_record();
            ++line;
            // The next record starts on the line after this end. line also counts the LFs inside
            // quoted fields, so a record after a multi-line field gets its true starting line.
            record_line = line;
            at_field_start = true;
            if (stopped()) {
                return std::nullopt;
            }
        } else if (c == '"') {
            throw error("comillas dentro de un campo sin comillas");
        } else {
            field += c;
            at_field_start = false;
            ++i;
        }
    }
    // A text ending with a line end leaves nothing pending, so no empty record is added; a last
    // record without its end is closed here.
    if (!at_field_start || !record.empty() || !field.empty()) {
        end_record();
    }
    return records;
}

} // namespace csv
