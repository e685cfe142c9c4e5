#pragma once
// Problems that have no window to be shown in (a table that could not be read while drawing, a
// look-up that failed behind a list) go to the console, one line each, through this one place.

#include <exception>
#include <iosfwd>
#include <string_view>

namespace console {

/// Writes "<context>: <what the exception says>" as one line on the standard output, flushed.
void report(std::string_view context, const std::exception& e);

/// Writes "<context>: <text>" as one line, as report does.
void report(std::string_view context, std::string_view text);

/// Sends the lines to `out` instead of the standard output (null: back to it). The command-line
/// companion keeps its standard output for its CSV.
void redirect(std::ostream* out);

} // namespace console
