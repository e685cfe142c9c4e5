// The import of Open Astronomy Log files: the whole document is read and checked first (each
// entity as a small tree), then stored in one transaction. Anything wrong in the file is named
// with its element and line before a single row is written.

#include "observations/oal.hpp"

#include "astro/time.hpp"
#include "database/schema_sql.hpp"
#include "io/number_text.hpp"
#include "observations/equipment_store.hpp"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <tuple>

namespace observations::oal {

namespace {

const QString XSI = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// One element with its attributes, text and children.
struct Node {
    QString name;
    std::map<QString, QString> attributes; ///< by local name; xsi:type as "xsi:type"
    QString text;
    std::vector<Node> children;
    qint64 line = 0;

    const Node* child(const QString& n) const {
        for (const Node& c : children) {
            if (c.name == n) {
                return &c;
            }
        }
        return nullptr;
    }
    QString attribute(const QString& n) const {
        const auto it = attributes.find(n);
        return it == attributes.end() ? QString() : it->second;
    }
    /// The schema type given with xsi:type, without its prefix.
    QString type() const {
        const QString t = attribute(QStringLiteral("xsi:type"));
        const qsizetype colon = t.indexOf(QLatin1Char(':'));
        return colon >= 0 ? t.mid(colon + 1) : t;
    }
};

[[noreturn]] void refuse(const Node& n, const QString& why) {
    throw ImportError(
        QStringLiteral("<%1> en la línea %2: %3").arg(n.name).arg(n.line).arg(why).toStdString());
}

Node read_node(QXmlStreamReader& r) {
    Node n;
    n.name = r.name().toString();
    n.line = r.lineNumber();
    for (const QXmlStreamAttribute& a : r.attributes()) {
        const QString key = a.namespaceUri() == XSI ? QStringLiteral("xsi:") + a.name().toString()
                                                    : a.name().toString();
        n.attributes[key] = a.value().toString();
    }
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            n.children.push_back(read_node(r));
        } else if (r.isCharacters()) {
            n.text += r.text();
        } else if (r.isEndElement()) {
            break;
        }
    }
    n.text = n.text.trimmed();
    return n;
}

// The element's text as a number, or the file is refused naming it.
double number_of(const Node& n) {
    const auto v = io::parse_decimal(n.text.toStdString());
    if (!v || n.text.contains(QLatin1Char(','))) {
        refuse(n, QStringLiteral("«%1» no es un número").arg(n.text));
    }
    return *v;
}

std::optional<double> optional_number(const Node& parent, const char* name) {
    const Node* n = parent.child(QString::fromLatin1(name));
    return n ? std::optional<double>(number_of(*n)) : std::nullopt;
}

const Node& required(const Node& parent, const char* name) {
    const Node* n = parent.child(QString::fromLatin1(name));
    if (!n) {
        refuse(parent, QStringLiteral("falta <%1>").arg(QString::fromLatin1(name)));
    }
    return *n;
}

// An angle in degrees from its unit attribute.
double degrees_of(const Node& n) {
    const double v = number_of(n);
    const QString unit = n.attribute(QStringLiteral("unit"));
    if (unit == QLatin1String("deg") || unit.isEmpty()) {
        return v;
    }
    if (unit == QLatin1String("arcmin")) {
        return v / 60.0;
    }
    if (unit == QLatin1String("arcsec")) {
        return v / 3600.0;
    }
    if (unit == QLatin1String("rad")) {
        return v * 180.0 / std::numbers::pi;
    }
    refuse(n, QStringLiteral("unidad de ángulo desconocida «%1»").arg(unit));
}

