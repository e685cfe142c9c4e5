// The observation log's store: what each operation writes, that a failed write leaves neither
// rows nor files behind, that a deleted session takes everything recorded in it (and only the
// picture copies made for it), and what the report reads.

#include "observations/observation_log.hpp"

#include "io/regular_file.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace fs = std::filesystem;
using observations::NewObservation;
using observations::NewSession;
using observations::ObservationLog;

namespace {

class ObservationLogTest : public testing::Test {
protected:
    /// The first column of the first row, as text ("" for NULL or no row).
    std::string text(const std::string& sql) const {
        SQLite::Database conn = db::open_database(path, SQLite::OPEN_READONLY);
        SQLite::Statement q(conn, sql);
        return q.executeStep() ? q.getColumn(0).getString() : std::string();
    }
    long long number(const std::string& sql) const {
        SQLite::Database conn = db::open_database(path, SQLite::OPEN_READONLY);
        SQLite::Statement q(conn, sql);
        return q.executeStep() ? q.getColumn(0).getInt64() : 0;
    }
    void exec(const std::string& sql) const {
        SQLite::Database conn = db::open_database(path);
        conn.exec(sql);
    }
    /// Rows in the six tables, "sessions,objects,observations,images,spectra,points".
    std::string counts() const {
        return text("SELECT (SELECT COUNT(*) FROM obs_sessions) || ',' || (SELECT COUNT(*) FROM "
                    "obs_objects) || ',' || (SELECT COUNT(*) FROM obs_observations) || ',' || "
                    "(SELECT COUNT(*) FROM obs_images) || ',' || (SELECT COUNT(*) FROM "
                    "obs_spectra) || ',' || (SELECT COUNT(*) FROM obs_spectra_points)");
    }
    long long add_session(const char* name) {
        NewSession s;
        s.name = QString::fromUtf8(name);
        s.date_utc = "2025-03-07 21:30:00";
        s.date_jd = 2460742.3958333335;
        return log.create_session(s);
    }
    static void write_file(const fs::path& p, const std::string& bytes) {
        if (p.has_parent_path()) {
            fs::create_directories(p.parent_path());
        }
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string read_file(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static NewObservation observation(const char* object) {
        NewObservation out;
        out.object_name = QString::fromUtf8(object);
        out.category = "Planeta";
        out.description = "Bandas";
        out.utc = "2025-03-07 22:15:30";
        out.jd = 2460742.4274305557;
        return out;
    }

    testing_support::SeededDb root;
    std::string path = root.db_path();
    ObservationLog log{path};
};

TEST_F(ObservationLogTest, ASessionIsStoredWithItsFirstObservationOrAlone) {
    const long long place = number("SELECT id FROM observer_locations ORDER BY name LIMIT 1");
    const struct {
        const char* what;
        std::optional<long long> place;
        std::optional<NewObservation> first;
        const char* counts;
    } cases[] = {
        {"alone, without a place", std::nullopt, std::nullopt, "1,0,0,0,0,0"},
        {"with a place and a first object", place,
         NewObservation{"M42",
                        "Cielo Profundo (DSO)",
                        "  Nebulosa\n",
                        "2025-03-07 21:30:00",
                        2460742.3958333335,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        {}},
         "1,1,1,0,0,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM obs_sessions; DELETE FROM obs_objects; DELETE FROM obs_observations;");
        // The JD is what astro::utc_to_jd gives for the date beside it; the store keeps both as
        // given, to the last bit.
        NewSession s{"Noche en la sierra", c.place, "2025-03-07 21:30:00", 2460742.3958333335,
                     "Seeing: 3/5"};
        const long long id = log.create_session(s, c.first);
        EXPECT_EQ(counts(), c.counts);
        EXPECT_EQ(text("SELECT name || '|' || ifnull(location_id, 'NULL') || '|' || date_utc || "
                       "'|' || notes FROM obs_sessions WHERE id = " +
                       std::to_string(id)),
                  "Noche en la sierra|" + (c.place ? std::to_string(*c.place) : "NULL") +
                      "|2025-03-07 21:30:00|Seeing: 3/5");
        EXPECT_EQ(number("SELECT date_jd = 2460742.3958333335 FROM obs_sessions"), 1);
        if (c.first) {
            EXPECT_EQ(text("SELECT b.session_id || '|' || b.object_name || '|' || b.description || "
                           "'|' || ifnull(b.category_id, 'NULL') || '|' || o.session_id || '|' || "
                           "o.description || '|' || o.utc FROM obs_observations o "
                           "JOIN obs_objects b ON b.id = o.object_id"),
                      std::to_string(id) + "|M42|Cielo Profundo (DSO)|NULL|" + std::to_string(id) +
                          "|  Nebulosa\n|2025-03-07 21:30:00");
            EXPECT_EQ(number("SELECT jd = 2460742.3958333335 FROM obs_observations"), 1);
        }
    }
}

TEST_F(ObservationLogTest, SessionsAreListedNewestFirstAndEditedInPlace) {
    add_session("Primera");
    const long long second = add_session("Segunda");
    const auto listed = log.sessions();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, second);
    EXPECT_EQ(listed[0].name, "Segunda");
    EXPECT_EQ(listed[1].name, "Primera");

    log.update_session(second, {"Luna llena", "2025-03-14 23:00:00", "<b>nubes</b>"});
    const auto details = log.session(second);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->name, "Luna llena");
    EXPECT_EQ(details->date_utc, "2025-03-14 23:00:00");
    EXPECT_EQ(details->notes, "<b>nubes</b>");
    // The Julian Date follows the date: 2025-03-14 23:00 UTC is JD 2460749.4583333.
    EXPECT_EQ(number("SELECT abs(date_jd - 2460749.45833333333) < 1e-9 FROM obs_sessions WHERE "
                     "id = " +
                     std::to_string(second)),
              1);
    log.update_session(second, {"Luna llena", "", ""});
    EXPECT_EQ(
        number("SELECT date_jd IS NULL FROM obs_sessions WHERE id = " + std::to_string(second)), 1);
    const auto times = log.session_times();
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0].id, second);
    EXPECT_FALSE(times[0].date_jd);
    EXPECT_EQ(times[1].date_jd, 2460742.3958333335);
    EXPECT_FALSE(times[1].location_id);

    exec("DELETE FROM obs_sessions WHERE id = " + std::to_string(second));
    EXPECT_FALSE(log.session(second).has_value());
    try {
        log.update_session(second, {"otra", "2025-03-14 23:00:00", ""});
        ADD_FAILURE() << "a deleted session was updated";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "la sesión ya no existe en la base de datos");
    }
    EXPECT_EQ(log.sessions().size(), 1u);
}

