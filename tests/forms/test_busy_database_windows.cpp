// The windows that read the database as they open, while another program holds it: each says in
// its status line that it waits, tries again briefly, then says the database is in use and
// offers "Reintentar", which builds the grids once the database is free.
#include "common/database_wait.hpp"
#include "forms/db_editor.hpp"
#include "forms/diary.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QLabel>
#include <QPushButton>
#include <QSqlTableModel>
#include <QTabWidget>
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
    const struct {
        const char* window;
        std::function<std::unique_ptr<QDialog>()> make;
    } windows[] = {
        {"editor", [] { return std::make_unique<DatabaseEditorForm>(); }},
        {"diary", [] { return std::make_unique<DiaryForm>(); }},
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
        EXPECT_EQ(form->findChild<QTabWidget*>("tabs"), nullptr);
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
        EXPECT_TRUE(status->text().contains("No se pudieron leer las tablas: la base de datos está "
                                            "en uso por otro programa"))
            << status->text().toStdString();
        EXPECT_TRUE(retry->isVisible());
        EXPECT_EQ(form->findChild<QTabWidget*>("tabs"), nullptr);

        other.reset();
        QTest::mouseClick(retry, Qt::LeftButton);
        EXPECT_EQ(wait->state(), DatabaseWait::State::Done);
        EXPECT_FALSE(status->isVisible());
        EXPECT_FALSE(retry->isVisible());
        ASSERT_NE(form->findChild<QTabWidget*>("tabs"), nullptr);
        int rows = 0;
        for (QTableView* view : form->findChildren<QTableView*>()) {
            if (auto* model = qobject_cast<QSqlTableModel*>(view->model())) {
                rows += model->rowCount();
            }
        }
        EXPECT_GT(rows, 0) << "the grids show the database's rows";
        EXPECT_TRUE(prompts.shown.empty());
    }
}

} // namespace
