// The export to the Open Astronomy Log 2.1: every id in the document is numbered in the order its
// element is written (site_1, se_1, t_1, ...), never taken from the database, so that a log
// exported, imported into another database and exported again gives the same document.

#include "observations/oal.hpp"

#include "astro/constellation.hpp"
#include "io/number_text.hpp"
#include "observations/equipment_store.hpp"
#include "store/cells.hpp"

#include <SQLiteCpp/Statement.h>

#include <QDateTime>
#include <QXmlStreamWriter>

#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace observations::oal {

namespace {

const QString XSI = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

QString number(double v) {
    return QString::fromStdString(io::number_text(v, std::chars_format::fixed));
}

QString text_of(const SQLite::Column& c) {
    return c.isNull() ? QString() : QString::fromStdString(c.getString());
}

// "AAAA-MM-DD HH:MM:SS" (UTC) as an xsd:dateTime; empty for a text that names no instant.
QString date_time(const QString& utc) {
    // Date and time apart: the process's zone plays no part (no daylight-saving gap).
    const QString text = utc.trimmed();
    if (text.size() != 19 || text[10] != QLatin1Char(' ') ||
        !QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).isValid() ||
        !QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss")).isValid()) {
        return {};
    }
    return text.left(10) + QLatin1Char('T') + text.mid(11) + QLatin1Char('Z');
}

struct Session {
    std::int64_t id = 0;
    QString begin, end, notes;
    std::optional<long long> location;
};

struct Site {
    QString name;
    double lat = 0, lon = 0, tz_hours = 0;
};

struct Observation {
    std::int64_t id = 0, session = 0;
    QString object, category, description, begin;
    std::optional<double> ra_deg, dec_deg;
    ObservationEquipment equipment;
    std::vector<QString> images;
};

// The target's type in OAL, from the object's category in the diary and its name.
QString target_type(const QString& name, const QString& category) {
    if (name == QLatin1String("Sol")) {
        return QStringLiteral("oal:SunTargetType");
    }
    if (category == QLatin1String("Luna")) {
        return QStringLiteral("oal:MoonTargetType");
    }
    if (category == QLatin1String("Cometa")) {
        return QStringLiteral("oal:CometTargetType");
    }
    if (category == QLatin1String("Asteroide")) {
        return QStringLiteral("oal:MinorPlanetTargetType");
    }
    if (category == QLatin1String("Estrella")) {
        return QStringLiteral("oal:starTargetType");
    }
    if (category.startsWith(QLatin1String("Cielo Profundo"))) {
        // The diary does not tell a galaxy from a cluster: the schema's "not classified" subtype.
        return QStringLiteral("oal:deepSkyNA");
    }
    return QStringLiteral("oal:PlanetTargetType");
}

class Writer {
public:
    explicit Writer(QByteArray* out) : w_(out) { w_.setAutoFormatting(true); }

    QXmlStreamWriter& xml() { return w_; }

    void text(const char* name, const QString& value) {
        w_.writeTextElement(QString::fromLatin1(name), value);
    }
    void number_element(const char* name, double value) { text(name, number(value)); }
    void angle(const char* name, double value, const char* unit = "deg") {
        w_.writeStartElement(QString::fromLatin1(name));
        w_.writeAttribute(QStringLiteral("unit"), QString::fromLatin1(unit));
        w_.writeCharacters(number(value));
        w_.writeEndElement();
    }
    void typed(const char* name, const QString& type) {
        w_.writeStartElement(QString::fromLatin1(name));
        w_.writeAttribute(XSI, QStringLiteral("type"), type);
    }

private:
    QXmlStreamWriter w_;
};

} // namespace

const std::vector<QString>& known_namespaces() {
    static const std::vector<QString> names = {
        QString::fromLatin1(NAMESPACE),
        QStringLiteral("http://observation.sourceforge.net/openastronomylog"),
        QStringLiteral("https://github.com/openastronomylog/openastronomylog"),
    };
    return names;
}

