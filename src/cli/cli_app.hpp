#pragma once
// The command-line companion: the numbers of the windows as CSV on standard output.

#include <iosfwd>

namespace cli {

/// Exit status of a refused command (bad input, unknown body, unreadable database).
inline constexpr int EXIT_REFUSED = 2;

/// Runs the command line; writes CSV to out and one-line errors to err; returns the exit status.
int run(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace cli
