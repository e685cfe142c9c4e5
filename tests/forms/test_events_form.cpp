// The events window driven offscreen: computing, refusing, recomputing, clearing and exporting.
#include "astro/time.hpp"
#include "forms/events_form.hpp"
#include "forms/grid_edit_support.hpp"
#include "forms/new_session_wizard.hpp"
#include "io/csv.hpp"
#include "support/jd.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace {

using testing_support::ScriptedPrompts;
using testing_support::SeededDb;

using testing_support::jd_of;

long long count(const std::string& path, const std::string& sql) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    return db.execAndGet(sql).getInt64();
}

int all_rows(QSqlTableModel* m) {
    while (m->canFetchMore()) {
        m->fetchMore();
    }
    return m->rowCount();
}

// The four tables in the order of the window's tabs.
constexpr const char* TABLES[] = {"lunar_phases", "sun_events", "eclipses_global", "seasons"};

// A fresh database, scripted prompts and an events window on them. The window's connection lives
// for the whole program; each test's database is new, so it is dropped after the test.
class EventsFormTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open_form()); }
    void TearDown() override {
        form.reset();
        QSqlDatabase::database(QString::fromLatin1(EventsForm::CONNECTION), false).close();
        QSqlDatabase::removeDatabase(QString::fromLatin1(EventsForm::CONNECTION));
    }
    // A new window, and its widgets by name.
    void open_form() {
        form = std::make_unique<EventsForm>(jd_of(2025, 3, 1, 18));
        form->show();
        cb_loc = require<QComboBox>(*form, "cb_loc");
        txt_year = require<QLineEdit>(*form, "txt_year");
        btn_current_year = require<QPushButton>(*form, "btn_current_year");
        btn_calculate = require<QPushButton>(*form, "btn_calculate");
        btn_clear = require<QPushButton>(*form, "btn_clear");
        tabs = require<QTabWidget>(*form, "tabs");
        for (std::size_t k = 0; k < 4; ++k) {
            const std::string table = TABLES[k];
            views[k] = require<QTableView>(*form, ("view_" + table).c_str());
            models[k] = qobject_cast<QSqlTableModel*>(views[k]->model());
            ASSERT_NE(models[k], nullptr) << table;
            export_buttons[k] = require<QPushButton>(*form, ("btn_export_" + table).c_str());
        }
    }
    void compute(const QString& year, const QString& place = QStringLiteral("Madrid")) {
        txt_year->setText(year);
        cb_loc->setCurrentIndex(cb_loc->findText(place));
        QTest::mouseClick(btn_calculate, Qt::LeftButton);
    }
    void exec(const std::string& sql) {
        // No busy time-out: a read lock left behind by the window makes this fail at once.
        SQLite::Database db(fx.db_path(), SQLite::OPEN_READWRITE);
        db.exec(sql);
    }

    SeededDb fx;
    ScriptedPrompts prompts;
    std::unique_ptr<EventsForm> form;
    QComboBox* cb_loc = nullptr;
    QLineEdit* txt_year = nullptr;
    QPushButton* btn_current_year = nullptr;
    QPushButton* btn_calculate = nullptr;
    QPushButton* btn_clear = nullptr;
    QTabWidget* tabs = nullptr;
    std::array<QTableView*, 4> views{};
    std::array<QSqlTableModel*, 4> models{};
    std::array<QPushButton*, 4> export_buttons{};
};

} // namespace

