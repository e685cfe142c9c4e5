// The Open Astronomy Log: every export validates against the OAL 2.1 schema (xmllint), an export
// imported into an empty database exports again to the same document and imports a second time
// as nothing new, and a table of files from elsewhere is read or refused whole with the element
// and line named.

#include "observations/oal.hpp"

#include "observations/equipment_store.hpp"
#include "observations/observation_log.hpp"
#include "observations/observing_list.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Statement.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace observations;

namespace {

const QString SCHEMA_DIR = QStringLiteral(OAL_SCHEMA_DIR);

// xmllint's verdict on the document: empty when it validates, else its messages.
QString schema_problems(const QByteArray& xml) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("export.xml"));
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(xml);
    out.close();
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                           SCHEMA_DIR + QStringLiteral("/oal21.xsd"), file});
    if (!lint.waitForFinished(60000)) {
        return QStringLiteral("xmllint did not run (package libxml2-utils)");
    }
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}

QByteArray file_bytes(const QString& name) {
    QFile in(SCHEMA_DIR + QLatin1Char('/') + name);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << name.toStdString();
    return in.readAll();
}

long long scalar(const std::string& path, const std::string& sql) {
    SQLite::Database conn = db::open_database(path, SQLite::OPEN_READONLY);
    SQLite::Statement q(conn, sql);
    return q.executeStep() ? q.getColumn(0).getInt64() : -1;
}

// Rows of every table an import writes to, to see that a refused file stores nothing.
std::string counts(const std::string& path) {
    std::string out;
    for (const char* t :
         {"observer_locations", "obs_sessions", "obs_objects", "obs_observations", "obs_images"}) {
        out += std::to_string(scalar(path, std::string("SELECT COUNT(*) FROM ") + t)) + ",";
    }
    for (const char* t : {"eq_telescopes", "eq_eyepieces", "eq_filters"}) {
        const bool exists =
            scalar(path,
                   std::string("SELECT COUNT(*) FROM sqlite_master WHERE name='") + t + "'") == 1;
        out += exists ? std::to_string(scalar(path, std::string("SELECT COUNT(*) FROM ") + t))
                      : std::string("-");
        out += ",";
    }
    return out;
}

// A diary using every kind of equipment, target and sky value, a session held nowhere stored
// and an object only on the observing list.
void fill(const std::string& path) {
    EquipmentStore store(path);
    const long long dobson = store.add(Telescope{0, "Dobson 200", "Newton", 200, 1200, 22});
    const long long bino = store.add(Binocular{0, "10×50", 10, 50, 6.5});
    const long long ep = store.add(Eyepiece{0, "Plössl 25", 25, std::nullopt, 52});
    store.add(Eyepiece{0, "Zoom 8-24", 8, 24, 60});
    const long long barlow = store.add(Lens{0, "Barlow 2×", 2});
    const long long uhc = store.add(Filter{0, "UHC", "Banda estrecha"});
    const long long cam = store.add(Camera{0, "ASI 294", 19.1, 13.0, 4.63, 4144, 2822});
    ObservationLog log(path);
    const auto night =
        log.create_session({"Noche en Madrid", 1, "2025-03-07 21:30:00", 2460742.3958333335,
                            "Clima: despejado\nSeeing: 3/5 & <bueno>"});
    const auto nowhere = log.create_session(
        {"Sin lugar", std::nullopt, "2025-03-08 20:00:00", 2460743.3333333335, ""});
    auto add = [&log](long long session, const char* name, const char* category, const char* utc,
                      ObservationEquipment e, std::optional<double> ra = std::nullopt,
                      std::optional<double> dec = std::nullopt) {
        NewObservation o;
        o.object_name = QString::fromUtf8(name);
        o.category = QString::fromUtf8(category);
        o.description = QStringLiteral("Visto con «%1»").arg(o.object_name);
        o.utc = QString::fromUtf8(utc);
        o.ra_deg = ra;
        o.dec_deg = dec;
        o.equipment = e;
        log.add_observation(session, o);
    };
    ObservationEquipment full;
    full.pieces.telescope_id = dobson;
    full.pieces.eyepiece_id = ep;
    full.pieces.lens_id = barlow;
    full.pieces.filter_id = uhc;
    full.magnification = 96;
    full.seeing = 2;
    full.sky_nelm = 6.1;
    full.sky_sqm = 21.35;
    full.rating = 3;
    add(night, "M42", "Cielo Profundo (DSO)", "2025-03-07 21:40:00", full, 83.82, -5.39);
    ObservationEquipment imaging;
    imaging.pieces.telescope_id = dobson;
    imaging.pieces.camera_id = cam;
    add(night, "Jupiter", "Planeta", "2025-03-07 22:00:00", imaging);
    ObservationEquipment binoculars;
    binoculars.pieces.binocular_id = bino;
    add(night, "Luna", "Luna", "2025-03-07 22:10:00", binoculars);
    add(night, "Sol", "Planeta", "2025-03-07 22:20:00", {});
    add(nowhere, "Sirius (HR 2491)", "Estrella", "2025-03-08 20:10:00", {}, 101.29, -16.72);
    add(nowhere, "Ceres", "Asteroide", "2025-03-08 20:20:00", {});
    add(nowhere, "1P/Halley", "Cometa", "", {}); // takes its session's date
    add(nowhere, "M42", "Cielo Profundo (DSO)", "2025-03-08 20:30:00", {});
    ObservingList(path).add(QStringLiteral("M13"));
}

