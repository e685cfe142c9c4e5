// After "Abrir en solo lectura" every window over the database's grids refuses an edit before
// anything is typed: no cell opens an editor or is editable in its model; in those windows and in
// the others that write to the database, every button that would write is disabled and says why.
// (A webcam capture writes a picture file, not the database: it stays available.)
#include "common/sql_connection.hpp"
#include "database/file_check.hpp"
#include "forms/db_editor.hpp"
#include "forms/diary.hpp"
#include "forms/events_form.hpp"
#include "forms/grid_edit_support.hpp"
#include "forms/jpl_import.hpp"
#include "forms/sky_map_form.hpp"
#include "forms/spectroscopy_form.hpp"
#include "forms/tonight_form.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QDialog>
#include <QPushButton>
#include <QSqlTableModel>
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
                             "Limpiar Datos",
                             "Añadir",
                             "Buscar Objeto...",
                             "Quitar de la Lista",
                             "Iniciar Sesión",
                             "Guardar en BD",
                             "Añadir a Observación",
                             "Añadir a Esta Noche",
                             "Buscar",
                             "Importar Seleccionados"};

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
    const auto model = std::make_unique<sim::SolarSystem>(store::load_model(root.db_path()));
    const struct {
        const char* window;
        std::function<std::unique_ptr<QDialog>()> make;
        bool grids = false; // whether it shows grids over the database's tables
    } windows[] = {
        {"editor", [] { return std::make_unique<DatabaseEditorForm>(); }, true},
        {"diary", [] { return std::make_unique<DiaryForm>(); }, true},
        {"events", [] { return std::make_unique<EventsForm>(2461000.5); }, true},
        {"tonight",
         [] { return std::make_unique<TonightForm>(QString::fromStdString(db::get_db_path())); }},
        {"spectroscopy", [] { return std::make_unique<SpectroscopyForm>(); }},
        {"sky chart", [&model] { return std::make_unique<SkyMapForm>(*model); }},
        {"JPL import", [] { return std::make_unique<JPLImportForm>(); }},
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
                auto* model = qobject_cast<QSqlTableModel*>(view->model());
                if (model == nullptr || model->rowCount() == 0) {
                    continue; // not a grid over a table of the database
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
            EXPECT_EQ(grids_with_rows > 0, w.grids);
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
