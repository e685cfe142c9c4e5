// "Qué observar" in "Esta Noche": the tab shows the core's suggestions for the chosen night with
// the best time on the zone's clock and the diary's last observation, its criteria narrow the
// table (the limit from the chosen equipment, the naked eye's quick choice, a typed value, the
// kinds, never observed), a double click centres the sky chart on the object, and "Añadir a la
// Lista" puts it on the night's list.
#include "database/schema_sql.hpp"
#include "forms/sky_map_form.hpp"
#include "forms/sky_map_view.hpp"
#include "forms/suggestions_panel.hpp"
#include "forms/tonight_form.hpp"
#include "observations/equipment_store.hpp"
#include "observations/observation_log.hpp"
#include "observations/observing_list.hpp"
#include "planner/night.hpp"
#include "planner/places_store.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using Column = SuggestionsPanel::Column;

class SuggestionsPanelTest : public testing::Test {
protected:
    void SetUp() override {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec(db::sql::DEEP_SKY_SCRIPT);
        db.exec("DELETE FROM stars");
        db.exec("INSERT INTO stars(hip_id, name, ra_hours, dec_deg, magnitude) VALUES "
                "(24608, 'Capella (α Aur)', 5.278, 45.998, 0.08),"
                "(24436, 'Rigel (β Ori)', 5.242, -8.202, 0.13),"
                "(36850, 'Castor (α Gem)', 7.577, 31.888, 1.58)");
        db.exec("INSERT INTO dsos(designation, other, messier, type, ra_hours, dec_deg, "
                "magnitude, major_arcmin, minor_arcmin, name_es) VALUES "
                "('NGC 1976', 'M 42', 42, 'bn', 5.588, -5.391, 4.0, 90.0, 60.0, "
                "'Nebulosa de Orión'),"
                "('NGC 2392', NULL, NULL, 'pn', 7.486, 20.912, 9.1, 0.8, 0.7, NULL)");
        observations::ObservationLog log(root.db_path());
        observations::NewSession session;
        session.name = "Invierno";
        session.date_utc = "2025-01-10 21:00:00";
        session.date_jd = testing_support::jd_of(2025, 1, 10, 21);
        observations::NewObservation first;
        first.object_name = "m42";
        first.utc = session.date_utc;
        first.jd = session.date_jd;
        log.create_session(session, first);
    }

    // The form on Madrid's night of 2026-12-17, shown, with the suggestions' tab in front.
    std::unique_ptr<TonightForm> open_form() {
        auto form = std::make_unique<TonightForm>(db);
        auto* cb_place = require<QComboBox>(*form, "cb_place");
        auto* cb_zone = require<QComboBox>(*form, "cb_zone");
        cb_place->setCurrentIndex(cb_place->findText("Madrid"));
        require<QDateEdit>(*form, "date_edit")->setDate(QDate(2026, 12, 17));
        cb_zone->setCurrentIndex(cb_zone->findText("Europe/Madrid"));
        form->show();
        auto* tabs = require<QTabWidget>(*form, "tabs");
        tabs->setCurrentWidget(require<SuggestionsPanel>(*form, "suggestions"));
        // The stars join the table when their box is ticked; it starts unticked.
        auto* stars = require<QCheckBox>(*form, "chk_kind_star");
        EXPECT_FALSE(stars->isChecked());
        EXPECT_EQ(row_of(*form, "Capella (α Aur)"), -1);
        stars->setChecked(true);
        return form;
    }

    static QTableView* table_of(QWidget& form) {
        return require<QTableView>(form, "table_suggestions");
    }
    static QString cell(QWidget& form, int row, int column) {
        return table_of(form)->model()->index(row, column).data().toString();
    }
    static int row_of(QWidget& form, const QString& name) {
        QAbstractItemModel* m = table_of(form)->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            if (m->index(r, Column::col_name).data().toString() == name) {
                return r;
            }
        }
        return -1;
    }

    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    QString db = QString::fromStdString(root.db_path());
};

TEST_F(SuggestionsPanelTest, TheTabShowsTheCoresSuggestionsOnTheZonesClock) {
    auto form = open_form();
    auto* panel = require<SuggestionsPanel>(*form, "suggestions");
    const planner::SuggestionNight& answer = panel->answer();
    ASSERT_TRUE(answer.has_dark);
    ASSERT_GE(answer.rows.size(), 4u);
    QTableView* table = table_of(*form);
    ASSERT_EQ(table->model()->rowCount(), static_cast<int>(answer.rows.size()));
    EXPECT_EQ(table->model()->headerData(Column::col_last, Qt::Horizontal).toString(),
              QStringLiteral("Última observación"));

    const QTimeZone madrid("Europe/Madrid");
    for (std::size_t i = 0; i < answer.rows.size(); ++i) {
        const planner::Suggestion& s = answer.rows[i];
        const int r = static_cast<int>(i);
        SCOPED_TRACE(s.name);
        // In the score's order, the best time on Madrid's clock.
        const QString best = QDateTime::fromMSecsSinceEpoch(astro::unix_ms_of_jd(s.best_jd), madrid)
                                 .toString("HH:mm");
        EXPECT_EQ(cell(*form, r, Column::col_best), best);
        EXPECT_EQ(cell(*form, r, Column::col_score), QString::number(s.score.total(), 'f', 1));
        EXPECT_FALSE(cell(*form, r, Column::col_alt).contains(','));
    }
    // The diary's "m42" is the Orion Nebula's, on the zone's date; the rest were never observed.
    const int orion = row_of(*form, "M 42");
    ASSERT_GE(orion, 0);
    EXPECT_EQ(cell(*form, orion, Column::col_last), "2025-01-10");
    EXPECT_EQ(cell(*form, row_of(*form, "NGC 2392"), Column::col_last), "nunca");
    EXPECT_TRUE(require<QLabel>(*form, "lbl_suggestions")->text().contains("Europe/Madrid"));
}

