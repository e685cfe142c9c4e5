// Place, session and object names of any length: the windows that list them keep within the
// screen, the combo shows the name cut short and gives the whole of it as tooltip.

#include "forms/active_session_form.hpp"
#include "forms/events_form.hpp"
#include "forms/new_session_wizard.hpp"
#include "forms/spectroscopy_form.hpp"
#include "forms/tonight_form.hpp"
#include "observations/observation_log.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// A name of n characters that says where it ends.
QString long_name(int n) {
    return QString(n - 3, QLatin1Char('x')) + QStringLiteral("fin");
}

void add_place(const std::string& db_path, const QString& name) {
    SQLite::Database db(db_path, SQLite::OPEN_READWRITE);
    SQLite::Statement ins(db, "INSERT INTO observer_locations(name,country,lat,lon,tz) "
                              "VALUES(?, 'ES', 40.0, -3.0, 1.0)");
    ins.bind(1, name.toStdString());
    ins.exec();
}

void add_session(const std::string& db_path, const QString& name) {
    observations::NewSession session;
    session.name = name;
    session.date_utc = QStringLiteral("2026-12-17 21:00:00");
    session.date_jd = 2461392.375;
    observations::ObservationLog(db_path).create_session(session);
}

void add_object(const std::string& db_path, const QString& name) {
    SQLite::Database db(db_path, SQLite::OPEN_READWRITE);
    SQLite::Statement ins(db, "INSERT INTO obs_objects(object_name) VALUES(?)");
    ins.bind(1, name.toStdString());
    ins.exec();
}

// The first entry whose text holds the name (a session is listed as "<id>: <name>").
int row_holding(const QComboBox& combo, const QString& name) {
    for (int row = 0; row < combo.count(); ++row) {
        if (combo.itemText(row).contains(name)) {
            return row;
        }
    }
    return -1;
}

} // namespace

TEST(LongNames, NameCombosKeepTheirWindowsWithinTheScreen) {
    const int screen_width = QApplication::primaryScreen()->availableGeometry().width();
    struct Window {
        const char* what;
        const char* combo;
        std::function<void(const std::string&, const QString&)> add;
        std::function<std::unique_ptr<QWidget>(const QString&)> make;
    } windows[] = {
        {"Esta Noche", "cb_place", add_place,
         [](const QString& db) { return std::make_unique<TonightForm>(db); }},
        {"Eventos", "cb_loc", add_place,
         [](const QString&) { return std::make_unique<EventsForm>(2461000.5); }},
        {"Nueva Sesión", "cb_loc", add_place,
         [](const QString& db) { return std::make_unique<NewSessionWizard>(db); }},
        {"Sesión Activa", "cb_sessions", add_session,
         [](const QString& db) { return std::make_unique<ActiveSessionForm>(db); }},
        {"Espectroscopia", "cb_object", add_object,
         [](const QString&) { return std::make_unique<SpectroscopyForm>(); }},
    };
    // 200 characters: as long as a stored name may be, wider than the screen all the same.
    // 5,000: what a hand-edited database may hold.
    for (const auto& w : windows) {
        // The width the window takes with the seeded places only (its own default may exceed
        // the small screen of the tests).
        int usual_width = 0;
        {
            testing_support::SeededDb root;
            testing_support::ScriptedPrompts prompts;
            const auto window = w.make(QString::fromStdString(root.db_path()));
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            usual_width = std::max(window->width(), window->sizeHint().width());
        }
        const int allowed = std::max(usual_width, screen_width);
        for (const int length : {200, 5000}) {
            SCOPED_TRACE(std::string(w.what) + ", " + std::to_string(length));
            testing_support::SeededDb root;
            testing_support::ScriptedPrompts prompts;
            const QString name = long_name(length);
            w.add(root.db_path(), name);
            const auto window = w.make(QString::fromStdString(root.db_path()));
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            EXPECT_LE(window->width(), allowed);
            EXPECT_LE(window->sizeHint().width(), allowed);

            auto* combo = require<QComboBox>(*window, w.combo);
            EXPECT_LE(combo->sizeHint().width(), screen_width / 2);
            const int row = row_holding(*combo, name);
            if (length == 200) {
                ASSERT_GE(row, 0);
            }
            if (row >= 0) {
                const QString entry = combo->itemText(row);
                EXPECT_EQ(combo->itemData(row, Qt::ToolTipRole).toString(), entry);
                combo->setCurrentIndex(row);
                EXPECT_EQ(combo->currentText(), entry); // the whole text, only drawn cut short
                EXPECT_EQ(combo->toolTip(), entry);
                QApplication::processEvents();
                EXPECT_LE(window->width(), allowed);
            }
        }
    }
}
