#include "common/date_text.hpp"

#include "astro/time.hpp"

std::optional<TypedUtc> parse_typed_utc(const QString& text) {
    const auto parsed = astro::parse_utc(text.trimmed().toStdString());
    if (!parsed) {
        return std::nullopt;
    }
    try {
        return TypedUtc{QString::fromStdString(astro::format_utc(*parsed)),
                        astro::utc_to_jd(*parsed)};
    } catch (const astro::TimeRangeError&) {
        return std::nullopt;
    }
}

QString date_refusal(const QString& field, const QString& text) {
    const QString how = QStringLiteral("Escríbala como AAAA-MM-DD HH:MM:SS.");
    if (text.trimmed().isEmpty()) {
        return field + QStringLiteral(": falta la fecha. ") + how;
    }
    return field + QStringLiteral(": «") + text.trimmed() +
           QStringLiteral("» no es una fecha válida. ") + how;
}
