// The windows that read the database as they open, while another program holds it: each says in
// its status line that it waits, tries again briefly, then says the database is in use and
// offers "Reintentar", which builds the grids once the database is free.
#include "common/database_wait.hpp"
#include "forms/db_editor.hpp"
#include "forms/diary.hpp"
#include "forms/events_form.hpp"
#include "forms/tonight_form.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

TEST(BusyDatabaseWindows, ALockedDatabaseIsAwaitedInTheWindowAndCanBeRetried) {
    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO obs_sessions(name) VALUES('Noche de prueba')");
    }
    // Each window with the widget it builds once the database answers, and what it then shows
    // of the database.
    const auto grid_rows = [](QDialog& form) {
        int rows = 0;
        for (QTableView* view : form.findChildren<QTableView*>()) {
            if (auto* model = qobject_cast<QSqlTableModel*>(view->model())) {
                rows += model->rowCount();
            }
        }
        return rows;
    };
    const struct {
        const char* window;
        std::function<std::unique_ptr<QDialog>()> make;
        const char* built;
        std::function<int(QDialog&)> shown;
    } windows[] = {
        {"editor", [] { return std::make_unique<DatabaseEditorForm>(); }, "tabs", grid_rows},
        {"diary", [] { return std::make_unique<DiaryForm>(); }, "tabs", grid_rows},
        {"events", [] { return std::make_unique<EventsForm>(2461000.5); }, "tabs",
         [](QDialog& form) { return require<QComboBox>(form, "cb_loc")->count(); }},
        {"tonight",
         [&root] { return std::make_unique<TonightForm>(QString::fromStdString(root.db_path())); },
         "table",
         [](QDialog& form) { return require<QTableView>(form, "table")->model()->rowCount(); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        std::optional<SQLite::Database> other(std::in_place, root.db_path(),
                                              SQLite::OPEN_READWRITE);
        other->exec("BEGIN EXCLUSIVE");
        std::unique_ptr<QDialog> form = w.make();
        form->show();
        auto* status = require<QLabel>(*form, "lbl_db_status");
        auto* retry = require<QPushButton>(*form, "btn_retry");
        auto* wait = form->findChild<DatabaseWait*>();
        ASSERT_NE(wait, nullptr);

        EXPECT_EQ(wait->state(), DatabaseWait::State::Waiting);
        EXPECT_TRUE(status->isVisible());
        EXPECT_TRUE(status->text().startsWith("Esperando a la base de datos…"))
            << status->text().toStdString();
        EXPECT_FALSE(retry->isVisible());
        EXPECT_EQ(form->findChild<QWidget*>(w.built), nullptr);
        EXPECT_TRUE(prompts.shown.empty()) << "no box while waiting";

        // The timer's tries, one after the other.
        int tries = 1;
        while (wait->state() == DatabaseWait::State::Waiting && tries < 2 * DatabaseWait::TRIES) {
            wait->try_read();
            ++tries;
        }
        EXPECT_EQ(tries, DatabaseWait::TRIES);
        EXPECT_EQ(wait->state(), DatabaseWait::State::Failed);
        EXPECT_TRUE(status->isVisible());
        EXPECT_TRUE(status->text().startsWith("No se pudieron leer "));
        EXPECT_TRUE(status->text().contains(": la base de datos está en uso por otro programa"))
            << status->text().toStdString();
        EXPECT_TRUE(retry->isVisible());
        EXPECT_EQ(form->findChild<QWidget*>(w.built), nullptr);

        other.reset();
        QTest::mouseClick(retry, Qt::LeftButton);
        EXPECT_EQ(wait->state(), DatabaseWait::State::Done);
        EXPECT_FALSE(status->isVisible());
        EXPECT_FALSE(retry->isVisible());
        ASSERT_NE(form->findChild<QWidget*>(w.built), nullptr);
        EXPECT_GT(w.shown(*form), 0) << "the window shows the database's rows";
        EXPECT_TRUE(prompts.shown.empty());
    }
}

} // namespace