TEST_F(EventsFormTest, BuildsTheWindowWithPlacesYearAndFourTabs) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Efemérides y Eventos Anuales"));
    EXPECT_EQ(form->current_year, 2025);
    EXPECT_EQ(txt_year->text(), QStringLiteral("2025"));
    ASSERT_EQ(cb_loc->count(), 10);
    EXPECT_EQ(cb_loc->currentText(), QStringLiteral("Barcelona")); // first by name
    const QVariantList madrid = cb_loc->itemData(cb_loc->findText("Madrid")).toList();
    ASSERT_EQ(madrid.size(), 2);
    EXPECT_EQ(madrid[0].toDouble(), 40.4168);
    EXPECT_EQ(madrid[1].toDouble(), -3.7038);
    ASSERT_EQ(tabs->count(), 4);
    const QString titles[] = {"Fases Lunares", "Eventos Solares", "Eclipses", "Estaciones"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(tabs->tabText(k), titles[k]);
        // Each tab holds its table's grid and export button.
        EXPECT_TRUE(tabs->widget(k)->isAncestorOf(views[k])) << TABLES[k];
        EXPECT_TRUE(tabs->widget(k)->isAncestorOf(export_buttons[k])) << TABLES[k];
        EXPECT_EQ(models[k]->tableName(), QString::fromLatin1(TABLES[k]));
        EXPECT_EQ(models[k]->editStrategy(), QSqlTableModel::OnFieldChange);
        EXPECT_EQ(export_buttons[k]->text(), "Exportar " + titles[k] + " a CSV");
    }

    txt_year->setText("1999");
    QTest::mouseClick(btn_current_year, Qt::LeftButton);
    EXPECT_EQ(txt_year->text(), QStringLiteral("2025"));

    // A second window reuses the registered connection.
    const EventsForm second(jd_of(2030, 1, 1));
    EXPECT_EQ(second.db.connectionName(), form->db.connectionName());
    EXPECT_TRUE(second.db.isOpen());
    EXPECT_EQ(second.current_year, 2030);
}

TEST_F(EventsFormTest, ComputesAYearAndRecomputingReplacesIt) {
    compute(QStringLiteral(" 2025 "));
    ASSERT_EQ(prompts.shown.size(), 1U);
    EXPECT_EQ(prompts.last().kind, "information");
    EXPECT_EQ(prompts.last().title, "Eventos");
    EXPECT_EQ(prompts.last().text,
              "Eventos del año 2025 calculados y añadidos a la base de datos.");

    const int phases = all_rows(models[0]);
    EXPECT_GE(phases, 365 + 48);
    EXPECT_EQ(all_rows(models[1]), 365);
    EXPECT_EQ(all_rows(models[2]), 4); // the eclipses of 2025
    EXPECT_EQ(all_rows(models[3]), 4);

    // Rows against values found independently: Madrid's published sunrise on the solstice, the
    // published March equinox and full moon of January.
    QSqlTableModel* sun = models[1];
    const QSqlRecord solstice = sun->record(171); // 2025-06-21
    EXPECT_EQ(solstice.value("date_jd").toDouble(), jd_of(2025, 6, 21, 12));
    EXPECT_NEAR(solstice.value("sunrise_jd").toDouble(), jd_of(2025, 6, 21, 4, 44, 50),
                120.0 / 86400);
    EXPECT_NEAR(solstice.value("sunset_jd").toDouble(), jd_of(2025, 6, 21, 19, 48, 31),
                120.0 / 86400);
    EXPECT_EQ(solstice.value("lat_deg").toDouble(), 40.4168);
    const QSqlRecord equinox = models[3]->record(0);
    EXPECT_EQ(equinox.value("name").toString(), "Equinoccio de Primavera");
    EXPECT_NEAR(equinox.value("jd").toDouble(), jd_of(2025, 3, 20, 9, 1, 27), 15.0 / 1440);
    bool full_moon = false;
    for (int r = 0; r < phases; ++r) {
        const QSqlRecord rec = models[0]->record(r);
        if (rec.value("type").toString() == "Exacta: Llena" &&
            std::fabs(rec.value("jd").toDouble() - jd_of(2025, 1, 13, 22, 27, 32)) < 5.0 / 1440) {
            full_moon = true;
        }
    }
    EXPECT_TRUE(full_moon);

    compute(QStringLiteral("2025"));
    EXPECT_EQ(prompts.count("information"), 2);
    EXPECT_EQ(all_rows(models[0]), phases);
    EXPECT_EQ(all_rows(models[1]), 365);
    EXPECT_EQ(all_rows(models[2]), 4); // the eclipses of 2025
    EXPECT_EQ(all_rows(models[3]), 4);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases"), phases);
}

