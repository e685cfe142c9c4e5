#include "forms/diary.hpp"

#include "common/float_delegate.hpp"
#include "forms/active_session_form.hpp"
#include "forms/grid_edit_support.hpp"
#include "forms/new_session_wizard.hpp"
#include "forms/observation_log_support.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using obslog_test::scalar;
namespace fs = std::filesystem;

namespace {

// The diary with its nested windows driven by the test instead of a nested event loop.
class TestDiary : public DiaryForm {
public:
    using DiaryForm::DiaryForm;
    std::function<int(QDialog&)> on_modal = [](QDialog&) { return int(QDialog::Rejected); };
    int opened = 0;

protected:
    int run_modal(QDialog& dialog) override {
        ++opened;
        return on_modal(dialog);
    }
};

class DiaryTest : public testing::Test {
protected:
    ~DiaryTest() override {
        // Each test has its own database file: the next one registers the connection anew.
        QSqlDatabase::removeDatabase("diary_conn");
    }

    QPushButton* button(QWidget* parent, const QString& text) {
        for (auto* b : parent->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }

    /// Writes one row into each of the five tables behind the diary's back.
    void write_behind() {
        obslog_test::exec(path, "INSERT INTO obs_sessions(name) VALUES('otra ventana');"
                                "INSERT INTO obs_objects(object_name) VALUES('x');"
                                "INSERT INTO obs_observations(description) VALUES('x');"
                                "INSERT INTO obs_images(path) VALUES('x');"
                                "INSERT INTO obs_spectra(description) VALUES('x');");
    }

    // The diary's widgets, found as a user finds them: the tabs, the grid on each tab, the
    // buttons by name.
    static QTabWidget* tabs(DiaryForm& d) { return require<QTabWidget>(d, "tabs"); }
    static QTableView* view(DiaryForm& d, int tab) { return obslog_test::diary_view(d, tab); }
    static QSqlTableModel* model(DiaryForm& d, int tab) { return obslog_test::diary_model(d, tab); }
    static QPushButton* named_button(QWidget& parent, const char* name) {
        return require<QPushButton>(parent, name);
    }

    std::vector<int> row_counts(DiaryForm& d) {
        std::vector<int> n;
        for (int i = 0; i < tabs(d)->count(); ++i) {
            n.push_back(model(d, i)->rowCount());
        }
        return n;
    }

    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    std::string path = root.db_path();
};

TEST_F(DiaryTest, ShowsTheFiveObservationTablesAsGrids) {
    obslog_test::add_session(path, "Primera");
    TestDiary d;
    EXPECT_EQ(d.windowTitle(), "Diario de Observación");
    ASSERT_EQ(tabs(d)->count(), 5);
    const char* titles[] = {"Sesiones", "Objetos", "Observaciones", "Imágenes/Capturas",
                            "Espectros"};
    const char* tables[] = {"obs_sessions", "obs_objects", "obs_observations", "obs_images",
                            "obs_spectra"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs(d)->tabText(i), titles[i]);
        EXPECT_EQ(tabs(d)->widget(i)->findChildren<QTableView*>().size(), 1); // one grid a tab
        EXPECT_EQ(model(d, i)->database().connectionName(), "diary_conn");
        EXPECT_EQ(model(d, i)->tableName(), tables[i]);
        EXPECT_EQ(model(d, i)->editStrategy(), QSqlTableModel::OnFieldChange);
        EXPECT_NE(qobject_cast<FloatDelegate*>(view(d, i)->itemDelegate()), nullptr);
    }
    EXPECT_EQ(model(d, 0)->rowCount(), 1);
    EXPECT_EQ(tabs(d)->widget(0)->findChildren<QPushButton*>().size(), 3); // with its report button
    EXPECT_EQ(tabs(d)->widget(1)->findChildren<QPushButton*>().size(), 2);
}

TEST_F(DiaryTest, ActiveFormGetsTheSessionsGridSelectionWhicheverTabShows) {
    for (int i = 1; i <= 4; ++i) {
        obslog_test::add_session(path, "S" + std::to_string(i));
    }
    TestDiary d;
    std::optional<qlonglong> given;
    qlonglong shown = -1;
    d.on_modal = [&](QDialog& dialog) {
        auto& form = dynamic_cast<ActiveSessionForm&>(dialog);
        given = form.session_id();
        shown = require<QComboBox>(form, "cb_sessions")->currentData().toLongLong();
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(named_button(d, "btn_active_session"), Qt::LeftButton);
    EXPECT_EQ(d.opened, 1);
    EXPECT_FALSE(given.has_value());
    EXPECT_EQ(shown, 4); // the newest

    view(d, 0)->setCurrentIndex(model(d, 0)->index(1, 2));
    tabs(d)->setCurrentIndex(3);
    QTest::mouseClick(named_button(d, "btn_active_session"), Qt::LeftButton);
    EXPECT_EQ(given, 2);
    EXPECT_EQ(shown, 2);
}

TEST_F(DiaryTest, GridsReloadAfterAnAcceptedWizardOrAnyClosedActiveForm) {
    TestDiary d;
    const auto before = row_counts(d);
    ASSERT_EQ(before, std::vector<int>(5, 0));

    // Cancelled wizard: the grids stay as they were.
    d.on_modal = [&](QDialog& dialog) {
        EXPECT_NE(dynamic_cast<NewSessionWizard*>(&dialog), nullptr);
        write_behind();
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(named_button(d, "btn_new_session"), Qt::LeftButton);
    EXPECT_EQ(row_counts(d), before);

    // Accepted wizard, really finished: all five grids show the database.
    d.on_modal = [&](QDialog& dialog) {
        auto& w = dynamic_cast<NewSessionWizard&>(dialog);
        w.show();
        require<QLineEdit>(w, "txt_name")->setText("Desde el asistente");
        w.next();
        require<QLineEdit>(w, "txt_obj")->setText("Saturno");
        QTest::mouseClick(w.button(QWizard::FinishButton), Qt::LeftButton);
        return w.result();
    };
    QTest::mouseClick(named_button(d, "btn_new_session"), Qt::LeftButton);
    EXPECT_EQ(row_counts(d), std::vector<int>({2, 2, 2, 1, 1}));

    // The active form reloads whatever its result.
    for (int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        d.on_modal = [&](QDialog&) {
            write_behind();
            return result;
        };
        const auto was = row_counts(d);
        QTest::mouseClick(named_button(d, "btn_active_session"), Qt::LeftButton);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(row_counts(d)[i], was[i] + 1) << i;
        }
    }
}

TEST_F(DiaryTest, ActiveFormSavesWhileTheDiaryShowsLongGrids) {
    const long long session = obslog_test::add_session(path, "Larga");
    {
        SQLite::Database conn = db::open_database(path);
        SQLite::Transaction tx(conn);
        SQLite::Statement ins(conn, "INSERT INTO obs_observations(session_id, description) "
                                    "VALUES(?, 'fila')");
        for (int i = 0; i < 1500; ++i) {
            ins.reset();
            ins.bind(1, static_cast<int64_t>(session));
            ins.exec();
        }
        tx.commit();
    }
    TestDiary d;
    d.on_modal = [&](QDialog& dialog) {
        auto& form = dynamic_cast<ActiveSessionForm&>(dialog);
        form.busy_timeout_ms = 200;
        require<QLineEdit>(form, "txt_obj_name")->setText("Luna");
        QTest::mouseClick(require<QPushButton>(form, "btn_add_observation"), Qt::LeftButton);
        return int(QDialog::Accepted);
    };
    QTest::mouseClick(named_button(d, "btn_active_session"), Qt::LeftButton);
    EXPECT_EQ(prompts.count("critical"), 0) << prompts.last().text.toStdString();
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_objects WHERE object_name='Luna'"), 1);
    EXPECT_EQ(model(d, 2)->rowCount(), 1501);
}

TEST_F(DiaryTest, RowsAreAddedOnlyWhenEditedAndDeletedAfterAsking) {
    obslog_test::add_session(path, "Uno");
    obslog_test::add_session(path, "Dos");
    {
        TestDiary d;
        QPushButton* del = button(tabs(d)->widget(0), "Borrar Fila");
        QTest::mouseClick(del, Qt::LeftButton); // no current cell: nothing deleted, told why
        EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_sessions"), 2);
        ASSERT_EQ(prompts.shown.size(), 1U);
        EXPECT_EQ(prompts.last().kind, "information");
        EXPECT_EQ(prompts.last().text, "Seleccione primero la fila que desea borrar.");
        prompts.clear();

        // Asked first, "No" by default; only Yes deletes.
        view(d, 0)->setCurrentIndex(model(d, 0)->index(0, 1));
        for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
            prompts.answers.push_back(answer);
            QTest::mouseClick(del, Qt::LeftButton);
            EXPECT_EQ(prompts.last().kind, "question");
            EXPECT_EQ(prompts.last().title, "Confirmar");
            EXPECT_TRUE(prompts.last().text.startsWith("¿Borrar la fila seleccionada?\n\n«Uno»"));
            EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
            EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_sessions"),
                      answer == QMessageBox::Yes ? 1 : 2);
        }
        prompts.clear();
        EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_sessions WHERE name='Dos'"), 1);
        EXPECT_EQ(model(d, 0)->rowCount(), 1);

        QTest::mouseClick(button(tabs(d)->widget(1), "Añadir Fila"), Qt::LeftButton);
        EXPECT_EQ(model(d, 1)->rowCount(), 1);
        // A new row is not a stored session: no report for it.
        QTest::mouseClick(button(tabs(d)->widget(0), "Añadir Fila"), Qt::LeftButton);
        view(d, 0)->setCurrentIndex(model(d, 0)->index(1, 1));
        QTest::mouseClick(named_button(d, "btn_report"), Qt::LeftButton);
        EXPECT_EQ(prompts.last().kind, "warning");
        EXPECT_EQ(prompts.count("save_file"), 0);
    }
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_objects"), 0);
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_sessions"), 1);
}

