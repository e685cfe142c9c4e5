#include "catalogue/sbdb.hpp"
#include "forms/db_editor.hpp"
#include "forms/grid_edit_support.hpp"
#include "forms/jpl_import.hpp"
#include "forms/observation_log_support.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using testing_support::ScriptedPrompts;
using testing_support::SeededDb;

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const char* const SEEDED_LOCATIONS_CSV = "id,name,country,lat,lon,tz\r\n"
                                         "1,Madrid,ES,40.4168,-3.7038,1.0\r\n"
                                         "2,Barcelona,ES,41.3874,2.1686,1.0\r\n"
                                         "3,Valencia,ES,39.4699,-0.3763,1.0\r\n"
                                         "4,Sevilla,ES,37.3886,-5.9823,1.0\r\n"
                                         "5,Zaragoza,ES,41.6488,-0.8891,1.0\r\n"
                                         "6,Malaga,ES,36.7213,-4.4213,1.0\r\n"
                                         "7,Murcia,ES,37.9838,-1.13,1.0\r\n"
                                         "8,Palma,ES,39.5696,2.6502,1.0\r\n"
                                         "9,Bilbao,ES,43.263,-2.935,1.0\r\n"
                                         "10,Valladolid,ES,41.6523,-4.7245,1.0\r\n";

std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

long long count_rows(const std::string& db_path, const char* table) {
    SQLite::Database db(db_path);
    return db.execAndGet(std::string("SELECT count(*) FROM ") + table).getInt64();
}

QStringList button_texts(QWidget* w) {
    QStringList out;
    for (auto* b : w->findChildren<QPushButton*>()) {
        out << b->text();
    }
    return out;
}

class EditorTest : public testing::Test {
protected:
    SeededDb root;
    ScriptedPrompts prompts;
    std::unique_ptr<DatabaseEditorForm> form = std::make_unique<DatabaseEditorForm>();

    // The grid over `table` and the table's model.
    QTableView* grid(const char* table) {
        auto* view = require<QTableView>(*form, (std::string("view_") + table).c_str());
        EXPECT_NE(view, nullptr) << table;
        return view;
    }
    QSqlTableModel* model(const char* table) {
        QTableView* view = grid(table);
        return view != nullptr ? qobject_cast<QSqlTableModel*>(view->model()) : nullptr;
    }
    QTabWidget* tabs() {
        auto* tabs = require<QTabWidget>(*form, "tabs");
        EXPECT_NE(tabs, nullptr);
        return tabs;
    }
    std::filesystem::path file(const char* name) const { return root.path() / name; }
    void export_locations(const std::filesystem::path& to) {
        prompts.files.push_back(QString::fromStdString(to.string()));
        QTest::mouseClick(button(4, "Exportar CSV"), Qt::LeftButton);
    }
    void import_locations(const std::filesystem::path& from) {
        prompts.files.push_back(QString::fromStdString(from.string()));
        QTest::mouseClick(button(4, "Importar CSV"), Qt::LeftButton);
    }
    QPushButton* button(int tab, const QString& text) {
        for (auto* b : tabs()->widget(tab)->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
};

} // namespace

TEST_F(EditorTest, SeventeenTabsWithTheirTablesAndButtons) {
    EXPECT_EQ(form->windowTitle(), "Editor de Base de Datos");
    EXPECT_EQ(form->size(), QSize(800, 600));
    const std::pair<const char*, const char*> expected[] = {
        {"Objetos (Catálogo)", "catalog"},
        {"Órbitas Sistema", "system_orbits"},
        {"Satélites", "satellites"},
        {"Características", "features"},
        {"Ubicaciones", "observer_locations"},
        {"Eventos Generales", "ephemerides"},
        {"Eclipses", "eclipses_global"},
        {"Fases Lunares", "lunar_phases"},
        {"Eventos Solares", "sun_events"},
        {"Estaciones", "seasons"},
        {"Estrellas", "stars"},
        {"Telescopios", "eq_telescopes"},
        {"Oculares", "eq_eyepieces"},
        {"Lentes (Barlow/reductor)", "eq_lenses"},
        {"Filtros", "eq_filters"},
        {"Cámaras", "eq_cameras"},
        {"Prismáticos", "eq_binoculars"},
    };
    auto* tabs = require<QTabWidget>(*form, "tabs");
    ASSERT_EQ(tabs->count(), 17);
    ASSERT_EQ(form->findChildren<QTableView*>().size(), 17);
    for (int k = 0; k < 17; ++k) {
        EXPECT_EQ(tabs->tabText(k), QString::fromUtf8(expected[k].first));
        QTableView* view = grid(expected[k].second);
        EXPECT_EQ(view->parentWidget(), tabs->widget(k)) << k;
        auto* table = qobject_cast<QSqlTableModel*>(view->model());
        ASSERT_NE(table, nullptr) << k;
        EXPECT_EQ(table->tableName(), expected[k].second);
        EXPECT_EQ(table->editStrategy(), QSqlTableModel::OnFieldChange);
        EXPECT_TRUE(view->itemDelegate()->inherits("FloatDelegate"));
        const QStringList want =
            k == 4 ? QStringList{"Añadir Fila", "Borrar Fila", "Exportar CSV", "Importar CSV"}
                   : QStringList{"Añadir Fila", "Borrar Fila"};
        EXPECT_EQ(button_texts(tabs->widget(k)), want) << k;
    }
    EXPECT_EQ(model("observer_locations")->rowCount(), 10);
    auto* btn_apply = require<QPushButton>(*form, "btn_apply");
    auto* btn_import_jpl = require<QPushButton>(*form, "btn_import_jpl");
    EXPECT_EQ(btn_apply->text(), "Aplicar al motor");
    EXPECT_EQ(btn_import_jpl->text(), "Importar de JPL");
}

TEST_F(EditorTest, TheConnectionLivesOnlyWhileTheWindowIsOpen) {
    const char* name = DatabaseEditorForm::CONNECTION_NAME;
    EXPECT_STREQ(name, "db_editor_connection");
    // Closed by the close button, and (in a second editor) by Escape, which only rejects.
    for (int way = 0; way < 2; ++way) {
        form->show();
        ASSERT_TRUE(QSqlDatabase::contains(name));
        EXPECT_TRUE(QSqlDatabase::database(name, false).isOpen());
        if (way == 0) {
            form->close();
        } else {
            QTest::keyClick(form.get(), Qt::Key_Escape);
        }
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(QSqlDatabase::contains(name)) << way;
        form = std::make_unique<DatabaseEditorForm>();
    }
    form.reset();
    EXPECT_FALSE(QSqlDatabase::contains(name));
}

TEST_F(EditorTest, ExportWritesTheExactDialectAndEveryRow) {
    export_locations(file("loc.csv"));
    EXPECT_EQ(read_bytes(file("loc.csv")), SEEDED_LOCATIONS_CSV);
    EXPECT_EQ(prompts.shown[0].kind, "save_file");
    EXPECT_EQ(prompts.shown[0].text, "Exportar a CSV");
    EXPECT_EQ(prompts.shown[0].filter, "Archivos CSV (*.csv)");
    EXPECT_EQ(prompts.last().title, "Éxito");
    EXPECT_EQ(prompts.last().text, "Datos exportados correctamente.");

    // Cancelled: nothing written, nothing shown.
    prompts.clear();
    QTest::mouseClick(button(4, "Exportar CSV"), Qt::LeftButton);
    EXPECT_EQ(prompts.shown.size(), 1u);

    // A table larger than one read of a grid: every row is written, quotes where needed.
    form.reset();
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        SQLite::Transaction tx(db);
        SQLite::Statement ins(db, "INSERT INTO observer_locations(name,country,lat,lon,tz) "
                                  "VALUES(?,'ES',1.5,NULL,2)");
        for (int k = 0; k < 700; ++k) {
            ins.bind(1, k == 699 ? std::string("Villa \"La\", Sur") : "L" + std::to_string(k));
            ins.exec();
            ins.reset();
        }
        tx.commit();
    }
    form = std::make_unique<DatabaseEditorForm>();
    export_locations(file("big.csv"));
    const std::string big = read_bytes(file("big.csv"));
    EXPECT_EQ(std::count(big.begin(), big.end(), '\n'), 711);
    EXPECT_TRUE(big.starts_with(SEEDED_LOCATIONS_CSV));
    EXPECT_TRUE(big.ends_with("\r\n710,\"Villa \"\"La\"\", Sur\",ES,1.5,,2.0\r\n"))
        << big.substr(big.size() - 60);
}

