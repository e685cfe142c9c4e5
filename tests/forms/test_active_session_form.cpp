#include "forms/active_session_form.hpp"

#include "common/clock.hpp"
#include "forms/observation_log_support.hpp"
#include "observations/equipment_store.hpp"
#include "observations/observation_log.hpp"
#include "planner/places_store.hpp"
#include "planner/sky.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using obslog_test::scalar;
namespace fs = std::filesystem;

namespace {

class ActiveSessionFormTest : public testing::Test {
protected:
    ActiveSessionFormTest() {
        set_fixed_now(QDateTime(QDate(2025, 3, 7), QTime(22, 15, 30), Qt::UTC));
    }
    ~ActiveSessionFormTest() override { set_fixed_now({}); }

    void add_sessions(int n) {
        for (int i = 1; i <= n; ++i) {
            obslog_test::add_session(path, "Sesion " + std::to_string(i),
                                     "2025-03-0" + std::to_string(i) + " 20:00:00",
                                     "notas " + std::to_string(i));
        }
    }
    /// One session held on the evening of the fixed "now", whose night holds it.
    void add_tonights_session() {
        obslog_test::add_session(path, "Esta noche", "2025-03-07 20:00:00", "");
    }
    // Next rows get object id 7 and observation id 12.
    void reserve_ids() {
        obslog_test::exec(path, "INSERT INTO obs_objects(id, object_name) VALUES(6, 'viejo');"
                                "INSERT INTO obs_observations(id, object_id) VALUES(11, 6);");
    }
    static void write_file(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string read_file(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    long long count(const char* sql) const { return scalar(path, sql); }

    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    std::string path = root.db_path();
    QString db = QString::fromStdString(path);
};

TEST_F(ActiveSessionFormTest, PreselectsTheGivenSessionOrTheNewest) {
    add_sessions(5);
    struct Case {
        std::optional<qlonglong> given;
        qlonglong selected;
    } cases[] = {{std::nullopt, 5}, {0, 5}, {3, 3}, {1, 1}, {99, 5}};
    for (const auto& c : cases) {
        ActiveSessionForm form(db, c.given);
        const obslog_test::ActiveFormWidgets ui(form);
        ASSERT_TRUE(ui.found());
        SCOPED_TRACE(c.selected);
        ASSERT_EQ(ui.cb_sessions->count(), 5);
        EXPECT_EQ(ui.cb_sessions->itemText(0), "5: Sesion 5");
        EXPECT_EQ(ui.cb_sessions->itemText(4), "1: Sesion 1");
        EXPECT_EQ(ui.cb_sessions->currentData().toLongLong(), c.selected);
        EXPECT_EQ(ui.txt_name->text(), QString("Sesion %1").arg(c.selected));
        EXPECT_EQ(ui.txt_date->text(), QString("2025-03-0%1 20:00:00").arg(c.selected));
        EXPECT_EQ(ui.txt_notes->toPlainText(), QString("notas %1").arg(c.selected));
    }
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ActiveSessionFormTest, SavingAnotherSessionUpdatesItAndReturnsToTheGivenOne) {
    add_sessions(5);
    ActiveSessionForm form(db, 3);
    const obslog_test::ActiveFormWidgets ui(form);
    ASSERT_TRUE(ui.found());
    ui.cb_sessions->setCurrentIndex(ui.cb_sessions->findData(5));
    EXPECT_EQ(ui.txt_name->text(), "Sesion 5");
    ui.txt_name->setText("Luna llena");
    ui.txt_date->setText("2025-03-14 23:00:00");
    ui.txt_notes->setPlainText("Clima: nubes altas\n<b>no es marcado</b>");
    QTest::mouseClick(ui.btn_save_session, Qt::LeftButton);

    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().title, "Éxito");
    EXPECT_EQ(prompts.last().text, "Sesión actualizada correctamente.");
    SQLite::Database conn = db::open_database(path, SQLite::OPEN_READONLY);
    SQLite::Statement s(conn, "SELECT name, date_utc, notes FROM obs_sessions WHERE id=5");
    ASSERT_TRUE(s.executeStep());
    EXPECT_EQ(s.getColumn(0).getString(), "Luna llena");
    EXPECT_EQ(s.getColumn(1).getString(), "2025-03-14 23:00:00");
    EXPECT_EQ(s.getColumn(2).getString(), "Clima: nubes altas\n<b>no es marcado</b>");

    EXPECT_EQ(ui.cb_sessions->itemText(0), "5: Luna llena");
    EXPECT_EQ(ui.cb_sessions->currentData().toLongLong(), 3);
    EXPECT_EQ(ui.txt_name->text(), "Sesion 3");

    // Text that looks like markup comes back exactly as stored, and a save keeps it so.
    ui.cb_sessions->setCurrentIndex(0);
    EXPECT_EQ(ui.txt_notes->toPlainText(), "Clima: nubes altas\n<b>no es marcado</b>");
}

TEST_F(ActiveSessionFormTest, FailedSessionSavesChangeNothing) {
    add_sessions(2);
    ActiveSessionForm form(db, 2);
    const obslog_test::ActiveFormWidgets ui(form);
    ASSERT_TRUE(ui.found());
    form.busy_timeout_ms = 50;
    ui.txt_name->setText("Cambiado");
    {
        obslog_test::WriteLock other_window(path);
        QTest::mouseClick(ui.btn_save_session, Qt::LeftButton);
    }
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_TRUE(prompts.last().text.startsWith("No se pudo guardar: "));
    EXPECT_EQ(count("SELECT COUNT(*) FROM obs_sessions WHERE name='Cambiado'"), 0);
    EXPECT_EQ(ui.txt_name->text(), "Cambiado");

    // A session deleted meanwhile is not reported as saved.
    obslog_test::exec(path, "DELETE FROM obs_sessions WHERE id=2;");
    QTest::mouseClick(ui.btn_save_session, Qt::LeftButton);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_TRUE(prompts.last().text.startsWith("No se pudo guardar: "));
    EXPECT_EQ(prompts.count("information"), 0);
}

TEST_F(ActiveSessionFormTest, WithoutSessionsNothingCanBeSaved) {
    ActiveSessionForm form(db);
    const obslog_test::ActiveFormWidgets ui(form);
    ASSERT_TRUE(ui.found());
    EXPECT_EQ(ui.cb_sessions->count(), 0);
    EXPECT_TRUE(ui.txt_name->text().isEmpty());
    // Each button says why it cannot save.
    QTest::mouseClick(ui.btn_save_session, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_EQ(prompts.last().text, "Debe seleccionar una sesión primero.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM obs_sessions"), 0);

    prompts.clear();
    ui.txt_obj_name->setText("Marte");
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_EQ(prompts.last().title, "Atención");
    EXPECT_EQ(prompts.last().text, "Debe seleccionar una sesión primero.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM obs_objects"), 0);
}

TEST_F(ActiveSessionFormTest, BlankObjectNameWritesNothing) {
    add_sessions(1);
    ActiveSessionForm form(db);
    const obslog_test::ActiveFormWidgets ui(form);
    ASSERT_TRUE(ui.found());
    ui.txt_obj_name->setText("   ");
    ui.txt_obs_desc->setPlainText("algo");
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().text, "Introduzca el nombre del objeto.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM obs_objects"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM obs_observations"), 0);
}

// The picture dialog opens on the camera's captures when the camera window made some, else on a
// folder of the user's; it used to be given the relative "data/captures" that did not exist, and
// the file dialog then typed "captures" as the file name.
TEST_F(ActiveSessionFormTest, ThePictureDialogOpensOnAnExistingFolder) {
    add_sessions(1);
    for (const bool with_captures : {false, true}) {
        SCOPED_TRACE(with_captures);
        fs::remove_all("data/captures");
        if (with_captures) {
            fs::create_directories("data/captures");
        }
        ActiveSessionForm form(db);
        const obslog_test::ActiveFormWidgets ui(form);
        ASSERT_TRUE(ui.found());
        prompts.clear();
        QTest::mouseClick(ui.btn_attach, Qt::LeftButton); // cancelled
        ASSERT_EQ(prompts.last().kind, "open_file");
        const QFileInfo dir(prompts.last().dir);
        EXPECT_TRUE(dir.isAbsolute() && dir.isDir()) << prompts.last().dir.toStdString();
        if (with_captures) {
            EXPECT_EQ(dir.canonicalFilePath(), QFileInfo("data/captures").canonicalFilePath());
        } else {
            EXPECT_NE(dir.fileName(), "captures");
        }
    }
}

TEST_F(ActiveSessionFormTest, CaptureIsCopiedUnderTheObservationAndObjectIds) {
    struct Case {
        const char* source;
        const char* target;
        const char* format;
    } cases[] = {
        // Stored relative to the data folder (the fixture's "data").
        {"capturas/Foto.JPG", "images/observations/obs_12_7.jpg", "jpg"},
        {"capturas/captura", "images/observations/obs_12_7", ""},
        {"capturas/luna.tar.PNG", "images/observations/obs_12_7.png", "png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        fs::remove_all("data/images");
        obslog_test::exec(path, "DELETE FROM obs_sessions; DELETE FROM obs_objects; "
                                "DELETE FROM obs_observations; DELETE FROM obs_images;");
        add_tonights_session();
        reserve_ids();
        const std::string bytes = std::string("imagen de prueba \0 binaria", 26) + c.source;
        write_file(c.source, bytes);
        prompts.clear();
        prompts.files.push_back(QString::fromUtf8(c.source));

        ActiveSessionForm form(db);
        const obslog_test::ActiveFormWidgets ui(form);
        ASSERT_TRUE(ui.found());
        // The sky map prefills these three between construction and showing.
        form.prefill_observation("  M42 ", "Cielo Profundo (DSO)", " AR 05h35m, Dec -05° 23' ");
        QTest::mouseClick(ui.btn_attach, Qt::LeftButton);
        EXPECT_EQ(prompts.last().kind, "open_file");
        EXPECT_EQ(prompts.last().text, "Seleccionar Captura");
        // An existing folder given whole, never a name the dialog would pre-type.
        EXPECT_TRUE(QFileInfo(prompts.last().dir).isDir()) << prompts.last().dir.toStdString();
        EXPECT_TRUE(QFileInfo(prompts.last().dir).isAbsolute());
        EXPECT_EQ(prompts.last().filter, "Imágenes (*.png *.jpg *.jpeg *.bmp)");
        EXPECT_EQ(ui.lbl_img_path->text(), QFileInfo(c.source).fileName());
        EXPECT_EQ(ui.lbl_img_path->styleSheet(), "color: blue;");
        QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);

        EXPECT_EQ(prompts.last().kind, "information");
        EXPECT_EQ(prompts.last().title, "Añadido");
        EXPECT_EQ(prompts.last().text, "Observación de M42 guardada con éxito.");
        ASSERT_TRUE(fs::exists(fs::path("data") / c.target));
        EXPECT_EQ(read_file(fs::path("data") / c.target), bytes);
        EXPECT_TRUE(fs::exists(c.source)); // copied, never moved
        EXPECT_EQ(std::distance(fs::directory_iterator("data/images/observations"),
                                fs::directory_iterator{}),
                  1);

        SQLite::Database conn = db::open_database(path, SQLite::OPEN_READONLY);
        SQLite::Statement row(conn, "SELECT i.session_id, i.object_id, i.observation_id, i.path, "
                                    "i.format, o.description, o.utc, o.jd IS NULL, b.object_name, "
                                    "b.description FROM obs_images i "
                                    "JOIN obs_observations o ON o.id = i.observation_id "
                                    "JOIN obs_objects b ON b.id = i.object_id");
        ASSERT_TRUE(row.executeStep());
        EXPECT_EQ(row.getColumn(0).getInt64(), scalar(path, "SELECT MAX(id) FROM obs_sessions"));
        EXPECT_EQ(row.getColumn(1).getInt64(), 7);
        EXPECT_EQ(row.getColumn(2).getInt64(), 12);
        EXPECT_EQ(row.getColumn(3).getString(), c.target);
        EXPECT_EQ(row.getColumn(4).getString(), c.format);
        EXPECT_EQ(row.getColumn(5).getString(), "AR 05h35m, Dec -05° 23'");
        EXPECT_EQ(row.getColumn(6).getString(), "2025-03-07 22:15:30");
        EXPECT_EQ(row.getColumn(7).getInt(), 0); // the quick observation has its JD too
        EXPECT_EQ(row.getColumn(8).getString(), "M42");
        EXPECT_EQ(row.getColumn(9).getString(), "Cielo Profundo (DSO)");

        // The attachment is used once; the fields are ready for the next object.
        EXPECT_FALSE(form.current_img_path().has_value());
        EXPECT_EQ(ui.lbl_img_path->text(), "Sin imagen seleccionada");
        EXPECT_EQ(ui.lbl_img_path->styleSheet(), "color: gray;");
        EXPECT_TRUE(ui.txt_obj_name->text().isEmpty());
        EXPECT_TRUE(ui.txt_obs_desc->toPlainText().isEmpty());
        EXPECT_EQ(ui.cb_cat->currentText(), "Cielo Profundo (DSO)");
    }
}

// The second observation of an object in a session is filed under the same object row.
TEST_F(ActiveSessionFormTest, SameObjectTwiceSharesOneObjectRowAndNoImage) {
    add_sessions(1);
    ActiveSessionForm form(db);
    const obslog_test::ActiveFormWidgets ui(form);
    ASSERT_TRUE(ui.found());
    for (int i = 0; i < 2; ++i) {
        ui.txt_obj_name->setText("Venus");
        QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM obs_objects WHERE object_name='Venus'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM obs_observations"), 2);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT object_id) FROM obs_observations"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM obs_images"), 0);
    EXPECT_FALSE(fs::exists("data/images"));
}

// The quick observation's time is its own field: the clock when the form opened, or what the
// observer typed, kept from one observation to the next.
TEST_F(ActiveSessionFormTest, QuickObservationTimeComesFromItsField) {
    add_tonights_session();
    ActiveSessionForm form(db);
    const obslog_test::ActiveFormWidgets ui(form);
    ASSERT_TRUE(ui.found());
    EXPECT_EQ(ui.txt_obs_time->text(), "2025-03-07 22:15:30");
    set_fixed_now(QDateTime(QDate(2025, 3, 8), QTime(9, 0, 0), Qt::UTC)); // logged next morning

    struct Case {
        const char* object;
        const char* typed; // nullptr: leave the field as it is
        const char* utc;
        double jd;
    } cases[] = {
        {"Venus", nullptr, "2025-03-07 22:15:30", 2460742.4274305557},
        {"Marte", "2025-3-8 1:05:00", "2025-03-08 01:05:00", 2460742.545138889},
        {"Jupiter", nullptr, "2025-03-08 01:05:00", 2460742.545138889},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        if (c.typed) {
            ui.txt_obs_time->clear();
            QTest::keyClicks(ui.txt_obs_time, c.typed);
        }
        const QString shown = ui.txt_obs_time->text();
        ui.txt_obj_name->setText(c.object);
        QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
        EXPECT_EQ(prompts.last().title, "Añadido");
        EXPECT_EQ(ui.txt_obs_time->text(), shown); // kept for the next observation

        SQLite::Database conn = db::open_database(path, SQLite::OPEN_READONLY);
        SQLite::Statement row(conn, "SELECT o.utc, o.jd FROM obs_observations o JOIN obs_objects "
                                    "b ON b.id = o.object_id WHERE b.object_name = ?");
        row.bind(1, c.object);
        ASSERT_TRUE(row.executeStep());
        EXPECT_EQ(row.getColumn(0).getString(), c.utc);
        EXPECT_NEAR(row.getColumn(1).getDouble(), c.jd, 1e-9);
    }
}

// An impossible date or time, typed in either date field, is refused naming the field; nothing
// is stored and what was typed stays for correction.
TEST_F(ActiveSessionFormTest, ImpossibleDatesAreRefusedNamingTheField) {
    enum class Field { SessionDate, ObservationTime };
    struct Case {
        Field field;
        const char* typed;
    } cases[] = {
        {Field::SessionDate, "2026-02-30 22:00:00"},
        {Field::SessionDate, "2025-13-01 20:00:00"},
        {Field::SessionDate, "7/3/2025"},
        {Field::SessionDate, ""},
        {Field::ObservationTime, "2025-03-07 24:00:00"},
        {Field::ObservationTime, "2025-02-29 01:00:00"},
        {Field::ObservationTime, "22:15"},
        {Field::ObservationTime, "  "},
    };
    add_sessions(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.clear();
        ActiveSessionForm form(db);
        const obslog_test::ActiveFormWidgets ui(form);
        ASSERT_TRUE(ui.found());
        ui.txt_name->setText("Cambiado");
        ui.txt_obj_name->setText("Saturno");
        const bool session = c.field == Field::SessionDate;
        QLineEdit* field = session ? ui.txt_date : ui.txt_obs_time;
        field->setText(c.typed);
        QTest::mouseClick(session ? ui.btn_save_session : ui.btn_add_observation, Qt::LeftButton);

        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.last().kind, "warning");
        EXPECT_EQ(prompts.last().title, "Atención");
        EXPECT_TRUE(prompts.last().text.startsWith(session ? "Fecha (UTC): " : "Hora (UTC): "))
            << prompts.last().text.toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM obs_sessions WHERE name='Cambiado'"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM obs_sessions WHERE date_utc='2025-03-01 20:00:00'"),
                  1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM obs_objects"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM obs_observations"), 0);
        EXPECT_EQ(field->text(), c.typed);
        EXPECT_EQ(ui.txt_obj_name->text(), "Saturno");
    }
}

