// "Horizonte local" and its use in "Esta Noche": the editor shows a place's stored skyline,
// redraws it as cells are edited, names bad rows and refuses to store them, imports skyline files
// (a bad one named line by line, the table untouched) and stores the table; "Esta Noche" with
// "Sobre el horizonte local" gives rises over the skyline and shades it under each curve.
#include "forms/horizon_editor.hpp"
#include "forms/tonight_form.hpp"
#include "planner/places_store.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using planner::HorizonPoint;
using planner::HorizonProfile;

class HorizonEditorTest : public testing::Test {
protected:
    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    QString db = QString::fromStdString(root.db_path());
    planner::PlacesStore store{root.db_path()};
    planner::ObserverSite madrid = *store.find("Madrid");

    QString file(const std::string& name, const std::string& text) {
        const auto path = root.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return QString::fromStdString(path.string());
    }
    static void set_cell(HorizonEditor& editor, int row, int column, const QString& text) {
        require<QTableWidget>(editor, "table_points")->item(row, column)->setText(text);
    }
    // The skyline the plot draws at an azimuth (one sample a degree).
    static double drawn_at(HorizonEditor& editor, int az_deg) {
        QCPGraph* skyline = require<QCustomPlot>(editor, "plot_profile")->graph(0);
        return skyline->data()->at(az_deg)->value;
    }
};

TEST_F(HorizonEditorTest, ShowsTheStoredSkylineAndRedrawsItAsCellsAreEdited) {
    store.store_horizon(madrid.id, HorizonProfile({{0, 2}, {90, 20}, {180, 4}}));
    HorizonEditor editor(db, madrid);
    auto* table = require<QTableWidget>(editor, "table_points");
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(1, HorizonEditor::col_az)->text(), "90");
    EXPECT_EQ(table->item(1, HorizonEditor::col_alt)->text(), "20");
    EXPECT_DOUBLE_EQ(drawn_at(editor, 45), 11);
    EXPECT_DOUBLE_EQ(drawn_at(editor, 270), 3); // across the north, 180 → 360

    // Each edit is redrawn at once; a decimal comma is read as typed in Spanish.
    const struct {
        int row, column;
        const char* text;
        int az_deg;
        double drawn;
    } edits[] = {
        {1, HorizonEditor::col_alt, "30", 45, 16},
        {1, HorizonEditor::col_az, "45", 45, 30},
        {2, HorizonEditor::col_alt, "10,5", 180, 10.5},
        {0, HorizonEditor::col_alt, "-2.5", 0, -2.5},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.text);
        set_cell(editor, e.row, e.column, e.text);
        EXPECT_DOUBLE_EQ(drawn_at(editor, e.az_deg), e.drawn);
    }
    EXPECT_TRUE(editor.problems().isEmpty());
    ASSERT_TRUE(editor.save());
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(store.horizon(madrid.id).points(),
              (std::vector<HorizonPoint>{{0, -2.5}, {45, 30}, {180, 10.5}}));
}

TEST_F(HorizonEditorTest, NamesBadRowsAndStoresNothingUntilTheyAreRight) {
    store.store_horizon(madrid.id, HorizonProfile({{0, 2}, {90, 20}, {180, 4}}));
    HorizonEditor editor(db, madrid);
    const struct {
        int row, column;
        const char* text;
        const char* problem;
    } cases[] = {
        {1, HorizonEditor::col_alt, "95", "Fila 2: la altura 95 está fuera de -5…90."},
        {0, HorizonEditor::col_az, "norte", "Fila 1: el acimut «norte» no es un número."},
        {2, HorizonEditor::col_az, "361", "Fila 3: el azimut 361 está fuera de 0…360."},
        {2, HorizonEditor::col_alt, "", "Fila 3: falta la altura."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString before =
            require<QTableWidget>(editor, "table_points")->item(c.row, c.column)->text();
        set_cell(editor, c.row, c.column, c.text);
        EXPECT_EQ(editor.problems(), QStringList{c.problem});
        EXPECT_TRUE(require<QLabel>(editor, "lbl_problem")->text().contains(c.problem));
        prompts.clear();
        QTest::mouseClick(require<QPushButton>(editor, "btn_save"), Qt::LeftButton);
        EXPECT_EQ(prompts.count("warning"), 1);
        EXPECT_TRUE(prompts.last().text.contains(c.problem)) << prompts.last().text.toStdString();
        EXPECT_NE(editor.result(), QDialog::Accepted);
        set_cell(editor, c.row, c.column, before);
    }
    EXPECT_EQ(store.horizon(madrid.id).points(),
              (std::vector<HorizonPoint>{{0, 2}, {90, 20}, {180, 4}}));

    // A point added and the first removed; a blank row is left out.
    QTest::mouseClick(require<QPushButton>(editor, "btn_add_point"), Qt::LeftButton);
    auto* table = require<QTableWidget>(editor, "table_points");
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(3, HorizonEditor::col_az)->text(), "190");
    table->insertRow(4);
    table->selectRow(0);
    QTest::mouseClick(require<QPushButton>(editor, "btn_remove_point"), Qt::LeftButton);
    ASSERT_TRUE(editor.save());
    EXPECT_EQ(store.horizon(madrid.id).points(),
              (std::vector<HorizonPoint>{{90, 20}, {180, 4}, {190, 4}}));
}