TEST_F(EditorTest, ExportFailureIsReported) {
    export_locations(file("missing-folder") / "x.csv");
    EXPECT_EQ(prompts.last().kind, "critical");
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_TRUE(prompts.last().text.startsWith("No se pudo exportar: "))
        << prompts.last().text.toStdString();
    EXPECT_EQ(prompts.count("information"), 0);
}

TEST_F(EditorTest, ImportAppendsRowsWithNewIdsAndRoundTripsByteForByte) {
    export_locations(file("loc.csv"));
    import_locations(file("loc.csv"));
    EXPECT_EQ(prompts.last().title, "Éxito");
    EXPECT_EQ(prompts.last().text, "Datos importados correctamente.");
    EXPECT_EQ(prompts.shown[2].text, "Importar de CSV");
    EXPECT_EQ(count_rows(root.db_path(), "observer_locations"), 20);
    EXPECT_EQ(model("observer_locations")->rowCount(), 20);
    EXPECT_EQ(model("observer_locations")->editStrategy(), QSqlTableModel::OnFieldChange);

    // The ten new rows carry ids 11..20 and exactly the values of the first ten.
    std::string expected = SEEDED_LOCATIONS_CSV;
    std::istringstream seeded(std::string(SEEDED_LOCATIONS_CSV).substr(expected.find('\n') + 1));
    for (std::string line; std::getline(seeded, line);) {
        const auto comma = line.find(',');
        expected +=
            std::to_string(std::stoi(line.substr(0, comma)) + 10) + line.substr(comma) + "\n";
    }
    export_locations(file("again.csv"));
    EXPECT_EQ(read_bytes(file("again.csv")), expected);
    // And the database holds reals, not texts, for the numeric columns.
    SQLite::Database db(root.db_path());
    EXPECT_EQ(db.execAndGet("SELECT typeof(lat) || typeof(tz) FROM observer_locations WHERE id=11")
                  .getString(),
              "realreal");
}

TEST_F(EditorTest, ImportMatchesColumnsByPosition) {
    write_bytes(file("odd.csv"), "whatever,header\r\n"
                                 "99,\"Lugar \"\"A\"\"\",PT,1,2\r\n"         // no tz
                                 "98,\"Coma, sí\",FR,1.25,2.5,3,extra,más\n" // extra fields, LF
                                 ",,,,,\r\n"                                 // a blank line
                                 "97,Solo,,-1,-2,\r\n");                     // empty fields
    import_locations(file("odd.csv"));
    ASSERT_EQ(prompts.last().title, "Éxito") << prompts.last().text.toStdString();
    SQLite::Database db(root.db_path());
    SQLite::Statement q(db, "SELECT id, quote(name), quote(country), quote(lat), quote(lon), "
                            "quote(tz) FROM observer_locations WHERE id > 10 ORDER BY id");
    std::vector<std::string> rows;
    while (q.executeStep()) {
        std::string r;
        for (int c = 0; c < 6; ++c) {
            r += q.getColumn(c).getString() + "|";
        }
        rows.push_back(r);
    }
    const std::vector<std::string> want = {"11|'Lugar \"A\"'|'PT'|1.0|2.0|NULL|",
                                           "12|'Coma, sí'|'FR'|1.25|2.5|3.0|",
                                           "13|'Solo'|NULL|-1.0|-2.0|NULL|"};
    EXPECT_EQ(rows, want);

    // A header alone, or an empty file, imports nothing and says so plainly.
    for (const char* text : {"id,name\r\n", ""}) {
        write_bytes(file("h.csv"), text);
        prompts.clear();
        import_locations(file("h.csv"));
        EXPECT_EQ(prompts.last().title, "Éxito");
        EXPECT_EQ(count_rows(root.db_path(), "observer_locations"), 13);
    }
}