TEST_F(EventsFormTest, RefusesUnreadableAndUnsupportedYearsAndPlacesWithoutCoordinates) {
    struct Case {
        const char* year;
        const char* message_start;
    } cases[] = {
        {"", "Formato de Año inválido."},
        {"dos mil", "Formato de Año inválido."},
        {"20 25", "Formato de Año inválido."},
        {"2025.0", "Formato de Año inválido."},
        {"1", "El año 1 no se puede calcular"},
        {"9999", "El año 9999 no se puede calcular"},
        {"-40", "El año -40 no se puede calcular"},
        {"99999999999999", "El año 2147483647 no se puede calcular"},
    };
    for (const auto& c : cases) {
        prompts.clear();
        compute(QString::fromUtf8(c.year));
        ASSERT_EQ(prompts.shown.size(), 1U) << c.year;
        EXPECT_EQ(prompts.last().kind, "warning");
        EXPECT_EQ(prompts.last().title, "Error");
        EXPECT_TRUE(prompts.last().text.startsWith(QString::fromUtf8(c.message_start)))
            << prompts.last().text.toStdString();
    }

    exec("INSERT INTO observer_locations(name, country, lat, lon, tz) "
         "VALUES('Aaa sin longitud', 'ES', 40.0, NULL, 1.0)");
    form.reset();
    ASSERT_NO_FATAL_FAILURE(open_form());
    prompts.clear();
    compute(QStringLiteral("2025"), QStringLiteral("Aaa sin longitud"));
    ASSERT_EQ(prompts.shown.size(), 1U);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_TRUE(prompts.last().text.contains("Aaa sin longitud"));
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM sun_events"), 0);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases"), 0);
}

// At 78° N the sun table has days with no sunrise or sunset: their cells read "Sol de
// medianoche" or "Noche polar" (they were empty), the other days show their times.
TEST_F(EventsFormTest, PolarDaysSayMidnightSunOrPolarNightInsteadOfEmptyCells) {
    exec("INSERT INTO observer_locations(name, country, lat, lon, tz) "
         "VALUES ('Longyearbyen', 'Noruega', 78.2232, 15.6267, 1)");
    form.reset();
    ASSERT_NO_FATAL_FAILURE(open_form());
    compute(QStringLiteral("2025"), QStringLiteral("Longyearbyen"));
    ASSERT_EQ(prompts.last().kind, "information") << prompts.last().text.toStdString();
    QSqlTableModel* m = models[1];
    ASSERT_EQ(all_rows(m), 365);
    const int date_col = m->fieldIndex("date_jd");
    std::map<std::string, QString> seen; // date -> what its sunrise cell shows
    int notes = 0;
    for (const char* column : {"sunrise_utc", "sunset_utc"}) {
        const int col = m->fieldIndex(column);
        auto* delegate = dynamic_cast<SunTimeDelegate*>(views[1]->itemDelegateForColumn(col));
        ASSERT_NE(delegate, nullptr) << column;
        for (int row = 0; row < m->rowCount(); ++row) {
            const QModelIndex cell = m->index(row, col);
            const QString shown = delegate->shown_text(cell);
            EXPECT_FALSE(shown.isEmpty()) << column << " row " << row;
            if (cell.data().isNull()) {
                EXPECT_TRUE(shown == "Sol de medianoche" || shown == "Noche polar")
                    << shown.toStdString();
                ++notes;
            } else {
                EXPECT_EQ(shown, cell.data().toString());
            }
            const double jd = m->index(row, date_col).data().toDouble();
            seen[astro::format_date(astro::jd_to_utc(jd)) + column] = shown;
        }
    }
    EXPECT_GT(notes, 200);
    EXPECT_EQ(seen["2025-06-21sunrise_utc"], "Sol de medianoche");
    EXPECT_EQ(seen["2025-06-21sunset_utc"], "Sol de medianoche");
    EXPECT_EQ(seen["2025-12-21sunrise_utc"], "Noche polar");
    EXPECT_TRUE(seen["2025-03-21sunrise_utc"].startsWith("2025-03-21 "))
        << seen["2025-03-21sunrise_utc"].toStdString();
}

// The place lists open on the place the user chose last, in this window or another; the first by
// name only when there is none, or it is gone. A place set by the program is not remembered.
TEST_F(EventsFormTest, OpensOnTheLastPlaceChosenInAnyPlaceList) {
    ASSERT_GT(cb_loc->count(), 2);
    EXPECT_EQ(cb_loc->currentIndex(), 0) << "a first run: the first by name";
    const int madrid = cb_loc->findText("Madrid");
    ASSERT_GT(madrid, 0);
    cb_loc->setCurrentIndex(madrid); // the program's doing, not the user's
    form.reset();
    ASSERT_NO_FATAL_FAILURE(open_form());
    EXPECT_EQ(cb_loc->currentIndex(), 0);

    // The user's choice, as a click on the list's entry makes it.
    cb_loc->setCurrentIndex(madrid);
    emit cb_loc->activated(madrid);
    form.reset();
    ASSERT_NO_FATAL_FAILURE(open_form());
    EXPECT_EQ(cb_loc->currentText(), "Madrid");
    {
        NewSessionWizard wizard(QString::fromStdString(fx.db_path()));
        EXPECT_EQ(require<QComboBox>(wizard, "cb_loc")->currentText(), "Madrid");
    }

    exec("DELETE FROM observer_locations WHERE name = 'Madrid'");
    form.reset();
    ASSERT_NO_FATAL_FAILURE(open_form());
    EXPECT_EQ(cb_loc->currentIndex(), 0) << "the remembered place is gone";
}

