// The command-line companion prints the same bytes as the events window exports.
#include "events/annual_events.hpp"
#include "forms/events_form.hpp"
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

TEST(CliExports, EventsTablesEqualTheWindowsCsvExport) {
    QByteArray exported[4];
    {
        testing_support::SeededDb fixture;
        testing_support::ScriptedPrompts prompts;
        {
            EventsForm form(2460737.5);
            form.txt_year->setText("2025");
            form.cb_loc->setCurrentIndex(form.cb_loc->findText("Sevilla"));
            QTest::mouseClick(form.btn_calculate, Qt::LeftButton);
            for (int k = 0; k < 4; ++k) {
                const QString file = QString::fromStdString(
                    (fixture.path() / ("tab" + std::to_string(k) + ".csv")).string());
                prompts.files.push_back(file);
                QTest::mouseClick(form.export_buttons[k], Qt::LeftButton);
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                exported[k] = f.readAll();
            }
        }
        QSqlDatabase::database(QString::fromLatin1(events::EVENTS_CONNECTION), false).close();
        QSqlDatabase::removeDatabase(QString::fromLatin1(events::EVENTS_CONNECTION));
    }
    testing_support::SeededDb other;
    const char* tables[] = {"lunar_phases", "sun_events", "eclipses_global", "seasons"};
    for (int k = 0; k < 4; ++k) {
        QProcess p;
        p.start(ASTRALDA_CLI_PATH, {"--db", QString::fromStdString(other.db_path()), "events",
                                    "2025", "--place", "Sevilla", "--table", tables[k]});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.readAllStandardOutput(), exported[k]) << tables[k];
    }
}