TEST(OalExport, EveryKindOfDiaryValidatesAgainstTheSchema) {
    testing_support::SeededDb root;
    // An empty diary, then a full one.
    const oal::ExportResult empty = oal::export_log(root.db_path());
    EXPECT_EQ(schema_problems(empty.xml), QString());
    fill(root.db_path());
    const oal::ExportResult full = oal::export_log(root.db_path());
    EXPECT_EQ(schema_problems(full.xml), QString()) << full.xml.toStdString();
    EXPECT_EQ(full.sessions, 2);
    EXPECT_EQ(full.observations, 8);
    const QString text = QString::fromUtf8(full.xml);
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("xmlns:oal=\"http://groups.google.com/group/openastronomylog\"")));
    for (const char* piece :
         {"xsi:type=\"oal:deepSkyNA\"", "xsi:type=\"oal:PlanetTargetType\"",
          "xsi:type=\"oal:MoonTargetType\"", "xsi:type=\"oal:SunTargetType\"",
          "xsi:type=\"oal:starTargetType\"", "xsi:type=\"oal:MinorPlanetTargetType\"",
          "xsi:type=\"oal:CometTargetType\"", "<constellation>Ori</constellation>",
          "<name>M13</name>", "<type>narrow band</type>", "<apparentFOV unit=\"deg\">52",
          "xsi:type=\"oal:fixedMagnificationOpticsType\"", "<pixelXSize>4.63</pixelXSize>",
          "<sky-quality unit=\"mags-per-squarearcsec\">21.35</sky-quality>", "<seeing>2</seeing>",
          "<rating>3</rating>", "<name>Lugar sin indicar</name>", "<timezone>60</timezone>",
          "<begin>2025-03-08T20:00:00Z</begin>"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(piece))) << piece;
    }
    // One session alone, and an unknown one refused.
    const oal::ExportResult one = oal::export_log(root.db_path(), {{2}, "Ana"});
    EXPECT_EQ(schema_problems(one.xml), QString());
    EXPECT_EQ(one.observations, 4);
    EXPECT_THROW(oal::export_log(root.db_path(), {{99}, "Ana"}), std::invalid_argument);
}

TEST(OalRoundTrip, ExportImportExportGivesTheSameDocumentAndASecondImportAddsNothing) {
    testing_support::SeededDb source;
    fill(source.db_path());
    const QByteArray first = oal::export_log(source.db_path()).xml;

    testing_support::SeededDb target;
    const oal::ImportSummary added = oal::import_log(target.db_path(), first);
    EXPECT_TRUE(added.skipped.isEmpty()) << added.skipped.join(", ").toStdString();
    EXPECT_EQ(added.sessions.added, 2);
    EXPECT_EQ(added.observations.added, 8);
    EXPECT_EQ(added.telescopes.added, 2);
    EXPECT_EQ(added.eyepieces.added, 2);
    EXPECT_EQ(added.sites.existing, 1); // Madrid, from the seed rows
    const QByteArray second = oal::export_log(target.db_path()).xml;
    EXPECT_EQ(second.toStdString(), first.toStdString());

    const std::string before = counts(target.db_path());
    const oal::ImportSummary again = oal::import_log(target.db_path(), first);
    EXPECT_EQ(again.observations.added, 0);
    EXPECT_EQ(again.observations.existing, 8);
    EXPECT_EQ(again.sessions.added, 0);
    EXPECT_EQ(again.telescopes.added + again.eyepieces.added + again.lenses.added +
                  again.filters.added + again.cameras.added + again.sites.added,
              0);
    EXPECT_EQ(counts(target.db_path()), before);
    EXPECT_EQ(oal::summary_text(again).split('\n').first(), "Lugares: 0 añadidos, 1 ya existían");
}

