#pragma once
// The command-line companion: the numbers of the windows as CSV on standard output.

#include <iosfwd>

namespace cli {

/// Exit status of a refused command: bad input (a malformed number or date, an unknown body or
/// place, a value out of range). Nothing is written.
inline constexpr int EXIT_REFUSED = 2;
/// Exit status when a file cannot be read or written: the database missing, damaged, foreign,
/// older or locked, or the output not written.
inline constexpr int EXIT_FAILED = 1;

/// Runs the command line; writes CSV to out and one-line errors to err; returns the exit status.
int run(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace cli
