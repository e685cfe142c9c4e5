#include "forms/session_report.hpp"

#include "database/data_folder.hpp"
#include "forms/observation_log_support.hpp"
#include "observations/observation_log.hpp"
#include "support/temp_root.hpp"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using report::Element;
using report::Style;
namespace fs = std::filesystem;

namespace {

using Kind = Element::Kind;

QString text_of(const Element& e) {
    QString s;
    for (const auto& r : e.runs) {
        s += r.text;
    }
    return s;
}

// Pages with neither text nor a picture on them, e.g. one made only of trailing gaps.
QStringList blank_pages(const QString& pdf) {
    QSet<QString> with_pictures;
    const QStringList listed =
        obslog_test::run_tool("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    for (const QString& line : listed) {
        with_pictures.insert(line.simplified().split(' ').at(0));
    }
    QStringList blank;
    for (int p = 1; p <= obslog_test::pdf_pages(pdf); ++p) {
        const QString page = QString::number(p);
        const QString text =
            obslog_test::run_tool("pdftotext", {"-f", page, "-l", page, pdf, "-"}).trimmed();
        if (text.isEmpty() && !with_pictures.contains(page)) {
            blank << page;
        }
    }
    return blank;
}

class SessionReportTest : public testing::Test {
protected:
    SessionReportTest() {
        // A picture named by a relative path lies in the data folder: the fixture works there.
        fs::create_directories(db::data_dir());
        fs::current_path(db::data_dir());
        fs::create_directories("fotos");
        QImage wide(200, 50, QImage::Format_RGB32);
        wide.fill(Qt::darkBlue);
        wide.save("fotos/ancha.png");
        QImage tall(60, 180, QImage::Format_RGB32);
        tall.fill(Qt::darkRed);
        tall.save(QString::fromStdString(fs::absolute("fotos/alta.jpg").string()));
        std::ofstream("fotos/rota.png") << "esto no es una imagen";
    }

    /// A session with a place, notes holding weather and seeing, and observations of its own.
    long long seed_session() {
        obslog_test::exec(path,
                          "INSERT INTO observer_locations(id, name) VALUES(900, 'Calar Alto');");
        const long long id = obslog_test::add_session(
            path, "Noche <i>de</i> Orion", "2025-03-07 21:30:00",
            "Clima: despejado, 4 °C\nseeing : 3/5\n<b>Transparencia</b> & buena");
        SQLite::Database conn = db::open_database(path);
        conn.exec("UPDATE obs_sessions SET location_id = 900");
        SQLite::Statement obj(conn, "INSERT INTO obs_objects(id, session_id, object_name, "
                                    "description) VALUES(?, ?, ?, ?)");
        SQLite::Statement obs(conn, "INSERT INTO obs_observations(id, session_id, object_id, "
                                    "description, utc) VALUES(?, ?, ?, ?, ?)");
        SQLite::Statement img(conn, "INSERT INTO obs_images(observation_id, path) VALUES(?, ?)");
        auto add = [&](int oid, int bid, const char* name, const char* cat, const char* desc,
                       const char* utc) {
            obj.reset();
            obj.bind(1, bid);
            obj.bind(2, static_cast<int64_t>(id));
            obj.bind(3, name);
            obj.bind(4, cat);
            obj.exec();
            obs.reset();
            obs.bind(1, oid);
            obs.bind(2, static_cast<int64_t>(id));
            obs.bind(3, bid);
            obs.bind(4, desc);
            obs.bind(5, utc);
            obs.exec();
        };
        auto attach = [&](int oid, const std::string& p) {
            img.reset();
            img.bind(1, oid);
            img.bind(2, p);
            img.exec();
        };
        add(3, 30, "Jupiter", "Planeta", "Cuatro lunas <visibles>", "2025-03-07 21:40:00");
        add(4, 31, "M42", "Cielo Profundo (DSO)", "", "2025-03-07 22:05:00");
        attach(3, "fotos/ancha.png");
        attach(3, "fotos/borrada.png"); // deleted from disk: leaves no trace
        attach(4, fs::absolute("fotos/alta.jpg").string());
        attach(4, "fotos/rota.png");
        // An observation whose object is gone and one of another session stay out.
        add(5, 32, "Huerfano", "Planeta", "huerfana", "");
        add(6, 33, "Otro", "Planeta", "otra sesion", "");
        conn.exec("DELETE FROM obs_objects WHERE id = 32; "
                  "UPDATE obs_observations SET session_id = 12345 WHERE id = 6;");
        return id;
    }