TEST_F(DiaryTest, RealCellsKeepEveryDigit) {
    obslog_test::exec(path, "INSERT INTO obs_observations(id, session_id, ra_deg, magnitude) "
                            "VALUES(1, NULL, 83.63308333333, -0.5)");
    grid_test::count_updates(path, "obs_observations");
    TestDiary d;
    d.show();
    tabs(d)->setCurrentIndex(2);
    auto* m = model(d, 2);
    grid_test::check_real_cell_edits(*view(d, 2), m->index(0, m->fieldIndex("ra_deg")), path,
                                     "obs_observations", "ra_deg", 1);
    EXPECT_TRUE(prompts.shown.empty());
}

// A session's date, an observation's time and a spectrum's time are each stated as a UTC text and
// as a Julian Date: editing either cell in the diary writes the other in the same update.
TEST_F(DiaryTest, EditingOneCellOfAnInstantPairWritesTheOther) {
    obslog_test::exec(path, "INSERT INTO obs_sessions(id, name, date_utc, date_jd) "
                            "VALUES(1, 's', '2025-03-07 21:30:00', 2460742.3958333333);"
                            "INSERT INTO obs_observations(id, session_id, utc, jd) "
                            "VALUES(1, 1, '2025-03-07 21:30:00', 2460742.3958333333);"
                            "INSERT INTO obs_spectra(id, session_id, utc, jd) "
                            "VALUES(1, 1, '2025-03-07 21:30:00', 2460742.3958333333)");
    for (const char* table : {"obs_sessions", "obs_observations", "obs_spectra"}) {
        grid_test::count_updates(path, table);
    }
    TestDiary d;
    d.show();
    const struct {
        int tab;
        const char* table;
        const char* utc;
        const char* jd;
    } pairs[] = {{0, "obs_sessions", "date_utc", "date_jd"},
                 {2, "obs_observations", "utc", "jd"},
                 {4, "obs_spectra", "utc", "jd"}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.table);
        tabs(d)->setCurrentIndex(p.tab);
        grid_test::check_instant_pair(*view(d, p.tab), path, p.table, p.utc, p.jd, 1);
    }
    EXPECT_EQ(prompts.count("warning"), 3); // each date outside the calendar, refused
}

