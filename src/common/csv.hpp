#pragma once
// CSV of the common dialect: comma separator, double quotes only where needed (inner quotes
// doubled), CR LF record ends, UTF-8 without a byte-order mark. Part of the core library (no Qt).

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace csv {

class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Shortest decimal text that reads back to the same double, written as Python writes floats:
/// always with a point or an exponent ("1.0", "40.4168"), exponent form with a sign and at least
/// two digits for magnitudes below 1e-4 or from 1e16 up ("1e-05", "1e+16"); "inf", "-inf", "nan".
std::string format_real(double value);

/// A cell: NULL, integer, real or text.
using Cell = std::variant<std::monostate, long long, double, std::string>;

/// The text of a cell: empty for NULL, decimal integers, format_real for reals, text as is.
std::string cell_text(const Cell& cell);

/// Quotes a field only when it holds a comma, a double quote, CR or LF.
std::string quote_field(const std::string& field);

/// One record: the fields quoted as needed, joined by commas, ended by CR LF.
std::string format_record(const std::vector<std::string>& fields);

/// Parses CSV text (records ended by CR LF or LF; the last may lack its end). Throws CsvError
/// with the line number for a quote inside an unquoted field, text after a closing quote, an
/// unterminated quoted field or text that is not valid UTF-8. An empty text has no records.
std::vector<std::vector<std::string>> parse(const std::string& text);

/// True when the bytes are valid UTF-8.
bool is_valid_utf8(const std::string& bytes);

} // namespace csv