// Every failure leaves the database and the image folder as they were, the user is told why, and
// the fields and the attachment stay for another try.
TEST_F(ActiveSessionFormTest, FailedObservationSavesLeaveNothingBehind) {
    enum class Fault {
        LockedDatabase,
        AttachmentGone,
        AttachmentIsFolder,
        AttachmentIsFifo,
        ImageRowRefused
    };
    struct Case {
        Fault fault;
        bool folder_existed;
        const char* reason;
    } cases[] = {
        {Fault::LockedDatabase, false, "ocupada por otra ventana o programa"},
        {Fault::AttachmentGone, false, "no se pudo leer la captura"},
        {Fault::AttachmentIsFolder, true, "no se pudo leer la captura"},
        // Opening a FIFO would wait for a writer forever: it is refused, never read.
        {Fault::AttachmentIsFifo, false, "no es un archivo normal"},
        {Fault::ImageRowRefused, false, "disco lleno"},
        {Fault::ImageRowRefused, true, "disco lleno"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault) * 10 + c.folder_existed);
        fs::remove_all("data/images");
        fs::remove_all("capturas");
        obslog_test::exec(path, "DROP TRIGGER IF EXISTS refuse_images; DELETE FROM obs_sessions; "
                                "DELETE FROM obs_objects; DELETE FROM obs_observations;");
        add_sessions(1);
        reserve_ids();
        // A picture of an observation deleted earlier that happens to bear the new name.
        const fs::path stale = "data/images/observations/obs_12_7.jpg";
        if (c.folder_existed) {
            write_file(stale, "foto anterior");
        }
        write_file("capturas/Foto.JPG", "nueva");
        prompts.clear();
        if (c.fault == Fault::AttachmentIsFifo) {
            ASSERT_EQ(0, mkfifo("capturas/Tuberia.png", 0600));
        }
        prompts.files.push_back(c.fault == Fault::AttachmentIsFolder ? "capturas"
                                : c.fault == Fault::AttachmentIsFifo ? "capturas/Tuberia.png"
                                                                     : "capturas/Foto.JPG");
        if (c.fault == Fault::ImageRowRefused) {
            obslog_test::exec(path, "CREATE TRIGGER refuse_images BEFORE INSERT ON obs_images "
                                    "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");
        }

        ActiveSessionForm form(db);
        const obslog_test::ActiveFormWidgets ui(form);
        ASSERT_TRUE(ui.found());
        form.busy_timeout_ms = 50;
        ui.txt_obj_name->setText("Orion");
        ui.txt_obs_desc->setPlainText("Nebulosa");
        QTest::mouseClick(ui.btn_attach, Qt::LeftButton);
        if (c.fault == Fault::AttachmentGone) {
            fs::remove("capturas/Foto.JPG");
        }
        {
            std::optional<obslog_test::WriteLock> other_window;
            if (c.fault == Fault::LockedDatabase) {
                other_window.emplace(path);
            }
            QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
        }

        ASSERT_EQ(prompts.last().kind, "critical");
        EXPECT_EQ(prompts.last().title, "Error");
        EXPECT_TRUE(prompts.last().text.startsWith("Fallo al guardar observación: "));
        EXPECT_TRUE(prompts.last().text.contains(c.reason)) << prompts.last().text.toStdString();
        EXPECT_EQ(prompts.count("information"), 0);

        EXPECT_EQ(count("SELECT COUNT(*) FROM obs_objects"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM obs_observations"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM obs_images"), 0);
        if (c.folder_existed) {
            EXPECT_EQ(read_file(stale), "foto anterior");
            EXPECT_EQ(std::distance(fs::directory_iterator("data/images/observations"),
                                    fs::directory_iterator{}),
                      1);
        } else {
            EXPECT_FALSE(fs::exists("data/images"));
        }
        EXPECT_EQ(ui.txt_obj_name->text(), "Orion");
        EXPECT_EQ(ui.txt_obs_desc->toPlainText(), "Nebulosa");
        EXPECT_TRUE(form.current_img_path().has_value());
        EXPECT_NE(ui.lbl_img_path->text(), "Sin imagen seleccionada");
    }
}

} // namespace

