#include "io/control_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct Case {
    std::string_view text;
    bool escape_quotes;
    std::string_view shown;
};

// Everything that could break the line, drive a terminal or reorder the text after it is escaped;
// printable text in any script passes through unchanged.
const Case CASES[] = {
    {"Ceres", false, "Ceres"},
    {"Peñíscola ☾ 木星", false, "Peñíscola ☾ 木星"},
    {"a\nb\rc\td", false, "a\\nb\\rc\\td"},
    {"Vul\x1b[31mcano\x7f", false, "Vul\\x1b[31mcano\\x7f"},
    {"fin\xc2\x85", false, "fin\\u{85}"}, // NEL, a C1 control
    {"uno\xe2\x80\xa8"
     "dos\xe2\x80\xa9",
     false, "uno\\u{2028}dos\\u{2029}"},                         // separators
    {"falso\xe2\x80\xae", false, "falso\\u{202e}"},              // right-to-left override
    {"\xe2\x81\xa6x\xe2\x81\xa9", false, "\\u{2066}x\\u{2069}"}, // isolates
    {"\xe2\x80\x8fy\xd8\x9c", false, "\\u{200f}y\\u{61c}"},      // direction marks
    {"\xff\xc3", false, "\\xff\\xc3"},                           // not UTF-8
    {"\xed\xa0\x80", false, "\\xed\\xa0\\x80"},                  // a lone surrogate
    {"\xe0\x80\xaf", false, "\\xe0\\x80\\xaf"},                  // an overlong '/'
    {"di \"hola\" \\ ya", false, "di \"hola\" \\ ya"},
    {"di \"hola\" \\ ya", true, "di \\\"hola\\\" \\\\ ya"},
};

TEST(ControlTextTest, EscapesWhatCouldBreakTheLineAndKeepsTheRest) {
    for (const Case& c : CASES) {
        EXPECT_EQ(io::escape_controls(c.text, c.escape_quotes), std::string(c.shown))
            << "input: " << io::escape_controls(c.text, true);
    }
}

} // namespace
