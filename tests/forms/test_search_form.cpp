// The object search: filters, ordering and selection into the main window's centre box.
#include "forms/search_form.hpp"

#include "app/main_window.hpp"
#include "app/simulation_view.hpp"
#include "database/schema_sql.hpp"
#include "forms/sky_map_form.hpp"
#include "forms/sky_map_view.hpp"
#include "simulation/body_names.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

struct Row {
    const char* name;
    const char* cls;
    std::optional<double> a;
    std::optional<double> e;
};

// Catalogue rows whose names all contain "zz", so a name filter isolates them.
const Row ROWS[] = {
    {"zzAlfa", "asteroid", 1.2, 0.05},  {"zzBeta", "asteroid", 2.5, 0.15},
    {"zzGamma", "asteroid", 3.1, 0.35}, {"zzDelta", "comet", 17.8, 0.97},
    {"zzEpsilon", "comet", 3.0, 0.6},   {"zzNulo", "asteroid", std::nullopt, std::nullopt},
    {"zzÁtico", "asteroid", 2.0, 0.1},  {"ZZmayus", "asteroid", 2.2, 0.2},
    {"zz_x", "asteroid", 2.4, 0.1},     {"Marte", "planet", 1.52366231, 0.093412},
};

class SearchFormTest : public testing::Test {
protected:
    void SetUp() override {
        {
            SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
            SQLite::Statement ins(db, "INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,"
                                      "arg_peri_deg,M0_deg,epoch_jd) VALUES(?,?,?,?,1,2,3,4,"
                                      "2451545.0)");
            for (const auto& r : ROWS) {
                ins.bind(1, r.name);
                ins.bind(2, r.cls);
                r.a ? ins.bind(3, *r.a) : ins.bind(3);
                r.e ? ins.bind(4, *r.e) : ins.bind(4);
                ins.exec();
                ins.reset();
            }
        }
        window = std::make_unique<MainWindow>();
        auto* timer = require<QTimer>(*window, "timer");
        timer->stop();
        cb_center = require<QComboBox>(*window, "cb_center");
        txt_info = require<QTextEdit>(*window, "txt_info");
        view = require<SimulationView>(*window, "view");
        ASSERT_NO_FATAL_FAILURE(new_form());
    }
    void TearDown() override {
        form.reset();
        window.reset();
        qApp->setStyleSheet({});
    }

    // A new search window over the main window, as the main window opens it, and its widgets.
    void new_form() {
        form = window->new_search_form();
        txt_name = require<QLineEdit>(*form, "txt_name");
        cb_class = require<QComboBox>(*form, "cb_class");
        chk_filters = require<QCheckBox>(*form, "chk_filters");
        txt_amin = require<QLineEdit>(*form, "txt_amin");
        txt_amax = require<QLineEdit>(*form, "txt_amax");
        txt_emax = require<QLineEdit>(*form, "txt_emax");
        btn_apply = require<QPushButton>(*form, "btn_apply");
        list_results = require<QListWidget>(*form, "list_results");
        btn_select = require<QPushButton>(*form, "btn_select");
        btn_close = require<QPushButton>(*form, "btn_close");
    }
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < list_results->count(); ++i) {
            out << list_results->item(i)->text();
        }
        return out;
    }
    // Every name of one table, read directly.
    QStringList names_of(const char* sql) const {
        SQLite::Database db(root.db_path());
        SQLite::Statement q(db, sql);
        QStringList out;
        while (q.executeStep()) {
            out << QString::fromStdString(q.getColumn(0).getString());
        }
        return out;
    }

    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SearchForm> form;
    QComboBox* cb_center = nullptr;
    QTextEdit* txt_info = nullptr;
    SimulationView* view = nullptr;
    QLineEdit* txt_name = nullptr;
    QComboBox* cb_class = nullptr;
    QCheckBox* chk_filters = nullptr;
    QLineEdit* txt_amin = nullptr;
    QLineEdit* txt_amax = nullptr;
    QLineEdit* txt_emax = nullptr;
    QPushButton* btn_apply = nullptr;
    QListWidget* list_results = nullptr;
    QPushButton* btn_select = nullptr;
    QPushButton* btn_close = nullptr;
};