// A small 2.0 file as another producer writes it: its namespace, `apparantFOV`, the longitude
// inside the latitude, and an element of its own.
const char* const QUIRKY_20 = R"(<?xml version="1.0" encoding="UTF-8"?>
<oal:observations version="2.0" xmlns:oal="http://observation.sourceforge.net/openastronomylog"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <observers><observer id="o1"><name>Ana</name><surname>Ruiz</surname></observer></observers>
  <sites><site id="s1"><name>Teide</name>
    <latitude unit="deg">28.27<longitude unit="deg">-16.64</longitude></latitude>
    <timezone>0</timezone></site></sites>
  <sessions><session id="se1"><begin>2024-08-10T23:00:00+01:00</begin>
    <end>2024-08-11T03:00:00+01:00</end><site>s1</site><weather>sin viento</weather>
    <producerRating>5</producerRating></session></sessions>
  <targets><target id="t1" xsi:type="oal:deepSkyGC"><datasource>x</datasource><name>M13</name>
    <position><ra unit="rad">4.3668</ra><dec unit="deg">36.46</dec></position></target></targets>
  <scopes><scope id="sc1" xsi:type="oal:scopeType"><model>C8</model><type>S</type>
    <aperture>203</aperture><focalLength>2032</focalLength></scope></scopes>
  <eyepieces><eyepiece id="e1"><model>Nagler 13</model><focalLength>13</focalLength>
    <apparantFOV unit="deg">82</apparantFOV></eyepiece></eyepieces>
  <lenses/><filters/><imagers/>
  <observation><observer>o1</observer><session>se1</session><target>t1</target>
    <begin>2024-08-11T00:15:00+01:00</begin><sky-quality unit="mags-per-squarearcmin">12.5</sky-quality>
    <scope>sc1</scope><eyepiece>e1</eyepiece>
    <result><description>Resuelto hasta el centro</description></result></observation>
</oal:observations>
)";

TEST(OalImport, FilesOfOtherProducersAreReadWithWhatWasSkippedListed) {
    testing_support::SeededDb fill_db;
    fill(fill_db.db_path());
    const QString ours = QString::fromUtf8(oal::export_log(fill_db.db_path()).xml);
    struct Case {
        const char* what;
        QByteArray xml;
        int sessions, observations, telescopes, eyepieces;
        QStringList skipped;
    };
    QString unknown_extension = ours;
    unknown_extension.replace(QStringLiteral("<lenses>"),
                              QStringLiteral("<weatherStation><t>4</t></weatherStation><lenses>"));
    std::vector<Case> cases = {
        // 15 sessions, and 10 more for its 17 observations without one (by day and place).
        {"the schema's own example", file_bytes("OAL20_simple_example.xml"), 25, 57, 5, 7, {}},
        {"2.1 in the schema's namespace", ours.toUtf8(), 2, 8, 2, 2, {}},
        {"2.1 in the 2.0 namespace",
         QString(ours)
             .replace(QLatin1String(oal::NAMESPACE),
                      QStringLiteral("http://observation.sourceforge.net/openastronomylog"))
             .toUtf8(),
         2,
         8,
         2,
         2,
         {}},
        {"2.1 in the repository's namespace",
         QString(ours)
             .replace(QLatin1String(oal::NAMESPACE),
                      QStringLiteral("https://github.com/openastronomylog/openastronomylog"))
             .toUtf8(),
         2,
         8,
         2,
         2,
         {}},
        {"2.0 with another producer's quirks",
         QByteArray(QUIRKY_20),
         1,
         1,
         1,
         1,
         {QStringLiteral("producerRating (línea 10)")}},
        {"an unknown extension element", unknown_extension.toUtf8(), 2, 8, 2, 2, {}},
    };
    const int extension_line = static_cast<int>(
        unknown_extension.left(unknown_extension.indexOf(QStringLiteral("<weatherStation>")))
            .count(QLatin1Char('\n')) +
        1);
    cases.back().skipped << QStringLiteral("weatherStation (línea %1)").arg(extension_line);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::SeededDb root;
        const oal::ImportSummary s = oal::import_log(root.db_path(), c.xml);
        EXPECT_EQ(s.sessions.added, c.sessions);
        EXPECT_EQ(s.observations.added, c.observations);
        EXPECT_EQ(s.telescopes.added, c.telescopes);
        EXPECT_EQ(s.eyepieces.added, c.eyepieces);
        if (c.what == std::string("the schema's own example")) {
            continue; // its deep-sky extras are read past; what it skips is its own
        }
        EXPECT_EQ(s.skipped, c.skipped);
    }

    // What the quirky file holds, as stored.
    testing_support::SeededDb root;
    oal::import_log(root.db_path(), QByteArray(QUIRKY_20));
    const std::string path = root.db_path();
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM observer_locations WHERE name='Teide' AND "
                           "lon = -16.64 AND lat = 28.27"),
              1);
    SQLite::Database conn = db::open_database(path, SQLite::OPEN_READONLY);
    SQLite::Statement q(conn, "SELECT s.date_utc, s.notes, o.utc, b.object_name, b.description, "
                              "o.sky_sqm, e.apparent_fov_deg, t.type, o.ra_deg "
                              "FROM obs_observations o JOIN obs_sessions s ON s.id = o.session_id "
                              "JOIN obs_objects b ON b.id = o.object_id "
                              "JOIN eq_eyepieces e ON e.id = o.eyepiece_id "
                              "JOIN eq_telescopes t ON t.id = o.telescope_id");
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(0).getString(), "2024-08-10 22:00:00"); // +01:00 read as UTC
    EXPECT_EQ(q.getColumn(1).getString(), "Clima: sin viento");
    EXPECT_EQ(q.getColumn(2).getString(), "2024-08-10 23:15:00");
    EXPECT_EQ(q.getColumn(3).getString(), "M13");
    EXPECT_EQ(q.getColumn(4).getString(), "Cielo Profundo (DSO)");
    // 12.5 mag/arcmin² + 2.5 log10(3600) = 21.391 mag/arcsec²
    EXPECT_NEAR(q.getColumn(5).getDouble(), 21.391, 0.001);
    EXPECT_EQ(q.getColumn(6).getDouble(), 82.0);
    EXPECT_EQ(q.getColumn(7).getString(), "Schmidt-Cassegrain");
    EXPECT_NEAR(q.getColumn(8).getDouble(), 250.2, 0.01); // 4.3668 rad
}