// An xsd:dateTime as the program's UTC text; a time without a zone is taken as UTC.
QString utc_of(const Node& n) {
    // Read with a zone always, so that the process's own zone plays no part.
    static const QRegularExpression zoned(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    const QString text = zoned.match(n.text).hasMatch() ? n.text : n.text + QLatin1Char('Z');
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) {
        refuse(n, QStringLiteral("«%1» no es una fecha y hora").arg(n.text));
    }
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

double jd_of(const QString& utc) {
    const auto t = astro::parse_utc(utc.toStdString());
    return t ? astro::utc_to_jd(*t) : 0.0;
}

// What the import reads of each entity.
struct Site {
    QString name;
    double lat = 0, lon = 0, tz_hours = 0;
    bool none = false; ///< the export's placeholder for a session without a place
};
struct Session {
    QString begin, end, notes;
    QString site;
};
struct Target {
    QString name, category;
    std::optional<double> ra_deg, dec_deg;
    bool referenced = false;
};
struct Scope {
    bool binoculars = false;
    Telescope telescope;
    Binocular binocular;
};
struct Observation {
    QString session, site, target, begin, description;
    QString scope, eyepiece, lens, filter, imager;
    ObservationEquipment equipment;
    std::vector<QString> images;
    qint64 line = 0;
};

QString category_of(const QString& type) {
    if (type == QLatin1String("PlanetTargetType") || type == QLatin1String("SunTargetType")) {
        return QStringLiteral("Planeta");
    }
    if (type == QLatin1String("MoonTargetType")) {
        return QStringLiteral("Luna");
    }
    if (type == QLatin1String("CometTargetType")) {
        return QStringLiteral("Cometa");
    }
    if (type == QLatin1String("MinorPlanetTargetType")) {
        return QStringLiteral("Asteroide");
    }
    if (type == QLatin1String("starTargetType") ||
        type == QLatin1String("variableStarTargetType")) {
        return QStringLiteral("Estrella");
    }
    if (type.startsWith(QLatin1String("deepSky"))) {
        return QStringLiteral("Cielo Profundo (DSO)");
    }
    return {};
}

class Document {
public:
    std::map<QString, Site> sites;
    std::map<QString, Session> sessions;
    std::vector<QString> session_order;
    std::map<QString, Target> targets;
    std::vector<QString> target_order;
    std::map<QString, Scope> scopes;
    std::vector<QString> scope_order;
    std::map<QString, Eyepiece> eyepieces;
    std::vector<QString> eyepiece_order;
    std::map<QString, Lens> lenses;
    std::vector<QString> lens_order;
    std::map<QString, Filter> filters;
    std::vector<QString> filter_order;
    std::map<QString, Camera> cameras;
    std::vector<QString> camera_order;
    std::set<QString> observers;
    std::vector<Observation> observations;
    QStringList skipped;

    void skip(const Node& n) { skipped << QStringLiteral("%1 (línea %2)").arg(n.name).arg(n.line); }

    // Skips every child not among the names read.
    void skip_unknown(const Node& n, std::initializer_list<const char*> known) {
        for (const Node& c : n.children) {
            bool read = false;
            for (const char* k : known) {
                read = read || c.name == QLatin1String(k);
            }
            if (!read) {
                skip(c);
            }
        }
    }

    QString id_of(const Node& n) {
        const QString id = n.attribute(QStringLiteral("id"));
        if (id.isEmpty()) {
            refuse(n, QStringLiteral("falta el atributo id"));
        }
        return id;
    }

    void read_container(const Node& c) {
        for (const Node& e : c.children) {
            read_entity(c.name, e);
        }
    }

    void read_entity(const QString& container, const Node& e) {
        if (container == QLatin1String("observers") && e.name == QLatin1String("observer")) {
            observers.insert(id_of(e));
        } else if (container == QLatin1String("sites") && e.name == QLatin1String("site")) {
            read_site(e);
        } else if (container == QLatin1String("sessions") && e.name == QLatin1String("session")) {
            read_session(e);
        } else if (container == QLatin1String("targets") && e.name == QLatin1String("target")) {
            read_target(e);
        } else if (container == QLatin1String("scopes") && e.name == QLatin1String("scope")) {
            read_scope(e);
        } else if (container == QLatin1String("eyepieces") && e.name == QLatin1String("eyepiece")) {
            read_eyepiece(e);
        } else if (container == QLatin1String("lenses") && e.name == QLatin1String("lens")) {
            read_lens(e);
        } else if (container == QLatin1String("filters") && e.name == QLatin1String("filter")) {
            read_filter(e);
        } else if (container == QLatin1String("imagers") && e.name == QLatin1String("imager")) {
            read_imager(e);
        } else {
            skip(e);
        }
    }

    void read_site(const Node& e) {
        Site s;
        s.name = required(e, "name").text;
        const Node& lat = required(e, "latitude");
        // Some producers nest the longitude inside the latitude.
        const Node* lon = e.child(QStringLiteral("longitude"));
        if (!lon) {
            lon = lat.child(QStringLiteral("longitude"));
        }
        if (!lon) {
            refuse(e, QStringLiteral("falta <longitude>"));
        }
        s.lat = degrees_of(lat);
        s.lon = degrees_of(*lon);
        if (!(std::abs(s.lat) <= 90.0)) {
            refuse(lat, QStringLiteral("latitud fuera de -90..90: %1").arg(lat.text));
        }
        if (!(s.lon >= -180.0 && s.lon <= 360.0)) {
            refuse(*lon, QStringLiteral("longitud fuera de -180..360: %1").arg(lon->text));
        }
        if (s.lon > 180.0) {
            s.lon -= 360.0;
        }
        if (const Node* tz = e.child(QStringLiteral("timezone"))) {
            const double minutes = number_of(*tz);
            if (!(std::abs(minutes) <= 24 * 60)) {
                refuse(*tz,
                       QStringLiteral("huso horario fuera de ±1440 minutos: %1").arg(tz->text));
            }
            s.tz_hours = minutes / 60.0;
        }
        s.none = s.name == NO_SITE_NAME && s.lat == 0.0 && s.lon == 0.0;
        skip_unknown(e, {"name", "latitude", "longitude", "timezone", "elevation", "code"});
        sites[id_of(e)] = s;
    }

    void read_session(const Node& e) {
        Session s;
        s.begin = utc_of(required(e, "begin"));
        if (const Node* end = e.child(QStringLiteral("end"))) {
            s.end = utc_of(*end);
        }
        s.site = required(e, "site").text;
        QStringList notes;
        if (const Node* w = e.child(QStringLiteral("weather")); w && !w->text.isEmpty()) {
            notes << QStringLiteral("Clima: ") + w->text;
        }
        if (const Node* q = e.child(QStringLiteral("equipment")); q && !q->text.isEmpty()) {
            notes << QStringLiteral("Equipo: ") + q->text;
        }
        if (const Node* c = e.child(QStringLiteral("comments")); c && !c->text.isEmpty()) {
            notes << c->text;
        }
        s.notes = notes.join(QLatin1Char('\n'));
        skip_unknown(
            e, {"begin", "end", "site", "weather", "equipment", "comments", "coObserver", "image"});
        const QString id = id_of(e);
        sessions[id] = s;
        session_order.push_back(id);
    }

    void read_target(const Node& e) {
        Target t;
        t.name = required(e, "name").text;
        if (t.name.isEmpty()) {
            refuse(e, QStringLiteral("el nombre está vacío"));
        }
        t.category = category_of(e.type());
        if (const Node* p = e.child(QStringLiteral("position"))) {
            const Node& ra = required(*p, "ra");
            const Node& dec = required(*p, "dec");
            t.ra_deg = degrees_of(ra);
            t.dec_deg = degrees_of(dec);
            if (!(*t.ra_deg >= 0.0 && *t.ra_deg < 360.0)) {
                refuse(ra, QStringLiteral("ascensión recta fuera de 0..360°: %1").arg(ra.text));
            }
            if (!(std::abs(*t.dec_deg) <= 90.0)) {
                refuse(dec, QStringLiteral("declinación fuera de -90..90°: %1").arg(dec.text));
            }
        }
        // Everything a deep-sky or star target adds (sizes, magnitudes, ...) is the catalogue's,
        // not the diary's: read past without a note.
        const QString id = id_of(e);
        targets[id] = t;
        target_order.push_back(id);
    }

    // A value of an equipment column checked by the equipment's own rules.
    void check_value(const Node& n, const char* table, const char* column, double v) {
        const std::string p = equipment_value_problem(table, column, io::number_text(v));
        if (!p.empty()) {
            refuse(n, QString::fromStdString(p));
        }
    }

    double checked(const Node& parent, const char* name, const char* table, const char* column) {
        const Node& n = required(parent, name);
        const double v = number_of(n);
        check_value(n, table, column, v);
        return v;
    }

    void read_scope(const Node& e) {
        Scope s;
        const QString model = required(e, "model").text;
        const QString type_code =
            e.child(QStringLiteral("type")) ? e.child(QStringLiteral("type"))->text : QString();
        if (e.child(QStringLiteral("focalLength"))) {
            s.telescope.name = model.toStdString();
            if (const TelescopeType* t = find_telescope_type(type_code.toStdString())) {
                s.telescope.type = t->name;
            }
            s.telescope.aperture_mm = checked(e, "aperture", "eq_telescopes", "aperture_mm");
            s.telescope.focal_length_mm =
                checked(e, "focalLength", "eq_telescopes", "focal_length_mm");
        } else if (e.child(QStringLiteral("magnification"))) {
            s.binoculars = true;
            s.binocular.name = model.toStdString();
            s.binocular.aperture_mm = checked(e, "aperture", "eq_binoculars", "aperture_mm");
            s.binocular.magnification =
                checked(e, "magnification", "eq_binoculars", "magnification");
            if (const Node* f = e.child(QStringLiteral("trueField"))) {
                s.binocular.true_field_deg = degrees_of(*f);
                check_value(*f, "eq_binoculars", "true_field_deg", s.binocular.true_field_deg);
            } else {
                s.binocular.true_field_deg = std::nan("");
            }
        } else {
            refuse(e, QStringLiteral("falta <focalLength> o <magnification>"));
        }
        skip_unknown(e, {"model", "type", "vendor", "aperture", "lightGrasp", "orientation",
                         "focalLength", "magnification", "trueField"});
        const QString id = id_of(e);
        scopes[id] = s;
        scope_order.push_back(id);
    }

    void read_eyepiece(const Node& e) {
        Eyepiece p;
        p.name = required(e, "model").text.toStdString();
        p.focal_length_mm = checked(e, "focalLength", "eq_eyepieces", "focal_length_mm");
        if (const Node* m = e.child(QStringLiteral("maxFocalLength"))) {
            p.max_focal_length_mm = number_of(*m);
            check_value(*m, "eq_eyepieces", "max_focal_length_mm", *p.max_focal_length_mm);
        }
        // "apparantFOV": the misspelling some producers write.
        const Node* fov = e.child(QStringLiteral("apparentFOV"));
        if (!fov) {
            fov = e.child(QStringLiteral("apparantFOV"));
        }
        p.apparent_fov_deg = std::nan("");
        if (fov) {
            p.apparent_fov_deg = degrees_of(*fov);
            check_value(*fov, "eq_eyepieces", "apparent_fov_deg", p.apparent_fov_deg);
        }
        skip_unknown(
            e, {"model", "vendor", "focalLength", "maxFocalLength", "apparentFOV", "apparantFOV"});
        const QString id = id_of(e);
        eyepieces[id] = p;
        eyepiece_order.push_back(id);
    }

    void read_lens(const Node& e) {
        Lens l;
        l.name = required(e, "model").text.toStdString();
        l.factor = checked(e, "factor", "eq_lenses", "factor");
        skip_unknown(e, {"model", "vendor", "factor"});
        const QString id = id_of(e);
        lenses[id] = l;
        lens_order.push_back(id);
    }

    void read_filter(const Node& e) {
        Filter f;
        f.name = required(e, "model").text.toStdString();
        const Node& type = required(e, "type");
        const FilterKind* kind = find_filter_kind(type.text.toStdString());
        if (!kind) {
            refuse(type, QStringLiteral("tipo de filtro desconocido «%1»").arg(type.text));
        }
        f.kind = kind->name;
        skip_unknown(e, {"model", "vendor", "type", "color", "wratten", "schott"});
        const QString id = id_of(e);
        filters[id] = f;
        filter_order.push_back(id);
    }

    void read_imager(const Node& e) {
        Camera c;
        c.name = required(e, "model").text.toStdString();
        const QString id = id_of(e);
        if (!e.child(QStringLiteral("pixelsX"))) {
            skip(e); // an imager of another kind: nothing the camera table can hold
            return;
        }
        c.pixels_x = std::llround(checked(e, "pixelsX", "eq_cameras", "pixels_x"));
        c.pixels_y = std::llround(checked(e, "pixelsY", "eq_cameras", "pixels_y"));
        c.pixel_size_um = std::nan("");
        c.sensor_width_mm = c.sensor_height_mm = std::nan("");
        if (const Node* size = e.child(QStringLiteral("pixelXSize"))) {
            c.pixel_size_um = number_of(*size);
            check_value(*size, "eq_cameras", "pixel_size_um", c.pixel_size_um);
            const double y = optional_number(e, "pixelYSize").value_or(c.pixel_size_um);
            c.sensor_width_mm = static_cast<double>(c.pixels_x) * c.pixel_size_um / 1000.0;
            c.sensor_height_mm = static_cast<double>(c.pixels_y) * y / 1000.0;
            check_value(*size, "eq_cameras", "sensor_width_mm", c.sensor_width_mm);
            check_value(*size, "eq_cameras", "sensor_height_mm", c.sensor_height_mm);
        }
        skip_unknown(e, {"model", "vendor", "remarks", "pixelsX", "pixelsY", "pixelXSize",
                         "pixelYSize", "binning"});
        cameras[id] = c;
        camera_order.push_back(id);
    }

    void read_observation(const Node& e) {
        Observation o;
        o.line = e.line;
        const Node& observer = required(e, "observer");
        if (!observers.count(observer.text)) {
            refuse(observer, QStringLiteral("no hay ningún observador «%1»").arg(observer.text));
        }
        auto ref = [&e](const char* name, bool needed, const auto& table) -> QString {
            const Node* n = e.child(QString::fromLatin1(name));
            if (!n) {
                if (needed) {
                    refuse(e, QStringLiteral("falta <%1>").arg(QString::fromLatin1(name)));
                }
                return {};
            }
            if (!table.count(n->text)) {
                refuse(*n, QStringLiteral("no hay ningún elemento con id «%1»").arg(n->text));
            }
            return n->text;
        };
        o.target = ref("target", true, targets);
        o.session = ref("session", false, sessions);
        o.site = ref("site", false, sites);
        o.scope = ref("scope", false, scopes);
        o.eyepiece = ref("eyepiece", false, eyepieces);
        o.lens = ref("lens", false, lenses);
        o.filter = ref("filter", false, filters);
        if (const Node* imager = e.child(QStringLiteral("imager"))) {
            // An imager of a kind left out is no missing reference.
            if (cameras.count(imager->text)) {
                o.imager = imager->text;
            }
        }
        o.begin = utc_of(required(e, "begin"));
        ObservationEquipment& q = o.equipment;
        if (const Node* f = e.child(QStringLiteral("faintestStar"))) {
            q.sky_nelm = number_of(*f);
        }
        if (const Node* sqm = e.child(QStringLiteral("sky-quality"))) {
            q.sky_sqm = number_of(*sqm);
            // A square arcminute holds 3600 square arcseconds: 2.5 log10(3600) magnitudes more.
            if (sqm->attribute(QStringLiteral("unit")) == QLatin1String("mags-per-squarearcmin")) {
                *q.sky_sqm += 2.5 * std::log10(3600.0);
            }
        }
        if (const Node* s = e.child(QStringLiteral("seeing"))) {
            const double v = number_of(*s);
            if (v != std::floor(v)) {
                refuse(*s, QStringLiteral("el seeing de Antoniadi es un entero de 1 a 5"));
            }
            q.seeing = static_cast<int>(v);
        }
        if (const Node* m = e.child(QStringLiteral("magnification"))) {
            q.magnification = number_of(*m);
        }
        QStringList descriptions;
        for (const Node& c : e.children) {
            if (c.name == QLatin1String("result")) {
                if (const Node* d = c.child(QStringLiteral("description"));
                    d && !d->text.isEmpty()) {
                    descriptions << d->text;
                }
                if (const Node* r = c.child(QStringLiteral("rating")); r && !q.rating) {
                    const double v = number_of(*r);
                    if (v != 99.0) { // 99: unknown
                        q.rating = static_cast<int>(v);
                    }
                }
            } else if (c.name == QLatin1String("image") && !c.text.isEmpty()) {
                o.images.push_back(c.text);
            }
        }
        o.description = descriptions.join(QStringLiteral("\n\n"));
        if (const std::string p = problem(q); !p.empty()) {
            refuse(e, QString::fromStdString(p));
        }
        skip_unknown(e, {"observer", "site", "session", "target", "begin", "end", "faintestStar",
                         "sky-quality", "seeing", "scope", "accessories", "eyepiece", "lens",
                         "filter", "magnification", "imager", "result", "image"});
        targets[o.target].referenced = true;
        observations.push_back(std::move(o));
    }
};

// Thrown when the progress callback asks to stop while the file is read.
struct Cancelled {};

Document parse(const QByteArray& xml, const Progress& progress) {
    QXmlStreamReader r(xml);
    Document doc;
    bool root_seen = false;
    std::vector<Node> deferred; // observations, read once every entity they refer to is known
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) {
            continue;
        }
        if (!root_seen) {
            root_seen = true;
            const QString ns = r.namespaceUri().toString();
            if (r.name() != QLatin1String("observations")) {
                throw ImportError(QStringLiteral("<%1> en la línea %2: no es un archivo OAL (el "
                                                 "elemento raíz debe ser <observations>)")
                                      .arg(r.name().toString())
                                      .arg(r.lineNumber())
                                      .toStdString());
            }
            const auto& known = known_namespaces();
            if (std::find(known.begin(), known.end(), ns) == known.end()) {
                throw ImportError(QStringLiteral("<observations> en la línea %1: espacio de "
                                                 "nombres desconocido «%2»")
                                      .arg(r.lineNumber())
                                      .arg(ns)
                                      .toStdString());
            }
            continue;
        }
        Node n = read_node(r);
        if (n.name == QLatin1String("observation")) {
            deferred.push_back(std::move(n));
        } else if (n.name == QLatin1String("observers") || n.name == QLatin1String("sites") ||
                   n.name == QLatin1String("sessions") || n.name == QLatin1String("targets") ||
                   n.name == QLatin1String("scopes") || n.name == QLatin1String("eyepieces") ||
                   n.name == QLatin1String("lenses") || n.name == QLatin1String("filters") ||
                   n.name == QLatin1String("imagers")) {
            doc.read_container(n);
        } else {
            doc.skip(n);
        }
    }
    if (r.hasError()) {
        throw ImportError(QStringLiteral("XML mal formado en la línea %1, columna %2: %3")
                              .arg(r.lineNumber())
                              .arg(r.columnNumber())
                              .arg(r.errorString())
                              .toStdString());
    }
    if (!root_seen) {
        throw ImportError("el archivo está vacío o no es XML");
    }
    for (const auto& [id, s] : doc.sessions) {
        if (!doc.sites.count(s.site)) {
            throw ImportError(QStringLiteral("<site> de la sesión «%1»: no hay ningún lugar «%2»")
                                  .arg(id, s.site)
                                  .toStdString());
        }
    }
    for (std::size_t k = 0; k < deferred.size(); ++k) {
        doc.read_observation(deferred[k]);
        if (progress && k % 256 == 0 &&
            !progress(0.3 * static_cast<double>(k) / static_cast<double>(deferred.size()))) {
            throw Cancelled{};
        }
    }
    return doc;
}

