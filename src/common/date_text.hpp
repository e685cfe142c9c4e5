#pragma once
// Dates and times typed by people, always as UTC "AAAA-MM-DD HH:MM:SS".

#include <QString>

#include <optional>

/// A typed instant that names a real date.
struct TypedUtc {
    QString text; ///< "yyyy-MM-dd HH:mm:ss", two digits for every field after the year
    double jd = 0.0;
};

/// The instant typed in `text`: a four-digit year, then month, day, hour, minute and second of
/// one or two digits ("2025-3-7 21:30:0"), blanks allowed around. None for any other text, for an
/// impossible date or time (30 February, month 13, hour 24) and outside the years 1 to 9999.
std::optional<TypedUtc> parse_typed_utc(const QString& text);

/// The message that refuses a date field, naming it by its label: "Fecha (UTC): «2026-02-30
/// 22:00:00» no es una fecha válida. Escríbala como AAAA-MM-DD HH:MM:SS.".
QString date_refusal(const QString& field, const QString& text);
