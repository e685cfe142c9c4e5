#pragma once
// Binding one row's values to a prepared statement's parameters in the order of its columns, so
// that no insert numbers its parameters by hand.

#include <SQLiteCpp/Statement.h>

#include <optional>

namespace db {

/// Binds v to parameter i: a number or a text as it is (SQLiteCpp's own overloads).
template <class T> void bind_value(SQLite::Statement& st, int i, const T& v) {
    st.bind(i, v);
}

/// An absent value is stored as NULL.
template <class T> void bind_value(SQLite::Statement& st, int i, const std::optional<T>& v) {
    if (v) {
        bind_value(st, i, *v);
    } else {
        st.bind(i);
    }
}

/// Binds the values to the statement's parameters 1, 2, ... in turn.
template <class... T> void bind_values(SQLite::Statement& st, const T&... v) {
    int i = 0;
    (bind_value(st, ++i, v), ...);
}

/// Binds the values and runs the statement once, ready for the next row.
template <class... T> void insert_row(SQLite::Statement& st, const T&... v) {
    bind_values(st, v...);
    st.exec();
    st.reset();
}

} // namespace db