TEST_F(EventsFormTest, WithoutPlacesTheOriginIsUsed) {
    exec("DELETE FROM observer_locations");
    form.reset();
    ASSERT_NO_FATAL_FAILURE(open_form());
    EXPECT_EQ(cb_loc->count(), 0);
    txt_year->setText("2024");
    QTest::mouseClick(btn_calculate, Qt::LeftButton);
    EXPECT_EQ(prompts.last().kind, "information");
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM sun_events WHERE lat_deg = 0.0 AND "
                                  "lon_deg = 0.0"),
              366); // 2024 is a leap year
}

TEST_F(EventsFormTest, AFailedComputationIsReportedRolledBackAndTheWindowGoesOn) {
    compute(QStringLiteral("2025"));
    const long long phases = count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases");
    exec("CREATE TRIGGER locked BEFORE INSERT ON seasons BEGIN SELECT RAISE(ABORT, 'tabla "
         "bloqueada'); END");
    prompts.clear();
    compute(QStringLiteral("2025"), QStringLiteral("Sevilla"));
    ASSERT_EQ(prompts.shown.size(), 1U);
    EXPECT_EQ(prompts.last().kind, "critical");
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_TRUE(prompts.last().text.contains("tabla bloqueada"))
        << prompts.last().text.toStdString();
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases"), phases);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM sun_events WHERE lon_deg = -3.7038"), 365);
    EXPECT_EQ(all_rows(models[1]), 365);

    exec("DROP TRIGGER locked");
    prompts.clear();
    compute(QStringLiteral("2025"), QStringLiteral("Sevilla"));
    EXPECT_EQ(prompts.last().kind, "information");
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM sun_events WHERE lon_deg = -5.9823"), 365);
}