TEST_F(EditorTest, BadFilesImportNothingAndSayWhy) {
    {
        // The database refuses the third row: the two before it must not stay either.
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER no_boom BEFORE INSERT ON observer_locations "
                "WHEN NEW.name = 'Boom' BEGIN SELECT RAISE(ABORT, 'fila rechazada'); END");
    }
    struct Case {
        const char* name;
        std::string bytes; // empty: the file does not exist
        const char* reason;
    } cases[] = {
        {"absent.csv", "", ""},
        {"quote.csv", "id,name\r\n1,Uno,ES\r\n2,\"Dos,ES\r\n", "comillas sin cerrar"},
        {"stray.csv", "id,name\r\n1,Uno,ES\r\n2,Do\"s,ES\r\n", "comillas"},
        {"refused.csv",
         "id,name\r\n1,Uno,ES,1,1\r\n2,Dos,ES,2,2\r\n3,Boom,ES,3,3\r\n4,Cuatro,ES,4,4\r\n",
         "fila rechazada"},
    };
    for (const auto& c : cases) {
        if (!c.bytes.empty()) {
            write_bytes(file(c.name), c.bytes);
        }
        prompts.clear();
        import_locations(file(c.name));
        EXPECT_EQ(prompts.last().kind, "critical") << c.name;
        EXPECT_EQ(prompts.last().title, "Error");
        EXPECT_TRUE(prompts.last().text.startsWith("No se pudo importar: ")) << c.name;
        EXPECT_TRUE(prompts.last().text.contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << prompts.last().text.toStdString();
        EXPECT_EQ(prompts.count("information"), 0) << c.name;
        EXPECT_EQ(count_rows(root.db_path(), "observer_locations"), 10) << c.name;
        EXPECT_EQ(model("observer_locations")->rowCount(), 10) << c.name;
        EXPECT_EQ(model("observer_locations")->editStrategy(), QSqlTableModel::OnFieldChange);
    }
    // The grid still edits straight into the database afterwards.
    auto* m = model("observer_locations");
    ASSERT_TRUE(m->setData(m->index(0, 1), "Madrid Centro"));
    SQLite::Database db(root.db_path());
    EXPECT_EQ(db.execAndGet("SELECT name FROM observer_locations WHERE id=1").getString(),
              "Madrid Centro");
}

TEST_F(EditorTest, TheFirstBadLineIsNamedAndNothingIsStored) {
    // Two good lines, then the case's line (line 4 of the file unless the case says otherwise).
    const std::string head = "id,name,country,lat,lon,tz\r\n1,Uno,ES,1,1,1\r\n2,Dos,ES,2,2,\r\n";
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {head + "3,,ES,1,2,1\r\n", "Línea 4: falta el nombre"},
        {head + "3,   ,ES,1,2,1\r\n", "Línea 4: falta el nombre"},
        {head + "3," + std::string(201, 'x') + ",ES,1,2,1\r\n",
         "Línea 4: el nombre tiene más de 200 caracteres"},
        {head + "3,X,ES,cuarenta,2,1\r\n", "Línea 4: latitud «cuarenta» no es un número"},
        {head + "3,X,ES,200,2,1\r\n", "Línea 4: latitud «200» fuera de rango"},
        {head + "3,X,ES,-90.0001,2,1\r\n", "Línea 4: latitud «-90.0001» fuera de rango"},
        {head + "3,X,ES,nan,2,1\r\n", "Línea 4: latitud «nan» no es un número"},
        {head + "3,X,ES,1e999,2,1\r\n", "Línea 4: latitud «1e999» no es un número"},
        {head + "3,X,ES\r\n", "Línea 4: falta la latitud"},
        {head + "3,X,ES,10,,1\r\n", "Línea 4: falta la longitud"},
        {head + "3,X,ES,10,-500,1\r\n", "Línea 4: longitud «-500» fuera de rango"},
        {head + "3,X,ES,10,20,15\r\n", "Línea 4: zona horaria «15» fuera de rango"},
        {head + "3,X,ES,10,20,una\r\n", "Línea 4: zona horaria «una» no es un número"},
        // A quoted field over lines 4 and 5: the bad record starts on line 6.
        {head + "3,\"Dos\r\nlíneas\",ES,1,2,1\r\n4,X,ES,1,2000,1\r\n",
         "Línea 6: longitud «2000» fuera de rango"},
        // Semicolons: the comma is the decimal separator, and is quoted back as typed.
        {"id;name;country;lat;lon;tz\r\n1;Uno;ES;1,5;1;1\r\n2;Dos;ES;91,5;2;1\r\n",
         "Línea 3: latitud «91,5» fuera de rango"},
        // A line break inside the field cannot break the message into lines.
        {head + "3,X,ES,\"4\n5\",2,1\r\n", "Línea 4: latitud «4\\x0A5» no es un número"},
    };
    for (const auto& c : cases) {
        write_bytes(file("bad.csv"), c.bytes);
        prompts.clear();
        import_locations(file("bad.csv"));
        EXPECT_EQ(prompts.last().kind, "critical") << c.message;
        EXPECT_EQ(prompts.last().text,
                  QStringLiteral("No se pudo importar: ") + QString::fromUtf8(c.message));
        EXPECT_EQ(count_rows(root.db_path(), "observer_locations"), 10) << c.message;
        EXPECT_EQ(model("observer_locations")->rowCount(), 10) << c.message;
    }
}