// A second observation of an object in one session is filed under the object's first row; another
// session gets its own. Where the object stood and its coordinates go into their columns.
TEST_F(ObservationLogTest, ObservationsOfOneObjectShareItsRowAndKeepTheirCoordinates) {
    const long long first = add_session("Primera");
    const long long second = add_session("Segunda");
    NewObservation mars = observation("Marte");
    mars.position = observations::SkyPosition{35.25, 120.5};
    mars.ra_deg = 123.75;
    mars.dec_deg = 21.5;
    const auto a = log.add_observation(first, mars);
    const auto b = log.add_observation(first, observation("Marte"));
    const auto c = log.add_observation(first, observation("Venus"));
    const auto d = log.add_observation(second, observation("Marte"));
    EXPECT_EQ(a.object_id, b.object_id);
    EXPECT_NE(a.object_id, c.object_id);
    EXPECT_NE(a.object_id, d.object_id);
    EXPECT_EQ(
        number("SELECT COUNT(*) FROM obs_objects WHERE session_id = " + std::to_string(first)), 2);
    EXPECT_EQ(number("SELECT COUNT(*) FROM obs_observations"), 4);
    EXPECT_EQ(text("SELECT altitude_deg || ' ' || azimuth_deg || ' ' || ra_deg || ' ' || dec_deg "
                   "FROM obs_observations WHERE id = " +
                   std::to_string(a.observation_id)),
              "35.25 120.5 123.75 21.5");
    EXPECT_EQ(number("SELECT altitude_deg IS NULL AND ra_deg IS NULL FROM obs_observations "
                     "WHERE id = " +
                     std::to_string(b.observation_id)),
              1);
}

