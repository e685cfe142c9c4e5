#pragma once
// Numbers typed by people. Users in Spanish locales type a decimal comma, others a point; both are
// read the same way whatever the process locale is.

#include <optional>
#include <string_view>

namespace io {

/// The finite double written in `text`: optional blanks around it, an optional sign, digits with at
/// most one decimal separator ("," or "."), an optional exponent ("1,5e-3"). Anything else — an
/// empty text, letters, thousands separators ("1.234,5"), "inf", "nan", hexadecimal, a value out of
/// the double range — gives no value.
std::optional<double> parse_decimal(std::string_view text);

} // namespace io