TEST_F(HorizonEditorTest, ImportsAFileOrSaysWhichLinesAreBad) {
    HorizonEditor editor(db, madrid);
    EXPECT_EQ(require<QTableWidget>(editor, "table_points")->rowCount(), 0);
    EXPECT_DOUBLE_EQ(drawn_at(editor, 100), 0); // none: the astronomical horizon

    prompts.files.push_back(file("patio.txt", "# patio\n0 0\n70 0\n80 20 ; casa\n100,20\n110 0\n"));
    QTest::mouseClick(require<QPushButton>(editor, "btn_import"), Qt::LeftButton);
    EXPECT_EQ(prompts.count("open_file"), 1);
    EXPECT_EQ(prompts.count("warning"), 0);
    EXPECT_EQ(editor.points(),
              (std::vector<HorizonPoint>{{0, 0}, {70, 0}, {80, 20}, {100, 20}, {110, 0}}));
    EXPECT_DOUBLE_EQ(drawn_at(editor, 90), 20);

    prompts.files.push_back(file("malo.txt", "0 0\n45 x\n90 100\n"));
    QTest::mouseClick(require<QPushButton>(editor, "btn_import"), Qt::LeftButton);
    ASSERT_EQ(prompts.count("warning"), 1);
    const QString said = prompts.last().text;
    EXPECT_TRUE(said.contains("Línea 2: «x» no es un número")) << said.toStdString();
    EXPECT_TRUE(said.contains("Línea 3: la altura 100 está fuera de -5…90")) << said.toStdString();
    EXPECT_EQ(editor.points().size(), 5u); // the table as it was
    // Nothing is stored until "Guardar".
    EXPECT_TRUE(store.horizon(madrid.id).empty());
    QTest::mouseClick(require<QPushButton>(editor, "btn_cancel"), Qt::LeftButton);
    EXPECT_TRUE(store.horizon(madrid.id).empty());
}

// Opens the editor "Horizonte..." shows, and stores a skyline with it.
class EditingTonightForm : public TonightForm {
public:
    using TonightForm::TonightForm;
    std::vector<HorizonPoint> to_store;
    int opened = 0;

protected:
    int run_modal(QDialog& dialog) override {
        auto* editor = dynamic_cast<HorizonEditor*>(&dialog);
        if (editor == nullptr) {
            ADD_FAILURE() << "expected the horizon editor";
            return QDialog::Rejected;
        }
        ++opened;
        auto* table = require<QTableWidget>(*editor, "table_points");
        table->setRowCount(0);
        for (const HorizonPoint& p : to_store) {
            const int row = table->rowCount();
            table->insertRow(row);
            table->setItem(row, HorizonEditor::col_az,
                           new QTableWidgetItem(QString::number(p.az_deg)));
            table->setItem(row, HorizonEditor::col_alt,
                           new QTableWidgetItem(QString::number(p.alt_deg)));
        }
        QTest::mouseClick(require<QPushButton>(*editor, "btn_save"), Qt::LeftButton);
        return editor->result();
    }
};

// "DD HH:MM" as minutes from the first day's midnight, days counted from `first_day`.
int minutes_of(const QString& text, int first_day) {
    if (text.size() != 8) {
        return -1;
    }
    return (text.left(2).toInt() - first_day) * 1440 + text.mid(3, 2).toInt() * 60 +
           text.mid(6, 2).toInt();
}

