#include "io/number_text.hpp"

#include <array>
#include <cmath>

namespace io {
namespace {

// Room for any double in fixed form (309 integer digits) with the decimals asked for.
using NumberBuffer = std::array<char, 512>;

template <class... Format> std::string chars_text(double value, Format... format) {
    if (std::isnan(value)) {
        return "nan"; // to_chars would write "-nan" for a NaN with its sign bit set
    }
    NumberBuffer buf;
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, format...);
    return res.ec == std::errc() ? std::string(buf.data(), res.ptr) : std::string();
}

} // namespace

std::string number_text(double value) {
    return chars_text(value);
}

std::string number_text(double value, std::chars_format format) {
    return chars_text(value, format);
}

std::string number_text(double value, std::chars_format format, int precision) {
    return chars_text(value, format, precision);
}

std::optional<double> parse_decimal(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    std::string s(text);
    if (!s.empty() && s.front() == '+') {
        s.erase(0, 1); // from_chars takes no plus sign
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
            return std::nullopt;
        }
    }
    if (s.empty()) {
        return std::nullopt;
    }
    int separators = 0;
    for (char& c : s) {
        if (c == ',' || c == '.') {
            ++separators;
            c = '.';
        } else if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != 'e' && c != 'E') {
            return std::nullopt; // letters, blanks inside, "inf", "nan", hexadecimal
        }
    }
    if (separators > 1) {
        return std::nullopt;
    }
    double value = 0.0;
    const char* end = s.data() + s.size();
    const auto res = std::from_chars(s.data(), end, value, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace io
