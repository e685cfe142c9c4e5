#include "forms/session_report.hpp"

#include "database/data_folder.hpp"
#include "io/regular_file.hpp"
#include "io/save_file.hpp"
#include "observations/observation_log.hpp"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace report {

namespace {

// Pictures are drawn at no more than 300 dots per inch of their box: larger captures only make the
// file heavier.
constexpr double MAX_IMAGE_DPI = 300.0;
constexpr int MAX_IMAGE_WIDTH_PX = static_cast<int>(IMAGE_WIDTH_PT * MAX_IMAGE_DPI / 72.0 + 0.5);
constexpr int MAX_IMAGE_HEIGHT_PX = static_cast<int>(IMAGE_HEIGHT_PT * MAX_IMAGE_DPI / 72.0 + 0.5);
constexpr int PDF_RESOLUTION_DPI = 600;

const QString NO_DESCRIPTION = QStringLiteral("(sin descripción)");
const QString NO_NAME = QStringLiteral("(sin nombre)");
const QString NO_CATEGORY = QStringLiteral("sin categoría");

QString shown_text(QString text) {
    // Line ends typed on any system become plain line feeds, one paragraph per line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Laying out a paragraph takes time that grows faster than its length: a pasted megabyte of
    // text would hold the window for minutes. The report shows the start and says what was left.
    if (text.size() > MAX_FIELD_CHARS) {
        const qsizetype left = text.size() - MAX_FIELD_CHARS;
        text.truncate(MAX_FIELD_CHARS);
        text += QStringLiteral(" […] ") + TEXT_CAPPED_NOTE.arg(QString::number(left));
    }
    return text;
}

QString or_placeholder(const QString& value, const QString& placeholder) {
    return value.trimmed().isEmpty() ? placeholder : value;
}

Element paragraph(Style style, std::vector<Run> runs) {
    Element e;
    e.kind = Element::Kind::Paragraph;
    e.style = style;
    e.runs = std::move(runs);
    return e;
}

Element space(double height_pt) {
    Element e;
    e.kind = Element::Kind::Space;
    e.height_pt = height_pt;
    return e;
}

Element labelled(const QString& label, const QString& value) {
    return paragraph(Style::Body, {{label, true, false}, {QStringLiteral(" ") + value}});
}

QImage load_picture(const QString& path) {
    if (!io::is_regular_file(path)) {
        return {}; // a FIFO or a device would never finish reading
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (!image.isNull() &&
        (image.width() > MAX_IMAGE_WIDTH_PX || image.height() > MAX_IMAGE_HEIGHT_PX)) {
        // Shrunk whole, never squeezed: the picture keeps its shape.
        image = image.scaled(MAX_IMAGE_WIDTH_PX, MAX_IMAGE_HEIGHT_PX, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    }
    return image;
}

// --- Layout -------------------------------------------------------------------------------------

constexpr int BOX_OBJECT = QTextFormat::UserObject + 1;
constexpr int IMAGE_PROPERTY = QTextFormat::UserProperty + 1;
constexpr int WIDTH_PT_PROPERTY = QTextFormat::UserProperty + 2;
constexpr int HEIGHT_PT_PROPERTY = QTextFormat::UserProperty + 3;

double points_to_device(const QTextDocument* doc, double points, bool horizontal) {
    const QPaintDevice* dev = doc->documentLayout()->paintDevice();
    const double dpi = dev ? (horizontal ? dev->logicalDpiX() : dev->logicalDpiY()) : 72.0;
    return points * dpi / 72.0;
}

// A box of a size given in points: a picture drawn into it (the box already has the picture's
// proportions), or an empty gap. Qt scales the lengths of its own formats from screen pixels,
// so exact point sizes go through this object instead.
class BoxHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    /// The page being painted, in document coordinates: a box is drawn only on the page where it
    /// starts, so the edge of the next page's picture never leaks into this one.
    QRectF page;

    QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override {
        return {points_to_device(doc, format.doubleProperty(WIDTH_PT_PROPERTY), true),
                points_to_device(doc, format.doubleProperty(HEIGHT_PT_PROPERTY), false)};
    }
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override {
        const QImage image = format.property(IMAGE_PROPERTY).value<QImage>();
        if (image.isNull() || rect.top() < page.top() - 1 || rect.top() >= page.bottom()) {
            return;
        }
        painter->drawImage(rect, image);
    }
};

double style_point_size(Style style) {
    switch (style) {
    case Style::Title:
        return 20.0;
    case Style::Heading2:
        return 15.0;
    case Style::Heading3:
        return 12.5;
    case Style::Body:
        break;
    }
    return 10.5;
}

class DocumentBuilder {
public:
    explicit DocumentBuilder(QTextDocument& doc) : cursor_(&doc) {}

    /// The first and last block each added element occupies, in order of adding.
    std::vector<std::pair<int, int>> blocks;

    void add(const Element& e) {
        const int first = first_ ? 0 : cursor_.blockNumber() + 1;
        add_element(e);
        blocks.emplace_back(first, cursor_.blockNumber());
    }

private:
    void add_element(const Element& e) {
        switch (e.kind) {
        case Element::Kind::Paragraph:
            add_paragraph(e);
            break;
        case Element::Kind::Space:
            add_space(e.height_pt);
            break;
        case Element::Kind::Image:
            add_image(e);
            break;
        }
    }

    void new_block(const QTextBlockFormat& block, const QTextCharFormat& chars) {
        if (first_) {
            cursor_.setBlockFormat(block);
            cursor_.setBlockCharFormat(chars);
            first_ = false;
        } else {
            cursor_.insertBlock(block, chars);
        }
    }

    void add_paragraph(const Element& e) {
        QTextBlockFormat block;
        // A small gap after each paragraph, in Qt's screen-pixel units (scaled to the page);
        // the exact gaps the report asks for are spaces.
        block.setBottomMargin(e.style == Style::Body ? 4 : 8);
        if (e.style == Style::Title) {
            block.setHeadingLevel(1);
        } else if (e.style == Style::Heading2) {
            block.setHeadingLevel(2);
        } else if (e.style == Style::Heading3) {
            block.setHeadingLevel(3);
        }
        QTextCharFormat chars;
        chars.setFontPointSize(style_point_size(e.style));
        new_block(block, chars);
        for (const Run& run : e.runs) {
            QTextCharFormat f = chars;
            f.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(run.italic);
            // insertText takes the text literally: markup in a note stays visible as typed.
            cursor_.insertText(run.text, f);
        }
    }

    // Spaces and pictures are boxes alone on their line; the line's tiny font keeps it no taller
    // than the box.
    void add_box(double width_pt, double height_pt, const QImage& image) {
        QTextCharFormat chars;
        chars.setFontPointSize(1.0);
        new_block(QTextBlockFormat(), chars);
        QTextCharFormat object = chars;
        object.setObjectType(BOX_OBJECT);
        object.setProperty(IMAGE_PROPERTY, image);
        object.setProperty(WIDTH_PT_PROPERTY, width_pt);
        object.setProperty(HEIGHT_PT_PROPERTY, height_pt);
        cursor_.insertText(QString(QChar::ObjectReplacementCharacter), object);
    }

    void add_space(double height_pt) { add_box(0.01, height_pt, QImage()); }

    void add_image(const Element& e) { add_box(e.width_pt, e.height_pt, e.image); }

    QTextCursor cursor_;
    bool first_ = true;
};

// Moves the start of each run of elements marked keep_with_next (and the element that ends it) to a
// new page when the run would otherwise be split between pages, so a heading never sits at the
// foot of one page with its picture on the next. A run taller than a page is left to flow.
void keep_runs_together(QTextDocument& doc, const std::vector<Element>& elements,
                        const std::vector<std::pair<int, int>>& blocks, double page_height) {
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    auto rect_of = [&](int block) {
        return layout->blockBoundingRect(doc.findBlockByNumber(block));
    };
    auto page_of = [&](double y) { return static_cast<int>(std::floor(y / page_height)); };
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i].keep_with_next || (i > 0 && elements[i - 1].keep_with_next)) {
            continue;
        }
        std::size_t last = i;
        while (last + 1 < elements.size() && elements[last].keep_with_next) {
            ++last;
        }
        // Laid out again after every break put in before: ask for positions afresh.
        const QRectF top = rect_of(blocks[i].first);
        const QRectF bottom = rect_of(blocks[last].second);
        const int first_page = page_of(top.top());
        const bool split = page_of(bottom.bottom() - 0.5) != first_page;
        const bool at_page_top = top.top() - first_page * page_height < 1.0;
        if (split && !at_page_top && bottom.bottom() - top.top() <= page_height) {
            QTextCursor cursor(doc.findBlockByNumber(blocks[i].first));
            QTextBlockFormat format = cursor.blockFormat();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.setBlockFormat(format);
        }
    }
}

} // namespace