TEST_F(SearchFormTest, OpensWithEveryNameInSpanishOrder) {
    EXPECT_EQ(form->windowTitle(), "Buscador Rápido de Objetos");
    EXPECT_EQ(form->size(), QSize(500, 400));
    EXPECT_FALSE(chk_filters->isChecked());
    EXPECT_EQ(chk_filters->text(), "Usar filtros orbitales");
    for (QLineEdit* f : {txt_amin, txt_amax, txt_emax}) {
        EXPECT_FALSE(f->isEnabled());
    }
    QStringList classes;
    for (int i = 0; i < cb_class->count(); ++i) {
        classes << cb_class->itemText(i);
    }
    EXPECT_EQ(classes, QStringList({"Todos", "Planeta", "Satélite", "Asteroide", "Cometa",
                                    "Cielo Profundo"}));
    EXPECT_EQ(btn_select->styleSheet(),
              "font-weight: bold; background-color: #2196F3; color: white;");

    // Every name, each by its Spanish spelling.
    QStringList all;
    for (const QString& name : names_of("SELECT name FROM system_orbits") +
                                   names_of("SELECT name FROM satellites") +
                                   names_of("SELECT name FROM catalog")) {
        all << QString::fromStdString(sim::display_name(name.toStdString()));
    }
    QStringList l = listed();
    QStringList sorted_listed = l;
    sorted_listed.sort();
    all.sort();
    EXPECT_EQ(sorted_listed, all);
    // Planets stand in both system_orbits and the catalogue: listed twice.
    EXPECT_EQ(l.count("Marte"), 2);
    EXPECT_GE(l.count("Júpiter"), 1);
    EXPECT_EQ(l.count("Jupiter"), 0);
    // Spanish order: an accented letter with its base letter, capitals with small letters.
    const auto before = [&](const char* a, const char* b) {
        EXPECT_LT(l.indexOf(QString::fromUtf8(a)), l.indexOf(QString::fromUtf8(b)))
            << a << " " << b;
    };
    before("zzAlfa", "zzÁtico");
    before("zzÁtico", "zzBeta");
    before("zzGamma", "ZZmayus");
    before("ZZmayus", "zzNulo");
    before("Io", "Júpiter");
    before("Júpiter", "Luna");
    before("Plutón", "Saturno");
    before("Tethys", "Titán");
    // Whatever the process locale.
    QLocale::setDefault(QLocale::c());
    QTest::mouseClick(btn_apply, Qt::LeftButton);
    const QStringList in_c = listed();
    QLocale::setDefault(QLocale::system());
    EXPECT_EQ(in_c, l);
}