// Spectra are stored against an observed object of any session: the list spans sessions, by name.
TEST_F(ObservationLogTest, ObjectsOfEverySessionAreListedByName) {
    const long long first = add_session("Primera");
    const long long second = add_session("Segunda");
    log.add_observation(second, observation("Saturno"));
    log.add_observation(first, observation("Júpiter"));
    log.add_observation(first, observation("M42"));
    std::vector<QString> names;
    for (const auto& object : log.objects()) {
        EXPECT_EQ(
            number("SELECT COUNT(*) FROM obs_objects WHERE rowid = " + std::to_string(object.id) +
                   " AND object_name = '" + object.name.toStdString() + "'"),
            1)
            << object.name.toStdString();
        names.push_back(object.name);
    }
    EXPECT_EQ(names, (std::vector<QString>{"Júpiter", "M42", "Saturno"}));
}

TEST_F(ObservationLogTest, PicturesAreCopiedUnderTheObservationAndObjectIds) {
    const struct {
        const char* source;
        const char* target;
        const char* format;
    } cases[] = {
        // Stored relative to the data folder (the fixture's "data").
        {"capturas/Foto.JPG", "images/observations/obs_12_7.jpg", "jpg"},
        {"capturas/captura", "images/observations/obs_12_7", ""},
        {"capturas/luna.tar.PNG", "images/observations/obs_12_7.png", "png"},
        {"capturas/.oculta", "images/observations/obs_12_7", ""}, // a dot, no extension
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        fs::remove_all("data/images");
        exec("DELETE FROM obs_sessions; DELETE FROM obs_objects; DELETE FROM obs_observations; "
             "DELETE FROM obs_images;"
             // the next rows get object id 7 and observation id 12
             "INSERT INTO obs_objects(id, object_name) VALUES(6, 'viejo');"
             "INSERT INTO obs_observations(id, object_id) VALUES(11, 6);");
        const long long session = add_session("Noche");
        const std::string bytes = std::string("imagen \0 binaria ", 17) + c.source;
        write_file(c.source, bytes);

        const auto stored =
            log.add_observation(session, observation("Jupiter"), QString::fromUtf8(c.source));
        EXPECT_EQ(stored.object_id, 7);
        EXPECT_EQ(stored.observation_id, 12);
        EXPECT_EQ(stored.picture_path, c.target);
        EXPECT_EQ(read_file(fs::path("data") / c.target), bytes);
        EXPECT_TRUE(fs::exists(c.source)); // copied, never moved
        EXPECT_EQ(std::distance(fs::directory_iterator("data/images/observations"),
                                fs::directory_iterator{}),
                  1);
        EXPECT_EQ(text("SELECT session_id || '|' || object_id || '|' || observation_id || '|' || "
                       "path || '|' || format FROM obs_images"),
                  std::to_string(session) + "|7|12|" + c.target + "|" + c.format);
    }
}