// The limit starts at the chosen equipment's; "A simple vista" sets 6; a typed value with a comma
// counts; the kinds and "nunca observados" narrow the table; an unreadable limit empties it and
// says why.
TEST_F(SuggestionsPanelTest, TheCriteriaNarrowTheTable) {
    {
        observations::EquipmentStore store(root.db_path());
        observations::Combination c;
        c.telescope_id = store.add(observations::Telescope{0, "114/900", "Newton", 114, 900, 0});
        store.set_current(c);
    }
    const double equipment =
        *observations::EquipmentStore(root.db_path()).chosen_limiting_magnitude();
    auto form = open_form();
    auto* panel = require<SuggestionsPanel>(*form, "suggestions");
    auto* limit = require<QLineEdit>(*form, "txt_limit_mag");
    EXPECT_EQ(limit->text(), QString::number(equipment, 'f', 1));
    ASSERT_TRUE(panel->criteria().has_value());
    EXPECT_NEAR(panel->criteria()->limit_mag, equipment, 0.051);
    ASSERT_GE(row_of(*form, "NGC 2392"), 0);

    struct Case {
        const char* label;
        std::function<void()> act;
        std::vector<QString> present;
        std::vector<QString> absent;
    };
    auto* cb_limit = require<QComboBox>(*form, "cb_limit");
    const Case cases[] = {
        {"naked eye",
         [&] {
             const int i = cb_limit->findText("A simple vista (6)");
             ASSERT_GE(i, 0);
             cb_limit->setCurrentIndex(i);
             emit cb_limit->activated(i);
         },
         {"M 42", "Capella (α Aur)"},
         {"NGC 2392"}},
        {"a typed limit with a comma",
         [&] {
             limit->setText("9,5");
             emit limit->editingFinished();
         },
         {"NGC 2392"},
         {}},
        {"deep-sky off",
         [&] { require<QCheckBox>(*form, "chk_kind_deep_sky")->setChecked(false); },
         {"Capella (α Aur)"},
         {"M 42", "NGC 2392"}},
        {"deep-sky on, never observed",
         [&] {
             require<QCheckBox>(*form, "chk_kind_deep_sky")->setChecked(true);
             require<QCheckBox>(*form, "chk_never_observed")->setChecked(true);
         },
         {"NGC 2392", "Capella (α Aur)"},
         {"M 42"}},
        {"higher than Rigel ever climbs",
         [&] { require<QSpinBox>(*form, "spin_min_alt")->setValue(45); },
         {"Capella (α Aur)"},
         {"Rigel (β Ori)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.act();
        for (const QString& name : c.present) {
            EXPECT_GE(row_of(*form, name), 0) << name.toStdString();
        }
        for (const QString& name : c.absent) {
            EXPECT_EQ(row_of(*form, name), -1) << name.toStdString();
        }
    }
    EXPECT_NEAR(panel->criteria()->limit_mag, 9.5, 1e-9);

    limit->setText("once");
    emit limit->editingFinished();
    EXPECT_EQ(table_of(*form)->model()->rowCount(), 0);
    EXPECT_TRUE(require<QLabel>(*form, "lbl_suggestions")->text().contains("«once»"));
}

// A double click opens the sky chart centred on the object; "Añadir a la Lista" adds the chosen
// row to the night's list, where the table of the night shows it.
TEST_F(SuggestionsPanelTest, DoubleClickCentresTheChartAndTheListTakesTheObject) {
    auto form = open_form();
    QTableView* table = table_of(*form);
    const int orion = row_of(*form, "M 42");
    ASSERT_GE(orion, 0);
    const QRect rect = table->visualRect(table->model()->index(orion, Column::col_name));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    auto* chart = form->findChild<SkyMapForm*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    const auto [ra, dec] = require<SkyMapView>(*chart, "view")->centre_sky();
    EXPECT_NEAR(ra, 5.588, 0.05);
    EXPECT_NEAR(dec, -5.391, 0.5);
    // Its record beside the chart, as a click on it would give.
    EXPECT_EQ(chart->current_selected_info.value("name").toString(), "M 42");
    EXPECT_NEAR(chart->current_selected_info.value("ra").toDouble(), 5.588, 1e-9);

    const int capella = row_of(*form, "Capella (α Aur)");
    ASSERT_GE(capella, 0);
    table->selectRow(capella);
    QTest::mouseClick(require<QPushButton>(*form, "btn_add_to_list"), Qt::LeftButton);
    EXPECT_TRUE(prompts.shown.empty());
    const auto entries = observations::ObservingList(root.db_path()).entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().name, "Capella (α Aur)");
    QAbstractItemModel* night = require<QTableView>(*form, "table")->model();
    bool listed = false;
    for (int r = 0; r < night->rowCount(); ++r) {
        listed =
            listed || night->index(r, TonightForm::col_name).data().toString() == "Capella (α Aur)";
    }
    EXPECT_TRUE(listed);

    // Nothing chosen: said, nothing added.
    table->clearSelection();
    QTest::mouseClick(require<QPushButton>(*form, "btn_add_to_list"), Qt::LeftButton);
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(observations::ObservingList(root.db_path()).entries().size(), 1u);
}

} // namespace
