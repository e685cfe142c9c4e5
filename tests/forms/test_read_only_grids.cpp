// After "Abrir en solo lectura" every window over the database's grids refuses an edit before
// anything is typed: no cell opens an editor or is editable in its model, and every button that
// would write is disabled and says why.
#include "common/sql_connection.hpp"
#include "database/file_check.hpp"
#include "forms/db_editor.hpp"
#include "forms/diary.hpp"
#include "forms/events_form.hpp"
#include "forms/grid_edit_support.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QDialog>
#include <QPushButton>
#include <QTableView>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QStringList WRITERS = {"Añadir Fila",
                             "Borrar Fila",
                             "Importar CSV",
                             "Importar de JPL",
                             "Nueva Sesión de Observación (Asistente)",
                             "Abrir Sesión Activa",
                             "Calcular Eventos",
                             "Limpiar Datos"};

TEST(ReadOnlyGrids, RefuseEditsBeforeTypingAndDisableEveryWriter) {
    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    {
        // A row in the diary's and the events' grids too.
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO obs_sessions(name) VALUES('Noche de prueba')");
        db.exec("INSERT INTO seasons(name, jd, utc) "
                "VALUES('Solsticio', 2461000.5, '2025-12-21 15:03:00')");
    }
    const struct {
        const char* window;
        std::function<std::unique_ptr<QDialog>()> make;
    } windows[] = {
        {"editor", [] { return std::make_unique<DatabaseEditorForm>(); }},
        {"diary", [] { return std::make_unique<DiaryForm>(); }},
        {"events", [] { return std::make_unique<EventsForm>(2461000.5); }},
    };
    // Writable first, the same checks the other way round: the checks can tell the two apart.
    for (const bool read_only : {false, true}) {
        db::set_read_only(read_only);
        for (const auto& w : windows) {
            SCOPED_TRACE(std::string(w.window) + (read_only ? ", read-only" : ", writable"));
            std::unique_ptr<QDialog> form = w.make();
            form->show();
            int grids_with_rows = 0;
            for (QTableView* view : form->findChildren<QTableView*>()) {
                QAbstractItemModel* model = view->model();
                if (model == nullptr || model->rowCount() == 0) {
                    continue;
                }
                ++grids_with_rows;
                EXPECT_EQ(view->editTriggers() == QAbstractItemView::NoEditTriggers, read_only)
                    << view->objectName().toStdString();
                int column = 0;
                while (view->isColumnHidden(column)) {
                    ++column;
                }
                const QModelIndex cell = model->index(0, column);
                EXPECT_EQ(bool(model->flags(cell) & Qt::ItemIsEditable), !read_only)
                    << view->objectName().toStdString();
                if (read_only) {
                    EXPECT_EQ(grid_test::open_editor(*view, cell), nullptr)
                        << view->objectName().toStdString();
                }
            }
            EXPECT_GT(grids_with_rows, 0);
            int writers = 0;
            for (QPushButton* b : form->findChildren<QPushButton*>()) {
                if (!WRITERS.contains(b->text())) {
                    continue;
                }
                ++writers;
                EXPECT_EQ(b->isEnabled(), !read_only) << b->text().toStdString();
                if (read_only) {
                    EXPECT_EQ(b->toolTip(), read_only_text()) << b->text().toStdString();
                }
            }
            EXPECT_GT(writers, 0);
        }
    }
    db::set_read_only(false);
}

} // namespace