TEST_F(EditorTest, SemicolonsDecimalCommasAndWindows1252AreRead) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> rows; // name|country|lat|lon|tz as the database holds them
    } cases[] = {
        {"semicolons and decimal commas, UTF-8 with BOM",
         "\xEF\xBB\xBFid;nombre;país;lat;lon;tz\r\n"
         "1;Alcalá de Henares;ES;40,4818;-3,3643;1\r\n"
         "2;\"Peña; Alta\";ES;42.5;-6,25;\r\n"
         "3;Ñandú;AR;-34,6037;-58,3816;-3\r\n",
         {"'Alcalá de Henares'|'ES'|40.4818|-3.3643|1.0", "'Peña; Alta'|'ES'|42.5|-6.25|NULL",
          "'Ñandú'|'AR'|-34.6037|-58.3816|-3.0"}},
        {"Windows-1252",
         "id,name,country,lat,lon,tz\r\n1,M\xE1laga,ES,36.72,-4.42,1\r\n"
         "2,A Coru\xF1"
         "a \x80,ES,43.37,-8.4,1\r\n",
         {"'Málaga'|'ES'|36.72|-4.42|1.0", "'A Coruña €'|'ES'|43.37|-8.4|1.0"}},
        {"semicolons in Windows-1252",
         "id;name;country;lat;lon;tz\r\n1;C\xE1"
         "diz;ES;36,5271;-6,2886;1\r\n",
         {"'Cádiz'|'ES'|36.5271|-6.2886|1.0"}},
        {"commas with bounds included",
         "id,name,country,lat,lon,tz\r\n1,Polo,,90,-180,-14\r\n2,Antípoda,,-90,180,14\r\n",
         {"'Polo'|NULL|90.0|-180.0|-14.0", "'Antípoda'|NULL|-90.0|180.0|14.0"}},
    };
    for (const auto& c : cases) {
        {
            SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
            db.exec("DELETE FROM observer_locations WHERE id > 10");
        }
        write_bytes(file("ok.csv"), c.bytes);
        prompts.clear();
        import_locations(file("ok.csv"));
        EXPECT_EQ(prompts.last().text, "Datos importados correctamente.")
            << c.what << ": " << prompts.last().text.toStdString();
        SQLite::Database db(root.db_path());
        SQLite::Statement q(db, "SELECT quote(name)||'|'||quote(country)||'|'||quote(lat)||'|'||"
                                "quote(lon)||'|'||quote(tz) FROM observer_locations "
                                "WHERE id > 10 ORDER BY id");
        std::vector<std::string> got;
        while (q.executeStep()) {
            got.push_back(q.getColumn(0).getString());
        }
        EXPECT_EQ(got, c.rows) << c.what;
        EXPECT_EQ(model("observer_locations")->rowCount(), 10 + static_cast<int>(c.rows.size()));
    }
}

TEST_F(EditorTest, CancellingAnImportStoresNothing) {
    std::string text = "id,name,country,lat,lon,tz\r\n";
    for (int k = 0; k < 3000; ++k) {
        text += std::to_string(k) + ",Lugar " + std::to_string(k) + ",ES,40.5,-3.5,1\r\n";
    }
    write_bytes(file("many.csv"), text);
    // The dialog is there from the first event the import lets through, before a line is read,
    // and a cancel then or while the rows are being stored keeps nothing. Its range is per mille:
    // the first half reads and checks, the second stores.
    struct Moment {
        const char* what;
        int cancel_from; // the progress value at which the dialog is cancelled
    };
    for (const Moment m : {Moment{"at once", 0}, Moment{"while storing", 500}}) {
        SCOPED_TRACE(m.what);
        int first_value = -1;
        bool visible = false;
        QTimer poll;
        poll.setInterval(0);
        // Runs from the progress dialog's own event processing.
        QObject::connect(&poll, &QTimer::timeout, form.get(), [&] {
            auto* progress = form->findChild<QProgressDialog*>();
            if (progress == nullptr) {
                return;
            }
            if (first_value < 0) {
                first_value = progress->value();
                visible = progress->isVisible() && progress->maximum() == 1000;
            }
            if (progress->value() >= m.cancel_from) {
                progress->cancel();
                poll.stop();
            }
        });
        poll.start();
        import_locations(file("many.csv"));
        poll.stop();
        EXPECT_TRUE(visible);
        EXPECT_EQ(first_value, 0) << "shown before the file is read";
        EXPECT_EQ(prompts.last().kind, "information");
        EXPECT_EQ(prompts.last().text, "Importación cancelada: no se ha guardado nada.");
        EXPECT_EQ(count_rows(root.db_path(), "observer_locations"), 10);
        EXPECT_EQ(model("observer_locations")->rowCount(), 10);
        EXPECT_EQ(form->findChild<QProgressDialog*>(), nullptr);
    }
    // The write lock went with the cancelled transaction: another connection writes at once.
    SQLite::Database other(root.db_path(), SQLite::OPEN_READWRITE);
    EXPECT_NO_THROW(other.exec("INSERT INTO observer_locations(name,lat,lon) VALUES('Y',1,1)"));

    // Without a cancel the same file goes in whole.
    import_locations(file("many.csv"));
    EXPECT_EQ(prompts.last().text, "Datos importados correctamente.");
    EXPECT_EQ(count_rows(root.db_path(), "observer_locations"), 3011);
}

