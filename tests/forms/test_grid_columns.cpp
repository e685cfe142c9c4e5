// What the grids of the diary, the events window and the database editor show: Spanish titles,
// names for the keys of related rows, no internal row numbers, columns wide enough for their
// contents; and what stays as stored (the database, the CSV text).

#include "common/column_titles.hpp"
#include "common/sql_connection.hpp"
#include "forms/db_editor.hpp"
#include "forms/diary.hpp"
#include "forms/events_form.hpp"
#include "forms/grid_edit_support.hpp"
#include "forms/observation_log_support.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QComboBox>
#include <QHeaderView>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using obslog_test::exec;
using obslog_test::scalar;

namespace {

class GridColumnsTest : public testing::Test {
protected:
    ~GridColumnsTest() override {
        QSqlDatabase::removeDatabase("diary_conn");
        QSqlDatabase::database(QString::fromLatin1(EventsForm::CONNECTION), false).close();
        QSqlDatabase::removeDatabase(QString::fromLatin1(EventsForm::CONNECTION));
    }

    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    std::string path = root.db_path();
};

QStringList headers(const QTableView& view) {
    QStringList out;
    for (int c = 0; c < view.model()->columnCount(); ++c) {
        const QString text = view.model()->headerData(c, Qt::Horizontal).toString();
        out << (view.isColumnHidden(c) ? QStringLiteral("[%1]").arg(text) : text);
    }
    return out;
}

} // namespace