TEST_F(SearchFormTest, FiltersByNameClassAndOrbit) {
    struct Case {
        const char* what;
        const char* fragment;
        const char* cls;
        bool filters;
        const char *amin, *amax, *emax;
        QStringList expected;
    } cases[] = {
        {"name fragment, any case",
         "ZZ",
         "Todos",
         false,
         "",
         "",
         "",
         {"zz_x", "zzAlfa", "zzÁtico", "zzBeta", "zzDelta", "zzEpsilon", "zzGamma", "ZZmayus",
          "zzNulo"}},
        {"trimmed fragment", "  zzbe  ", "Todos", false, "", "", "", {"zzBeta"}},
        {"underscore is a plain character", "zz_", "Todos", false, "", "", "", {"zz_x"}},
        {"accents and case ignored", "ZZATI", "Todos", false, "", "", "", {"zzÁtico"}},
        {"typed accent, stored without", "Plutón", "Todos", false, "", "", "", {"Plutón"}},
        {"asteroids only",
         "zz",
         "Asteroide",
         false,
         "",
         "",
         "",
         {"zz_x", "zzAlfa", "zzÁtico", "zzBeta", "zzGamma", "ZZmayus", "zzNulo"}},
        {"comets only", "zz", "Cometa", false, "", "", "", {"zzDelta", "zzEpsilon"}},
        {"a_min drops rows without a",
         "zz",
         "Todos",
         true,
         "2",
         "",
         "",
         {"zz_x", "zzÁtico", "zzBeta", "zzDelta", "zzEpsilon", "zzGamma", "ZZmayus"}},
        {"unchecked box ignores the bounds",
         "zz",
         "Asteroide",
         false,
         "2",
         "2.4",
         "0.1",
         {"zz_x", "zzAlfa", "zzÁtico", "zzBeta", "zzGamma", "ZZmayus", "zzNulo"}},
        {"a window and e_max", "zz", "Asteroide", true, "2", "2.4", "0.1", {"zz_x", "zzÁtico"}},
        {"e_max on comets", "zz", "Cometa", true, "", "", "0.9", {"zzEpsilon"}},
        {"letters and negatives are no bounds",
         "zz",
         "Cometa",
         true,
         "abc",
         "-5",
         "x",
         {"zzDelta", "zzEpsilon"}},
        {"planets never filtered by the bounds",
         "",
         "Planeta",
         true,
         "100",
         "",
         "0",
         {"Júpiter", "Marte", "Mercurio", "Neptuno", "Plutón", "Saturno", "Tierra", "Urano",
          "Venus"}},
        {"satellites by name",
         "o",
         "Satélite",
         false,
         "",
         "",
         "",
         {"Callisto", "Deimos", "Dione", "Europa", "Hyperion", "Io", "Oberon", "Phobos", "Triton"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chk_filters->setChecked(c.filters);
        txt_amin->setText(c.amin);
        txt_amax->setText(c.amax);
        txt_emax->setText(c.emax);
        cb_class->setCurrentText(c.cls);
        txt_name->setText(c.fragment);
        QTest::mouseClick(btn_apply, Qt::LeftButton);
        EXPECT_EQ(listed(), c.expected);
    }
}

TEST_F(SearchFormTest, BoundsApplyOnlyWhenTheSearchRuns) {
    txt_name->setText("zz");
    cb_class->setCurrentText("Cometa");
    QTest::mouseClick(chk_filters, Qt::LeftButton, {}, QPoint(8, chk_filters->height() / 2));
    ASSERT_TRUE(chk_filters->isChecked());
    EXPECT_TRUE(txt_emax->isEnabled());
    EXPECT_EQ(listed(), QStringList({"zzDelta", "zzEpsilon"})); // checking alone does not search
    QTest::keyClicks(txt_emax, "0.9");
    EXPECT_EQ(listed(), QStringList({"zzDelta", "zzEpsilon"}));
    QTest::mouseClick(btn_apply, Qt::LeftButton);
    EXPECT_EQ(listed(), QStringList({"zzEpsilon"}));
    // A change of name also searches, with the bounds in force.
    txt_name->setText("zzD");
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(SearchFormTest, SelectingCentresTheMainWindowAndCloses) {
    struct Case {
        const char* name;
        int expected_count;
        double zoom;
    } cases[] = {
        {"Marte", 11, 50000}, // already an entry: no second one
        {"zzBeta", 12, 5000}, // a catalogue name becomes the new last entry
        {"zzBeta", 12, 5000}, // and is found again next time
        {"Io", 13, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(new_form());
        form->show();
        txt_name->setText(c.name);
        const auto found = list_results->findItems(c.name, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty());
        list_results->setCurrentItem(found.front());
        QTest::mouseClick(btn_select, Qt::LeftButton);
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(cb_center->count(), c.expected_count);
        EXPECT_EQ(cb_center->currentText(), c.name);
        EXPECT_EQ(window->sim.central(), c.name);
        EXPECT_EQ(view->transform().m11(), c.zoom);
    }
    // The name already current: nothing changes in the main window, the dialog still closes.
    txt_info->clear();
    ASSERT_NO_FATAL_FAILURE(new_form());
    form->show();
    txt_name->setText("Io");
    QListWidgetItem* io = list_results->findItems("Io", Qt::MatchExactly).front();
    const QPoint at = list_results->visualItemRect(io).center();
    // A double click is a press and release followed by the double-click event.
    QTest::mouseClick(list_results->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list_results->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(txt_info->toPlainText().isEmpty());
    EXPECT_EQ(cb_center->count(), 13);

    // Nothing selected: the window stays and says why.
    ASSERT_NO_FATAL_FAILURE(new_form());
    form->show();
    list_results->clearSelection();
    prompts.clear();
    QTest::mouseClick(btn_select, Qt::LeftButton);
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(prompts.shown.size(), 1U);
    EXPECT_EQ(prompts.last().kind, "information");
    EXPECT_EQ(prompts.last().text, "Seleccione primero un objeto de la lista.");
    QTest::mouseClick(btn_close, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

// Deep-sky objects are found by any of their names, listed with their common name in numeric
// order, and a chosen one is shown on the sky chart: the main window's centre stays.
TEST_F(SearchFormTest, DeepSkyObjectsAreFoundAndShownOnTheSkyChart) {
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec(db::sql::DEEP_SKY_SCRIPT);
        db.exec("INSERT INTO dsos(id, designation, other, messier, type, ra_hours, dec_deg, "
                "name_en, name_es) VALUES "
                "(1, 'NGC 224', 'M 31', 31, 's', 0.7123, 41.26875, 'Andromeda Galaxy', "
                "'Galaxia Andrómeda'),"
                "(2, 'NGC 7089', 'M 2', 2, 'gc', 21.558, -0.8233, NULL, NULL),"
                "(3, 'NGC 7000', NULL, NULL, 'en', 20.98, 44.33, 'North America Nebula', "
                "'Nebulosa Norteamérica')");
    }
    ASSERT_NO_FATAL_FAILURE(new_form());
    const struct {
        const char* typed;
        const char* cls;
        QStringList expected;
    } cases[] = {
        {"Galaxia de Andrómeda", "Todos", {"M 31 (Galaxia Andrómeda)"}},
        {"andromeda", "Cielo Profundo", {"M 31 (Galaxia Andrómeda)"}},
        {"NGC224", "Todos", {"M 31 (Galaxia Andrómeda)"}},
        {"m 2", "Todos", {"M 2"}},
        {"ngc 70", "Todos", {"M 2", "NGC 7000 (Nebulosa Norteamérica)"}},
        // Every object of the class when nothing is typed; the bodies' classes have none.
        {"",
         "Cielo Profundo",
         {"M 2", "M 31 (Galaxia Andrómeda)", "NGC 7000 (Nebulosa Norteamérica)"}},
        {"andromeda", "Planeta", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        cb_class->setCurrentText(QString::fromUtf8(c.cls));
        txt_name->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(listed(), c.expected);
    }
    // An empty search of every class lists the bodies alone.
    cb_class->setCurrentText(QStringLiteral("Todos"));
    txt_name->clear();
    EXPECT_FALSE(listed().contains(QStringLiteral("M 2")));
    EXPECT_FALSE(listed().isEmpty());

    const QString centre = cb_center->currentText();
    const int centres = cb_center->count();
    txt_name->setText(QStringLiteral("M31"));
    list_results->setCurrentRow(0);
    QTest::mouseClick(btn_select, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(cb_center->currentText(), centre);
    EXPECT_EQ(cb_center->count(), centres);
    auto* chart = window->findChild<SkyMapForm*>();
    ASSERT_NE(chart, nullptr);
    auto* chart_view = require<SkyMapView>(*chart, "view");
    const auto [ra_hours, dec_deg] = chart_view->centre_sky();
    // Within a pixel of the chart's scale.
    EXPECT_NEAR(ra_hours, 0.7123, 1.0 / std::fabs(chart_view->scale_ra));
    EXPECT_NEAR(dec_deg, 41.26875, 1.0 / std::fabs(chart_view->scale_dec));
    // And selected, its record shown.
    EXPECT_EQ(chart->current_selected_info.value("name").toString(), "M 31");
    EXPECT_TRUE(require<QTextEdit>(*chart, "txt_info")
                    ->toPlainText()
                    .startsWith("Designación: NGC 224 (M 31)\n"));
    // A second choice uses the chart already open.
    ASSERT_NO_FATAL_FAILURE(new_form());
    txt_name->setText(QStringLiteral("NGC 7000"));
    list_results->setCurrentRow(0);
    QTest::mouseClick(btn_select, Qt::LeftButton);
    EXPECT_EQ(window->findChildren<SkyMapForm*>().size(), 1);
    EXPECT_NEAR(chart_view->centre_sky().first, 20.98, 1.0 / std::fabs(chart_view->scale_ra));
    EXPECT_EQ(chart->current_selected_info.value("name").toString(), "NGC 7000");
    chart->close();
}

TEST_F(SearchFormTest, MainWindowOpensTheSearchModally) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<SearchForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Inside the dialog's own event loop nothing may be thrown: the lookups are checked here.
        auto* results = dialog->findChild<QListWidget*>(QStringLiteral("list_results"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("txt_name"));
        if (results == nullptr || name == nullptr) {
            ADD_FAILURE() << "the search window's list or name field is missing";
            dialog->reject(); // a modal window left open would hang the test
            return;
        }
        seen = results->count() > 0;
        name->setText("Saturno");
        results->setCurrentRow(0);
        dialog->select_object();
    });
    auto* btn_search = require<QPushButton>(*window, "btn_search");
    QTest::mouseClick(btn_search, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(cb_center->currentText(), "Saturno");
}

// The names are read when the window opens: the error is told then, and the search keeps to what
// was read before it.
TEST_F(SearchFormTest, ADatabaseErrorKeepsWhatWasGathered) {
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE satellites");
    }
    testing::internal::CaptureStdout();
    new_form();
    const std::string out = testing::internal::GetCapturedStdout();
    txt_name->setText("Mar");
    EXPECT_NE(out.find("Error en búsqueda: "), std::string::npos) << out;
    EXPECT_EQ(listed(), QStringList{"Marte"}); // from system_orbits, before the failure
    EXPECT_EQ(prompts.shown.size(), 0u);
}

} // namespace