TEST_F(EditorTest, OrbitEditsOutsideThePhysicalBoundsAreRefusedInPlace) {
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,"
                "epoch_jd) VALUES('Eros','asteroid',1.458,0.2228,10.8,304.3,178.9,310.6,"
                "2460600.5)");
    }
    model("catalog")->select();
    struct Case {
        const char* table;
        const char* row_name;
        const char* column;
        QVariant value;
        const char* problem; // start of the reason; null: the edit is stored
    } cases[] = {
        {"system_orbits", "Venus", "a", "1e-300", "el semieje mayor «1e-300» UA"},
        {"system_orbits", "Venus", "a", 2e6, "el semieje mayor «2e+06» UA"},
        {"system_orbits", "Venus", "e", "-0.1", "la excentricidad «-0.1»"},
        {"system_orbits", "Venus", "a", "inf", "«inf» no es un número finito"},
        {"system_orbits", "Venus", "i_deg", "1e999", "«1e999» no es un número finito"},
        {"system_orbits", "Venus", "a", "-0.72", "la distancia del perihelio «-0.7"},
        {"catalog", "Eros", "a_au", "1e7", "el semieje mayor «1e+07» UA"},
        {"catalog", "Eros", "a_au", "2.5", nullptr},
        {"satellites", "Phobos", "a_rel", "1e-12", "el semieje mayor «1e-12» UA"},
        {"system_orbits", "Venus", "e", "0.0067725", nullptr},
        {"system_orbits", "Venus", "Omega_deg", 1000.5, nullptr},
        {"satellites", "Phobos", "e", "0.02", nullptr},       // closer than any orbit of the Sun
        {"system_orbits", "Venus", "name", "Venus", nullptr}, // not an element
    };
    for (const auto& c : cases) {
        QSqlTableModel* m = model(c.table);
        int row = -1;
        for (int r = 0; r < m->rowCount(); ++r) {
            if (m->record(r).value("name").toString() == c.row_name) {
                row = r;
            }
        }
        ASSERT_GE(row, 0) << c.row_name;
        const int column = m->fieldIndex(c.column);
        const QVariant before = m->data(m->index(row, column));
        const std::string sql = std::string("SELECT quote(") + c.column + ") FROM " + c.table +
                                " WHERE name = '" + c.row_name + "'";
        const std::string stored = SQLite::Database(root.db_path()).execAndGet(sql).getString();
        prompts.clear();
        const bool ok = m->setData(m->index(row, column), c.value);
        QCoreApplication::processEvents(); // the refusal's box is queued behind the edit
        const std::string after = SQLite::Database(root.db_path()).execAndGet(sql).getString();
        if (c.problem) {
            EXPECT_FALSE(ok) << c.column << " " << c.value.toString().toStdString();
            EXPECT_EQ(after, stored);
            EXPECT_EQ(m->data(m->index(row, column)), before);
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.last().kind, "warning");
            EXPECT_TRUE(prompts.last().text.startsWith(QStringLiteral("Órbita no válida: ") +
                                                       QString::fromUtf8(c.problem)))
                << prompts.last().text.toStdString();
        } else {
            EXPECT_TRUE(ok) << c.column;
            EXPECT_TRUE(prompts.shown.empty());
            EXPECT_EQ(QString::fromStdString(after).toDouble(), c.value.toDouble())
                << c.column << " " << after;
        }
    }
}

// The grid refuses a place outside the bounds the import and every reader use; an empty cell
// stays allowed, as a new row is filled one cell at a time.
TEST_F(EditorTest, PlaceEditsOutsideTheBoundsAreRefusedInPlace) {
    QSqlTableModel* m = model("observer_locations");
    int row = -1;
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->record(r).value("name").toString() == "Madrid") {
            row = r;
        }
    }
    ASSERT_GE(row, 0);
    const struct {
        const char* column;
        QVariant value;
        const char* problem; // null: the edit is stored
    } cases[] = {
        {"lat", "1000", "la latitud «1000» no está entre -90 y 90"},
        {"lat", "-90,5", "la latitud «-90,5» no está entre -90 y 90"},
        {"lon", 1e300, "la longitud «1e+300» no está entre -180 y 180"},
        {"lon", "inf", "la longitud «inf» no está entre -180 y 180"},
        {"tz", "1e15", "la zona horaria «1e15» no está entre -14 y 14"},
        {"tz", "nan", "la zona horaria «nan» no está entre -14 y 14"},
        {"tz", "CET", "la zona horaria «CET» no está entre -14 y 14"},
        {"name", QString(201, QChar(u'ñ')), "el nombre tiene más de 200 caracteres"},
        {"lat", "-90", nullptr},
        {"lon", "180", nullptr},
        {"tz", "-14", nullptr},
        {"tz", QVariant(), nullptr},
        {"name", "Madrid", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const int column = m->fieldIndex(c.column);
        const std::string sql = std::string("SELECT quote(") + c.column +
                                ") FROM observer_locations WHERE id = " +
                                m->record(row).value("id").toString().toStdString();
        const std::string stored = SQLite::Database(root.db_path()).execAndGet(sql).getString();
        prompts.clear();
        const bool ok = m->setData(m->index(row, column), c.value);
        QCoreApplication::processEvents(); // the refusal's box is queued behind the edit
        const std::string after = SQLite::Database(root.db_path()).execAndGet(sql).getString();
        if (c.problem) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(after, stored);
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.last().text, QStringLiteral("Ubicación no válida: ") +
                                               QString::fromUtf8(c.problem) +
                                               QStringLiteral(". No se ha guardado el cambio."));
        } else {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(prompts.shown.empty());
        }
    }
}

