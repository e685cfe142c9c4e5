#include "common/csv.hpp"

#include <charconv>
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
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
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
    if (exp >= -4 && exp < 16) {
        if (exp >= 0) {
            const auto int_len = static_cast<std::size_t>(exp) + 1;
            if (digits.size() <= int_len) {
                out = digits + std::string(int_len - digits.size(), '0') + ".0";
            } else {
                out = digits.substr(0, int_len) + "." + digits.substr(int_len);
            }
        } else {
            out = "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
        }
    } else {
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
    out += "\r\n";
    return out;
}

bool is_valid_utf8(const std::string& bytes) {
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

std::vector<std::vector<std::string>> parse(const std::string& text) {
    if (!is_valid_utf8(text)) {
        throw CsvError("el archivo no está codificado en UTF-8");
    }
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    std::size_t line = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (n >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        i = 3; // tolerate a byte-order mark written by other programs
    }
    if (i == n) {
        return records;
    }
    auto error = [&line](const char* what) {
        return CsvError(std::string(what) + " (línea " + std::to_string(line) + ")");
    };
    auto end_record = [&] {
        record.push_back(std::move(field));
        field.clear();
        records.push_back(std::move(record));
        record.clear();
    };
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
            if (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                throw error("texto después de unas comillas de cierre");
            }
            at_field_start = false;
            continue;
        }
        if (c == ',') {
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
            at_field_start = true;
        } else if (c == '"') {
            throw error("comillas dentro de un campo sin comillas");
        } else {
            field += c;
            at_field_start = false;
            ++i;
        }
    }
    if (!at_field_start || !record.empty() || !field.empty()) {
        end_record();
    }
    return records;
}

} // namespace csv