TEST_F(DiaryTest, UtcCellsTakeOnlyRealInstants) {
    obslog_test::exec(path,
                      "INSERT INTO obs_observations(id, utc) VALUES(1, '2025-03-07 21:40:00')");
    grid_test::count_updates(path, "obs_observations");
    TestDiary d;
    d.show();
    tabs(d)->setCurrentIndex(2);
    auto* m = model(d, 2);
    const QModelIndex cell = m->index(0, m->fieldIndex("utc"));
    const auto stored = [&] {
        SQLite::Database conn(path);
        return conn.execAndGet("SELECT quote(utc) FROM obs_observations WHERE id=1").getString();
    };
    struct Case {
        const char* typed; // null: Enter on the untouched text
        const char* want;  // what the database holds afterwards
        long long writes;
        bool refused;
    } cases[] = {
        {nullptr, "'2025-03-07 21:40:00'", 0, false},
        {"2026-02-30 22:00:00", "'2025-03-07 21:40:00'", 0, true},
        {"2025-3-8 1:05:0", "'2025-03-08 01:05:00'", 1, false},
        {"ayer", "'2025-03-08 01:05:00'", 0, true},
        {"", "NULL", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "(untouched)");
        const long long before = grid_test::updates(path);
        auto* editor = qobject_cast<QLineEdit*>(grid_test::open_editor(*view(d, 2), cell));
        ASSERT_NE(editor, nullptr);
        if (c.typed) {
            grid_test::type_and_enter(*editor, QString::fromUtf8(c.typed));
        } else {
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
        }
        if (c.refused) {
            EXPECT_EQ(view(d, 2)->indexWidget(cell), editor) << "the editor stays open";
            EXPECT_EQ(QToolTip::text(),
                      QStringLiteral("Fecha (UTC): «%1» no es una fecha válida. Escríbala como "
                                     "AAAA-MM-DD HH:MM:SS.")
                          .arg(QString::fromUtf8(c.typed)));
            QTest::keyClick(editor, Qt::Key_Escape);
            QApplication::processEvents();
        }
        EXPECT_EQ(stored(), c.want);
        EXPECT_EQ(grid_test::updates(path) - before, c.writes);
    }
}