// Every grid of the three windows, by table: its header texts, hidden ones in brackets.
TEST_F(GridColumnsTest, EveryGridShowsSpanishTitlesAndHidesInternalNumbers) {
    DiaryForm diary;
    EventsForm events(2460676.5);
    DatabaseEditorForm editor;
    std::map<QString, const QTableView*> grids;
    for (int i = 0; i < obslog_test::diary_tab_count(diary); ++i) {
        grids[obslog_test::diary_model(diary, i)->tableName()] = obslog_test::diary_view(diary, i);
    }
    for (const char* table : {"lunar_phases", "sun_events", "eclipses_global", "seasons"}) {
        const auto* view = require<QTableView>(events, (std::string("view_") + table).c_str());
        grids[QString::fromLatin1(table)] = view;
    }
    for (const QTableView* view : editor.findChildren<QTableView*>()) {
        auto* model = qobject_cast<QSqlTableModel*>(view->model());
        ASSERT_NE(model, nullptr);
        grids[model->tableName()] = view;
    }
    ASSERT_EQ(grids.size(), 22u); // the events' four tables are also in the editor

    const std::map<QString, QStringList> want = {
        {"obs_sessions",
         {"Nº", "Nombre", "Ubicación", "Latitud (°)", "Longitud (°)", "Huso horario (h)",
          "Fecha (UTC)", "Fecha (JD)", "Inicio (UTC)", "Fin (UTC)", "Notas"}},
        {"obs_objects",
         {"[Nº]", "Sesión", "Objeto", "Masa (kg)", "Composición", "Descripción", "Categoría"}},
        {"obs_observations",
         {"[Nº]", "Sesión", "Objeto", "A.R. (°)", "Dec. (°)", "Azimut (°)", "Altura (°)",
          "Magnitud", "Descripción", "Fecha (JD)", "Fecha (UTC)"}},
        {"obs_images",
         {"[Nº]", "Sesión", "Objeto", "Observación", "Archivo", "Formato", "Archivo BMP"}},
        {"obs_spectra",
         {"[Nº]", "Sesión", "Objeto", "Observación", "Imagen de origen", "Archivo CSV",
          "Fila central", "Calibración a (nm/px)", "Calibración b (nm)", "Fecha (UTC)",
          "Fecha (JD)", "Descripción"}},
        {"lunar_phases", {"[Nº]", "Fase", "Fecha (JD)", "Fecha (UTC)", "Descripción"}},
        {"sun_events",
         {"[Nº]", "Fecha (JD)", "Salida del Sol (JD)", "Salida del Sol (UTC)",
          "Puesta del Sol (JD)", "Puesta del Sol (UTC)", "Mediodía solar (JD)",
          "Mediodía solar (UTC)", "Latitud (°)", "Longitud (°)", "Descripción"}},
        {"eclipses_global",
         {"[Nº]",
          "Tipo",
          "Fecha (JD)",
          "Inicio (JD)",
          "Máximo (JD)",
          "Fin (JD)",
          "Inicio (UTC)",
          "Máximo (UTC)",
          "Fin (UTC)",
          "Subtipo",
          "Magnitud",
          "Descripción",
          "Lugar",
          "Visto desde el lugar",
          "Inicio (hora local)",
          "Inicio total/anular (hora local)",
          "Máximo (hora local)",
          "Fin total/anular (hora local)",
          "Fin (hora local)",
          "Duración total/anular (s)",
          "Magnitud en el lugar",
          "Fracción del Sol cubierta",
          "Altura en el máximo (°)",
          "Qué se ve"}},
        {"seasons", {"[Nº]", "Estación", "Fecha (JD)", "Fecha (UTC)"}},
        {"catalog",
         {"Nº", "Nombre", "Clase", "a (UA)", "e", "i (°)", "Ω (°)", "ω (°)", "M0 (°)", "Época (JD)",
          "H (mag)", "G", "M1 (mag)", "K1"}},
        {"system_orbits",
         {"Nº", "Nombre", "a (UA)", "e", "i (°)", "Ω (°)", "ω (°)", "M0 (°)", "Época (JD)",
          "Precesión (°/siglo)"}},
        {"satellites",
         {"Nº", "Nombre", "Planeta", "a (UA)", "e", "i (°)", "Ω (°)", "ω (°)", "M0 (°)",
          "Época (JD)", "Periodo (días)", "Masa (kg)", "Color R", "Color G", "Color B"}},
        {"features",
         {"Nombre", "Clase", "Masa (kg)", "Radio (km)", "Gravedad (m/s²)", "Rotación (h)",
          "Periodo orbital (días)", "Atmósfera", "Inclinación axial (°)", "Densidad (g/cm³)",
          "Albedo", "Velocidad de escape (km/s)", "Composición"}},
        {"observer_locations",
         {"Nº", "Nombre", "País", "Latitud (°)", "Longitud (°)", "Huso horario (h)"}},
        {"ephemerides", {"Objeto", "Tipo", "Fecha (JD)", "Descripción"}},
        {"stars",
         {"Nº", "Nº Hipparcos", "Nombre", "A.R. (h)", "Dec. (°)", "Magnitud", "Índice B-V"}},
        {"eq_telescopes",
         {"[Nº]", "Nombre", "Tipo", "Abertura (mm)", "Focal (mm)", "Obstrucción central (%)"}},
        {"eq_eyepieces",
         {"[Nº]", "Nombre", "Focal (mm)", "Focal máxima de zoom (mm)", "Campo aparente (°)"}},
        {"eq_lenses", {"[Nº]", "Nombre", "Factor"}},
        {"eq_filters", {"[Nº]", "Nombre", "Tipo"}},
        {"eq_cameras",
         {"[Nº]", "Nombre", "Ancho del sensor (mm)", "Alto del sensor (mm)", "Píxel (µm)",
          "Píxeles en horizontal", "Píxeles en vertical"}},
        {"eq_binoculars", {"[Nº]", "Nombre", "Aumentos", "Abertura (mm)", "Campo real (°)"}},
    };
    for (const auto& [table, view] : grids) {
        SCOPED_TRACE(table.toStdString());
        const auto it = want.find(table);
        ASSERT_NE(it, want.end());
        EXPECT_EQ(headers(*view), it->second);
    }
    // The editor's copy of an events table reads as the events window's.
    auto* editor_sun_events = require<QTableView>(editor, "view_sun_events");
    EXPECT_EQ(headers(*editor_sun_events),
              headers(*require<QTableView>(events, "view_sun_events")));
}

