#pragma once
// The PDF report of one observing session: a header with the session's name, date, place,
// conditions and notes, then every observation with its object, category, time, description and
// attached images. Built first as a list of elements, then laid out on A4 pages in one go.

#include "database/database.hpp"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <string>
#include <vector>

namespace report {

/// Printed for a value that is empty in the database (or holds only blanks).
inline const QString EMPTY_VALUE = QStringLiteral("(no indicado)");

enum class Style { Title, Body, Heading2, Heading3 };

/// A piece of a paragraph's text. Text is always taken literally, never as markup.
struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
};

/// One element of the report, in reading order.
struct Element {
    enum class Kind { Paragraph, Space, Image };
    Kind kind = Kind::Paragraph;
    Style style = Style::Body; ///< paragraphs
    std::vector<Run> runs;     ///< paragraphs
    double height_pt = 0.0;    ///< spaces and images
    double width_pt = 0.0;     ///< images
    QString path;              ///< images: the stored path
    QImage image;              ///< images: the loaded picture, drawn at width_pt x height_pt
    /// Laid out on the same page as the element after it (an object's heading and description
    /// stay with its first picture), unless together they are taller than a page.
    bool keep_with_next = false;
};

/// Texts longer than this (a session's notes, a description, a name) are cut there in the report,
/// followed by TEXT_CAPPED_NOTE with the number of characters left out; the database keeps them.
inline constexpr qsizetype MAX_FIELD_CHARS = 20000;
inline const QString TEXT_CAPPED_NOTE =
    QStringLiteral("(texto recortado en el reporte: faltan %1 caracteres; el texto completo sigue "
                   "en la base de datos)");

/// The box every picture is fitted into, in points.
inline constexpr double IMAGE_WIDTH_PT = 400.0;
inline constexpr double IMAGE_HEIGHT_PT = 300.0;

/// The size, in points, of a picture of width_px x height_px fitted into the picture box with its
/// proportions kept: as large as the box allows, touching it on two sides.
QSizeF fitted_picture_size(int width_px, int height_px);

/// The value of a "Key: value" line of the notes (key compared without case, first line that
/// names it), or an empty text when no line names it. Observers keep weather and seeing there.
QString note_value(const QString& notes, const QString& key);

/// Reads the session and its observations and returns the report's elements. Image paths are
/// taken from the working directory when relative; a missing file is left out, a file that is
/// not a loadable image becomes an italic placeholder. Throws std::exception on a database error.
std::vector<Element> build_session_report(const std::string& db_path, long long session_id,
                                          int busy_timeout_ms = db::BUSY_TIMEOUT_MS);

/// Lays the elements out on A4 portrait pages and returns the PDF bytes.
/// Throws std::runtime_error when the document cannot be painted.
QByteArray render_report_pdf(const std::vector<Element>& elements);

/// Builds, renders and writes the report to pdf_path. The file is replaced only when the whole
/// document has been written; on any failure an existing file is left as it was.
/// Throws std::exception with the reason.
void write_session_report(const std::string& db_path, long long session_id, const QString& pdf_path,
                          int busy_timeout_ms = db::BUSY_TIMEOUT_MS);

} // namespace report