namespace {

// The stored altitude, azimuth and category of the observation of `object`, "NULL" for none.
std::string stored_position(const std::string& path, const char* object) {
    SQLite::Database conn = db::open_database(path, SQLite::OPEN_READONLY);
    SQLite::Statement q(conn, "SELECT ifnull(o.altitude_deg, 'NULL') || ' ' || "
                              "ifnull(o.azimuth_deg, 'NULL') || ' ' || b.description FROM "
                              "obs_observations o JOIN obs_objects b ON b.id = o.object_id "
                              "WHERE b.object_name = ?");
    q.bind(1, object);
    return q.executeStep() ? q.getColumn(0).getString() : std::string("none");
}

} // namespace

// A quick observation is as rich as the wizard's first one: where its object stood from the
// session's place at its time (the planner's own computation), and the category its object has.
TEST_F(ActiveSessionFormTest, QuickObservationsStoreWhereTheObjectStoodAndItsCategory) {
    const long long madrid = scalar(path, "SELECT id FROM observer_locations WHERE name='Madrid'");
    observations::ObservationLog(path).create_session(
        {"Madrid", madrid, "2025-03-07 20:00:00", 2460742.3333333335, ""});
    ActiveSessionForm form(db);
    const obslog_test::ActiveFormWidgets ui(form);
    ASSERT_TRUE(ui.found());
    ASSERT_EQ(ui.txt_obs_time->text(), "2025-03-07 22:15:30");
    const planner::Sky sky(path);
    const auto site = planner::PlacesStore(path).by_id(madrid);
    ASSERT_TRUE(site);

    struct Case {
        const char* object;
        const char* picked; // a category the user picks after naming the object; null: none
        const char* category;
        bool positioned;
    } cases[] = {
        {"Luna", nullptr, "Luna", true},       // the Moon is no planet
        {"Sirius", nullptr, "Estrella", true}, // a star of the catalogue
        {"Júpiter", nullptr, "Planeta", true}, // a planet, typed with its accent
        {"Marte", "Cometa", "Cometa", true},   // the user's choice stands
        {"M42", "Cielo Profundo (DSO)", "Cielo Profundo (DSO)", false}, // not in the catalogue
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        ui.txt_obj_name->setText(QString::fromUtf8(c.object));
        QTest::keyClick(ui.txt_obj_name, Qt::Key_Return); // the name is entered: its category
        if (c.picked) {
            ui.cb_cat->setCurrentText(c.picked);
            emit ui.cb_cat->activated(ui.cb_cat->currentIndex());
        }
        EXPECT_EQ(ui.cb_cat->currentText(), c.category);
        ui.txt_obs_desc->setPlainText("visto");
        QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
        EXPECT_EQ(prompts.last().title, "Añadido");
        EXPECT_TRUE(ui.txt_obs_desc->toPlainText().isEmpty()); // ready for the next one

        std::string want = std::string("NULL NULL ") + c.category;
        if (c.positioned) {
            const auto seen = sky.position_of(c.object, 2460742.4274305557, *site);
            ASSERT_TRUE(seen);
            SQLite::Database conn(path);
            SQLite::Statement q(conn, "SELECT ? || ' ' || ? || ' ' || ?");
            q.bind(1, seen->alt_deg);
            q.bind(2, seen->az_deg);
            q.bind(3, c.category);
            q.executeStep();
            want = q.getColumn(0).getString();
        }
        EXPECT_EQ(stored_position(path, c.object), want);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM obs_observations"), 5);
}

// "Hora (UTC)" starts within the chosen session's night: now while it lasts, else the session's
// own date; choosing another session moves it.
TEST_F(ActiveSessionFormTest, TheObservationTimeStartsWithinTheSessionsNight) {
    const long long old_id = obslog_test::add_session(path, "Antigua", "2025-02-20 21:00:00");
    add_tonights_session();
    ActiveSessionForm form(db);
    const obslog_test::ActiveFormWidgets ui(form);
    ASSERT_TRUE(ui.found());
    const struct {
        const char* what;
        int index; // in the list, newest first
        const char* time;
    } cases[] = {{"tonight's session, now", 0, "2025-03-07 22:15:30"},
                 {"an old session, its date", 1, "2025-02-20 21:00:00"},
                 {"tonight's again", 0, "2025-03-07 22:15:30"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.cb_sessions->setCurrentIndex(c.index);
        EXPECT_EQ(ui.txt_obs_time->text(), c.time);
    }
    ui.cb_sessions->setCurrentIndex(1);
    ASSERT_EQ(form.selected_session(), std::optional<qlonglong>(old_id));
    ui.txt_obj_name->setText("Venus");
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    const std::string filed = "SELECT COUNT(*) FROM obs_observations WHERE utc = "
                              "'2025-02-20 21:00:00' AND session_id = " +
                              std::to_string(old_id);
    EXPECT_EQ(count(filed.c_str()), 1);
}

namespace {

// The equipment box offers the combination used last, fills in its magnification, and stores
// what was used with the observation; a sky reading that is no number stores nothing.
TEST_F(ActiveSessionFormTest, ObservationsCarryTheEquipmentUsedLastFirst) {
    add_sessions(1);
    observations::EquipmentStore store(path);
    observations::Combination last;
    last.telescope_id =
        store.add(observations::Telescope{0, "Dobson 200", "Newton", 200, 1200, 22});
    last.eyepiece_id = store.add(observations::Eyepiece{0, "Plössl 25", 25, std::nullopt, 52});
    store.add(observations::Telescope{0, "Refractor 80", "Refractor", 80, 400, 0});
    store.set_current(last);

    ActiveSessionForm form(db);
    const obslog_test::ActiveFormWidgets ui(form);
    ASSERT_TRUE(ui.found());
    EXPECT_TRUE(require<QComboBox>(form, "cb_telescope")->currentText().startsWith("Dobson 200"));
    EXPECT_TRUE(require<QComboBox>(form, "cb_eyepiece")->currentText().startsWith("Plössl 25"));
    auto* magnification = require<QLineEdit>(form, "txt_magnification");
    EXPECT_EQ(magnification->text(), "48");
    require<QComboBox>(form, "cb_seeing")->setCurrentIndex(2); // II
    require<QComboBox>(form, "cb_sky_kind")->setCurrentIndex(1);
    auto* sky = require<QLineEdit>(form, "txt_sky");
    require<QComboBox>(form, "cb_rating")->setCurrentIndex(3);

    sky->setText("oscuro");
    ui.txt_obj_name->setText("M42");
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_EQ(prompts.last().text, "«oscuro» no es un número: SQM (mag/arcsec²)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM obs_observations"), 0);

    sky->setText("21,3");
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    ASSERT_EQ(count("SELECT COUNT(*) FROM obs_observations"), 1);
    EXPECT_EQ(count("SELECT telescope_id FROM obs_observations"), *last.telescope_id);
    EXPECT_EQ(count("SELECT eyepiece_id FROM obs_observations"), *last.eyepiece_id);
    EXPECT_EQ(count("SELECT magnification FROM obs_observations"), 48);
    EXPECT_EQ(count("SELECT seeing FROM obs_observations"), 2);
    EXPECT_EQ(count("SELECT sky_sqm * 10 FROM obs_observations"), 213);
    EXPECT_EQ(count("SELECT sky_nelm IS NULL FROM obs_observations"), 1);
    EXPECT_EQ(count("SELECT rating FROM obs_observations"), 3);

    // Another telescope chosen here becomes the one offered first next time.
    auto* scope = require<QComboBox>(form, "cb_telescope");
    scope->setCurrentIndex(scope->findText("Refractor 80", Qt::MatchStartsWith));
    EXPECT_EQ(magnification->text(), "16"); // 400 / 25
    ui.txt_obj_name->setText("M45");
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    ActiveSessionForm again(db);
    EXPECT_TRUE(
        require<QComboBox>(again, "cb_telescope")->currentText().startsWith("Refractor 80"));
}

} // namespace