TEST_F(EditorTest, AddAndDeleteRows) {
    auto* m = model("observer_locations");
    auto* view = grid("observer_locations");
    QTest::mouseClick(button(4, "Añadir Fila"), Qt::LeftButton);
    ASSERT_EQ(m->rowCount(), 11);
    ASSERT_TRUE(m->setData(m->index(10, 1), "Teruel"));
    // A new row is written when its edits are submitted: when the grid leaves the row.
    ASSERT_TRUE(m->submit());
    EXPECT_EQ(count_rows(root.db_path(), "observer_locations"), 11);

    // Without a current cell nothing is deleted, nothing asked, and the button says why.
    view->setCurrentIndex(QModelIndex());
    prompts.clear();
    QTest::mouseClick(button(4, "Borrar Fila"), Qt::LeftButton);
    EXPECT_EQ(count_rows(root.db_path(), "observer_locations"), 11);
    EXPECT_EQ(prompts.count("question"), 0);
    ASSERT_EQ(prompts.shown.size(), 1U);
    EXPECT_EQ(prompts.last().kind, "information");
    EXPECT_EQ(prompts.last().text, "Seleccione primero la fila que desea borrar.");

    // Asked first, naming the row, "No" by default; only Yes deletes.
    view->setCurrentIndex(m->index(0, 2));
    for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        prompts.answers.push_back(answer);
        QTest::mouseClick(button(4, "Borrar Fila"), Qt::LeftButton);
        EXPECT_EQ(prompts.last().kind, "question");
        EXPECT_EQ(prompts.last().title, "Confirmar");
        EXPECT_EQ(prompts.last().text, "¿Borrar la fila seleccionada?\n\n«Madrid»");
        EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
        EXPECT_EQ(count_rows(root.db_path(), "observer_locations"),
                  answer == QMessageBox::Yes ? 10 : 11);
    }
    EXPECT_EQ(m->rowCount(), 10);
    SQLite::Database db(root.db_path());
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM observer_locations WHERE name='Madrid'").getInt(),
              0);

    // A row without a name is named by its id.
    auto* orbits = model("system_orbits");
    ASSERT_TRUE(orbits->setData(orbits->index(1, 1), ""));
    grid("system_orbits")->setCurrentIndex(orbits->index(1, 3));
    QTest::mouseClick(button(1, "Borrar Fila"), Qt::LeftButton);
    EXPECT_EQ(prompts.last().text, "¿Borrar la fila seleccionada?\n\nid 2");
    EXPECT_EQ(count_rows(root.db_path(), "system_orbits"), 9);
    prompts.clear();

    // On a table larger than one read of a grid, the new row still goes last; a row
    // still being typed when the window closes is written, not lost.
    form.reset();
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 600) "
                "INSERT INTO stars(hip_id, name, magnitude) SELECT 900000 + n, 'S', 6 FROM k");
    }
    form = std::make_unique<DatabaseEditorForm>();
    auto* stars = model("stars");
    QTest::mouseClick(button(10, "Añadir Fila"), Qt::LeftButton);
    const int last = stars->rowCount() - 1;
    EXPECT_EQ(last, count_rows(root.db_path(), "stars"));
    EXPECT_TRUE(stars->isDirty(stars->index(last, 0)));
    ASSERT_TRUE(stars->setData(stars->index(last, 2), "Nueva"));
    form->close();
    EXPECT_EQ(count_rows(root.db_path(), "stars"), last + 1);
    SQLite::Database db2(root.db_path());
    EXPECT_EQ(db2.execAndGet("SELECT name FROM stars ORDER BY id DESC LIMIT 1").getString(),
              "Nueva");
    EXPECT_EQ(prompts.shown.size(), 0u);
}

// The event tables state each instant as a UTC text and as a Julian Date: an edit of either carries
// to the other in the same write.
TEST_F(EditorTest, InstantPairsStayOneInstant) {
    form.reset(); // one editor at a time: it owns its connection
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO lunar_phases(id, type, jd, utc) "
                "VALUES(1, 'Luna Nueva', 2461043.88543089, '2026-01-03 09:15:01');"
                "INSERT INTO eclipses_global(id, type, jd, start_jd, start_utc, max_jd, max_utc) "
                "VALUES(1, 'Solar', 2461043.5, 2461043.4, '2026-01-02 21:36:00', 2461043.5, "
                "'2026-01-03 00:00:00')");
    }
    grid_test::count_updates(root.db_path(), "lunar_phases");
    grid_test::count_updates(root.db_path(), "eclipses_global");
    form = std::make_unique<DatabaseEditorForm>();
    form->show();
    const struct {
        int tab;
        const char* table;
        const char* utc;
        const char* jd;
    } pairs[] = {{7, "lunar_phases", "utc", "jd"},
                 {6, "eclipses_global", "start_utc", "start_jd"},
                 {6, "eclipses_global", "max_utc", "max_jd"}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::string(p.table) + "." + p.utc);
        tabs()->setCurrentIndex(p.tab);
        grid_test::check_instant_pair(*grid(p.table), root.db_path(), p.table, p.utc, p.jd, 1);
    }
    EXPECT_EQ(prompts.count("warning"), 3); // each date outside the calendar, refused
}