std::optional<long long> optional_id(SQLite::Statement& q) {
    return q.executeStep() ? std::optional<long long>(q.getColumn(0).getInt64()) : std::nullopt;
}

void bind_real_or_null(SQLite::Statement& q, int i, double v) {
    if (std::isnan(v)) {
        q.bind(i);
    } else {
        q.bind(i, v);
    }
}

// Stores the document; returns false when cancelled (the caller rolls back).
bool store(SQLite::Database& conn, const Document& doc, ImportSummary& sum,
           const Progress& progress) {
    ensure_equipment_schema(conn);

    // Places: the same name at the same coordinates is the same place.
    std::map<QString, std::optional<long long>> location_of;
    {
        SQLite::Statement find(conn, "SELECT id FROM observer_locations WHERE name = ? AND "
                                     "abs(lat - ?) < 1e-6 AND abs(lon - ?) < 1e-6 ORDER BY id "
                                     "LIMIT 1");
        SQLite::Statement add(conn, "INSERT INTO observer_locations(name, country, lat, lon, tz) "
                                    "VALUES(?, '', ?, ?, ?)");
        std::map<QString, long long> added_now;
        for (const auto& [id, s] : doc.sites) {
            if (s.none) {
                location_of[id] = std::nullopt;
                continue;
            }
            find.reset();
            find.bind(1, s.name.toStdString());
            find.bind(2, s.lat);
            find.bind(3, s.lon);
            if (const auto found = optional_id(find)) {
                location_of[id] = found;
                ++sum.sites.existing;
                continue;
            }
            add.reset();
            add.bind(1, s.name.toStdString());
            add.bind(2, s.lat);
            add.bind(3, s.lon);
            add.bind(4, s.tz_hours);
            add.exec();
            location_of[id] = conn.getLastInsertRowid();
            ++sum.sites.added;
        }
    }

    // Equipment: the same name with the same values is the same piece.
    std::map<QString, long long> telescope_of, binocular_of, eyepiece_of, lens_of, filter_of,
        camera_of;
    auto match_or_add = [&conn](const char* find_sql, const char* add_sql, auto bind,
                                ImportCount& count) {
        SQLite::Statement find(conn, find_sql);
        bind(find, false);
        if (const auto found = optional_id(find)) {
            ++count.existing;
            return *found;
        }
        SQLite::Statement add(conn, add_sql);
        bind(add, true);
        add.exec();
        ++count.added;
        return static_cast<long long>(conn.getLastInsertRowid());
    };
    for (const QString& id : doc.scope_order) {
        const Scope& s = doc.scopes.at(id);
        if (s.binoculars) {
            const Binocular& b = s.binocular;
            binocular_of[id] = match_or_add(
                "SELECT id FROM eq_binoculars WHERE name = ?1 AND magnification = ?2 AND "
                "aperture_mm = ?3 AND true_field_deg IS ?4",
                "INSERT INTO eq_binoculars(name, magnification, aperture_mm, true_field_deg) "
                "VALUES(?1, ?2, ?3, ?4)",
                [&b](SQLite::Statement& q, bool) {
                    q.bind(1, b.name);
                    q.bind(2, b.magnification);
                    q.bind(3, b.aperture_mm);
                    bind_real_or_null(q, 4, b.true_field_deg);
                },
                sum.telescopes);
        } else {
            const Telescope& t = s.telescope;
            telescope_of[id] = match_or_add(
                "SELECT id FROM eq_telescopes WHERE name = ?1 AND aperture_mm = ?3 AND "
                "focal_length_mm = ?4 AND ifnull(type, '') = ifnull(?2, '')",
                "INSERT INTO eq_telescopes(name, type, aperture_mm, focal_length_mm, "
                "obstruction_pct) VALUES(?1, ?2, ?3, ?4, 0)",
                [&t](SQLite::Statement& q, bool) {
                    q.bind(1, t.name);
                    if (t.type.empty()) {
                        q.bind(2);
                    } else {
                        q.bind(2, t.type);
                    }
                    q.bind(3, t.aperture_mm);
                    q.bind(4, t.focal_length_mm);
                },
                sum.telescopes);
        }
    }
    for (const QString& id : doc.eyepiece_order) {
        const Eyepiece& e = doc.eyepieces.at(id);
        eyepiece_of[id] = match_or_add(
            "SELECT id FROM eq_eyepieces WHERE name = ?1 AND focal_length_mm = ?2 AND "
            "max_focal_length_mm IS ?3 AND apparent_fov_deg IS ?4",
            "INSERT INTO eq_eyepieces(name, focal_length_mm, max_focal_length_mm, "
            "apparent_fov_deg) VALUES(?1, ?2, ?3, ?4)",
            [&e](SQLite::Statement& q, bool) {
                q.bind(1, e.name);
                q.bind(2, e.focal_length_mm);
                bind_real_or_null(q, 3, e.max_focal_length_mm.value_or(std::nan("")));
                bind_real_or_null(q, 4, e.apparent_fov_deg);
            },
            sum.eyepieces);
    }
    for (const QString& id : doc.lens_order) {
        const Lens& l = doc.lenses.at(id);
        lens_of[id] = match_or_add(
            "SELECT id FROM eq_lenses WHERE name = ?1 AND factor = ?2",
            "INSERT INTO eq_lenses(name, factor) VALUES(?1, ?2)",
            [&l](SQLite::Statement& q, bool) {
                q.bind(1, l.name);
                q.bind(2, l.factor);
            },
            sum.lenses);
    }
    for (const QString& id : doc.filter_order) {
        const Filter& f = doc.filters.at(id);
        filter_of[id] = match_or_add(
            "SELECT id FROM eq_filters WHERE name = ?1 AND kind = ?2",
            "INSERT INTO eq_filters(name, kind) VALUES(?1, ?2)",
            [&f](SQLite::Statement& q, bool) {
                q.bind(1, f.name);
                q.bind(2, f.kind);
            },
            sum.filters);
    }
    for (const QString& id : doc.camera_order) {
        const Camera& c = doc.cameras.at(id);
        camera_of[id] = match_or_add(
            "SELECT id FROM eq_cameras WHERE name = ?1 AND pixels_x = ?2 AND pixels_y = ?3 AND "
            "pixel_size_um IS ?4",
            "INSERT INTO eq_cameras(name, pixels_x, pixels_y, pixel_size_um, sensor_width_mm, "
            "sensor_height_mm) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
            [&c](SQLite::Statement& q, bool adding) {
                q.bind(1, c.name);
                q.bind(2, static_cast<std::int64_t>(c.pixels_x));
                q.bind(3, static_cast<std::int64_t>(c.pixels_y));
                bind_real_or_null(q, 4, c.pixel_size_um);
                if (adding) {
                    bind_real_or_null(q, 5, c.sensor_width_mm);
                    bind_real_or_null(q, 6, c.sensor_height_mm);
                }
            },
            sum.cameras);
    }

    // Sessions: the same start at the same place is the same session.
    SQLite::Statement find_session(conn, "SELECT id FROM obs_sessions WHERE date_utc = ? AND "
                                         "location_id IS ? ORDER BY id LIMIT 1");
    SQLite::Statement add_session(conn, "INSERT INTO obs_sessions(name, location_id, date_utc, "
                                        "date_jd, end_utc, notes) VALUES(?, ?, ?, ?, ?, ?)");
    auto session_row = [&](const QString& begin, const QString& end,
                           const std::optional<long long>& location, const QString& site_name,
                           const QString& notes) {
        find_session.reset();
        find_session.bind(1, begin.toStdString());
        if (location) {
            find_session.bind(2, static_cast<std::int64_t>(*location));
        } else {
            find_session.bind(2);
        }
        if (const auto found = optional_id(find_session)) {
            ++sum.sessions.existing;
            return *found;
        }
        const QString day = begin.left(10);
        add_session.reset();
        add_session.bind(1, (site_name.isEmpty() ? QStringLiteral("Sesión ") + day
                                                 : site_name + QStringLiteral(" ") + day)
                                .toStdString());
        if (location) {
            add_session.bind(2, static_cast<std::int64_t>(*location));
        } else {
            add_session.bind(2);
        }
        add_session.bind(3, begin.toStdString());
        add_session.bind(4, jd_of(begin));
        add_session.bind(5, end.toStdString());
        add_session.bind(6, notes.toStdString());
        add_session.exec();
        ++sum.sessions.added;
        return static_cast<long long>(conn.getLastInsertRowid());
    };
    std::map<QString, long long> session_of;
    for (const QString& id : doc.session_order) {
        const Session& s = doc.sessions.at(id);
        const Site& site = doc.sites.at(s.site);
        session_of[id] = session_row(s.begin, s.end, location_of.at(s.site),
                                     site.none ? QString() : site.name, s.notes);
    }

    // Observations, each filed under its session's object of the target's name.
    // What the diary holds already, read once: the tables have no index on these columns, and a
    // query per observation would make a large import quadratic.
    std::map<std::pair<long long, QString>, long long> object_cache;
    std::set<std::pair<long long, QString>> counted_objects;
    std::set<std::tuple<long long, long long, QString>> stored;
    {
        SQLite::Statement objects(conn, "SELECT session_id, object_name, id FROM obs_objects "
                                        "WHERE session_id IS NOT NULL ORDER BY id DESC");
        while (objects.executeStep()) {
            // Descending: the first row of a name wins, as the diary files observations.
            object_cache[{objects.getColumn(0).getInt64(),
                          QString::fromStdString(objects.getColumn(1).getString())}] =
                objects.getColumn(2).getInt64();
        }
        SQLite::Statement made(conn, "SELECT session_id, object_id, utc FROM obs_observations "
                                     "WHERE session_id IS NOT NULL AND object_id IS NOT NULL");
        while (made.executeStep()) {
            stored.insert({made.getColumn(0).getInt64(), made.getColumn(1).getInt64(),
                           QString::fromStdString(made.getColumn(2).getString())});
        }
    }
    SQLite::Statement add_object(conn, "INSERT INTO obs_objects(session_id, object_name, "
                                       "description) VALUES(?, ?, ?)");
    SQLite::Statement add_observation(
        conn, "INSERT INTO obs_observations(session_id, object_id, description, utc, jd, ra_deg, "
              "dec_deg, telescope_id, binocular_id, eyepiece_id, lens_id, filter_id, camera_id, "
              "magnification, seeing, sky_nelm, sky_sqm, rating) "
              "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement add_image(conn, "INSERT INTO obs_images(session_id, object_id, "
                                      "observation_id, path, format) VALUES(?, ?, ?, ?, ?)");
    // Observations without a session are gathered by day and place into one.
    std::map<std::pair<QString, QString>, QString> first_of_day;
    for (const Observation& o : doc.observations) {
        if (o.session.isEmpty()) {
            auto& first = first_of_day[{o.begin.left(10), o.site}];
            if (first.isEmpty() || o.begin < first) {
                first = o.begin;
            }
        }
    }
    std::map<std::pair<QString, QString>, long long> day_session;
    auto bind_opt = [](SQLite::Statement& q, int i, const auto& v) {
        if (v) {
            q.bind(i, *v);
        } else {
            q.bind(i);
        }
    };
    auto id_in = [](const std::map<QString, long long>& m,
                    const QString& key) -> std::optional<std::int64_t> {
        const auto it = m.find(key);
        return it == m.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    };
    const std::size_t total = doc.observations.size();
    for (std::size_t k = 0; k < total; ++k) {
        const Observation& o = doc.observations[k];
        if (progress && k % 256 == 0 &&
            !progress(0.3 + 0.7 * static_cast<double>(k) / static_cast<double>(total))) {
            return false;
        }
        long long session = 0;
        if (!o.session.isEmpty()) {
            session = session_of.at(o.session);
        } else {
            const auto key = std::make_pair(o.begin.left(10), o.site);
            auto it = day_session.find(key);
            if (it == day_session.end()) {
                const Site* site = o.site.isEmpty() ? nullptr : &doc.sites.at(o.site);
                const std::optional<long long> location =
                    site ? location_of.at(o.site) : std::nullopt;
                it = day_session
                         .emplace(key, session_row(first_of_day.at(key), QString(), location,
                                                   site && !site->none ? site->name : QString(),
                                                   QString()))
                         .first;
            }
            session = it->second;
        }
        const Target& target = doc.targets.at(o.target);
        long long object = 0;
        const auto cache_key = std::make_pair(session, target.name);
        if (const auto cached = object_cache.find(cache_key); cached != object_cache.end()) {
            object = cached->second;
            if (counted_objects.insert(cache_key).second) {
                ++sum.targets.existing;
            }
        } else {
            {
                add_object.reset();
                add_object.bind(1, static_cast<std::int64_t>(session));
                add_object.bind(2, target.name.toStdString());
                add_object.bind(3, target.category.toStdString());
                add_object.exec();
                object = conn.getLastInsertRowid();
                ++sum.targets.added;
            }
            object_cache[cache_key] = object;
            counted_objects.insert(cache_key);
        }
        if (!stored.insert({session, object, o.begin}).second) {
            ++sum.observations.existing;
            continue;
        }
        const ObservationEquipment& e = o.equipment;
        SQLite::Statement& q = add_observation;
        q.reset();
        q.bind(1, static_cast<std::int64_t>(session));
        q.bind(2, static_cast<std::int64_t>(object));
        q.bind(3, o.description.toStdString());
        q.bind(4, o.begin.toStdString());
        q.bind(5, jd_of(o.begin));
        bind_opt(q, 6, target.ra_deg);
        bind_opt(q, 7, target.dec_deg);
        bind_opt(q, 8, id_in(telescope_of, o.scope));
        bind_opt(q, 9, id_in(binocular_of, o.scope));
        bind_opt(q, 10, id_in(eyepiece_of, o.eyepiece));
        bind_opt(q, 11, id_in(lens_of, o.lens));
        bind_opt(q, 12, id_in(filter_of, o.filter));
        bind_opt(q, 13, id_in(camera_of, o.imager));
        bind_opt(q, 14, e.magnification);
        bind_opt(q, 15, e.seeing);
        bind_opt(q, 16, e.sky_nelm);
        bind_opt(q, 17, e.sky_sqm);
        bind_opt(q, 18, e.rating);
        q.exec();
        const std::int64_t observation = conn.getLastInsertRowid();
        ++sum.observations.added;
        for (const QString& path : o.images) {
            add_image.reset();
            add_image.bind(1, static_cast<std::int64_t>(session));
            add_image.bind(2, static_cast<std::int64_t>(object));
            add_image.bind(3, observation);
            add_image.bind(4, path.toStdString());
            add_image.bind(5, QFileInfo(path).suffix().toLower().toStdString());
            add_image.exec();
        }
    }

    // Targets no observation refers to: the observing list.
    bool list_ready = false;
    for (const QString& id : doc.target_order) {
        const Target& t = doc.targets.at(id);
        if (t.referenced) {
            continue;
        }
        if (!list_ready) {
            conn.exec(db::sql::CREATE_OBSERVING_LIST);
            list_ready = true;
        }
        SQLite::Statement present(conn, "SELECT 1 FROM observing_list WHERE name = ?");
        present.bind(1, t.name.toStdString());
        if (present.executeStep()) {
            ++sum.targets.existing;
            continue;
        }
        SQLite::Statement add(conn, "INSERT INTO observing_list(name) VALUES(?)");
        add.bind(1, t.name.toStdString());
        add.exec();
        ++sum.targets.added;
    }
    return true;
}

} // namespace

