#pragma once

#include <QString>

#include <optional>

namespace io {

/// A year typed by the user: an optionally signed decimal whole number with blanks around it, or
/// none. A number too large for an int reads as INT_MAX or INT_MIN, which no year check accepts.
std::optional<int> parse_year(const QString& text);

} // namespace io
