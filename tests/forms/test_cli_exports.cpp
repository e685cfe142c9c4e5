// The events window and the command-line companion store the same rows for the same year and
// place: the companion prints the same bytes as the window exports.
#include "forms/events_form.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTabWidget>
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