ExportResult export_log(const std::string& db_path, const ExportOptions& options) {
    SQLite::Database conn = db::open_database(db_path, SQLite::OPEN_READONLY);
    const bool with_equipment = has_equipment_columns(conn) && has_equipment_tables(conn);
    ExportResult result;

    // The sessions, in the order they were made.
    std::vector<Session> sessions;
    {
        SQLite::Statement q(conn, "SELECT id, date_utc, end_utc, notes, location_id FROM "
                                  "obs_sessions ORDER BY id");
        while (q.executeStep()) {
            Session s;
            s.id = q.getColumn(0).getInt64();
            s.begin = date_time(text_of(q.getColumn(1)));
            s.end = date_time(text_of(q.getColumn(2)));
            s.notes = text_of(q.getColumn(3));
            s.location = store::id_or_null(q.getColumn(4));
            sessions.push_back(s);
        }
    }
    if (!options.sessions.empty()) {
        std::vector<Session> chosen;
        for (std::int64_t id : options.sessions) {
            const auto it = std::find_if(sessions.begin(), sessions.end(),
                                         [id](const Session& s) { return s.id == id; });
            if (it == sessions.end()) {
                throw std::invalid_argument("no hay ninguna sesión con el número " +
                                            std::to_string(id));
            }
            chosen.push_back(*it);
        }
        std::sort(chosen.begin(), chosen.end(),
                  [](const Session& a, const Session& b) { return a.id < b.id; });
        chosen.erase(std::unique(chosen.begin(), chosen.end(),
                                 [](const Session& a, const Session& b) { return a.id == b.id; }),
                     chosen.end());
        sessions = std::move(chosen);
    }
    std::map<std::int64_t, const Session*> session_of;
    for (const Session& s : sessions) {
        session_of[s.id] = &s;
    }

    // Their observations, in the order they were made; an observation takes its session's date
    // when it has none of its own.
    std::vector<Observation> observations;
    {
        const std::string equipment_columns =
            with_equipment ? ", o.telescope_id, o.binocular_id, o.eyepiece_id, o.lens_id, "
                             "o.filter_id, o.camera_id, o.magnification, o.seeing, o.sky_nelm, "
                             "o.sky_sqm, o.rating"
                           : "";
        SQLite::Statement q(conn, "SELECT o.id, o.session_id, b.object_name, b.description, "
                                  "o.description, o.utc, o.ra_deg, o.dec_deg" +
                                      equipment_columns +
                                      " FROM obs_observations AS o JOIN obs_objects AS b ON "
                                      "b.id = o.object_id ORDER BY o.id");
        // Read once: obs_images has no index on the observation.
        std::map<std::int64_t, std::vector<QString>> images_of;
        SQLite::Statement images(conn, "SELECT observation_id, path FROM obs_images WHERE "
                                       "observation_id IS NOT NULL ORDER BY id");
        while (images.executeStep()) {
            if (const QString p = text_of(images.getColumn(1)); !p.isEmpty()) {
                images_of[images.getColumn(0).getInt64()].push_back(p);
            }
        }
        while (q.executeStep()) {
            Observation o;
            o.id = q.getColumn(0).getInt64();
            o.session = q.getColumn(1).getInt64();
            const auto held = session_of.find(o.session);
            if (held == session_of.end()) {
                continue;
            }
            o.object = text_of(q.getColumn(2)).trimmed();
            o.category = text_of(q.getColumn(3));
            o.description = text_of(q.getColumn(4));
            o.begin = date_time(text_of(q.getColumn(5)));
            if (o.begin.isEmpty()) {
                o.begin = held->second->begin;
            }
            if (o.begin.isEmpty() || o.object.isEmpty()) {
                ++result.undated;
                continue;
            }
            o.ra_deg = store::real_or_null(q.getColumn(6));
            o.dec_deg = store::real_or_null(q.getColumn(7));
            if (with_equipment) {
                ObservationEquipment& e = o.equipment;
                e.pieces.telescope_id = store::id_or_null(q.getColumn(8));
                e.pieces.binocular_id = store::id_or_null(q.getColumn(9));
                e.pieces.eyepiece_id = store::id_or_null(q.getColumn(10));
                e.pieces.lens_id = store::id_or_null(q.getColumn(11));
                e.pieces.filter_id = store::id_or_null(q.getColumn(12));
                e.pieces.camera_id = store::id_or_null(q.getColumn(13));
                e.magnification = store::real_or_null(q.getColumn(14));
                if (!q.getColumn(15).isNull()) {
                    e.seeing = q.getColumn(15).getInt();
                }
                e.sky_nelm = store::real_or_null(q.getColumn(16));
                e.sky_sqm = store::real_or_null(q.getColumn(17));
                if (!q.getColumn(18).isNull()) {
                    e.rating = q.getColumn(18).getInt();
                }
            }
            if (const auto it = images_of.find(o.id); it != images_of.end()) {
                o.images = it->second;
            }
            observations.push_back(std::move(o));
        }
    }

    // The places of the sessions written, and the placeholder for sessions held nowhere stored.
    std::map<long long, Site> sites;
    bool placeholder = false;
    {
        SQLite::Statement q(conn, "SELECT name, lat, lon, tz FROM observer_locations WHERE id = ?");
        for (const Session& s : sessions) {
            if (s.begin.isEmpty()) {
                continue;
            }
            bool found = false;
            if (s.location) {
                q.reset();
                q.bind(1, static_cast<std::int64_t>(*s.location));
                if (q.executeStep() && !q.getColumn(1).isNull() && !q.getColumn(2).isNull()) {
                    sites[*s.location] = {text_of(q.getColumn(0)), q.getColumn(1).getDouble(),
                                          q.getColumn(2).getDouble(),
                                          store::real_or_null(q.getColumn(3)).value_or(0.0)};
                    found = true;
                }
            }
            placeholder = placeholder || !found;
        }
    }

    const Inventory inventory = read_inventory(conn);

    // The targets: each object observed, by name, in the order first observed; then the
    // observing list's objects not observed.
    struct Target {
        QString name, category;
        std::optional<double> ra_deg, dec_deg;
        bool listed = false;
    };
    std::vector<Target> targets;
    std::map<QString, std::size_t> target_of;
    for (const Observation& o : observations) {
        auto [it, added] = target_of.try_emplace(o.object, targets.size());
        if (added) {
            targets.push_back({o.object, o.category, std::nullopt, std::nullopt, false});
        }
        Target& t = targets[it->second];
        if (!t.ra_deg && o.ra_deg && o.dec_deg) {
            t.ra_deg = o.ra_deg;
            t.dec_deg = o.dec_deg;
        }
    }
    {
        if (conn.tableExists("observing_list")) {
            SQLite::Statement q(conn, "SELECT name FROM observing_list ORDER BY id");
            while (q.executeStep()) {
                const QString name = text_of(q.getColumn(0)).trimmed();
                if (!name.isEmpty() && target_of.try_emplace(name, targets.size()).second) {
                    targets.push_back({name, QString(), std::nullopt, std::nullopt, true});
                }
            }
        }
    }

    // Ids in document order.
    std::map<long long, QString> site_id, session_id, scope_id, bino_id, eyepiece_id, lens_id,
        filter_id, imager_id;
    const QString NO_SITE_ID = QStringLiteral("site_%1").arg(sites.size() + 1);

    QByteArray bytes;
    Writer out(&bytes);
    QXmlStreamWriter& w = out.xml();
    w.writeStartDocument();
    w.writeNamespace(QString::fromLatin1(NAMESPACE), QStringLiteral("oal"));
    w.writeNamespace(XSI, QStringLiteral("xsi"));
    w.writeStartElement(QString::fromLatin1(NAMESPACE), QStringLiteral("observations"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("2.1"));
    w.writeAttribute(XSI, QStringLiteral("schemaLocation"),
                     QString::fromLatin1(NAMESPACE) + QStringLiteral(" oal21.xsd"));

    w.writeStartElement(QStringLiteral("observers"));
    w.writeStartElement(QStringLiteral("observer"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("usr_1"));
    out.text("name", options.observer_name);
    out.text("surname", QString());
    w.writeEndElement();
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("sites"));
    for (const auto& [id, site] : sites) {
        const QString xml_id = QStringLiteral("site_%1").arg(site_id.size() + 1);
        site_id[id] = xml_id;
        w.writeStartElement(QStringLiteral("site"));
        w.writeAttribute(QStringLiteral("id"), xml_id);
        out.text("name", site.name);
        out.angle("longitude", site.lon);
        out.angle("latitude", site.lat);
        out.text("timezone", QString::number(std::lround(site.tz_hours * 60.0)));
        w.writeEndElement();
    }
    if (placeholder) {
        w.writeStartElement(QStringLiteral("site"));
        w.writeAttribute(QStringLiteral("id"), NO_SITE_ID);
        out.text("name", NO_SITE_NAME);
        out.angle("longitude", 0.0);
        out.angle("latitude", 0.0);
        out.text("timezone", QStringLiteral("0"));
        w.writeEndElement();
    }
    w.writeEndElement();

    auto site_of_session = [&](const Session& s) {
        const auto it = s.location ? site_id.find(*s.location) : site_id.end();
        return it == site_id.end() ? NO_SITE_ID : it->second;
    };

    w.writeStartElement(QStringLiteral("sessions"));
    for (const Session& s : sessions) {
        if (s.begin.isEmpty()) {
            continue; // OAL sessions need a date; their observations are written without one
        }
        const QString xml_id = QStringLiteral("se_%1").arg(session_id.size() + 1);
        session_id[s.id] = xml_id;
        w.writeStartElement(QStringLiteral("session"));
        w.writeAttribute(QStringLiteral("id"), xml_id);
        w.writeAttribute(QStringLiteral("lang"), QStringLiteral("es"));
        out.text("begin", s.begin);
        out.text("end", s.end.isEmpty() ? s.begin : s.end);
        out.text("site", site_of_session(s));
        if (!s.notes.isEmpty()) {
            out.text("comments", s.notes);
        }
        w.writeEndElement();
        ++result.sessions;
    }
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("targets"));
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const Target& t = targets[k];
        if (t.listed) {
            w.writeStartElement(QStringLiteral("target"));
        } else {
            out.typed("target", target_type(t.name, t.category));
        }
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("t_%1").arg(k + 1));
        out.text("datasource", t.listed ? QStringLiteral("Lista de observación")
                                        : QStringLiteral("Diario de observación"));
        out.text("name", t.name);
        if (t.ra_deg && t.dec_deg) {
            w.writeStartElement(QStringLiteral("position"));
            out.angle("ra", *t.ra_deg);
            out.angle("dec", *t.dec_deg);
            w.writeEndElement();
            out.text("constellation", QString::fromStdString(
                                          astro::constellation_abbr(*t.ra_deg / 15.0, *t.dec_deg)));
        }
        w.writeEndElement();
    }
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("scopes"));
    for (const Telescope& t : inventory.telescopes) {
        const QString xml_id = QStringLiteral("sc_%1").arg(scope_id.size() + 1);
        scope_id[t.id] = xml_id;
        out.typed("scope", QStringLiteral("oal:scopeType"));
        w.writeAttribute(QStringLiteral("id"), xml_id);
        out.text("model", QString::fromStdString(t.name));
        if (const TelescopeType* type = find_telescope_type(t.type)) {
            out.text("type", QString::fromLatin1(type->code));
        }
        out.number_element("aperture", t.aperture_mm);
        out.number_element("focalLength", t.focal_length_mm);
        w.writeEndElement();
    }
    for (const Binocular& b : inventory.binoculars) {
        const QString xml_id = QStringLiteral("bi_%1").arg(bino_id.size() + 1);
        bino_id[b.id] = xml_id;
        out.typed("scope", QStringLiteral("oal:fixedMagnificationOpticsType"));
        w.writeAttribute(QStringLiteral("id"), xml_id);
        out.text("model", QString::fromStdString(b.name));
        out.text("type", QStringLiteral("B"));
        out.number_element("aperture", b.aperture_mm);
        out.number_element("magnification", b.magnification);
        out.angle("trueField", b.true_field_deg);
        w.writeEndElement();
    }
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("eyepieces"));
    for (const Eyepiece& e : inventory.eyepieces) {
        const QString xml_id = QStringLiteral("ep_%1").arg(eyepiece_id.size() + 1);
        eyepiece_id[e.id] = xml_id;
        w.writeStartElement(QStringLiteral("eyepiece"));
        w.writeAttribute(QStringLiteral("id"), xml_id);
        out.text("model", QString::fromStdString(e.name));
        out.number_element("focalLength", e.focal_length_mm);
        if (e.max_focal_length_mm) {
            out.number_element("maxFocalLength", *e.max_focal_length_mm);
        }
        out.angle("apparentFOV", e.apparent_fov_deg);
        w.writeEndElement();
    }
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("lenses"));
    for (const Lens& l : inventory.lenses) {
        const QString xml_id = QStringLiteral("le_%1").arg(lens_id.size() + 1);
        lens_id[l.id] = xml_id;
        w.writeStartElement(QStringLiteral("lens"));
        w.writeAttribute(QStringLiteral("id"), xml_id);
        out.text("model", QString::fromStdString(l.name));
        out.number_element("factor", l.factor);
        w.writeEndElement();
    }
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("filters"));
    for (const Filter& f : inventory.filters) {
        const QString xml_id = QStringLiteral("fi_%1").arg(filter_id.size() + 1);
        filter_id[f.id] = xml_id;
        w.writeStartElement(QStringLiteral("filter"));
        w.writeAttribute(QStringLiteral("id"), xml_id);
        out.text("model", QString::fromStdString(f.name));
        out.text("type", QString::fromLatin1(find_filter_kind(f.kind)->oal));
        w.writeEndElement();
    }
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("imagers"));
    for (const Camera& c : inventory.cameras) {
        const QString xml_id = QStringLiteral("im_%1").arg(imager_id.size() + 1);
        imager_id[c.id] = xml_id;
        out.typed("imager", QStringLiteral("oal:ccdCameraType"));
        w.writeAttribute(QStringLiteral("id"), xml_id);
        out.text("model", QString::fromStdString(c.name));
        out.text("pixelsX", QString::number(c.pixels_x));
        out.text("pixelsY", QString::number(c.pixels_y));
        out.number_element("pixelXSize", c.pixel_size_um);
        out.number_element("pixelYSize", c.pixel_size_um);
        out.text("binning", QStringLiteral("1"));
        w.writeEndElement();
    }
    w.writeEndElement();

    auto ref = [&out](const char* name, const std::map<long long, QString>& ids,
                      const std::optional<long long>& id) {
        if (id) {
            if (const auto it = ids.find(*id); it != ids.end()) {
                out.text(name, it->second);
            }
        }
    };
    int written = 0;
    for (const Observation& o : observations) {
        const Session& s = *session_of.at(o.session);
        const ObservationEquipment& e = o.equipment;
        w.writeStartElement(QStringLiteral("observation"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("obs_%1").arg(++written));
        out.text("observer", QStringLiteral("usr_1"));
        if (!s.begin.isEmpty()) {
            out.text("site", site_of_session(s));
            out.text("session", session_id.at(s.id));
        }
        out.text("target", QStringLiteral("t_%1").arg(target_of.at(o.object) + 1));
        out.text("begin", o.begin);
        if (e.sky_nelm) {
            out.number_element("faintestStar", *e.sky_nelm);
        }
        if (e.sky_sqm) {
            w.writeStartElement(QStringLiteral("sky-quality"));
            w.writeAttribute(QStringLiteral("unit"), QStringLiteral("mags-per-squarearcsec"));
            w.writeCharacters(number(*e.sky_sqm));
            w.writeEndElement();
        }
        if (e.seeing) {
            out.text("seeing", QString::number(*e.seeing));
        }
        ref("scope", scope_id, e.pieces.telescope_id);
        if (!e.pieces.telescope_id) {
            ref("scope", bino_id, e.pieces.binocular_id);
        }
        ref("eyepiece", eyepiece_id, e.pieces.eyepiece_id);
        ref("lens", lens_id, e.pieces.lens_id);
        ref("filter", filter_id, e.pieces.filter_id);
        if (e.magnification) {
            out.number_element("magnification", *e.magnification);
        }
        ref("imager", imager_id, e.pieces.camera_id);
        if (e.rating) {
            out.typed("result", QStringLiteral("oal:findingsDeepSkyType"));
        } else {
            w.writeStartElement(QStringLiteral("result"));
        }
        w.writeAttribute(QStringLiteral("lang"), QStringLiteral("es"));
        out.text("description", o.description);
        if (e.rating) {
            out.text("rating", QString::number(*e.rating));
        }
        w.writeEndElement();
        for (const QString& image : o.images) {
            out.text("image", image);
        }
        w.writeEndElement();
    }
    result.observations = written;
    w.writeEndElement();
    w.writeEndDocument();
    result.xml = bytes;
    return result;
}

} // namespace observations::oal