TEST_F(DiaryTest, AnEditRefusedUnderAnotherProgramsLockIsUndoneAndReported) {
    obslog_test::add_session(path, "Uno");
    TestDiary d;
    d.show();
    auto* m = model(d, 0);
    QSqlQuery(m->database()).exec("PRAGMA busy_timeout = 100"); // not the full five seconds
    const QModelIndex lat = m->index(0, m->fieldIndex("lat"));
    {
        obslog_test::WriteLock lock(path);
        auto* editor = qobject_cast<QLineEdit*>(grid_test::open_editor(*view(d, 0), lat));
        ASSERT_NE(editor, nullptr);
        grid_test::type_and_enter(*editor, "40,4168");
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.last().kind, "critical");
        EXPECT_EQ(prompts.last().text, "No se pudo guardar: la base de datos está ocupada por "
                                       "otro programa. Inténtelo de nuevo.");
        EXPECT_TRUE(lat.data().isNull()) << "the grid shows what is stored";
        EXPECT_FALSE(m->isDirty());
    }
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_sessions WHERE lat IS NULL"), 1);
    ASSERT_TRUE(m->setData(lat, 40.4168));
    EXPECT_EQ(grid_test::stored(path, "obs_sessions", "lat", 1).value, 40.4168);
}

// A session goes with everything recorded in it, and with the pictures copied for it, only after
// a confirmation that says how much goes; a failure leaves everything as it was.
TEST_F(DiaryTest, DeletingASessionTakesItsRecordsAndCopiedPictures) {
    const long long keep = obslog_test::add_session(path, "Otra");
    const long long gone = obslog_test::add_session(path, "Eclipse");
    fs::create_directories("data/images/observations");
    for (const char* f :
         {"data/images/observations/obs_1_1.png", "data/images/observations/obs_2_1.png",
          "data/images/observations/obs_3_2.png", "mi_foto.png"}) {
        std::ofstream(f) << "png";
    }
    obslog_test::exec(
        path, ("INSERT INTO obs_objects(id, session_id, object_name) VALUES(1, " +
               std::to_string(gone) + ", 'Luna'), (2, " + std::to_string(keep) +
               ", 'Marte');"
               "INSERT INTO obs_observations(id, session_id, object_id) VALUES(1, " +
               std::to_string(gone) + ", 1), (2, " + std::to_string(gone) + ", 1), (3, " +
               std::to_string(keep) +
               ", 2);"
               // one picture by session, one only through its observation, one outside the copies
               "INSERT INTO obs_images(session_id, observation_id, path) VALUES(" +
               std::to_string(gone) +
               ", 1, 'data/images/observations/obs_1_1.png'), (NULL, 2, "
               "'data/images/observations/obs_2_1.png'), (" +
               std::to_string(gone) + ", 2, 'mi_foto.png'), (" + std::to_string(keep) +
               ", 3, 'data/images/observations/obs_3_2.png');"
               "INSERT INTO obs_spectra(id, session_id, observation_id) VALUES(1, " +
               std::to_string(gone) + ", 1), (2, " + std::to_string(keep) +
               ", 3);"
               "INSERT INTO obs_spectra_points(spectrum_id, x) VALUES(1, 0), (1, 1), (2, 0);")
                  .c_str());
    const char* const count_all =
        "SELECT (SELECT COUNT(*) FROM obs_sessions) || ',' || (SELECT COUNT(*) FROM obs_objects) "
        "|| ',' || (SELECT COUNT(*) FROM obs_observations) || ',' || (SELECT COUNT(*) FROM "
        "obs_images) || ',' || (SELECT COUNT(*) FROM obs_spectra) || ',' || (SELECT COUNT(*) "
        "FROM obs_spectra_points)";
    auto counts = [&] {
        SQLite::Database conn = db::open_database(path, SQLite::OPEN_READONLY);
        return conn.execAndGet(count_all).getString();
    };
    auto files = [] {
        std::string present;
        for (const char* f :
             {"data/images/observations/obs_1_1.png", "data/images/observations/obs_2_1.png",
              "data/images/observations/obs_3_2.png", "mi_foto.png"}) {
            present += fs::exists(f) ? "1" : "0";
        }
        return present;
    };
    ASSERT_EQ(counts(), "2,2,3,4,2,3");

    TestDiary d;
    QPushButton* del = button(tabs(d)->widget(0), "Borrar Fila");
    const QString question = "¿Borrar la fila seleccionada?\n\n«Eclipse»\n\nSe borrarán también "
                             "2 observaciones y 3 imágenes de esta sesión (con los archivos de "
                             "imagen copiados), y sus objetos y espectros.";

    struct Case {
        const char* what;
        QMessageBox::StandardButton answer;
        bool fail_after_delete;
        const char* counts;
        const char* files;
    } cases[] = {
        {"answered No", QMessageBox::No, false, "2,2,3,4,2,3", "1111"},
        {"failure after the delete", QMessageBox::Yes, true, "2,2,3,4,2,3", "1111"},
        {"answered Yes", QMessageBox::Yes, false, "1,1,1,1,1,1", "0011"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fail_after_delete) {
            obslog_test::exec(path, "CREATE TRIGGER boom AFTER DELETE ON obs_sessions "
                                    "BEGIN SELECT RAISE(ABORT, 'fallo provocado'); END");
        }
        prompts.clear();
        prompts.answers.push_back(c.answer);
        view(d, 0)->setCurrentIndex(model(d, 0)->index(1, 1));
        QTest::mouseClick(del, Qt::LeftButton);
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_EQ(prompts.shown[0].kind, "question");
        EXPECT_EQ(prompts.shown[0].text, question);
        EXPECT_EQ(prompts.shown[0].default_button, QMessageBox::No);
        EXPECT_EQ(counts(), c.counts);
        EXPECT_EQ(files(), c.files);
        if (c.fail_after_delete) {
            ASSERT_EQ(prompts.shown.size(), 2u);
            EXPECT_EQ(prompts.last().kind, "critical");
            EXPECT_TRUE(prompts.last().text.startsWith("No se pudo borrar: "));
            EXPECT_TRUE(prompts.last().text.contains("fallo provocado"));
            obslog_test::exec(path, "DROP TRIGGER boom");
        } else {
            EXPECT_EQ(prompts.shown.size(), 1u);
        }
    }
    // Every grid shows what is left.
    EXPECT_EQ(row_counts(d), std::vector<int>({1, 1, 1, 1, 1}));
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_observations WHERE session_id = 1"), 1);
}