// Whatever fails, nothing stays: no row, no copy, no folder made for it, and a file the copy
// would have replaced is back as it was.
TEST_F(ObservationLogTest, AFailedObservationLeavesNoRowAndNoFile) {
    enum class Fault { locked, session_gone, picture_missing, picture_fifo, image_refused };
    const struct {
        const char* what;
        Fault fault;
        bool folder_existed;
        const char* message; // nullptr: SQLite's own
    } cases[] = {
        {"another window writes", Fault::locked, false, nullptr},
        {"the session was deleted", Fault::session_gone, false,
         "la sesión ya no existe en la base de datos"},
        {"the picture is gone", Fault::picture_missing, false,
         "no se pudo leer la captura capturas/Foto.JPG: no es un archivo normal (es una carpeta, "
         "una tubería o un dispositivo)"},
        {"the picture is a FIFO", Fault::picture_fifo, true,
         "no se pudo leer la captura capturas/tuberia.png: no es un archivo normal (es una "
         "carpeta, una tubería o un dispositivo)"},
        {"the image row is refused", Fault::image_refused, false, "disco lleno"},
        {"the image row is refused over an old picture", Fault::image_refused, true, "disco lleno"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("data/images");
        fs::remove_all("capturas");
        exec("DROP TRIGGER IF EXISTS refuse_images; DELETE FROM obs_sessions; DELETE FROM "
             "obs_objects; DELETE FROM obs_observations; DELETE FROM obs_images;"
             "INSERT INTO obs_objects(id, object_name) VALUES(6, 'viejo');"
             "INSERT INTO obs_observations(id, object_id) VALUES(11, 6);");
        const long long session = add_session("Noche");
        // A picture of an observation deleted earlier that happens to bear the new name.
        const fs::path stale = "data/images/observations/obs_12_7.jpg";
        if (c.folder_existed) {
            write_file(stale, "foto anterior");
        }
        write_file("capturas/Foto.JPG", "nueva");
        QString picture = "capturas/Foto.JPG";
        std::unique_ptr<SQLite::Database> other_window;
        std::unique_ptr<SQLite::Transaction> other_write;
        switch (c.fault) {
        case Fault::locked:
            other_window = std::make_unique<SQLite::Database>(db::open_database(path));
            other_write = std::make_unique<SQLite::Transaction>(
                *other_window, SQLite::TransactionBehavior::IMMEDIATE);
            break;
        case Fault::session_gone:
            exec("DELETE FROM obs_sessions");
            break;
        case Fault::picture_missing:
            fs::remove("capturas/Foto.JPG");
            break;
        case Fault::picture_fifo:
            ASSERT_EQ(0, mkfifo("capturas/tuberia.png", 0600));
            picture = "capturas/tuberia.png";
            break;
        case Fault::image_refused:
            exec("CREATE TRIGGER refuse_images BEFORE INSERT ON obs_images "
                 "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");
            break;
        }
        const std::string before = counts();
        try {
            ObservationLog(path, 50).add_observation(session, observation("Orion"), picture);
            ADD_FAILURE() << "stored";
        } catch (const std::exception& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            } else {
                EXPECT_TRUE(std::string(e.what()).find("locked") != std::string::npos) << e.what();
            }
        }
        other_write.reset();
        other_window.reset();
        EXPECT_EQ(counts(), before);
        if (c.folder_existed) {
            EXPECT_EQ(read_file(stale), "foto anterior");
            EXPECT_EQ(std::distance(fs::directory_iterator("data/images/observations"),
                                    fs::directory_iterator{}),
                      1);
        } else {
            EXPECT_FALSE(fs::exists("data/images"));
        }
    }
}

