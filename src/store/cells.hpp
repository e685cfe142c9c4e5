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

/// The cell's number as SQLite converts it, or none for NULL (an optional value of the diary).
inline std::optional<double> real_or_null(const SQLite::Column& c) {
    return c.isNull() ? std::nullopt : std::optional<double>(c.getDouble());
}

/// The cell's whole number, or none for NULL.
inline std::optional<int> int_or_null(const SQLite::Column& c) {
    return c.isNull() ? std::nullopt : std::optional<int>(c.getInt());
}

/// The row id a cell refers to, or none for NULL.
inline std::optional<long long> id_or_null(const SQLite::Column& c) {
    return c.isNull() ? std::nullopt : std::optional<long long>(c.getInt64());
}

/// As real_cell, and none for a value that is not finite either.
inline std::optional<double> finite_cell(const SQLite::Column& c) {
    const auto v = real_cell(c);
    return v && std::isfinite(*v) ? v : std::nullopt;
}

} // namespace store