TEST_F(DiaryTest, SecondDiaryReusesTheConnection) {
    obslog_test::add_session(path, "Uno");
    {
        TestDiary first;
        EXPECT_EQ(model(first, 0)->rowCount(), 1);
    }
    obslog_test::add_session(path, "Dos");
    TestDiary second;
    EXPECT_EQ(QSqlDatabase::connectionNames().count("diary_conn"), 1);
    EXPECT_TRUE(model(second, 0)->database().isOpen());
    EXPECT_EQ(model(second, 0)->rowCount(), 2);
}

TEST_F(DiaryTest, UnopenableDatabaseLeavesAnEmptyWindow) {
    fs::remove(path);
    fs::create_directory(path); // a folder where the file should be
    TestDiary d;
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "critical");
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_EQ(prompts.last().text, "No se pudo abrir la base de datos.");
    EXPECT_EQ(d.findChild<QTabWidget*>(QStringLiteral("tabs")), nullptr);
    EXPECT_TRUE(d.findChildren<QPushButton*>().isEmpty());
}

TEST_F(DiaryTest, ReportOfTheSelectedSession) {
    const long long id = obslog_test::add_session(path, "Eclipse", "2025-03-14 06:00:00",
                                                  "Clima: frio\nSeeing: 2/5");
    obslog_test::exec(path, "INSERT INTO obs_objects(id, session_id, object_name, description) "
                            "VALUES(1, 1, 'Luna', 'Luna');"
                            "INSERT INTO obs_observations(session_id, object_id, description, utc) "
                            "VALUES(1, 1, 'Totalidad rojiza', '2025-03-14 06:58:00');");
    TestDiary d;
    const QString pdf = QString::fromStdString((root.path() / "informe.pdf").string());

    // No current row: a warning and no file dialog.
    QTest::mouseClick(named_button(d, "btn_report"), Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_EQ(prompts.last().title, "Atención");
    EXPECT_EQ(prompts.last().text,
              "Seleccione una sesión en la pestaña 'Sesiones' para generar su reporte.");

    // Cancelled file dialog: nothing written, nothing more shown.
    view(d, 0)->setCurrentIndex(model(d, 0)->index(0, 1));
    tabs(d)->setCurrentIndex(2);
    prompts.clear();
    QTest::mouseClick(named_button(d, "btn_report"), Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "save_file");
    EXPECT_EQ(prompts.last().text, "Guardar Reporte PDF");
    EXPECT_EQ(prompts.last().dir, QString("Reporte_Sesion_%1.pdf").arg(id));
    EXPECT_EQ(prompts.last().filter, "Archivos PDF (*.pdf)");

    // The button on the "Sesiones" tab does the same; a name without extension gets ".pdf".
    prompts.clear();
    prompts.files.push_back(QString::fromStdString((root.path() / "informe").string()));
    QTest::mouseClick(button(tabs(d)->widget(0), "Generar Reporte PDF"), Qt::LeftButton);
    ASSERT_EQ(prompts.last().kind, "information");
    EXPECT_EQ(prompts.last().title, "Éxito");
    EXPECT_EQ(prompts.last().text, "Reporte PDF generado correctamente en:\n" + pdf);
    EXPECT_EQ(obslog_test::pdf_pages(pdf), 1);
    const QString text = obslog_test::pdf_text(pdf).simplified();
    EXPECT_TRUE(text.contains("Reporte de Observación: Eclipse"));
    EXPECT_TRUE(text.contains("Clima: frio"));
    EXPECT_TRUE(text.contains("Luna (Luna) - 2025-03-14 06:58:00"));
    EXPECT_TRUE(text.contains("Totalidad rojiza"));

    // A failure is reported, never followed by a success message.
    prompts.clear();
    prompts.files.push_back(QString::fromStdString((root.path() / "no/existe.pdf").string()));
    QTest::mouseClick(named_button(d, "btn_report"), Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.last().kind, "critical");
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_TRUE(prompts.last().text.startsWith("No se pudo generar el PDF:\n"));
}

} // namespace