TEST_F(EventsFormTest, ClearAsksFirstAndEmptiesEveryYear) {
    compute(QStringLiteral("2024"));
    compute(QStringLiteral("2025"));
    const long long before = count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases");
    prompts.clear();
    prompts.answers = {QMessageBox::No};
    QTest::mouseClick(btn_clear, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1U);
    EXPECT_EQ(prompts.last().kind, "question");
    EXPECT_EQ(prompts.last().title, "Confirmar");
    EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases"), before);

    // One delete refused: the other three are undone with it and the failure is shown.
    exec("CREATE TRIGGER keep_seasons BEFORE DELETE ON seasons BEGIN SELECT RAISE(ABORT, "
         "'estaciones protegidas'); END");
    prompts.clear();
    prompts.answers = {QMessageBox::Yes};
    QTest::mouseClick(btn_clear, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 2U);
    EXPECT_EQ(prompts.last().kind, "critical");
    EXPECT_TRUE(prompts.last().text.startsWith("Fallo al borrar (Posible bloqueo): "));
    EXPECT_TRUE(prompts.last().text.contains("estaciones protegidas"));
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases"), before);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM seasons"), 8);
    exec("DROP TRIGGER keep_seasons");

    prompts.clear();
    prompts.answers = {QMessageBox::Yes};
    QTest::mouseClick(btn_clear, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 2U);
    EXPECT_EQ(prompts.last().kind, "information");
    EXPECT_EQ(prompts.last().title, "Éxito");
    EXPECT_EQ(prompts.last().text, "Todos los datos han sido borrados.");
    for (const char* table : {"lunar_phases", "sun_events", "eclipses_global", "seasons"}) {
        EXPECT_EQ(count(fx.db_path(), std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    for (QSqlTableModel* m : models) {
        EXPECT_EQ(all_rows(m), 0);
    }
}

// A Julian Date cell beside its UTC text takes only instants of the calendar's years (see
// EveryInstantPairStaysOneInstant); the free real cell of the sun's table takes any number.
TEST_F(EventsFormTest, RealCellsKeepEveryDigit) {
    exec("INSERT INTO sun_events(id, date_jd, lat_deg, lon_deg) "
         "VALUES(1, 2461043.5, 40.4168, -3.7038)");
    grid_test::count_updates(fx.db_path(), "sun_events");
    QSqlTableModel* m = models[1];
    m->select();
    grid_test::check_real_cell_edits(*views[1], m->index(0, m->fieldIndex("lat_deg")), fx.db_path(),
                                     "sun_events", "lat_deg", 1);
    EXPECT_TRUE(prompts.shown.empty());
}

// Each table of the window states its instants twice; an edit of either cell carries to the
// other.
TEST_F(EventsFormTest, EveryInstantPairStaysOneInstant) {
    exec("INSERT INTO lunar_phases(id, type, jd, utc) "
         "VALUES(1, 'Luna Llena', 2461043.88543089, '2026-01-03 09:15:01');"
         "INSERT INTO sun_events(id, date_jd, sunrise_jd, sunrise_utc, sunset_jd, sunset_utc) "
         "VALUES(1, 2461043.5, 2461043.8, '2026-01-03 07:12:00', 2461044.2, "
         "'2026-01-03 16:48:00');"
         "INSERT INTO seasons(id, name, jd, utc) VALUES(1, 'Primavera', 2461120.1, "
         "'2026-03-20 14:24:00')");
    for (const char* table : {"lunar_phases", "sun_events", "seasons"}) {
        grid_test::count_updates(fx.db_path(), table);
    }
    const struct {
        int model;
        const char* table;
        const char* utc;
        const char* jd;
    } pairs[] = {{0, "lunar_phases", "utc", "jd"},
                 {1, "sun_events", "sunrise_utc", "sunrise_jd"},
                 {1, "sun_events", "sunset_utc", "sunset_jd"},
                 {3, "seasons", "utc", "jd"}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::string(p.table) + "." + p.utc);
        models[p.model]->select();
        const int warned = prompts.count("warning");
        grid_test::check_instant_pair(*views[p.model], fx.db_path(), p.table, p.utc, p.jd, 1);
        // Only the date outside the calendar is refused, and says why.
        ASSERT_EQ(prompts.count("warning"), warned + 1);
        EXPECT_TRUE(prompts.last().text.endsWith("«1.5e-07» no es una fecha juliana de los años 1 "
                                                 "a 9999."))
            << prompts.last().text.toStdString();
    }
}

TEST_F(EventsFormTest, ExportsEachTableAsCsvByteForByte) {
    compute(QStringLiteral("2025"), QStringLiteral("Madrid"));
    // A polar place adds sun rows with NULL rise and set, exported as empty fields.
    exec("INSERT INTO observer_locations(name, country, lat, lon, tz) "
         "VALUES('Tromsø', 'NO', 69.6492, 18.9553, 1.0)");
    form.reset();
    ASSERT_NO_FATAL_FAILURE(open_form());
    compute(QStringLiteral("2026"), QStringLiteral("Tromsø"));

    for (int k = 0; k < 4; ++k) {
        const QString path = QString::fromStdString((fx.path() / "export.csv").string());
        prompts.clear();
        prompts.files = {path};
        QTest::mouseClick(export_buttons[k], Qt::LeftButton);
        ASSERT_EQ(prompts.shown.size(), 2U);
        EXPECT_EQ(prompts.shown[0].kind, "save_file");
        EXPECT_EQ(prompts.shown[0].text, "Exportar " + tabs->tabText(k));
        EXPECT_EQ(prompts.shown[0].filter, "Archivos CSV (*.csv)");
        EXPECT_EQ(prompts.last().kind, "information");
        EXPECT_EQ(prompts.last().text, "Datos exportados correctamente a:\n" + path);

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::string bytes = file.readAll().toStdString();
        // The table read back directly, every row and column, in storage order.
        std::string expected;
        SQLite::Database db(fx.db_path(), SQLite::OPEN_READONLY);
        SQLite::Statement q(db, std::string("SELECT * FROM ") + TABLES[k] + " ORDER BY id");
        std::vector<std::string> fields;
        for (int c = 0; c < q.getColumnCount(); ++c) {
            fields.push_back(q.getColumnName(c));
        }
        expected += csv::format_record(fields);
        int n = 0;
        while (q.executeStep()) {
            fields.clear();
            for (int c = 0; c < q.getColumnCount(); ++c) {
                const auto col = q.getColumn(c);
                fields.push_back(col.isNull()      ? std::string()
                                 : col.isInteger() ? std::to_string(col.getInt64())
                                 : col.isFloat()   ? csv::format_real(col.getDouble())
                                                   : col.getString());
            }
            expected += csv::format_record(fields);
            ++n;
        }
        EXPECT_EQ(bytes, expected) << TABLES[k];
        EXPECT_GT(n, 0);
        EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_EQ(csv::parse(bytes).size(), static_cast<std::size_t>(n + 1));
        if (k == 0) {
            EXPECT_EQ(bytes.substr(0, 29), "id,type,jd,utc,description\r\n1");
            EXPECT_NE(bytes.find(",2460677.0,2025-01-01 12:00:00,\"Iluminación: "),
                      std::string::npos);
        }
        if (k == 1) {
            EXPECT_NE(bytes.find(",,,,"), std::string::npos); // NULL rise and set at Tromsø
        }
        if (k == 2) {
            // The descriptions name places with commas: quoted.
            EXPECT_NE(bytes.find(",Total,1.1"), std::string::npos);
            EXPECT_NE(bytes.find(",\"Eclipse total de Luna. Visible desde la mitad nocturna de la "
                                 "Tierra; en el máximo la Luna está en el cenit cerca de "),
                      std::string::npos);
            EXPECT_NE(bytes.find(",Anular,0.96"), std::string::npos);
        }
    }

    // Cancelled: nothing written, nothing said.
    prompts.clear();
    QTest::mouseClick(export_buttons[3], Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1U);
    EXPECT_EQ(prompts.last().kind, "save_file");

    // A folder that does not exist.
    prompts.clear();
    prompts.files = {QString::fromStdString((fx.path() / "no" / "such" / "x.csv").string())};
    QTest::mouseClick(export_buttons[3], Qt::LeftButton);
    EXPECT_EQ(prompts.last().kind, "critical");
    EXPECT_TRUE(prompts.last().text.startsWith("No se pudo exportar el archivo:\n"));
}

// The eclipse grid of a database written before the local columns: computing a year for Málaga
// adds them, titled "Desde Málaga: ...", with what is seen from there.
TEST_F(EventsFormTest, EclipsesTabShowsWhatIsSeenFromThePlace) {
    TearDown();
    for (const char* column :
         {"local_place", "local_kind", "local_start", "local_central_start", "local_max",
          "local_central_end", "local_end", "local_duration_s", "local_magnitude",
          "local_obscuration", "local_altitude_deg", "local_summary"}) {
        exec(std::string("ALTER TABLE eclipses_global DROP COLUMN ") + column);
    }
    ASSERT_NO_FATAL_FAILURE(open_form());
    QSqlTableModel* eclipses = models[2];
    EXPECT_EQ(eclipses->fieldIndex(QStringLiteral("local_kind")), -1);

    compute(QStringLiteral("2027"), QStringLiteral("Málaga"));
    ASSERT_EQ(prompts.last().kind, "information") << prompts.last().text.toStdString();
    const int kind = eclipses->fieldIndex(QStringLiteral("local_kind"));
    const int summary = eclipses->fieldIndex(QStringLiteral("local_summary"));
    const int central = eclipses->fieldIndex(QStringLiteral("local_central_start"));
    ASSERT_GE(kind, 0);
    EXPECT_EQ(eclipses->headerData(kind, Qt::Horizontal).toString(),
              QStringLiteral("Desde Málaga: Visto desde el lugar"));
    EXPECT_EQ(
        eclipses->headerData(eclipses->fieldIndex(QStringLiteral("local_place")), Qt::Horizontal)
            .toString(),
        QStringLiteral("Lugar"));
    bool total_seen = false;
    for (int row = 0; row < all_rows(eclipses); ++row) {
        if (eclipses->index(row, kind).data().toString() == QStringLiteral("Total")) {
            total_seen = true;
            EXPECT_TRUE(eclipses->index(row, summary)
                            .data()
                            .toString()
                            .startsWith(QStringLiteral("Total en Málaga: 1 min ")));
            // The places' stored offset (UTC+1 here) or the computer's zone: the minute of the
            // second contact, 08:48 UTC, on either clock.
            EXPECT_TRUE(eclipses->index(row, central).data().toString().contains(":48:"));
        }
    }
    EXPECT_TRUE(total_seen);
}