TEST_F(EditorTest, RealCellsKeepEveryDigit) {
    form.reset(); // one editor at a time: it owns its connection
    grid_test::count_updates(root.db_path(), "system_orbits");
    form = std::make_unique<DatabaseEditorForm>();
    form->show();
    ASSERT_NE(tabs(), nullptr);
    tabs()->setCurrentIndex(1);
    auto* orbits = model("system_orbits");
    ASSERT_NE(orbits, nullptr);
    QTableView& view = *grid("system_orbits");
    ASSERT_EQ(orbits->data(orbits->index(1, 1)).toString(), "Venus");
    const int col_e = orbits->fieldIndex("e");
    EXPECT_EQ(static_cast<QStyledItemDelegate*>(view.itemDelegate())
                  ->displayText(orbits->data(orbits->index(1, col_e)), QLocale()),
              "0.006772");
    grid_test::check_real_cell_edits(view, orbits->index(1, col_e), root.db_path(), "system_orbits",
                                     "e", 2);

    // Tabbing out of an untouched "a" writes nothing.
    const long long writes = grid_test::updates(root.db_path());
    auto* a_editor =
        qobject_cast<QLineEdit*>(grid_test::open_editor(view, orbits->index(1, col_e - 1)));
    ASSERT_NE(a_editor, nullptr);
    EXPECT_EQ(a_editor->text(), "0.72333199");
    QTest::keyClick(a_editor, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(grid_test::updates(root.db_path()), writes);

    // An empty cell of a real column edits as a real; text and whole-number cells as before.
    auto* sats = model("satellites");
    ASSERT_NE(sats, nullptr);
    QTableView& sat_view = *grid("satellites");
    tabs()->setCurrentIndex(2);
    const int col_mass = sats->fieldIndex("mass_kg");
    ASSERT_TRUE(sats->data(sats->index(0, col_mass)).isNull());
    auto* mass =
        qobject_cast<QLineEdit*>(grid_test::open_editor(sat_view, sats->index(0, col_mass)));
    ASSERT_NE(mass, nullptr);
    EXPECT_EQ(mass->text(), "");
    grid_test::type_and_enter(*mass, "7,342e22");
    EXPECT_EQ(grid_test::stored(root.db_path(), "satellites", "mass_kg", 1).value, 7.342e22);
    EXPECT_EQ(grid_test::stored(root.db_path(), "satellites", "mass_kg", 1).type, "real");

    auto* name = qobject_cast<QLineEdit*>(grid_test::open_editor(sat_view, sats->index(0, 1)));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->validator(), nullptr);
    grid_test::type_and_enter(*name, "3,5");
    SQLite::Database db(root.db_path());
    EXPECT_EQ(
        db.execAndGet("SELECT typeof(name) || ':' || name FROM satellites WHERE id=1").getString(),
        "text:3,5");
    auto* id_editor = qobject_cast<QLineEdit*>(grid_test::open_editor(sat_view, sats->index(0, 0)));
    ASSERT_NE(id_editor, nullptr);
    EXPECT_EQ(id_editor->validator(), nullptr) << "whole numbers edit as before";
    QTest::keyClick(id_editor, Qt::Key_Escape);
    EXPECT_EQ(prompts.shown.size(), 0u);
}

TEST_F(EditorTest, RefusedWritesAreUndoneAndReported) {
    form->show();
    auto* orbits = model("system_orbits");
    ASSERT_NE(orbits, nullptr);
    const int col_e = orbits->fieldIndex("e");
    QTableView& view = *grid("system_orbits");
    ASSERT_NE(tabs(), nullptr);
    tabs()->setCurrentIndex(1);
    // Wait briefly for another program's lock, not the full five seconds.
    QSqlQuery(form->db).exec("PRAGMA busy_timeout = 100");
    const QString busy = "No se pudo %1: la base de datos está ocupada por otro programa. "
                         "Inténtelo de nuevo.";
    {
        obslog_test::WriteLock lock(root.db_path());
        auto* editor =
            qobject_cast<QLineEdit*>(grid_test::open_editor(view, orbits->index(1, col_e)));
        ASSERT_NE(editor, nullptr);
        grid_test::type_and_enter(*editor, "0.0067725");
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.last().kind, "critical");
        EXPECT_EQ(prompts.last().title, "Error BD");
        EXPECT_EQ(prompts.last().text, busy.arg("guardar"));
        EXPECT_EQ(orbits->data(orbits->index(1, col_e)).toDouble(), 0.006772);
        EXPECT_FALSE(orbits->isDirty());

        prompts.answers.push_back(QMessageBox::Yes);
        view.setCurrentIndex(orbits->index(1, col_e));
        QTest::mouseClick(button(1, "Borrar Fila"), Qt::LeftButton);
        grid_test::settle();
        EXPECT_EQ(prompts.last().text, busy.arg("borrar"));
        EXPECT_EQ(orbits->rowCount(), 9);
        EXPECT_EQ(orbits->data(orbits->index(1, 1)).toString(), "Venus");

        // A new row that cannot be written yet stays marked as not stored, and says so.
        // (Moving onto the blank new row is no refused write.)
        prompts.clear();
        QTest::mouseClick(button(1, "Añadir Fila"), Qt::LeftButton);
        ASSERT_TRUE(orbits->setData(orbits->index(9, 1), "Vulcano"));
        EXPECT_FALSE(orbits->submit());
        grid_test::settle();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.last().text, busy.arg("guardar"));
        EXPECT_EQ(orbits->headerData(9, Qt::Vertical).toString(), "*");
    }
    EXPECT_EQ(grid_test::stored(root.db_path(), "system_orbits", "e", 2).value, 0.006772);
    EXPECT_EQ(count_rows(root.db_path(), "system_orbits"), 9);
    ASSERT_TRUE(orbits->submit());
    EXPECT_EQ(count_rows(root.db_path(), "system_orbits"), 10);

    // Any other refusal says what the database answered.
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER no_e BEFORE UPDATE OF e ON system_orbits "
                "BEGIN SELECT RAISE(ABORT, 'e fuera de rango'); END");
    }
    prompts.clear();
    ASSERT_FALSE(orbits->setData(orbits->index(1, col_e), 1.5));
    grid_test::settle();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.last().text.startsWith("No se pudo guardar: "));
    EXPECT_TRUE(prompts.last().text.contains("e fuera de rango"))
        << prompts.last().text.toStdString();
    EXPECT_EQ(orbits->data(orbits->index(1, col_e)).toDouble(), 0.006772);

    // With nothing in the way the same edit goes through.
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("DROP TRIGGER no_e");
    }
    ASSERT_TRUE(orbits->setData(orbits->index(1, col_e), 0.0067725));
    EXPECT_EQ(grid_test::stored(root.db_path(), "system_orbits", "e", 2).value, 0.0067725);
}

