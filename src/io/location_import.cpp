/*
 * Turns the bytes of a locations file into rows of cells ready to store. The bytes are brought to
 * UTF-8 and parsed with the separator detected from the header. Each record after the header is
 * then checked field by field against the column list. The first bad field throws, and rows are
 * returned only once every record has passed. Both stages report to one callback: the parse as the
 * first half of the share, the checks as the second.
 */
#include "io/location_import.hpp"

#include "io/number_text.hpp"

#include <algorithm>
#include <optional>

namespace io {

namespace {

// The place's coordinates must be given; its offset from UTC may be left empty.
bool required(const PlaceBound& b) {
    return std::string_view(b.column) != "tz";
}

// A field as the message quotes it: short, and with no control character that could break the
// message into lines.
std::string quoted(const std::string& field) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        // Counts characters by the bytes that do not continue a UTF-8 sequence. On the 41st it
        // stops with an ellipsis, so at most 40 characters are quoted.
        if ((c & 0xC0) != 0x80 && ++chars > 40) {
            out += "…";
            break;
        }
        // C0 controls and DEL become \x with two upper-case hex digits: a tab gives \x09.
        if (c < 0x20 || c == 0x7F) {
            static constexpr char HEX[] = "0123456789ABCDEF";
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        } else {
            out += field[i];
        }
    }
    return "«" + out + "»";
}

bool blank(const std::vector<std::string>& fields) {
    // A field of only spaces and tabs is blank. A record with no fields at all also counts as
    // blank.
    return std::all_of(fields.begin(), fields.end(), [](const std::string& f) {
        return f.find_first_not_of(" \t") == std::string::npos;
    });
}

} // namespace

std::vector<std::vector<csv::Cell>> read_locations_csv(const std::string& bytes,
                                                       const std::vector<std::string>& columns) {
    // An empty ReadProgress never stops either stage, so here the optional is always filled.
    return *read_locations_csv(bytes, columns, ReadProgress());
}

std::optional<std::vector<std::vector<csv::Cell>>>
read_locations_csv(const std::string& bytes, const std::vector<std::string>& columns,
                   const ReadProgress& keep_going) {
    const std::string text = csv::to_utf8(bytes);
    std::optional<std::vector<csv::Record>> parsed;
    try {
        csv::ParseProgress parsing;
        if (keep_going) {
            parsing = [&](std::size_t done) {
                // Bytes parsed map to 0 to 0.5 of the share: halfway through the text reports
                // 0.25.
                return keep_going(0.5 * static_cast<double>(done) /
                                  static_cast<double>(text.size()));
            };
        }
        parsed = csv::parse_records(text, csv::detect_separator(text), parsing);
    } catch (const csv::CsvError& e) {
        throw LocationImportError(e.what());
    }
    if (!parsed) {
        return std::nullopt;
    }
    const std::vector<csv::Record>& records = *parsed;
    std::vector<std::vector<csv::Cell>> rows;
    // The header record is not a row, hence one fewer; a file with only a header gives no rows.
    if (records.size() > 1) {
        rows.reserve(records.size() - 1);
    }
    for (std::size_t r = 1; r < records.size(); ++r) {
        if (keep_going && r % 1024 == 0 &&
            !keep_going(0.5 + 0.5 * static_cast<double>(r) / static_cast<double>(records.size()))) {
            return std::nullopt;
        }
        const csv::Record& rec = records[r];
        if (blank(rec.fields)) {
            continue;
        }
        const std::string where = "Línea " + std::to_string(rec.line) + ": ";
        auto fail = [&where](const std::string& what) { throw LocationImportError(where + what); };
        std::vector<csv::Cell> row(columns.size());
        // Position 0 stays NULL. Fields beyond the last column are never read, and missing ones
        // read as empty.
        for (std::size_t k = 1; k < columns.size(); ++k) {
            const std::string field = k < rec.fields.size() ? rec.fields[k] : std::string();
            const std::string& column = columns[k];
            const PlaceBound* bounds = place_bound(column);
            const bool empty = field.find_first_not_of(" \t") == std::string::npos;
            if (bounds) {
                if (empty) {
                    if (required(*bounds)) {
                        fail(std::string("falta la ") + bounds->label);
                    }
                    // An empty field that is not required (tz) stays NULL.
                    continue;
                }
                const std::optional<double> v = parse_decimal(field);
                if (!v) {
                    fail(std::string(bounds->label) + " " + quoted(field) + " no es un número");
                }
                if (!within(*bounds, *v)) {
                    fail(std::string(bounds->label) + " " + quoted(field) + " fuera de rango");
                }
                row[k] = *v;
            } else if (column == "name") {
                if (empty) {
                    fail("falta el nombre");
                }
                if (!place_name_fits(field)) {
                    fail("el nombre tiene más de " + std::to_string(MAX_LOCATION_NAME_CHARS) +
                         " caracteres");
                }
                // Text is stored as read, without trimming the spaces around it.
                row[k] = field;
            } else if (!empty) {
                row[k] = field;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace io
