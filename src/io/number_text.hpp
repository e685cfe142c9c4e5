#pragma once
// Numbers typed by people and numbers the program writes. Users in Spanish locales type a decimal
// comma, others a point; both are read the same way whatever the process locale is. Everything the
// program writes has '.' as its decimal point, whatever the locale: it is written here only.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace io {

/// The finite double written in `text`: optional blanks around it, an optional sign, digits with at
/// most one decimal separator ("," or "."), an optional exponent ("1,5e-3"). Anything else — an
/// empty text, letters, thousands separators ("1.234,5"), "inf", "nan", hexadecimal, a value out of
/// the double range — gives no value.
std::optional<double> parse_decimal(std::string_view text);

/// `value` as the shortest text that reads back to the same double, in fixed or scientific form,
/// whichever is shorter ("0.1", "2451545.5", "1e+16"), as std::to_chars writes it. Every NaN is
/// written "nan", the infinities "inf" and "-inf".
std::string number_text(double value);
/// The shortest round-trip text in one form: std::chars_format::scientific gives "1.5e-07".
std::string number_text(double value, std::chars_format format);
/// `value` rounded to `precision` digits after the point, in fixed ("2.50") or scientific
/// ("1.99e+30") form, as std::to_chars writes it.
std::string number_text(double value, std::chars_format format, int precision);

} // namespace io
