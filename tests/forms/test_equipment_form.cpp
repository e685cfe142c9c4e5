// "Equipo": the grids refuse values the equipment's rules refuse and confirm deletions, and the
// combination's figures follow the choice and the grids as they change; the choice is kept. The
// database editor shows the same tables.

#include "forms/db_editor.hpp"
#include "forms/equipment_form.hpp"
#include "observations/equipment_store.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

using testing_support::ScriptedPrompts;
using testing_support::SeededDb;

namespace {

void choose(QComboBox* cb, const QString& text_start) {
    for (int i = 0; i < cb->count(); ++i) {
        if (cb->itemText(i).startsWith(text_start)) {
            cb->setCurrentIndex(i);
            return;
        }
    }
    ADD_FAILURE() << "no item " << text_start.toStdString() << " in "
                  << cb->objectName().toStdString();
}

class EquipmentFormTest : public testing::Test {
protected:
    SeededDb root;
    ScriptedPrompts prompts;
    observations::EquipmentStore store{root.db_path()};

    long long count(const char* table) {
        return SQLite::Database(root.db_path())
            .execAndGet(std::string("SELECT count(*) FROM ") + table)
            .getInt64();
    }
};

TEST_F(EquipmentFormTest, TheCombinationShowsWhatItGivesAsItIsChosen) {
    store.add(observations::Telescope{0, "Dobson 200", "Newton", 200, 1200, 22});
    store.add(observations::Eyepiece{0, "Plössl 25", 25, std::nullopt, 52});
    store.add(observations::Lens{0, "Barlow", 2});
    EquipmentForm form;
    auto* result = require<QLabel>(form, "lbl_result");
    EXPECT_TRUE(result->text().startsWith("Elija un telescopio"));
    choose(require<QComboBox>(form, "cb_telescope"), "Dobson 200 (200 mm f/6.0)");
    EXPECT_TRUE(result->text().contains("Magnitud límite: 13.3 (Relación de pupilas"))
        << result->text().toStdString();
    choose(require<QComboBox>(form, "cb_eyepiece"), "Plössl 25");
    EXPECT_TRUE(result->text().startsWith(
        "Aumentos: 48×   Campo real: 1.08° (65′)   Pupila de salida: 4.2 mm"))
        << result->text().toStdString();
    choose(require<QComboBox>(form, "cb_formula"), "JBAA");
    EXPECT_TRUE(result->text().contains("Magnitud límite: 14.6 (JBAA 107, 82 (1997)"));
    // The choice is kept for the next window and the observation forms.
    const observations::Combination kept = store.current();
    EXPECT_TRUE(kept.telescope_id && kept.eyepiece_id);
    EXPECT_EQ(kept.formula, observations::LimitingMagnitudeFormula::jbaa_1997);

    // A new eyepiece typed in its grid is offered once it is complete; with the Barlow,
    // 1200 × 2 / 5 = 480× is over the 400× a 200 mm aperture can use.
    auto* tabs = require<QTabWidget>(form, "tabs");
    auto* view = require<QTableView>(form, "view_eq_eyepieces");
    auto* model = qobject_cast<QSqlTableModel*>(view->model());
    ASSERT_NE(model, nullptr);
    tabs->setCurrentWidget(view->parentWidget());
    const int row = model->rowCount();
    ASSERT_TRUE(model->insertRow(row));
    ASSERT_TRUE(model->setData(model->index(row, model->fieldIndex("name")), "Ortho 5"));
    ASSERT_TRUE(model->setData(model->index(row, model->fieldIndex("focal_length_mm")), 5.0));
    ASSERT_TRUE(model->setData(model->index(row, model->fieldIndex("apparent_fov_deg")), 45.0));
    model->submitAll();
    choose(require<QComboBox>(form, "cb_eyepiece"), "Ortho 5");
    choose(require<QComboBox>(form, "cb_lens"), "Barlow");
    EXPECT_TRUE(result->text().startsWith("Aumentos: 480×")) << result->text().toStdString();
    EXPECT_TRUE(result->text().contains("más aumentos que el máximo útil"));
}

TEST_F(EquipmentFormTest, GridsRefuseBadValuesAndDeletionsAreConfirmed) {
    store.add(observations::Filter{0, "UHC", "Banda estrecha"});
    EquipmentForm form;
    auto* view = require<QTableView>(form, "view_eq_filters");
    auto* model = qobject_cast<QSqlTableModel*>(view->model());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_FALSE(model->setData(model->index(0, model->fieldIndex("kind")), "Rojo"));
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.count("warning"), 1);
    EXPECT_TRUE(prompts.last().text.startsWith("Valor no válido: «Rojo» no es un tipo de filtro"))
        << prompts.last().text.toStdString();
    EXPECT_EQ(model->record(0).value("kind").toString(), "Banda estrecha");

    view->setCurrentIndex(model->index(0, 1));
    auto* del = require<QPushButton>(form, "btn_del_eq_filters");
    prompts.answers = {QMessageBox::No};
    del->click();
    EXPECT_EQ(count("eq_filters"), 1);
    EXPECT_TRUE(prompts.last().text.contains("«UHC»")) << prompts.last().text.toStdString();
    prompts.answers = {QMessageBox::Yes};
    del->click();
    EXPECT_EQ(count("eq_filters"), 0);
}

TEST_F(EquipmentFormTest, TheDatabaseEditorShowsTheEquipmentTables) {
    DatabaseEditorForm editor;
    auto* tabs = require<QTabWidget>(editor, "tabs");
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) {
        titles << tabs->tabText(i);
    }
    for (const char* t : {"Telescopios", "Oculares", "Lentes (Barlow/reductor)", "Filtros",
                          "Cámaras", "Prismáticos"}) {
        EXPECT_TRUE(titles.contains(QString::fromUtf8(t))) << t;
    }
    auto* view = require<QTableView>(editor, "view_eq_telescopes");
    auto* model = qobject_cast<QSqlTableModel*>(view->model());
    ASSERT_TRUE(model->insertRow(0));
    EXPECT_FALSE(model->setData(model->index(0, model->fieldIndex("aperture_mm")), -1.0));
    EXPECT_EQ(model->headerData(model->fieldIndex("aperture_mm"), Qt::Horizontal).toString(),
              "Abertura (mm)");
}

} // namespace