TEST_F(HorizonEditorTest, EstaNocheRisesOverTheSkylineAndShadesItUnderTheCurves) {
    EditingTonightForm form(db);
    require<QComboBox>(form, "cb_place")->setCurrentText("Madrid");
    require<QDateEdit>(form, "date_edit")->setDate(QDate(2026, 12, 17));
    auto* cb_zone = require<QComboBox>(form, "cb_zone");
    cb_zone->setCurrentIndex(cb_zone->findText("Europe/Madrid"));
    auto* table = require<QTableView>(form, "table");
    auto row_of = [&](const QString& name) {
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            if (table->model()->index(r, TonightForm::col_name).data().toString() == name) {
                return r;
            }
        }
        return -1;
    };
    auto cell = [&](const QString& name, int column) {
        return table->model()->index(row_of(name), column).data().toString();
    };
    const QString sun_rise = cell("Sol", TonightForm::col_rise);
    const QString sun_set = cell("Sol", TonightForm::col_set);
    auto* plot = require<QCustomPlot>(form, "plot");
    const int curves = plot->graphCount();
    ASSERT_GT(curves, 0);

    // The east raised to 20 degrees, stored through "Horizonte...".
    form.to_store = {{0, 0}, {40, 0}, {50, 20}, {130, 20}, {140, 0}};
    QTest::mouseClick(require<QPushButton>(form, "btn_horizon"), Qt::LeftButton);
    EXPECT_EQ(form.opened, 1);
    EXPECT_EQ(store.horizon(madrid.id).points(), form.to_store);
    // Stored, but not applied until chosen.
    EXPECT_TRUE(form.applied_horizon().empty());
    EXPECT_EQ(cell("Sol", TonightForm::col_rise), sun_rise);

    require<QCheckBox>(form, "chk_local_horizon")->setChecked(true);
    EXPECT_EQ(form.applied_horizon().points(), form.to_store);
    EXPECT_TRUE(require<QLabel>(form, "lbl_summary")
                    ->text()
                    .contains("Salidas y puestas sobre el horizonte local"));
    // The December Sun rises at Madrid about 120 degrees from the north, behind the skyline,
    // and climbs slowly towards the south: it comes out over the slope at its southern end more
    // than an hour later. It still sets in the clear south-west.
    const int later = minutes_of(cell("Sol", TonightForm::col_rise), 17) - minutes_of(sun_rise, 17);
    EXPECT_GT(later, 60);
    EXPECT_LT(later, 240);
    EXPECT_EQ(cell("Sol", TonightForm::col_set), sun_set);
    // Each curve has its shade and the floor it is filled down to, out of the legend; the shade
    // is the skyline at the curve's azimuth, so never above 20 degrees and 20 somewhere (the
    // Moon and the planets pass the east).
    EXPECT_EQ(plot->graphCount(), curves * 3);
    int legend_items = 0;
    double highest_shade = -90;
    for (int g = 0; g < plot->graphCount(); ++g) {
        QCPGraph* graph = plot->graph(g);
        legend_items += plot->legend->hasItemWithPlottable(graph) ? 1 : 0;
        if (graph->name() == "Horizonte local") {
            for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
                highest_shade = std::max(highest_shade, it->value);
            }
        }
    }
    EXPECT_EQ(legend_items, curves);
    EXPECT_NEAR(highest_shade, 20.0, 1e-9);

    // Unchosen again: the astronomical horizon.
    require<QCheckBox>(form, "chk_local_horizon")->setChecked(false);
    EXPECT_EQ(cell("Sol", TonightForm::col_rise), sun_rise);
    EXPECT_EQ(plot->graphCount(), curves);
}

TEST_F(HorizonEditorTest, EstaNocheGreysWhatStaysBehindTheSkylineAllNight) {
    // A deep valley: the skyline at 70 degrees all round hides everything that culminates lower
    // (all of December's planets at Madrid), and at 5 degrees nothing that rises at night.
    TonightForm form(db);
    require<QComboBox>(form, "cb_place")->setCurrentText("Madrid");
    require<QDateEdit>(form, "date_edit")->setDate(QDate(2026, 12, 17));
    auto* table = require<QTableView>(form, "table");
    auto* model = table->model();
    const struct {
        double skyline_deg;
        bool jupiter_seen;
    } cases[] = {{70.0, false}, {5.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skyline_deg);
        store.store_horizon(madrid.id, HorizonProfile({{0, c.skyline_deg}}));
        require<QCheckBox>(form, "chk_local_horizon")->setChecked(false);
        require<QCheckBox>(form, "chk_local_horizon")->setChecked(true);
        int jupiter = -1;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, TonightForm::col_name).data().toString() == "Júpiter") {
                jupiter = r;
            }
        }
        ASSERT_GE(jupiter, 0);
        const QString note = model->index(jupiter, TonightForm::col_note).data().toString();
        const QString rise = model->index(jupiter, TonightForm::col_rise).data().toString();
        EXPECT_EQ(note == "No visible esta noche", !c.jupiter_seen) << note.toStdString();
        EXPECT_EQ(rise == "no sale", !c.jupiter_seen) << rise.toStdString();
    }
}

TEST_F(HorizonEditorTest, EstaNocheSaysWhenThePlaceHasNoSkyline) {
    TonightForm form(db);
    require<QComboBox>(form, "cb_place")->setCurrentText("Madrid");
    require<QCheckBox>(form, "chk_local_horizon")->setChecked(true);
    EXPECT_TRUE(form.applied_horizon().empty());
    EXPECT_TRUE(require<QLabel>(form, "lbl_summary")
                    ->text()
                    .contains("El lugar no tiene perfil del horizonte"));
    EXPECT_EQ(prompts.count("warning"), 0);
}

} // namespace
