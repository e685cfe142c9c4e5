#pragma once
// Text that comes from outside (typed arguments, names and messages of a web service) is shown on
// one line as it is written: it can neither break the line nor drive the terminal, nor reorder
// what follows it.

#include <string>
#include <string_view>

namespace io {

/// `text` (UTF-8) with every control character (C0, DEL, C1), line or paragraph separator and
/// direction mark or override written as an escape: "\n", "\r", "\t", "\x1b" for the other C0
/// characters and DEL, "\u{202e}" for the rest; a byte that is not part of valid UTF-8 becomes
/// "\xNN". With `escape_quotes`, '"' and '\\' are escaped too, for text shown inside quotes.
std::string escape_controls(std::string_view text, bool escape_quotes);

} // namespace io