namespace {

// "Exportar a OAL…" writes the log; "Importar de OAL…" reads a file back (here into the same
// diary: nothing new), and a broken file is refused with its element and line, nothing stored.
TEST_F(DiaryTest, OalExportAndImportFromTheDiary) {
    const long long session = obslog_test::add_session(path, "Primera", "2025-03-07 21:30:00");
    const std::string id = std::to_string(session);
    obslog_test::exec(path,
                      ("INSERT INTO obs_objects(id, session_id, object_name) VALUES(1, " + id +
                       ", 'Marte'); INSERT INTO obs_observations(session_id, "
                       "object_id, utc) VALUES(" +
                       id + ", 1, '2025-03-07 21:40:00');")
                          .c_str());
    TestDiary d;
    const QString file = QString::fromStdString((root.path() / "diario").string());
    prompts.files = {file};
    named_button(d, "btn_oal_export")->click();
    EXPECT_EQ(prompts.last().kind, "information");
    EXPECT_EQ(prompts.last().text, "1 sesiones y 1 observaciones exportadas a:\n" + file + ".xml");
    ASSERT_TRUE(fs::exists(root.path() / "diario.xml"));

    prompts.files = {file + ".xml"};
    named_button(d, "btn_oal_import")->click();
    EXPECT_EQ(prompts.last().kind, "information");
    EXPECT_TRUE(prompts.last().text.contains("Observaciones: 0 añadidos, 1 ya existían"))
        << prompts.last().text.toStdString();

    std::ofstream(root.path() / "roto.xml")
        << "<oal:observations xmlns:oal=\"http://groups.google.com/group/openastronomylog\">\n"
           "<sites><site id=\"s\"><name>X</name><latitude unit=\"deg\">95</latitude>"
           "<longitude unit=\"deg\">0</longitude></site></sites></oal:observations>";
    prompts.files = {QString::fromStdString((root.path() / "roto.xml").string())};
    named_button(d, "btn_oal_import")->click();
    EXPECT_EQ(prompts.last().kind, "critical");
    EXPECT_EQ(prompts.last().text, "El archivo no se ha importado (no se ha guardado nada):\n"
                                   "<latitude> en la línea 2: latitud fuera de -90..90: 95");
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM observer_locations WHERE name = 'X'"), 0);
}

} // namespace
