#pragma once
// Problems that have no window to be shown in (a table that could not be read while drawing, a
// look-up that failed behind a list) go to the console, one line each, through this one place.

#include <exception>
#include <string_view>

namespace console {

/// Writes "<context>: <what the exception says>" as one line on the standard output, flushed.
void report(std::string_view context, const std::exception& e);

} // namespace console
