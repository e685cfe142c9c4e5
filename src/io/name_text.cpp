#include "io/name_text.hpp"

#include <algorithm>
#include <vector>

namespace io {

namespace {

// The base letter of the second byte of a two-byte UTF-8 letter led by 0xC3 (U+00C0..U+00FF),
// lower case; 0 for the signs of that block that are no accented letter.
char base_of_c3(unsigned char second) {
    // U+00C0..U+00FF in order: ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ
    static constexpr char table[] = "aaaaaa\0ceeeeiiii\0nooooo\0ouuuuy\0\0"
                                    "aaaaaa\0ceeeeiiii\0nooooo\0ouuuuy\0y";
    if (second < 0x80 || second > 0xBF) {
        return 0;
    }
    return table[second - 0x80];
}

} // namespace

std::string folded_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == 0xC3 && i + 1 < name.size()) {
            if (const char base = base_of_c3(static_cast<unsigned char>(name[i + 1]))) {
                out += base;
                ++i;
                continue;
            }
        }
        out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
    }
    return out;
}

bool same_folded(std::string_view a, std::string_view b) {
    return folded_name(a) == folded_name(b);
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

} // namespace io