    testing_support::SeededDb root;
    std::string path = root.db_path();
};

TEST_F(SessionReportTest, ElementsFollowTheSessionAndItsObservations) {
    const long long id = seed_session();
    const auto doc = report::build_session_report(path, id);

    struct Expect {
        Kind kind;
        Style style;
        const char* text; // paragraphs: whole text; images: the path
        double height;
        double width = 0;  // images: the picture fitted into 400 x 300 with its shape kept
        bool keep = false; // stays on the page of the element after it
    } expected[] = {
        {Kind::Paragraph, Style::Title, "Reporte de Observación: Noche <i>de</i> Orion", 0},
        {Kind::Space, Style::Body, "", 12},
        {Kind::Paragraph, Style::Body, "Fecha (UTC): 2025-03-07 21:30:00", 0},
        {Kind::Paragraph, Style::Body, "Ubicación: Calar Alto", 0},
        {Kind::Paragraph, Style::Body, "Clima: despejado, 4 °C", 0},
        {Kind::Paragraph, Style::Body, "Seeing: 3/5", 0},
        {Kind::Paragraph, Style::Body,
         "Notas: Clima: despejado, 4 °C\nseeing : 3/5\n<b>Transparencia</b> & buena", 0},
        {Kind::Space, Style::Body, "", 20},
        {Kind::Paragraph, Style::Heading2, "Objetos Observados:", 0},
        {Kind::Paragraph, Style::Heading3, "Jupiter (Planeta) - 2025-03-07 21:40:00", 0, 0, true},
        {Kind::Paragraph, Style::Body, "Cuatro lunas <visibles>", 0, 0, true},
        {Kind::Space, Style::Body, "", 10, 0, true},
        {Kind::Image, Style::Body, "fotos/ancha.png", 100, 400}, // 200 x 50 px
        {Kind::Space, Style::Body, "", 10},
        {Kind::Space, Style::Body, "", 15},
        {Kind::Paragraph, Style::Heading3, "M42 (Cielo Profundo (DSO)) - 2025-03-07 22:05:00", 0, 0,
         true},
        {Kind::Paragraph, Style::Body, "(sin descripción)", 0, 0, true},
        {Kind::Space, Style::Body, "", 10, 0, true},
        {Kind::Image, Style::Body, "", 300, 100}, // 60 x 180 px
        {Kind::Space, Style::Body, "", 10},
        {Kind::Space, Style::Body, "", 10},
        {Kind::Paragraph, Style::Body, "[Imagen no se pudo cargar: fotos/rota.png]", 0},
        {Kind::Space, Style::Body, "", 10},
        {Kind::Space, Style::Body, "", 15},
    };
    ASSERT_EQ(doc.size(), std::size(expected));
    for (size_t i = 0; i < doc.size(); ++i) {
        SCOPED_TRACE(i);
        const Element& e = doc[i];
        const Expect& x = expected[i];
        ASSERT_EQ(e.kind, x.kind);
        EXPECT_EQ(e.keep_with_next, x.keep);
        if (e.kind == Kind::Paragraph) {
            EXPECT_EQ(e.style, x.style);
            EXPECT_EQ(text_of(e), QString::fromUtf8(x.text));
        } else {
            EXPECT_EQ(e.height_pt, x.height);
        }
        if (e.kind == Kind::Image) {
            EXPECT_DOUBLE_EQ(e.width_pt, x.width);
            EXPECT_FALSE(e.image.isNull());
            if (*x.text) {
                EXPECT_EQ(e.path, x.text);
            }
        }
    }
    // Labels and object names are the bold runs; the values are plain text.
    EXPECT_TRUE(doc[0].runs[0].bold);
    EXPECT_TRUE(doc[2].runs[0].bold);
    EXPECT_EQ(doc[2].runs[0].text, "Fecha (UTC):");
    EXPECT_FALSE(doc[2].runs[1].bold);
    EXPECT_TRUE(doc[9].runs[0].bold);
    EXPECT_EQ(doc[9].runs[0].text, "Jupiter");
    EXPECT_FALSE(doc[9].runs[1].bold);
    EXPECT_TRUE(doc[21].runs[0].italic);
}

TEST_F(SessionReportTest, HeaderAndObservationsStandAlone) {
    // A session without observations, place or notes: header only, with the empty marks.
    const long long bare = obslog_test::add_session(path, "Sin nada", "", "");
    auto doc = report::build_session_report(path, bare);
    ASSERT_EQ(doc.size(), 8u);
    EXPECT_EQ(text_of(doc[3]), "Ubicación: (no indicado)");
    EXPECT_EQ(text_of(doc[4]), "Clima: (no indicado)");
    EXPECT_EQ(text_of(doc[5]), "Seeing: (no indicado)");
    EXPECT_EQ(text_of(doc[6]), "Notas: (no indicado)");
    EXPECT_EQ(text_of(doc[2]), "Fecha (UTC): (no indicado)");

    // Observations of a session row that no longer exists: no header.
    obslog_test::exec(path, "INSERT INTO obs_objects(id, object_name, description) "
                            "VALUES(1, 'Luna', 'Luna');"
                            "INSERT INTO obs_observations(session_id, object_id, description, utc) "
                            "VALUES(77, 1, 'Terminador', '2025-03-07 23:00:00');");
    doc = report::build_session_report(path, 77);
    ASSERT_EQ(doc.size(), 4u);
    EXPECT_EQ(text_of(doc[0]), "Objetos Observados:");
    EXPECT_EQ(text_of(doc[1]), "Luna (Luna) - 2025-03-07 23:00:00");
    EXPECT_EQ(text_of(doc[2]), "Terminador");

    EXPECT_TRUE(report::build_session_report(path, 78).empty());
}

TEST(NoteValue, FindsKeyedLinesOfTheNotes) {
    struct Case {
        const char* notes;
        const char* key;
        const char* value;
    } cases[] = {
        {"Clima: despejado", "Clima", "despejado"},
        {"viento flojo\n  CLIMA :  nubes altas  \nClima: otro", "Clima", "nubes altas"},
        {"Seeing:3/5\r\nClima: frio", "Seeing", "3/5"},
        {"Seeing bueno", "Seeing", ""},
        {"El clima: raro", "Clima", ""},
        {"", "Clima", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(report::note_value(QString::fromUtf8(c.notes), c.key), c.value) << c.notes;
    }
}

TEST(PictureBox, PicturesFitTheBoxWithTheirShapeKept) {
    const struct {
        int w, h;
        double width_pt, height_pt;
    } cases[] = {
        {200, 50, 400, 100},    // wide: the box's width limits it
        {60, 180, 100, 300},    // tall: the box's height limits it
        {4000, 3000, 400, 300}, // the box's own shape, shrunk
        {8, 6, 400, 300},       // small pictures grow to the box
        {300, 300, 300, 300},
    };
    for (const auto& c : cases) {
        const QSizeF s = report::fitted_picture_size(c.w, c.h);
        EXPECT_DOUBLE_EQ(s.width(), c.width_pt) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(s.height(), c.height_pt) << c.w << "x" << c.h;
    }
}

TEST_F(SessionReportTest, PdfReadsBackWithItsTextsAndUndistortedImages) {
    const long long id = seed_session();
    const QString pdf = "Reporte_Sesion_" + QString::number(id) + ".pdf";
    report::write_session_report(path, id, pdf);

    EXPECT_EQ(obslog_test::pdf_pages(pdf), 2);
    const QString text = obslog_test::pdf_text(pdf).simplified();
    for (const char* expected :
         {"Reporte de Observación: Noche <i>de</i> Orion", "Fecha (UTC): 2025-03-07 21:30:00",
          "Ubicación: Calar Alto", "Clima: despejado, 4 °C", "Seeing: 3/5",
          "<b>Transparencia</b> & buena",
          "Objetos Observados:", "Jupiter (Planeta) - 2025-03-07 21:40:00",
          "Cuatro lunas <visibles>", "M42 (Cielo Profundo (DSO)) - 2025-03-07 22:05:00",
          "[Imagen no se pudo cargar: fotos/rota.png]"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_FALSE(text.contains("huerfana"));
    EXPECT_FALSE(text.contains("otra sesion"));
    EXPECT_LT(text.indexOf("Jupiter"), text.indexOf("M42"));

    // pdfimages lists each picture with its resolution: equal across and down when the shape is
    // kept. A 200 x 50 pixel picture fitted into 400 x 300 points is drawn 400 x 100 points, at
    // 36 pixels per inch; a 60 x 180 one 100 x 300 points, at 43.2.
    const QStringList lines =
        obslog_test::run_tool("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    QStringList sizes;
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.simplified().split(' ');
        ASSERT_GE(f.size(), 14);
        if (f[2] == "image") {
            sizes << f[3] + "x" + f[4] + "@" + f[12] + "x" + f[13];
        }
    }
    EXPECT_EQ(sizes, QStringList({"200x50@36x36", "60x180@43x43"}));
    EXPECT_EQ(blank_pages(pdf), QStringList());
}

TEST_F(SessionReportTest, LongSessionsFlowOverSeveralPagesWithEachHeadingBesideItsPicture) {
    const long long id = obslog_test::add_session(path, "Maraton Messier");
    // The box's own shape: each picture fills 400 x 300 points.
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    picture.save("fotos/cuadro.png");
    {
        SQLite::Database conn = db::open_database(path);
        SQLite::Statement obj(conn, "INSERT INTO obs_objects(id, object_name, description) "
                                    "VALUES(?, ?, 'Cielo Profundo (DSO)')");
        SQLite::Statement obs(conn, "INSERT INTO obs_observations(id, session_id, object_id, "
                                    "description) VALUES(?, ?, ?, ?)");
        SQLite::Statement img(conn, "INSERT INTO obs_images(observation_id, path) "
                                    "VALUES(?, 'fotos/cuadro.png')");
        for (int i = 1; i <= 7; ++i) {
            obj.reset();
            obj.bind(1, i);
            obj.bind(2, "M" + std::to_string(i));
            obj.exec();
            obs.reset();
            obs.bind(1, i);
            obs.bind(2, static_cast<int64_t>(id));
            obs.bind(3, i);
            obs.bind(4, "objeto numero " + std::to_string(i));
            obs.exec();
            img.reset();
            img.bind(1, i);
            img.exec();
        }
    }
    report::write_session_report(path, id, "largo.pdf");
    // Two 300-point boxes fit on an A4 page with its margins, never three.
    EXPECT_GE(obslog_test::pdf_pages("largo.pdf"), 4);
    const QString text = obslog_test::pdf_text("largo.pdf");
    for (int i = 1; i <= 7; ++i) {
        EXPECT_TRUE(text.contains(QString("objeto numero %1").arg(i))) << i;
    }
    EXPECT_EQ(obslog_test::run_tool("pdfimages", {"-list", "largo.pdf"}).count(" image "), 7);

    // Picture i is object Mi's: its heading is on the same page, never at the foot of the one
    // before.
    QStringList image_pages;
    const QStringList listed = obslog_test::run_tool("pdfimages", {"-list", "largo.pdf"})
                                   .split('\n', Qt::SkipEmptyParts)
                                   .mid(2);
    for (const QString& line : listed) {
        image_pages << line.simplified().split(' ').at(0);
    }
    ASSERT_EQ(image_pages.size(), 7);
    EXPECT_EQ(blank_pages("largo.pdf"), QStringList());
    for (int i = 1; i <= 7; ++i) {
        const QString page = image_pages[i - 1];
        const QString page_text =
            obslog_test::run_tool("pdftotext", {"-f", page, "-l", page, "largo.pdf", "-"});
        EXPECT_TRUE(page_text.contains(QString("M%1 (Cielo Profundo").arg(i)))
            << "M" << i << " is not on page " << page.toStdString();
    }
}

TEST_F(SessionReportTest, TrailingGapsAddNoBlankPage) {
    // Two pictures, wide and tall, whose closing gaps reach past the first page's foot.
    QImage wide(800, 200, QImage::Format_RGB32);
    wide.fill(Qt::darkBlue);
    wide.save("fotos/ancha2.png");
    QImage tall(300, 600, QImage::Format_RGB32);
    tall.fill(Qt::darkRed);
    tall.save("fotos/alta2.png");
    obslog_test::exec(
        path, "INSERT INTO obs_sessions(id, name, date_utc, notes) VALUES(5, 'Noche de prueba', "
              "'2025-03-07 21:30:00', 'Clima: despejado\nSeeing: 3/5\nbuena transparencia');"
              "INSERT INTO obs_objects(id, session_id, object_name, description) VALUES"
              "(1, 5, 'Jupiter', 'Planeta'), (2, 5, 'M42', 'Cielo Profundo (DSO)');"
              "INSERT INTO obs_observations(id, session_id, object_id, description, utc) VALUES"
              "(1, 5, 1, 'Bandas y cuatro lunas', '2025-03-07 21:40:00'),"
              "(2, 5, 2, 'Nebulosa brillante', '2025-03-07 22:05:00');"
              "INSERT INTO obs_images(observation_id, path) VALUES(1, 'fotos/ancha2.png'),"
              "(2, 'fotos/alta2.png');");
    report::write_session_report(path, 5, "dos.pdf");
    EXPECT_EQ(obslog_test::pdf_pages("dos.pdf"), 1);
    EXPECT_EQ(blank_pages("dos.pdf"), QStringList());
}

TEST_F(SessionReportTest, FailedWriteKeepsAnEarlierReport) {
    const long long id = seed_session();
    std::ofstream("antiguo.pdf") << "informe anterior";
    EXPECT_THROW(report::write_session_report(path, id, "no_existe/informe.pdf"), std::exception);
    EXPECT_FALSE(fs::exists("no_existe"));
    fs::remove(path);
    EXPECT_THROW(report::write_session_report(path, id, "antiguo.pdf"), std::exception);
    std::ifstream in("antiguo.pdf");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "informe anterior");
}

} // namespace

// A pasted megabyte of notes and a description of one endless word are cut in the report, which
// says so, so the layout ends in a few pages instead of holding the window for minutes; the
// database keeps the whole text. A FIFO attached as a picture is a placeholder, never read.
TEST_F(SessionReportTest, HugeTextsAreCutWithANoteAndSpecialFilesAreNotRead) {
    std::string notes;
    while (notes.size() < 1000000) {
        notes += "estrella ";
    }
    notes.resize(1000000);
    const long long id =
        obslog_test::add_session(path, "Noche larga", "2025-03-07 21:30:00", notes);
    const std::string word(1000000, 'x');
    ASSERT_EQ(0, mkfifo("fotos/tuberia.png", 0600));
    {
        SQLite::Database conn = db::open_database(path);
        conn.exec("INSERT INTO obs_objects(id, object_name, description) VALUES(1, 'M31', "
                  "'Cielo Profundo (DSO)')");
        SQLite::Statement obs(conn, "INSERT INTO obs_observations(id, session_id, object_id, "
                                    "description) VALUES(1, ?, 1, ?)");
        obs.bind(1, static_cast<int64_t>(id));
        obs.bind(2, word);
        obs.exec();
        conn.exec("INSERT INTO obs_images(observation_id, path) VALUES(1, 'fotos/tuberia.png')");
    }

    const auto elements = report::build_session_report(path, id);
    const QString cut_note = report::TEXT_CAPPED_NOTE.arg(980000);
    int cut = 0;
    bool fifo_placeholder = false;
    for (const Element& e : elements) {
        const QString t = text_of(e);
        EXPECT_LE(t.size(), report::MAX_FIELD_CHARS + 200);
        cut += t.endsWith(cut_note) ? 1 : 0;
        fifo_placeholder = fifo_placeholder ||
                           t == QStringLiteral("[Imagen no se pudo cargar: fotos/tuberia.png]");
    }
    EXPECT_EQ(2, cut); // the notes and the description
    EXPECT_TRUE(fifo_placeholder);

    report::write_session_report(path, id, "enorme.pdf");
    const int pages = obslog_test::pdf_pages("enorme.pdf");
    EXPECT_GE(pages, 2);
    EXPECT_LE(pages, 30);
    EXPECT_TRUE(obslog_test::pdf_text("enorme.pdf").contains("recortado"));
}

namespace {

// What an observation was made with follows its description, one line each for the equipment,
// the sky and the rating; a piece deleted since is left out, the values stay.
TEST_F(SessionReportTest, ObservationsPrintTheirEquipmentAndSky) {
    observations::EquipmentStore store(path);
    observations::ObservationEquipment used;
    used.pieces.telescope_id =
        store.add(observations::Telescope{0, "Dobson 200", "Newton", 200, 1200, 22});
    used.pieces.eyepiece_id =
        store.add(observations::Eyepiece{0, "Plössl 25", 25, std::nullopt, 52});
    used.pieces.filter_id = store.add(observations::Filter{0, "UHC", "Banda estrecha"});
    used.magnification = 48;
    used.seeing = 2;
    used.sky_sqm = 21.3;
    used.rating = 3;
    observations::ObservationLog log(path);
    const auto id = log.create_session({"Noche", std::nullopt, "2025-03-07 21:30:00", 0, ""});
    observations::NewObservation o;
    o.object_name = "M42";
    o.category = "Cielo Profundo (DSO)";
    o.description = "Trapecio";
    o.utc = "2025-03-07 21:40:00";
    o.equipment = used;
    log.add_observation(id, o);
    o.equipment = {};
    o.equipment.sky_nelm = 6.2;
    o.object_name = "M45";
    log.add_observation(id, o);

    const auto doc = report::build_session_report(path, id);
    QStringList texts;
    for (const Element& e : doc) {
        if (e.kind == Kind::Paragraph) {
            texts << text_of(e);
        }
    }
    const QStringList want = {
        "M42 (Cielo Profundo (DSO)) - 2025-03-07 21:40:00",
        "Trapecio",
        "Equipo: Dobson 200, ocular Plössl 25, filtro UHC, 48×",
        "Cielo: seeing II (Antoniadi), SQM 21.3 mag/arcsec²",
        "Valoración: 3 de 7",
        "M45 (Cielo Profundo (DSO)) - 2025-03-07 21:40:00",
        "Trapecio",
        "Cielo: magnitud límite a simple vista 6.2",
    };
    ASSERT_GE(texts.size(), want.size());
    EXPECT_EQ(texts.mid(texts.size() - want.size()), want);
}

} // namespace
