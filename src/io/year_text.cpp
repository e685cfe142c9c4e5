#include "io/year_text.hpp"

#include <QRegularExpression>

#include <charconv>
#include <climits>
#include <string>

namespace io {

std::optional<int> parse_year(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?)([0-9]+)\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const std::string digits = m.captured(2).toStdString();
    const bool negative = m.captured(1) == QLatin1String("-");
    long long value = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (res.ec != std::errc() || value > INT_MAX) {
        return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace io