// A session goes with everything recorded in it: its own rows and those reached only through its
// observations. Of the picture files, only the copies made for it go; a failure keeps it all.
TEST_F(ObservationLogTest, DeletingASessionTakesItsRecordsAndOnlyItsCopies) {
    const long long keep = add_session("Otra");
    const long long gone = add_session("Eclipse");
    const std::string k = std::to_string(keep);
    const std::string g = std::to_string(gone);
    const char* const files[] = {
        "data/images/observations/obs_1_1.png",   // the session's own image row
        "data/images/observations/obs_2_1.png",   // only through its observation
        "data/images/observations/obs_2_1.bmp",   // the converted copy of that picture
        "mi_foto.png",                            // the user's own file, named in place
        "data/images/observations/obs_3_2.png",   // the other session's
        "data/images/observations/compartida.png" // named by both sessions
    };
    for (const char* f : files) {
        write_file(f, "png");
    }
    exec("INSERT INTO obs_objects(id, session_id, object_name) VALUES(1, " + g + ", 'Luna'), (2, " +
         k +
         ", 'Marte');"
         "INSERT INTO obs_observations(id, session_id, object_id) VALUES(1, " +
         g + ", 1), (2, " + g + ", 1), (3, " + k +
         ", 2);"
         "INSERT INTO obs_images(session_id, observation_id, path, bmp_path) VALUES"
         "(" +
         g +
         ", 1, 'data/images/observations/obs_1_1.png', NULL),"
         "(NULL, 2, 'data/images/observations/obs_2_1.png', "
         "'data/images/observations/obs_2_1.bmp'),"
         "(" +
         g +
         ", 2, 'mi_foto.png', NULL),"
         "(" +
         g +
         ", 2, 'data/images/observations/compartida.png', NULL),"
         "(" +
         k +
         ", 3, 'data/images/observations/obs_3_2.png', NULL),"
         "(" +
         k +
         ", 3, 'data/images/observations/compartida.png', NULL);"
         "INSERT INTO obs_spectra(id, session_id, observation_id) VALUES(1, " +
         g + ", 1), (2, NULL, 2), (3, " + k +
         ", 3);"
         "INSERT INTO obs_spectra_points(spectrum_id, x) VALUES(1, 0), (1, 1), (2, 0), (3, 0);");
    auto present = [&] {
        std::string out;
        for (const char* f : files) {
            out += fs::exists(f) ? "1" : "0";
        }
        return out;
    };
    ASSERT_EQ(counts(), "2,2,3,6,3,4");
    const auto contents = log.contents(gone);
    EXPECT_EQ(contents.observations, 2);
    EXPECT_EQ(contents.images, 4);

    // A failure after the deletes: nothing goes.
    exec("CREATE TRIGGER boom AFTER DELETE ON obs_sessions "
         "BEGIN SELECT RAISE(ABORT, 'fallo provocado'); END");
    EXPECT_THROW(log.delete_session(gone), std::exception);
    EXPECT_EQ(counts(), "2,2,3,6,3,4");
    EXPECT_EQ(present(), "111111");
    exec("DROP TRIGGER boom");

    const auto removed = log.delete_session(gone);
    EXPECT_EQ(counts(), "1,1,1,2,1,1");
    EXPECT_EQ(present(), "000111");
    EXPECT_EQ(removed, (std::vector<QString>{"data/images/observations/obs_1_1.png",
                                             "data/images/observations/obs_2_1.png",
                                             "data/images/observations/obs_2_1.bmp"}));
    EXPECT_EQ(number("SELECT COUNT(*) FROM obs_observations WHERE session_id = " + k), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM obs_spectra_points WHERE spectrum_id = 3"), 1);
}

TEST_F(ObservationLogTest, ReportDataOfASessionWithAndWithoutPictures) {
    exec("INSERT INTO observer_locations(id, name) VALUES(900, 'Calar Alto');"
         "INSERT INTO obs_sessions(id, name, location_id, date_utc, notes) VALUES"
         "(1, 'Con fotos', 900, '2025-03-07 21:30:00', 'Clima: frio'),"
         "(2, 'Sin fotos', NULL, '2025-03-08 21:30:00', NULL);"
         "INSERT INTO obs_objects(id, session_id, object_name, description) VALUES"
         "(30, 1, 'Jupiter', 'Planeta'), (31, 1, 'M42', 'Cielo Profundo (DSO)'),"
         "(33, 2, 'Luna', 'Luna');"
         // inserted out of order: the report follows the observations' ids
         "INSERT INTO obs_observations(id, session_id, object_id, description, utc) VALUES"
         "(4, 1, 31, '', '2025-03-07 22:05:00'), (3, 1, 30, 'Cuatro lunas', "
         "'2025-03-07 21:40:00'), (5, 1, 32, 'objeto borrado', ''),"
         "(6, 2, 33, 'Terminador', '2025-03-08 22:00:00');"
         "INSERT INTO obs_images(id, observation_id, path) VALUES(11, 3, 'fotos/b.png'),"
         "(10, 3, 'fotos/a.png'), (12, 4, '/fotos/c.jpg'), (13, 5, 'fotos/huerfana.png');");
    const struct {
        long long session;
        const char* header; // name|date|notes|place, or nullptr for none
        const char* observations;
    } cases[] = {
        {1, "Con fotos|2025-03-07 21:30:00|Clima: frio|Calar Alto",
         "3 Jupiter (Planeta) 2025-03-07 21:40:00 Cuatro lunas [fotos/a.png fotos/b.png]\n"
         "4 M42 (Cielo Profundo (DSO)) 2025-03-07 22:05:00  [/fotos/c.jpg]\n"},
        {2, "Sin fotos|2025-03-08 21:30:00||", "6 Luna (Luna) 2025-03-08 22:00:00 Terminador []\n"},
        {77, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session);
        const auto data = log.read_session_report_data(c.session);
        ASSERT_EQ(data.session.has_value(), c.header != nullptr);
        if (data.session) {
            const auto& s = *data.session;
            EXPECT_EQ(s.name + "|" + s.date_utc + "|" + s.notes + "|" + s.place, c.header);
        }
        QString listed;
        for (const auto& o : data.observations) {
            listed += QString("%1 %2 (%3) %4 %5 [")
                          .arg(o.id)
                          .arg(o.object_name, o.category, o.utc, o.description);
            for (std::size_t i = 0; i < o.picture_paths.size(); ++i) {
                listed += (i ? " " : "") + o.picture_paths[i];
            }
            listed += "]\n";
        }
        EXPECT_EQ(listed, c.observations);
    }
}

TEST_F(ObservationLogTest, SpectraAreStoredWithTheirPointsOrNotAtAll) {
    observations::NewSpectrum head{1,   2,    0,     "espectro.png",
                                   120, 0.05, 380.0, "2025-03-07 21:30:00"};
    const std::vector<observations::SpectrumPoint> points = {
        {0, 10.5, 380.0}, {1, 11.0, 380.05}, {2, 0.0, 380.1}};
    const long long id = log.store_spectrum(head, points);
    EXPECT_EQ(text("SELECT session_id || '|' || object_id || '|' || ifnull(observation_id, "
                   "'NULL') || '|' || source_path || '|' || center_row || '|' || utc "
                   "FROM obs_spectra WHERE id = " +
                   std::to_string(id)),
              "1|2|NULL|espectro.png|120|2025-03-07 21:30:00");
    // The Julian Date states the text's instant: 2025-03-07 21:30 UTC is JD 2460742.3958333.
    EXPECT_EQ(number("SELECT abs(jd - 2460742.39583333333) < 1e-9 FROM obs_spectra WHERE id = " +
                     std::to_string(id)),
              1);
    EXPECT_EQ(number("SELECT calibration_a = 0.05 AND calibration_b = 380.0 FROM obs_spectra"), 1);
    EXPECT_EQ(text("SELECT group_concat(x || ':' || intensity || ':' || wavelength_nm, ' ') FROM "
                   "(SELECT * FROM obs_spectra_points WHERE spectrum_id = " +
                   std::to_string(id) + " ORDER BY id)"),
              "0.0:10.5:380.0 1.0:11.0:380.05 2.0:0.0:380.1");

    head.observation_id = 9;
    const long long linked = log.store_spectrum(head, points);
    EXPECT_EQ(number("SELECT observation_id FROM obs_spectra WHERE id = " + std::to_string(linked)),
              9);

    // A point refused half-way: neither the spectrum nor any of its points stays.
    const std::string before = counts();
    exec("CREATE TRIGGER break_points BEFORE INSERT ON obs_spectra_points WHEN NEW.x = 2 "
         "BEGIN SELECT RAISE(ABORT, 'sin espacio'); END");
    EXPECT_THROW(log.store_spectrum(head, points), std::exception);
    EXPECT_EQ(counts(), before);
}

TEST_F(ObservationLogTest, AMissingDatabaseFileIsNeverCreated) {
    fs::remove(path);
    EXPECT_THROW(log.sessions(), std::exception);
    EXPECT_THROW(add_session("Nueva"), std::exception);
    EXPECT_THROW(log.read_session_report_data(1), std::exception);
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