QSizeF fitted_picture_size(int width_px, int height_px) {
    if (width_px <= 0 || height_px <= 0) {
        return {IMAGE_WIDTH_PT, IMAGE_HEIGHT_PT};
    }
    return QSizeF(width_px, height_px).scaled(IMAGE_WIDTH_PT, IMAGE_HEIGHT_PT, Qt::KeepAspectRatio);
}

QString note_value(const QString& notes, const QString& key) {
    const QStringList lines =
        QString(notes).replace(QLatin1Char('\r'), QLatin1Char('\n')).split('\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (!line.startsWith(key, Qt::CaseInsensitive)) {
            continue;
        }
        const QString rest = line.mid(key.size()).trimmed();
        if (rest.startsWith(QLatin1Char(':'))) {
            return rest.mid(1).trimmed();
        }
    }
    return {};
}

// What the observation was made with and under which sky, as report lines; none when nothing of
// it was stored.
std::vector<Element> equipment_lines(const observations::ReportObservation& o) {
    std::vector<Element> out;
    const observations::ObservationEquipment& e = o.equipment;
    QStringList pieces;
    auto add = [&pieces](const QString& label, const QString& name) {
        if (!name.trimmed().isEmpty()) {
            pieces << (label.isEmpty() ? name : label + QStringLiteral(" ") + name);
        }
    };
    add(QString(), shown_text(o.telescope));
    add(QStringLiteral("ocular"), shown_text(o.eyepiece));
    add(QStringLiteral("lente"), shown_text(o.lens));
    add(QStringLiteral("filtro"), shown_text(o.filter));
    add(QStringLiteral("cámara"), shown_text(o.camera));
    if (e.magnification) {
        pieces << QString::number(*e.magnification) + QStringLiteral("×");
    }
    if (!pieces.isEmpty()) {
        out.push_back(labelled(QStringLiteral("Equipo:"), pieces.join(QStringLiteral(", "))));
    }
    QStringList sky;
    if (e.seeing) {
        sky << QStringLiteral("seeing ") +
                   QString::fromStdString(observations::antoniadi_numeral(*e.seeing)) +
                   QStringLiteral(" (Antoniadi)");
    }
    if (e.sky_nelm) {
        sky << QStringLiteral("magnitud límite a simple vista ") + QString::number(*e.sky_nelm);
    }
    if (e.sky_sqm) {
        sky << QStringLiteral("SQM ") + QString::number(*e.sky_sqm) +
                   QStringLiteral(" mag/arcsec²");
    }
    if (!sky.isEmpty()) {
        out.push_back(labelled(QStringLiteral("Cielo:"), sky.join(QStringLiteral(", "))));
    }
    if (e.rating) {
        out.push_back(labelled(QStringLiteral("Valoración:"),
                               QString::number(*e.rating) + QStringLiteral(" de 7")));
    }
    return out;
}