TEST(OalImport, BrokenFilesAreRefusedNamingElementAndLineAndStoreNothing) {
    const QString good = QString::fromUtf8(QUIRKY_20);
    struct Case {
        const char* what;
        QString xml;
        const char* message;
    } cases[] = {
        {"malformed XML", QString(good).replace(QStringLiteral("</sites>"), QString()),
         "XML mal formado en la línea 22"},
        {"not OAL", QStringLiteral("<?xml version=\"1.0\"?><html/>"),
         "<html> en la línea 1: no es un archivo OAL (el elemento raíz debe ser <observations>)"},
        {"an unknown namespace",
         QString(good).replace(QStringLiteral("http://observation.sourceforge.net/"),
                               QStringLiteral("http://example.org/")),
         "<observations> en la línea 3: espacio de nombres desconocido "
         "«http://example.org/openastronomylog»"},
        {"a missing reference",
         QString(good).replace(QStringLiteral("<eyepiece>e1</eyepiece>"),
                               QStringLiteral("<eyepiece>e9</eyepiece>")),
         "<eyepiece> en la línea 20: no hay ningún elemento con id «e9»"},
        {"a session at a place not in the file",
         QString(good).replace(QStringLiteral("<site>s1</site>"),
                               QStringLiteral("<site>s2</site>")),
         "<site> de la sesión «se1»: no hay ningún lugar «s2»"},
        {"an absurd aperture",
         QString(good).replace(QStringLiteral("<aperture>203</aperture>"),
                               QStringLiteral("<aperture>-203</aperture>")),
         "<aperture> en la línea 14: «Abertura (mm)» debe estar por encima de 0 y hasta 10000 "
         "(se ha escrito -203)"},
        {"a latitude off the globe",
         QString(good).replace(QStringLiteral(">28.27<"), QStringLiteral(">128.27<")),
         "<latitude> en la línea 6: latitud fuera de -90..90: 128.27"},
        {"a seeing of 7",
         QString(good).replace(QStringLiteral("<scope>sc1</scope>"),
                               QStringLiteral("<seeing>7</seeing><scope>sc1</scope>")),
         "<observation> en la línea 18: el seeing de Antoniadi va de I a V"},
        {"a date that is none",
         QString(good).replace(QStringLiteral("2024-08-11T00:15:00+01:00"), QStringLiteral("ayer")),
         "<begin> en la línea 19: «ayer» no es una fecha y hora"},
        {"a target without a name",
         QString(good).replace(QStringLiteral("<name>M13</name>"), QString()),
         "<target> en la línea 11: falta <name>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::SeededDb root;
        const std::string before = counts(root.db_path());
        try {
            oal::import_log(root.db_path(), c.xml.toUtf8());
            ADD_FAILURE() << "imported";
        } catch (const oal::ImportError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.message)))
                << e.what();
        }
        EXPECT_EQ(counts(root.db_path()), before);
    }
}

TEST(OalImport, ACancelledImportStoresNothing) {
    testing_support::SeededDb source;
    fill(source.db_path());
    const QByteArray xml = oal::export_log(source.db_path()).xml;
    testing_support::SeededDb root;
    const std::string before = counts(root.db_path());
    int calls = 0;
    const oal::ImportSummary s = oal::import_log(root.db_path(), xml, [&calls](double share) {
        ++calls;
        return share < 0.3; // stops once the file is read and storing begins
    });
    EXPECT_TRUE(s.cancelled);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(counts(root.db_path()), before);
    EXPECT_EQ(oal::summary_text(s), "Importación cancelada: no se ha guardado nada.");
}

} // namespace
