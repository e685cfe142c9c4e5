#pragma once
// How the stores read a numeric cell, so that every table's NULLs and stray texts are read alike.

#include <SQLiteCpp/Column.h>

#include <cmath>
#include <optional>

namespace store {

/// The cell's number, or none for NULL, text or a blob.
inline std::optional<double> real_cell(const SQLite::Column& c) {
    if (c.isNull() || c.isText() || c.isBlob()) {
        return std::nullopt;
    }
    return c.getDouble();
}

/// As real_cell, and none for a value that is not finite either.
inline std::optional<double> finite_cell(const SQLite::Column& c) {
    const auto v = real_cell(c);
    return v && std::isfinite(*v) ? v : std::nullopt;
}

} // namespace store