std::vector<Element> build_session_report(const std::string& db_path, long long session_id,
                                          int busy_timeout_ms) {
    const observations::SessionReportData data =
        observations::ObservationLog(db_path, busy_timeout_ms).read_session_report_data(session_id);

    std::vector<Element> out;
    if (data.session) {
        const QString name = shown_text(data.session->name);
        const QString date_utc = shown_text(data.session->date_utc);
        const QString notes = shown_text(data.session->notes);
        const QString place = shown_text(data.session->place);
        out.push_back(paragraph(Style::Title, {{QStringLiteral("Reporte de Observación: ") +
                                                    or_placeholder(name, NO_NAME),
                                                true, false}}));
        out.push_back(space(12));
        out.push_back(
            labelled(QStringLiteral("Fecha (UTC):"), or_placeholder(date_utc, EMPTY_VALUE)));
        out.push_back(labelled(QStringLiteral("Ubicación:"), or_placeholder(place, EMPTY_VALUE)));
        out.push_back(
            labelled(QStringLiteral("Clima:"),
                     or_placeholder(note_value(notes, QStringLiteral("Clima")), EMPTY_VALUE)));
        out.push_back(
            labelled(QStringLiteral("Seeing:"),
                     or_placeholder(note_value(notes, QStringLiteral("Seeing")), EMPTY_VALUE)));
        out.push_back(labelled(QStringLiteral("Notas:"), or_placeholder(notes, EMPTY_VALUE)));
        out.push_back(space(20));
    }
    if (data.observations.empty()) {
        return out;
    }
    out.push_back(
        paragraph(Style::Heading2, {{QStringLiteral("Objetos Observados:"), true, false}}));
    for (const observations::ReportObservation& stored : data.observations) {
        const QString object_name = shown_text(stored.object_name);
        const QString category = shown_text(stored.category);
        const QString utc = shown_text(stored.utc);
        const QString description = shown_text(stored.description);
        const std::size_t heading_at = out.size();
        out.push_back(paragraph(Style::Heading3,
                                {{or_placeholder(object_name, NO_NAME), true, false},
                                 {QStringLiteral(" (") + or_placeholder(category, NO_CATEGORY) +
                                  QStringLiteral(") - ") + or_placeholder(utc, EMPTY_VALUE)}}));
        if (description.trimmed().isEmpty()) {
            out.push_back(paragraph(Style::Body, {{NO_DESCRIPTION, false, true}}));
        } else {
            out.push_back(paragraph(Style::Body, {{description}}));
        }
        for (Element& line : equipment_lines(stored)) {
            out.push_back(std::move(line));
        }
        for (const QString& stored_path : stored.picture_paths) {
            const QString path =
                stored_path.isEmpty()
                    ? QString()
                    : QString::fromStdString(db::picture_file(stored_path.toStdString()).string());
            if (path.isEmpty() || !QFileInfo::exists(path)) {
                continue; // a picture deleted from disk leaves no trace in the report
            }
            out.push_back(space(10));
            QImage image = load_picture(path);
            if (image.isNull()) {
                out.push_back(
                    paragraph(Style::Body, {{QStringLiteral("[Imagen no se pudo cargar: ") +
                                                 stored_path + QStringLiteral("]"),
                                             false, true}}));
            } else {
                Element e;
                e.kind = Element::Kind::Image;
                const QSizeF size = fitted_picture_size(image.width(), image.height());
                e.width_pt = size.width();
                e.height_pt = size.height();
                e.path = stored_path; // as the diary lists it
                if (!out[heading_at].keep_with_next) {
                    // The heading, description and gap before the first picture stay with it.
                    for (std::size_t k = heading_at; k < out.size(); ++k) {
                        out[k].keep_with_next = true;
                    }
                }
                e.image = std::move(image);
                out.push_back(std::move(e));
            }
            out.push_back(space(10));
        }
        out.push_back(space(15));
    }
    return out;
}

