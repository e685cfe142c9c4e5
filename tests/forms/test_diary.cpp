#include "forms/diary.hpp"

#include "common/float_delegate.hpp"
#include "forms/active_session_form.hpp"
#include "forms/new_session_wizard.hpp"
#include "forms/observation_log_support.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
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

    std::vector<int> row_counts(const DiaryForm& d) {
        std::vector<int> n;
        for (auto* m : d.models) {
            n.push_back(m->rowCount());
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
    EXPECT_EQ(d.db.connectionName(), "diary_conn");
    ASSERT_EQ(d.tabs->count(), 5);
    const char* titles[] = {"Sesiones", "Objetos", "Observaciones", "Imágenes/Capturas",
                            "Espectros"};
    const char* tables[] = {"obs_sessions", "obs_objects", "obs_observations", "obs_images",
                            "obs_spectra"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.tabs->tabText(i), titles[i]);
        EXPECT_EQ(d.models[i]->tableName(), tables[i]);
        EXPECT_EQ(d.models[i]->editStrategy(), QSqlTableModel::OnFieldChange);
        EXPECT_EQ(d.views[i]->model(), d.models[i]);
        EXPECT_NE(qobject_cast<FloatDelegate*>(d.views[i]->itemDelegate()), nullptr);
        EXPECT_EQ(d.tabs->widget(i)->findChild<QTableView*>(), d.views[i]);
    }
    EXPECT_EQ(d.models[0]->rowCount(), 1);
    EXPECT_EQ(d.tabs->widget(0)->findChildren<QPushButton*>().size(), 3); // with its report button
    EXPECT_EQ(d.tabs->widget(1)->findChildren<QPushButton*>().size(), 2);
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
        given = form.session_id;
        shown = form.cb_sessions->currentData().toLongLong();
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(d.btn_active_session, Qt::LeftButton);
    EXPECT_EQ(d.opened, 1);
    EXPECT_FALSE(given.has_value());
    EXPECT_EQ(shown, 4); // the newest

    d.views[0]->setCurrentIndex(d.models[0]->index(1, 2));
    d.tabs->setCurrentIndex(3);
    QTest::mouseClick(d.btn_active_session, Qt::LeftButton);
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
    QTest::mouseClick(d.btn_new_session, Qt::LeftButton);
    EXPECT_EQ(row_counts(d), before);

    // Accepted wizard, really finished: all five grids show the database.
    d.on_modal = [&](QDialog& dialog) {
        auto& w = dynamic_cast<NewSessionWizard&>(dialog);
        w.show();
        w.page1->txt_name->setText("Desde el asistente");
        w.next();
        w.page2->txt_obj->setText("Saturno");
        QTest::mouseClick(w.button(QWizard::FinishButton), Qt::LeftButton);
        return w.result();
    };
    QTest::mouseClick(d.btn_new_session, Qt::LeftButton);
    EXPECT_EQ(row_counts(d), std::vector<int>({2, 2, 2, 1, 1}));

    // The active form reloads whatever its result.
    for (int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        d.on_modal = [&](QDialog&) {
            write_behind();
            return result;
        };
        const auto was = row_counts(d);
        QTest::mouseClick(d.btn_active_session, Qt::LeftButton);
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
        form.txt_obj_name->setText("Luna");
        QTest::mouseClick(form.btn_add_observation, Qt::LeftButton);
        return int(QDialog::Accepted);
    };
    QTest::mouseClick(d.btn_active_session, Qt::LeftButton);
    EXPECT_EQ(prompts.count("critical"), 0) << prompts.last().text.toStdString();
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_objects WHERE object_name='Luna'"), 1);
    EXPECT_EQ(d.models[2]->rowCount(), 1501);
}

TEST_F(DiaryTest, RowsAreAddedOnlyWhenEditedAndDeletedAtOnce) {
    obslog_test::add_session(path, "Uno");
    obslog_test::add_session(path, "Dos");
    {
        TestDiary d;
        QPushButton* del = button(d.tabs->widget(0), "Borrar Fila");
        QTest::mouseClick(del, Qt::LeftButton); // no current cell: nothing happens
        EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_sessions"), 2);

        d.views[0]->setCurrentIndex(d.models[0]->index(0, 1));
        QTest::mouseClick(del, Qt::LeftButton);
        EXPECT_TRUE(prompts.shown.empty());
        EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_sessions"), 1);
        EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_sessions WHERE name='Dos'"), 1);
        EXPECT_EQ(d.models[0]->rowCount(), 1);

        QTest::mouseClick(button(d.tabs->widget(1), "Añadir Fila"), Qt::LeftButton);
        EXPECT_EQ(d.models[1]->rowCount(), 1);
        // A new row is not a stored session: no report for it.
        QTest::mouseClick(button(d.tabs->widget(0), "Añadir Fila"), Qt::LeftButton);
        d.views[0]->setCurrentIndex(d.models[0]->index(1, 1));
        QTest::mouseClick(d.btn_report, Qt::LeftButton);
        EXPECT_EQ(prompts.last().kind, "warning");
        EXPECT_EQ(prompts.count("save_file"), 0);
    }
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_objects"), 0);
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_sessions"), 1);
}

TEST_F(DiaryTest, SecondDiaryReusesTheConnection) {
    obslog_test::add_session(path, "Uno");
    {
        TestDiary first;
        EXPECT_EQ(first.models[0]->rowCount(), 1);
    }
    obslog_test::add_session(path, "Dos");
    TestDiary second;
    EXPECT_EQ(QSqlDatabase::connectionNames().count("diary_conn"), 1);
    EXPECT_TRUE(second.db.isOpen());
    EXPECT_EQ(second.models[0]->rowCount(), 2);
}

TEST_F(DiaryTest, UnopenableDatabaseLeavesAnEmptyWindow) {
    fs::remove(path);
    fs::create_directory(path); // a folder where the file should be
    TestDiary d;
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "critical");
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_EQ(prompts.last().text, "No se pudo abrir la base de datos.");
    EXPECT_EQ(d.tabs, nullptr);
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
    QTest::mouseClick(d.btn_report, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_EQ(prompts.last().title, "Atención");
    EXPECT_EQ(prompts.last().text,
              "Seleccione una sesión en la pestaña 'Sesiones' para generar su reporte.");

    // Cancelled file dialog: nothing written, nothing more shown.
    d.views[0]->setCurrentIndex(d.models[0]->index(0, 1));
    d.tabs->setCurrentIndex(2);
    prompts.clear();
    QTest::mouseClick(d.btn_report, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "save_file");
    EXPECT_EQ(prompts.last().text, "Guardar Reporte PDF");
    EXPECT_EQ(prompts.last().dir, QString("Reporte_Sesion_%1.pdf").arg(id));
    EXPECT_EQ(prompts.last().filter, "Archivos PDF (*.pdf)");

    // The button on the "Sesiones" tab does the same; a name without extension gets ".pdf".
    prompts.clear();
    prompts.files.push_back(QString::fromStdString((root.path() / "informe").string()));
    QTest::mouseClick(button(d.tabs->widget(0), "Generar Reporte PDF"), Qt::LeftButton);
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
    QTest::mouseClick(d.btn_report, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.last().kind, "critical");
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_TRUE(prompts.last().text.startsWith("No se pudo generar el PDF:\n"));
}

} // namespace