ImportSummary import_log(const std::string& db_path, const QByteArray& xml,
                         const Progress& progress) {
    ImportSummary sum;
    Document doc;
    try {
        doc = parse(xml, progress);
    } catch (const Cancelled&) {
        sum.cancelled = true;
        return sum;
    }
    sum.skipped = doc.skipped;
    SQLite::Database conn = db::open_database(db_path, SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
    if (!store(conn, doc, sum, progress)) {
        ImportSummary cancelled;
        cancelled.cancelled = true;
        return cancelled; // rolled back by the transaction's end
    }
    tx.commit();
    if (progress) {
        progress(1.0);
    }
    return sum;
}

QString summary_text(const ImportSummary& s) {
    if (s.cancelled) {
        return QStringLiteral("Importación cancelada: no se ha guardado nada.");
    }
    QStringList lines;
    const std::pair<const char*, const ImportCount*> rows[] = {
        {"Lugares", &s.sites},
        {"Sesiones", &s.sessions},
        {"Objetos", &s.targets},
        {"Observaciones", &s.observations},
        {"Telescopios y prismáticos", &s.telescopes},
        {"Oculares", &s.eyepieces},
        {"Lentes", &s.lenses},
        {"Filtros", &s.filters},
        {"Cámaras", &s.cameras},
    };
    for (const auto& [what, count] : rows) {
        if (count->added + count->existing > 0) {
            lines << QStringLiteral("%1: %2 añadidos, %3 ya existían")
                         .arg(QString::fromUtf8(what))
                         .arg(count->added)
                         .arg(count->existing);
        }
    }
    if (lines.isEmpty()) {
        lines << QStringLiteral("El archivo no contiene observaciones ni equipo.");
    }
    if (!s.skipped.isEmpty()) {
        lines << QStringLiteral("Elementos no leídos: ") + s.skipped.join(QStringLiteral(", "));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace observations::oal
