#pragma once
// CSV of the common dialect: comma separator, double quotes only where needed (inner quotes
// doubled), CR LF record ends, UTF-8 without a byte-order mark. Part of the core library (no Qt).

#include <cstddef>
#include <functional>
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
/// A leading byte-order mark is skipped. `separator` is ',' for the common dialect; files saved by
/// spreadsheet programs under Spanish locales use ';'.
std::vector<std::vector<std::string>> parse(const std::string& text, char separator = ',');

/// One parsed record and the line of the file it starts on (1 for the first).
struct Record {
    std::size_t line = 0;
    std::vector<std::string> fields;
};

/// As parse, keeping the line each record starts on, for messages that name a line.
std::vector<Record> parse_records(const std::string& text, char separator = ',');

/// Asked now and then while a long text is parsed, with the bytes read so far; false stops.
using ParseProgress = std::function<bool(std::size_t bytes_done)>;

/// As parse_records, asking keep_going after every 1024 records; nothing when it said stop.
std::optional<std::vector<Record>> parse_records(const std::string& text, char separator,
                                                 const ParseProgress& keep_going);

/// The separator a file uses, judged by its first line: ';' when it holds more semicolons than
/// commas outside quotes, else ','.
char detect_separator(const std::string& text);

/// The text of a file as UTF-8 without a byte-order mark: valid UTF-8 is kept as it is, anything
/// else is read as Windows-1252 (what spreadsheet programs on Windows write).
std::string to_utf8(const std::string& bytes);

/// True when the bytes are valid UTF-8.
bool is_valid_utf8(const std::string& bytes);

} // namespace csv