TEST_F(EditorTest, ApplyToEngineRunsTheCallbackOnlyWhenGiven) {
    // Without a callback (not opened from the main window): nothing, no box.
    auto* btn_apply = require<QPushButton>(*form, "btn_apply");
    QTest::mouseClick(btn_apply, Qt::LeftButton);
    EXPECT_TRUE(prompts.shown.empty());

    // With one, as the main window gives it: reload the model and place the bodies at the
    // current instant (time paused), so an orbit edited in the grid moves its body at once.
    const double now_jd = 2460676.5;
    sim::SolarSystem model_in_use = store::load_model(root.db_path());
    // A user who edits a planet's elements sees their effect under the database's elements.
    model_in_use.set_position_model(sim::PositionModel::Elements);
    model_in_use.update_positions(now_jd);
    const int mars = model_in_use.index_of("Marte");
    ASSERT_GE(mars, 0);
    const astro::Vec3 before = model_in_use.positions()[static_cast<std::size_t>(mars)];
    int calls = 0;
    form.reset(); // one editor at a time, as the main window opens it
    form = std::make_unique<DatabaseEditorForm>(nullptr, [&] {
        ++calls;
        store::reload_model(model_in_use);
        model_in_use.update_positions(now_jd);
    });
    auto* orbits = model("system_orbits");
    int row = 0;
    while (orbits->data(orbits->index(row, 1)).toString() != "Marte") {
        ASSERT_LT(++row, orbits->rowCount());
    }
    const int col_M0 = orbits->fieldIndex("M0_deg");
    ASSERT_TRUE(orbits->setData(orbits->index(row, col_M0),
                                orbits->data(orbits->index(row, col_M0)).toDouble() + 90.0));
    btn_apply = require<QPushButton>(*form, "btn_apply");
    QTest::mouseClick(btn_apply, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    const astro::Vec3 after = model_in_use.positions()[static_cast<std::size_t>(mars)];
    EXPECT_GT(std::hypot(after.x - before.x, after.y - before.y), 0.5); // a quarter turn at 1.5 AU
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().kind, "information");
    EXPECT_EQ(prompts.last().title, "Aplicado");
    EXPECT_EQ(prompts.last().text, "Los cambios han sido aplicados a la simulación.");

    form.reset();
    form = std::make_unique<DatabaseEditorForm>(nullptr,
                                                [] { throw std::runtime_error("sin modelo"); });
    btn_apply = require<QPushButton>(*form, "btn_apply");
    QTest::mouseClick(btn_apply, Qt::LeftButton);
    EXPECT_EQ(prompts.last().kind, "critical");
    EXPECT_EQ(prompts.last().text, "sin modelo");
}

TEST_F(EditorTest, ClosingTheSmallBodyImportWithCerrarRefreshesTheCurrentPage) {
    ASSERT_NE(tabs(), nullptr);
    tabs()->setCurrentIndex(4);
    auto add_location_elsewhere = [this] {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO observer_locations(name) VALUES('Otra')");
    };
    struct Case {
        bool by_cerrar;
        int rows_after;
    } cases[] = {{false, 10}, {true, 12}};
    for (const auto& c : cases) {
        add_location_elsewhere();
        bool seen = false;
        QTimer::singleShot(0, [&seen, &c] {
            auto* dlg = qobject_cast<JPLImportForm*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            seen = true;
            EXPECT_EQ(dlg->windowTitle(), "Importar de JPL Small-Body Database");
            // In the dialog's own event loop: checked here, nothing thrown.
            auto* btn_close = dlg->findChild<QPushButton*>(QStringLiteral("btn_close"));
            EXPECT_NE(btn_close, nullptr);
            if (c.by_cerrar && btn_close != nullptr) {
                QTest::mouseClick(btn_close, Qt::LeftButton);
            } else {
                dlg->close(); // the window's close button
            }
        });
        auto* btn_import_jpl = require<QPushButton>(*form, "btn_import_jpl");
        QTest::mouseClick(btn_import_jpl, Qt::LeftButton);
        EXPECT_TRUE(seen);
        EXPECT_EQ(model("observer_locations")->rowCount(), c.rows_after) << c.by_cerrar;
    }
}

TEST(EditorOpenFailure, ShowsTheErrorAndAnEmptyWindow) {
    testing_support::TempAppRoot root;
    ScriptedPrompts prompts;
    // A folder where the database file should be cannot be opened as a database.
    std::filesystem::create_directories(root.db_path());
    {
        DatabaseEditorForm form;
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.last().kind, "critical");
        EXPECT_EQ(prompts.last().title, "Error");
        EXPECT_EQ(prompts.last().text, "No se pudo abrir la base de datos.");
        EXPECT_EQ(form.findChild<QTabWidget*>(QStringLiteral("tabs")), nullptr);
        EXPECT_TRUE(form.findChildren<QTableView*>().isEmpty());
        form.show();
        form.close();
    }
    EXPECT_FALSE(QSqlDatabase::contains(DatabaseEditorForm::CONNECTION_NAME));
}

TEST(EditorLocks, AnOpenEditorDoesNotBlockTheSmallBodyImport) {
    SeededDb root;
    ScriptedPrompts prompts;
    {
        // More rows than a grid reads at once: a half-read table must not hold a read lock.
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 900) "
                "INSERT INTO catalog(name, class, a_au, e) SELECT 'Sintetico ' || n, 'asteroid', "
                "2.5, 0.1 FROM k");
    }
    DatabaseEditorForm editor;
    JPLImportForm jpl(&editor);
    sbdb::ObjectElements el;
    el.name = "433 Eros (A898 PA)";
    el.a_au = 1.458;
    el.e = 0.2228;
    el.epoch_jd = 2460600.5;
    // A grid holding a read lock would make the write wait out its busy time-out and fail.
    EXPECT_TRUE(jpl.save_to_db(el));
    auto* log_area = require<QTextEdit>(jpl, "log_area");
    EXPECT_TRUE(log_area->toPlainText().startsWith("Añadido a la base de datos: "));
}
