// The events window and the command-line companion store the same rows for the same year and
// place: the companion prints the same bytes as the window exports. "Esta Noche" and the
// companion's tonight plan the same night.
#include "forms/events_form.hpp"
#include "forms/tonight_form.hpp"
#include "io/csv.hpp"
#include "simulation/body_names.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(CliExports, EventsTablesEqualTheWindowsCsvExport) {
    const char* tables[] = {"lunar_phases", "sun_events", "eclipses_global", "seasons"};
    QByteArray exported[4];
    {
        testing_support::SeededDb fixture;
        testing_support::ScriptedPrompts prompts;
        {
            EventsForm form(2460737.5);
            auto* txt_year = require<QLineEdit>(form, "txt_year");
            auto* cb_loc = require<QComboBox>(form, "cb_loc");
            auto* btn_calculate = require<QPushButton>(form, "btn_calculate");
            txt_year->setText("2025");
            cb_loc->setCurrentIndex(cb_loc->findText("Sevilla"));
            QTest::mouseClick(btn_calculate, Qt::LeftButton);
            for (int k = 0; k < 4; ++k) {
                const QString file = QString::fromStdString(
                    (fixture.path() / ("tab" + std::to_string(k) + ".csv")).string());
                prompts.files.push_back(file);
                auto* export_button =
                    require<QPushButton>(form, (std::string("btn_export_") + tables[k]).c_str());
                ASSERT_NE(export_button, nullptr) << tables[k];
                QTest::mouseClick(export_button, Qt::LeftButton);
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                exported[k] = f.readAll();
            }
        }
        QSqlDatabase::database(QString::fromLatin1(EventsForm::CONNECTION), false).close();
        QSqlDatabase::removeDatabase(QString::fromLatin1(EventsForm::CONNECTION));
    }
    testing_support::SeededDb other;
    for (int k = 0; k < 4; ++k) {
        QProcess p;
        p.start(ASTRALDA_CLI_PATH, {"--db", QString::fromStdString(other.db_path()), "events",
                                    "2025", "--place", "Sevilla", "--table", tables[k]});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.readAllStandardOutput(), exported[k]) << tables[k];
    }
}

TEST(CliExports, TonightsTimesEqualTheWindowsNight) {
    // The night the clocks go back: 25 hours from noon to noon, where a night of 24 hours or one
    // that starts at another noon would lose or gain events.
    testing_support::SeededDb fixture;
    testing_support::ScriptedPrompts prompts;
    TonightForm form(QString::fromStdString(fixture.db_path()));
    auto* cb_place = require<QComboBox>(form, "cb_place");
    auto* cb_zone = require<QComboBox>(form, "cb_zone");
    auto* date_edit = require<QDateEdit>(form, "date_edit");
    auto* table = require<QTableView>(form, "table");
    cb_place->setCurrentIndex(cb_place->findText("Madrid"));
    cb_zone->setCurrentIndex(cb_zone->findText("Europe/Madrid"));
    date_edit->setDate(QDate(2026, 10, 24));
    ASSERT_EQ(prompts.shown.size(), 0u);

    QProcess p;
    p.start(ASTRALDA_CLI_PATH,
            {"--db", QString::fromStdString(fixture.db_path()), "tonight", "--place", "Madrid",
             "--date", "2026-10-24", "--tz", "Europe/Madrid"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const std::string out = p.readAllStandardOutput().toStdString();
    const std::size_t gap = out.find("\r\n\r\n");
    ASSERT_NE(gap, std::string::npos);
    const auto rows = csv::parse(out.substr(gap + 4));
    ASSERT_EQ(static_cast<int>(rows.size()), table->model()->rowCount() + 1);
    // The window shows the day of the month and HH:MM of the local time; the companion prints it
    // whole (the fields rise_local, transit_local and set_local).
    const int columns[][2] = {
        {TonightForm::col_rise, 2}, {TonightForm::col_transit, 5}, {TonightForm::col_set, 8}};
    int times = 0;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        const auto& row = rows[static_cast<std::size_t>(r) + 1];
        ASSERT_EQ(row.size(), 11u);
        const QString name = table->model()->index(r, TonightForm::col_name).data().toString();
        EXPECT_EQ(name.toStdString(), sim::display_name(row[0])); // the window spells it in Spanish
        for (const auto& [column, field] : columns) {
            const QString shown = table->model()->index(r, column).data().toString();
            const std::string local = row[static_cast<std::size_t>(field)];
            if (local.empty()) {
                EXPECT_FALSE(shown.contains(':')) << row[0] << " " << shown.toStdString();
                continue;
            }
            EXPECT_EQ(shown.toStdString(), local.substr(8, 2) + " " + local.substr(11, 5))
                << row[0];
            ++times;
        }
    }
    EXPECT_GT(times, 20);
}