// A key is shown as the related row's name, rows whose key is empty or points nowhere stay, and
// the key is edited by choosing a name: the database keeps the number, and so does the CSV text.
TEST_F(GridColumnsTest, KeysShowNamesAndAreEditedByName) {
    exec(path, "INSERT INTO obs_sessions(id, name) VALUES(1, 'Noche de Marte'), (2, 'Lluvia');"
               "INSERT INTO obs_objects(id, session_id, object_name) VALUES(7, 1, 'Marte');"
               "INSERT INTO obs_observations(id, session_id, object_id, description) VALUES"
               "(1, 1, 7, 'con nombres'), (2, NULL, NULL, 'sin claves'), (3, 99, 7, 'huérfana')");
    DiaryForm d;
    d.show();
    require<QTabWidget>(d, "tabs")->setCurrentIndex(2);
    QTableView& view = *obslog_test::diary_view(d, 2);
    auto* m = obslog_test::diary_model(d, 2);
    const int session = 1;
    const int object = 2;
    struct Shown {
        const char* session;
        const char* object;
        const char* description;
    } const rows[] = {{"Noche de Marte", "Marte", "con nombres"},
                      {"", "", "sin claves"},
                      {"", "Marte", "huérfana"}};
    ASSERT_EQ(m->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(m->index(r, session).data().toString(), rows[r].session) << r;
        EXPECT_EQ(m->index(r, object).data().toString(), rows[r].object) << r;
        EXPECT_EQ(m->index(r, 8).data().toString(), rows[r].description) << r;
    }

    // A session stored after the grid was read can be chosen too.
    exec(path, "INSERT INTO obs_sessions(id, name) VALUES(5, 'Añadida después')");
    struct Pick {
        int row;
        const char* opened_on; // the entry the list opens on
        const char* chosen;
        const char* stored; // session_id afterwards
    } const picks[] = {
        {0, "Noche de Marte", "Añadida después", "5"},
        {0, "Añadida después", "Lluvia", "2"},
        {1, "", "Noche de Marte", "1"},
        {1, "Noche de Marte", "", "NULL"},
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.chosen);
        const QModelIndex cell = m->index(p.row, session);
        auto* combo = qobject_cast<QComboBox*>(grid_test::open_editor(view, cell));
        ASSERT_NE(combo, nullptr) << "a key is chosen from a list";
        EXPECT_EQ(combo->count(), 4); // the empty entry and the three sessions
        EXPECT_EQ(combo->currentText(), p.opened_on);
        combo->setCurrentIndex(combo->findText(p.chosen));
        QTest::keyClick(combo, Qt::Key_Return);
        grid_test::settle();
        EXPECT_EQ(view.indexWidget(cell), nullptr) << "the editor closed";
        EXPECT_EQ(cell.data().toString(), p.chosen);
        SQLite::Database conn = db::open_database(path, SQLite::OPEN_READONLY);
        SQLite::Statement q(conn, "SELECT coalesce(session_id, 'NULL') FROM obs_observations "
                                  "WHERE id = ?");
        q.bind(1, p.row + 1);
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(q.getColumn(0).getString(), p.stored);
    }
    EXPECT_TRUE(prompts.shown.empty());

    // A number no session has is refused without a write.
    EXPECT_FALSE(m->setData(m->index(2, session), 1234));
    EXPECT_EQ(scalar(path, "SELECT session_id FROM obs_observations WHERE id = 3"), 99);
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM obs_observations"), 3);

    // The text of the table holds its column names and its numbers, never the names shown.
    EXPECT_EQ(model_to_csv(*m).toStdString(),
              "id,session_id,object_id,ra_deg,dec_deg,azimuth_deg,altitude_deg,magnitude,"
              "description,jd,utc\r\n"
              "1,2,7,,,,,,con nombres,,\r\n"
              "2,,,,,,,,sin claves,,\r\n"
              "3,99,7,,,,,,huérfana,,\r\n");

    // A new row shows the chosen name before it is stored, and stores the key.
    d.add_row(m);
    ASSERT_TRUE(m->setData(m->index(3, session), 2));
    EXPECT_EQ(m->index(3, session).data().toString(), "Lluvia");
    ASSERT_TRUE(m->submitAll());
    EXPECT_EQ(scalar(path, "SELECT session_id FROM obs_observations WHERE id = 4"), 2);
    EXPECT_EQ(m->index(3, session).data().toString(), "Lluvia");
}

// Columns fit what the rows hold after every reload, not the empty table they started with; a
// long note stops at the widest a column grows.
TEST_F(GridColumnsTest, ColumnsFitTheRowsAfterEveryReload) {
    DiaryForm d;
    d.show();
    QTableView& view = *obslog_test::diary_view(d, 0);
    auto* m = obslog_test::diary_model(d, 0);
    const int name = m->fieldIndex("name");
    const int notes = m->fieldIndex("notes");
    const int narrow = view.columnWidth(name);

    const QString long_name = QStringLiteral("Prueba Madrid larga");
    obslog_test::add_session(path, long_name.toStdString(), "2025-03-07 21:30:00",
                             std::string(400, 'n'));
    d.reload_all();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_GE(view.columnWidth(name), view.fontMetrics().horizontalAdvance(long_name));
    EXPECT_GT(view.columnWidth(name), narrow);
    EXPECT_EQ(view.columnWidth(notes), MAX_COLUMN_WIDTH);
    EXPECT_EQ(m->headerData(name, Qt::Horizontal).toString(), "Nombre") << "titles outlive reloads";
}