QByteArray render_report_pdf(const std::vector<Element>& elements) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(PDF_RESOLUTION_DPI);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("Reporte de Observación"));

        QTextDocument doc;
        BoxHandler handler;
        doc.documentLayout()->setPaintDevice(&writer);
        doc.documentLayout()->registerHandler(BOX_OBJECT, &handler);
        doc.setDocumentMargin(0);
        QFont base;
        base.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")});
        base.setStyleHint(QFont::SansSerif);
        base.setPointSizeF(style_point_size(Style::Body));
        doc.setDefaultFont(base);
        const QSizeF page(writer.width(), writer.height());
        doc.setPageSize(page);

        DocumentBuilder builder(doc);
        for (const Element& e : elements) {
            builder.add(e);
        }
        keep_runs_together(doc, elements, builder.blocks, page.height());

        QPainter painter;
        if (!painter.begin(&writer)) {
            throw std::runtime_error("no se pudo preparar el documento PDF");
        }
        // Trailing gaps that spill over the last page's foot would only add a blank page.
        int pages = doc.pageCount();
        for (std::size_t i = elements.size(); i-- > 0;) {
            if (elements[i].kind != Element::Kind::Space) {
                const QRectF last = doc.documentLayout()->blockBoundingRect(
                    doc.findBlockByNumber(builder.blocks[i].second));
                pages = std::min(
                    pages, static_cast<int>(std::floor((last.bottom() - 0.5) / page.height())) + 1);
                break;
            }
        }
        for (int p = 0; p < pages; ++p) {
            if (p > 0) {
                writer.newPage();
            }
            handler.page = QRectF(QPointF(0, p * page.height()), page);
            painter.save();
            painter.translate(0, -p * page.height());
            doc.drawContents(&painter, handler.page);
            painter.restore();
        }
        if (!painter.end()) {
            throw std::runtime_error("no se pudo terminar el documento PDF");
        }
    }
    return bytes;
}

void write_session_report(const std::string& db_path, long long session_id, const QString& pdf_path,
                          int busy_timeout_ms) {
    const QByteArray pdf =
        render_report_pdf(build_session_report(db_path, session_id, busy_timeout_ms));
    if (const QString failed = io::save_file(pdf_path, pdf); !failed.isEmpty()) {
        throw std::runtime_error(failed.toStdString());
    }
}

} // namespace report

#include "session_report.moc"
