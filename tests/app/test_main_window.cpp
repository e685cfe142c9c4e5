// The main window driven through its real widgets: clock, speeds and pause, centring and zoom,
// themes, menus, the About box and the end of the clock's range.
#include "app/main_window.hpp"
#include "app/simulation_view.hpp"
#include "astro/time.hpp"
#include "common/clock.hpp"
#include "common/simulation_clock.hpp"
#include "forms/refreshable_window.hpp"
#include "store/model_store.hpp"
#include "support/main_window_fixture.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// 2023-02-25 00:00:00 UTC.
constexpr double START_JD = 2460000.5;

class MainWindowTest : public testing_support::MainWindowFixture {
protected:
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // On the indicator: a check box only reacts to clicks on its box and text.
    void toggle(QCheckBox* b) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }
};

TEST_F(MainWindowTest, StartsPausedDarkOnTheCurrentInstant) {
    MainWindow& w = *window;
    EXPECT_EQ(w.windowTitle(), "Astralda");
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w.clock().instant_jd(), START_JD);
    EXPECT_EQ(ui.lbl_date->text(), "JD: 2460000.500000\nUTC: 2023-02-25 00:00:00");
    EXPECT_EQ(ui.date_edit->dateTime(), QDateTime(QDate(2023, 2, 25), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(ui.date_edit->displayFormat(), "yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(ui.cb_speed->currentText(), "Pausa");
    EXPECT_EQ(w.clock().speed(), 0.0);
    EXPECT_EQ(ui.btn_play_pause->text(), "Reanudar");
    EXPECT_TRUE(ui.txt_info->toPlainText().isEmpty());
    EXPECT_TRUE(ui.lbl_obj_image->text().isEmpty());
    EXPECT_TRUE(ui.lbl_obj_image->pixmap().isNull());
    EXPECT_EQ(ui.cb_center->currentText(), "Sol");
    EXPECT_EQ(ui.timer->interval(), 33);
    EXPECT_EQ(qApp->styleSheet(), dark_style_sheet());
    EXPECT_TRUE(w.open_windows.isEmpty());

    QStringList speeds;
    for (int i = 0; i < ui.cb_speed->count(); ++i) {
        speeds << ui.cb_speed->itemText(i);
    }
    EXPECT_EQ(speeds, QStringList({"Pausa", "1x (Tiempo real)", "60x (1 min/s)", "3600x (1 hora/s)",
                                   "86400x (1 día/s)", "2592000x (1 mes/s)"}));
    QStringList centers;
    for (int i = 0; i < ui.cb_center->count(); ++i) {
        centers << ui.cb_center->itemText(i);
    }
    // Every body the view can centre on, from the Sun outwards, by its Spanish name; each entry
    // keeps the model's own name.
    EXPECT_EQ(centers, QStringList({"Sol", "Mercurio", "Venus", "Tierra", "Luna", "Marte",
                                    "Júpiter", "Saturno", "Urano", "Neptuno", "Plutón"}));
    for (int i = 1; i < ui.cb_center->count(); ++i) {
        EXPECT_GE(w.sim.index_of(ui.cb_center->itemData(i).toString().toStdString()), 0) << i;
    }
    EXPECT_EQ(ui.cb_center->itemData(centers.indexOf("Plutón")).toString(), "Pluton");
    // The first frame is drawn: the Sun, a disc per body and the Moon marker at least.
    EXPECT_GT(ui.view->scene()->items().size(), static_cast<qsizetype>(w.sim.bodies().size()));
}

TEST_F(MainWindowTest, PauseButtonRemembersTheSpeed) {
    struct Step {
        enum Kind { Button, Select } kind;
        int index; // for Select
        int expected_index;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"first resume at one day per second", {{Step::Button, 0, 4}}},
        {"pause from 60x and resume at 60x",
         {{Step::Select, 2, 2}, {Step::Button, 0, 0}, {Step::Button, 0, 2}}},
        {"Pausa chosen in the box resumes at the last paused index",
         {{Step::Select, 3, 3},
          {Step::Button, 0, 0},
          {Step::Select, 5, 5},
          {Step::Select, 0, 0},
          {Step::Button, 0, 3}}},
        {"Pausa chosen in the box without a remembered index resumes at 4",
         {{Step::Select, 1, 1}, {Step::Select, 0, 0}, {Step::Button, 0, 4}}},
    };
    const double multipliers[] = {0, 1, 60, 3600, 86400, 2592000};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        QSettings().clear(); // each case a first run: no speed kept from the one before
        window = std::make_unique<MainWindow>();
        ASSERT_NO_FATAL_FAILURE(testing_support::find_widgets(*window, ui));
        ui.timer->stop();
        window->show();
        for (const auto& s : c.steps) {
            if (s.kind == Step::Button) {
                click(ui.btn_play_pause);
            } else {
                ui.cb_speed->setCurrentIndex(s.index);
            }
            ASSERT_EQ(ui.cb_speed->currentIndex(), s.expected_index);
            EXPECT_EQ(window->clock().speed(), multipliers[s.expected_index]);
            EXPECT_EQ(ui.btn_play_pause->text(), s.expected_index == 0 ? "Reanudar" : "Pausar");
        }
    }
}

// The clock runs at the named speed in real time: each running tick adds the speed times the real
// time since the previous tick, however long the frame took; a paused clock stands still and
// time spent paused is not made up on resume.
TEST_F(MainWindowTest, EachTickAdvancesBySpeedTimesRealElapsedTime) {
    MainWindow& w = *window;
    tick_after(500);
    EXPECT_EQ(w.clock().instant_jd(), START_JD);
    EXPECT_EQ(w._tick_counter, 0);

    struct Case {
        int speed_idx;
        double ms; // real time before the tick
        double days;
    } cases[] = {
        {1, 1000, 1.0 / 86400}, // real time: one second
        {2, 500, 30.0 / 86400}, // half a minute in half a second
        {3, 33, 0.033 / 24},    // a timer-paced frame
        {4, 180, 0.18},         // a slow frame still counts in full
        {5, 250, 7.5},          // a month per second
        {5, 1000.0 / 30, 1.0},  // one simulated day per tick at the timer's pace
        {5, 5000, 30.0},        // a stall counts one second at most
    };
    int ticks = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed_idx);
        SCOPED_TRACE(c.ms);
        ui.cb_speed->setCurrentIndex(c.speed_idx);
        const double before = w.clock().instant_jd();
        tick_after(c.ms);
        ++ticks;
        // Real time is counted in whole nanoseconds.
        EXPECT_NEAR(w.clock().instant_jd() - before, c.days, 1e-7);
    }
    EXPECT_EQ(w._tick_counter, ticks);

    // Thirty seconds paused, then resumed: the first tick counts only the time since the resume.
    click(ui.btn_play_pause);
    ASSERT_EQ(w.clock().speed(), 0);
    steady_ns += 30'000'000'000;
    set_fixed_steady_ns(steady_ns);
    const double paused_at = w.clock().instant_jd();
    click(ui.btn_play_pause);
    ASSERT_EQ(ui.cb_speed->currentIndex(), 5);
    tick_after(100);
    EXPECT_NEAR(w.clock().instant_jd() - paused_at, 3.0, 1e-9);

    const astro::CalendarTime t = astro::jd_to_utc(w.clock().instant_jd());
    EXPECT_EQ(ui.lbl_date->text(), QString("JD: %1\nUTC: %2")
                                       .arg(w.clock().instant_jd(), 0, 'f', 6)
                                       .arg(QString::fromStdString(astro::format_utc(t))));
    EXPECT_EQ(ui.date_edit->dateTime().date(), QDate(t.year, t.month, t.day));
    // The positions follow the clock.
    sim::SolarSystem fresh = store::load_model();
    fresh.update_positions_utc(w.clock().instant_jd());
    EXPECT_EQ(w.sim.positions(), fresh.positions());
}

TEST_F(MainWindowTest, InformationPanelRefreshesOnTheFirstAndEveryTenthRunningTick) {
    MainWindow& w = *window;
    ui.cb_center->setCurrentText("Marte");
    ui.cb_speed->setCurrentIndex(5); // one day per tick: Mars' distances change every tick
    std::vector<int> refreshed;
    QString last = ui.txt_info->toPlainText();
    for (int n = 1; n <= 25; ++n) {
        if (n == 13) {
            // Pausing neither counts nor refreshes.
            ui.cb_speed->setCurrentIndex(0);
            tick();
            tick();
            ui.cb_speed->setCurrentIndex(5);
        }
        tick();
        if (ui.txt_info->toPlainText() != last) {
            refreshed.push_back(n);
            last = ui.txt_info->toPlainText();
        }
    }
    EXPECT_EQ(refreshed, (std::vector<int>{1, 11, 21}));

    // With the Sun central the panel is never rebuilt by the tick.
    ui.cb_center->setCurrentText("Sol");
    ui.txt_info->clear();
    w._tick_counter = 0;
    tick();
    EXPECT_TRUE(ui.txt_info->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, DateEditMovesTheBodiesAtOnceAndHoraActualReturnsToNow) {
    MainWindow& w = *window;
    const auto before = w.sim.positions();
    ui.date_edit->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(12, 0, 0), Qt::UTC));
    EXPECT_EQ(w.clock().instant_jd(), 2451545.0);
    EXPECT_NE(w.sim.positions(), before);
    EXPECT_EQ(ui.lbl_date->text(), "JD: 2451545.000000\nUTC: 2000-01-01 12:00:00");

    set_fixed_now(QDateTime(QDate(2024, 6, 1), QTime(6, 30, 15), Qt::UTC));
    QTest::mouseClick(ui.btn_now, Qt::LeftButton);
    EXPECT_EQ(w.clock().instant_jd(), astro::utc_to_jd({2024, 6, 1, 6, 30, 15, 0, std::nullopt}));
    EXPECT_EQ(ui.lbl_date->text(), "JD: 2460462.771007\nUTC: 2024-06-01 06:30:15");
    EXPECT_EQ(ui.date_edit->dateTime(), QDateTime(QDate(2024, 6, 1), QTime(6, 30, 15), Qt::UTC));
}

// With the clock paused, every way of changing the date moves the label and the information panel
// to the new instant at once, as if the centre had been chosen again there; a date typed over the
// whole field is taken whole, year included, and the field keeps what is being typed.
TEST_F(MainWindowTest, ChangingTheDateWhilePausedRefreshesTheLabelAndThePanel) {
    MainWindow& w = *window;
    const QDateTime typed(QDate(2027, 2, 19), QTime(21, 0, 0), Qt::UTC);
    struct Case {
        const char* name;
        std::function<void()> change;
        QDateTime expected;
    } cases[] = {
        {"a whole date typed over a selection",
         [&] {
             ui.date_edit->setFocus();
             QTest::keyClick(ui.date_edit, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(ui.date_edit, "2027-02-19 21:00:00");
         },
         typed},
        {"a year typed into its section",
         [&] {
             ui.date_edit->setFocus();
             ui.date_edit->setSelectedSection(QDateTimeEdit::YearSection);
             QTest::keyClicks(ui.date_edit, "2031");
         },
         QDateTime(QDate(2031, 2, 25), QTime(0, 0, 0), Qt::UTC)},
        {"the up arrow on the year",
         [&] {
             ui.date_edit->setFocus();
             ui.date_edit->setCurrentSection(QDateTimeEdit::YearSection);
             QTest::keyClick(ui.date_edit, Qt::Key_Up);
         },
         QDateTime(QDate(2024, 2, 25), QTime(0, 0, 0), Qt::UTC)},
        {"Hora Actual", [&] { QTest::mouseClick(ui.btn_now, Qt::LeftButton); },
         QDateTime(QDate(2026, 12, 17), QTime(6, 30, 15), Qt::UTC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_fixed_now(QDateTime(QDate(2026, 12, 17), QTime(6, 30, 15), Qt::UTC));
        ui.date_edit->setDateTime(QDateTime(QDate(2023, 2, 25), QTime(0, 0, 0), Qt::UTC));
        ui.cb_center->setCurrentText("Sol");
        ui.cb_center->setCurrentText("Marte");
        const std::string panel_before = ui.txt_info->toPlainText().toStdString();
        c.change();
        const QDate d = c.expected.date();
        const QTime t = c.expected.time();
        const double jd = astro::utc_to_jd(
            {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0, std::nullopt});
        EXPECT_EQ(w.clock().instant_jd(), jd);
        EXPECT_EQ(ui.date_edit->dateTime(), c.expected);
        EXPECT_EQ(ui.lbl_date->text().toStdString(),
                  QString("JD: %1\nUTC: %2")
                      .arg(QString::number(jd, 'f', 6), c.expected.toString("yyyy-MM-dd HH:mm:ss"))
                      .toStdString());
        // The panel says what choosing Mars again at the new instant says.
        const std::string panel_after = ui.txt_info->toPlainText().toStdString();
        EXPECT_NE(panel_after, panel_before);
        ui.cb_center->setCurrentText("Sol");
        ui.cb_center->setCurrentText("Marte");
        EXPECT_EQ(panel_after, ui.txt_info->toPlainText().toStdString());
    }
}

// While time runs, the field under the user's cursor is not rewritten by the ticks: what he types
// stays as typed (and moves the clock); once he leaves the field it follows the clock again.
TEST_F(MainWindowTest, RunningTicksDoNotRewriteTheFieldBeingTyped) {
    ui.cb_speed->setCurrentIndex(3); // an hour per second
    ui.date_edit->setFocus();
    ui.date_edit->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(ui.date_edit, "2030");
    tick_after(1000);
    EXPECT_EQ(ui.date_edit->text().toStdString(), "2030-02-25 00:00:00");
    const QString label_utc = ui.lbl_date->text().section('\n', 1);
    EXPECT_TRUE(label_utc.startsWith("UTC: 2030-02-25 00:5")) << label_utc.toStdString();
    ui.view->setFocus();
    tick();
    EXPECT_EQ(ui.date_edit->text(), ui.lbl_date->text().section('\n', 1).mid(5));
    EXPECT_NE(ui.date_edit->text(), "2030-02-25 00:00:00");
}

TEST_F(MainWindowTest, ClockStopsAtTheLastInstantWithAMessage) {
    MainWindow& w = *window;
    const astro::CalendarTime last = astro::jd_to_utc(last_clock_jd());
    EXPECT_EQ(astro::format_utc(last), "9999-12-31 23:59:59");

    ui.date_edit->setDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 0, 0), Qt::UTC));
    ui.cb_speed->setCurrentIndex(5);
    tick(); // a whole day would leave the range
    EXPECT_EQ(w.clock().instant_jd(), last_clock_jd());
    EXPECT_EQ(ui.cb_speed->currentIndex(), 0);
    EXPECT_EQ(ui.btn_play_pause->text(), "Reanudar");
    EXPECT_EQ(ui.lbl_date->text().section('\n', 1), "UTC: 9999-12-31 23:59:59");
    ASSERT_EQ(prompts.count("information"), 1);
    EXPECT_EQ(prompts.last().title, "Atención");
    EXPECT_TRUE(prompts.last().text.contains("9999-12-31 23:59:59"));

    // Resuming at the end stops again at once, with the same message, and never crashes.
    click(ui.btn_play_pause);
    tick();
    EXPECT_EQ(w.clock().instant_jd(), last_clock_jd());
    EXPECT_EQ(ui.cb_speed->currentIndex(), 0);
    EXPECT_EQ(prompts.count("information"), 2);

    // Whole days at full speed up to the end: the last tick lands on the last instant.
    ui.date_edit->setDateTime(QDateTime(QDate(9999, 12, 20), QTime(0, 0, 0), Qt::UTC));
    ui.cb_speed->setCurrentIndex(5);
    for (int k = 0; k < 40 && w.clock().speed() > 0; ++k) {
        tick();
    }
    EXPECT_EQ(w.clock().instant_jd(), last_clock_jd());
}

TEST_F(MainWindowTest, DateEditAtTheEndsOfTheRange) {
    MainWindow& w = *window;
    EXPECT_EQ(ui.date_edit->minimumDateTime(), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(ui.date_edit->maximumDateTime(),
              QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    struct Case {
        QDateTime value;
        double jd;
    } cases[] = {
        {QDateTime(QDate(1, 1, 1), QTime(0, 0, 0), Qt::UTC), astro::MIN_JD},
        {QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC), last_clock_jd()},
        // Beyond the ends the edit clamps to them.
        {QDateTime(QDate(-50, 1, 1), QTime(0, 0, 0), Qt::UTC), astro::MIN_JD},
    };
    for (const auto& c : cases) {
        ui.date_edit->setDateTime(c.value);
        EXPECT_EQ(w.clock().instant_jd(), c.jd);
        w.update_date_label();
        EXPECT_FALSE(ui.lbl_date->text().isEmpty());
    }
    // Stepping the edit up past its maximum keeps it in range.
    ui.date_edit->setDateTime(ui.date_edit->maximumDateTime());
    ui.date_edit->setFocus();
    ui.date_edit->stepBy(1);
    EXPECT_LE(w.clock().instant_jd(), last_clock_jd());
}

TEST_F(MainWindowTest, CentringSetsTheModelCentreAndTheZoomPerBody) {
    MainWindow& w = *window;
    struct Case {
        const char* shown;
        const char* name;
        double zoom;
    } cases[] = {{"Tierra", "Tierra", 50000}, {"Júpiter", "Jupiter", 5000},
                 {"Marte", "Marte", 50000},   {"Luna", "Luna", 5000},
                 {"Plutón", "Pluton", 5000},  {"Mercurio", "Mercurio", 5000},
                 {"Sol", "Sol", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.cb_center->setCurrentText(QString::fromUtf8(c.shown));
        EXPECT_EQ(w.sim.central(), c.name);
        EXPECT_EQ(ui.view->transform().m11(), c.zoom);
        EXPECT_EQ(ui.view->transform().m22(), c.zoom);
        // The origin, where the central body now is, sits in the middle of the view.
        const QPointF middle = ui.view->mapToScene(ui.view->viewport()->rect().center());
        EXPECT_NEAR(middle.x(), 0.0, 2.0 / c.zoom);
        EXPECT_NEAR(middle.y(), 0.0, 2.0 / c.zoom);
        const int idx = w.sim.index_of(c.name);
        if (idx >= 0) {
            // At the origin, to the rounding of a satellite's place about its parent.
            const sim::Vec3 at = w.sim.positions()[static_cast<std::size_t>(idx)];
            EXPECT_NEAR(at.x, 0.0, 1e-12);
            EXPECT_NEAR(at.y, 0.0, 1e-12);
            EXPECT_NEAR(at.z, 0.0, 1e-12);
            EXPECT_TRUE(ui.txt_info->toPlainText().startsWith(QString("Nombre: ") +
                                                              QString::fromUtf8(c.shown)));
        } else {
            EXPECT_EQ(ui.txt_info->toPlainText(), "Centro: Sol\n(Sistema Solar Completo)");
        }
    }
    // Choosing the current entry again changes nothing.
    ui.cb_center->setCurrentText("Tierra");
    ui.view->scale(2, 2);
    ui.txt_info->clear();
    ui.cb_center->setCurrentText("Tierra");
    EXPECT_EQ(ui.view->transform().m11(), 100000);
    EXPECT_TRUE(ui.txt_info->toPlainText().isEmpty());

    // "Centrar Vista" brings the origin back to the middle and keeps the zoom.
    ui.view->centerOn(0.01, 0.01);
    QTest::mouseClick(ui.btn_center_view, Qt::LeftButton);
    const QPointF middle = ui.view->mapToScene(ui.view->viewport()->rect().center());
    EXPECT_NEAR(middle.x(), 0.0, 2.0 / 100000);
    EXPECT_EQ(ui.view->transform().m11(), 100000);
}

TEST_F(MainWindowTest, ThemesSwitchTheStyleSheetAndTheViewColours) {
    MainWindow& w = *window;
    QApplication::processEvents();
    // The dark sheet is really applied: a plain panel and a button are drawn in its colours.
    const QImage dark = w.centralWidget()->grab().toImage();
    EXPECT_EQ(QColor(dark.pixel(2, 2)), QColor("#2b2b2b"));
    const QImage button = ui.btn_play_pause->grab().toImage();
    EXPECT_EQ(QColor(button.pixel(button.width() / 2, 3)), QColor("#444444"));
    EXPECT_EQ(ui.view->backgroundBrush().color(), QColor(0, 0, 0));

    toggle(ui.chk_theme);
    ASSERT_TRUE(ui.chk_theme->isChecked());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(ui.view->is_light_theme);
    EXPECT_EQ(ui.view->backgroundBrush().color(), QColor(240, 240, 245));
    // Single-widget sheets stay in both themes.
    EXPECT_EQ(ui.btn_search->styleSheet(), "font-weight: bold;");
    EXPECT_EQ(ui.lbl_obj_image->styleSheet(),
              "background-color: black; color: #d0d0d0; border: 1px solid #555;");

    toggle(ui.chk_theme);
    EXPECT_EQ(qApp->styleSheet(), dark_style_sheet());
    EXPECT_FALSE(ui.view->is_light_theme);
    EXPECT_EQ(ui.view->backgroundBrush().color(), QColor(0, 0, 0));
}

TEST_F(MainWindowTest, VisualOptionBoxesReachTheView) {
    // "Mostrar Cuerpos Menores" comes checked, after the orbits' box.
    auto* chk_show_minor = require<QCheckBox>(*window, "chk_show_minor");
    EXPECT_EQ(chk_show_minor->text(), "Mostrar Cuerpos Menores");
    EXPECT_TRUE(chk_show_minor->isChecked());
    EXPECT_EQ(chk_show_minor->parentWidget(), ui.chk_show_orbits->parentWidget());

    struct Case {
        QCheckBox* box;
        bool SimulationView::*flag;
    } cases[] = {
        {ui.chk_show_labels, &SimulationView::show_labels},
        {ui.chk_show_orbits, &SimulationView::show_orbits},
        {chk_show_minor, &SimulationView::show_minor_bodies},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box->text().toStdString());
        EXPECT_TRUE(ui.view->*c.flag);
        toggle(c.box);
        EXPECT_FALSE(ui.view->*c.flag);
        toggle(c.box);
        EXPECT_TRUE(ui.view->*c.flag);
    }
    // What each box turns off is gone from the next redraw.
    toggle(ui.chk_show_labels);
    EXPECT_TRUE(ui.view->placed_labels().isEmpty());
    toggle(ui.chk_show_orbits);
    EXPECT_TRUE(ui.view->sun_orbits().empty());
    toggle(ui.chk_show_orbits);
    toggle(ui.chk_show_labels);
    EXPECT_TRUE(ui.view->placed_labels().contains("Júpiter")); // by its Spanish name
    EXPECT_FALSE(ui.view->sun_orbits().empty());
}

TEST_F(MainWindowTest, MenusListEveryToolAndAboutNamesTheProgram) {
    MainWindow& w = *window;
    std::vector<std::pair<QString, QStringList>> menus;
    for (QAction* top : w.menuBar()->actions()) {
        QStringList entries;
        for (QAction* a : top->menu()->actions()) {
            entries << a->text();
        }
        menus.emplace_back(top->text(), entries);
    }
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"Archivo", {"Salir"}},
        {"Herramientas",
         {"Editor de Base de Datos", "Diario de Observación", "Equipo", "Calcular Efemérides",
          "Espectroscopia", "Captura de Webcam", "Carta Celeste", "Cielo Local",
          "Calcular Oposiciones y Conjunciones", "Esta Noche"}},
        {"Opciones",
         {"Posiciones de Sol, Luna y planetas", "Modo nocturno", "Restablecer ajustes"}},
        {"Ayuda", {"Acerca de..."}},
    };
    EXPECT_EQ(menus, expected);

    w.menuBar()->actions()[3]->menu()->actions()[0]->trigger();
    ASSERT_EQ(prompts.count("information"), 1);
    EXPECT_TRUE(prompts.last().text.contains("Astralda 1.0.0"));
    EXPECT_TRUE(prompts.last().text.contains("Datos del catálogo"));
    EXPECT_TRUE(prompts.last().text.contains("d3-celestial"));
    EXPECT_TRUE(prompts.last().text.contains("Small-Body Database"));
    EXPECT_TRUE(prompts.last().text.contains("ERFA"));

    w.menuBar()->actions()[0]->menu()->actions()[0]->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
}

class FakeSkyMap : public QDialog, public RefreshableWindow {
public:
    using QDialog::QDialog;
    void update_view() override { ++refreshed; }
    int refreshed = 0;
};

TEST_F(MainWindowTest, OpenWindowsFollowTheClockUntilTheyFinish) {
    MainWindow& w = *window;
    auto* first = new FakeSkyMap(&w);
    auto* second = new FakeSkyMap(&w);
    w.keep_open(first);
    w.keep_open(second);
    EXPECT_EQ(w.open_windows, (QList<QDialog*>{first, second}));
    EXPECT_EQ(first->refreshed, 1);
    EXPECT_TRUE(first->isVisible());
    tick(); // paused: nothing
    EXPECT_EQ(first->refreshed, 1);
    ui.cb_speed->setCurrentIndex(3);
    tick();
    tick();
    EXPECT_EQ(first->refreshed, 3);
    EXPECT_EQ(second->refreshed, 3);
    // They follow the clock whatever moves it: a typed date too.
    ui.cb_speed->setCurrentIndex(0);
    ui.date_edit->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(12, 0, 0), Qt::UTC));
    EXPECT_EQ(first->refreshed, 4);
    ui.cb_speed->setCurrentIndex(3);
    first->reject();
    EXPECT_EQ(w.open_windows, (QList<QDialog*>{second}));
    tick();
    EXPECT_EQ(second->refreshed, 5);
    second->close();
    EXPECT_TRUE(w.open_windows.isEmpty());
}

TEST_F(MainWindowTest, ApplyingDatabaseChangesReloadsAndRedraws) {
    MainWindow& w = *window;
    const std::size_t before = w.sim.bodies().size();
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,"
                "epoch_jd) VALUES('Nuevo','asteroid',2.5,0.1,3,40,50,60,2451545.0)");
    }
    w.apply_database_changes();
    ASSERT_EQ(w.sim.bodies().size(), before + 1);
    const int idx = w.sim.index_of("Nuevo");
    ASSERT_GE(idx, 0);
    const sim::Vec3 p = w.sim.positions()[static_cast<std::size_t>(idx)];
    EXPECT_NE(p, sim::Vec3{});
    bool labelled = false;
    for (auto* item : ui.view->scene()->items()) {
        if (auto* t = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item)) {
            labelled = labelled || t->text() == "Nuevo";
        }
    }
    EXPECT_TRUE(labelled);
}

TEST_F(MainWindowTest, EveryToolEntryOpensItsWindow) {
    MainWindow& w = *window;
    QMenu* tools = w.menuBar()->actions()[1]->menu();
    const std::pair<QString, QString> expected[] = {
        {"Editor de Base de Datos", "Editor de Base de Datos"},
        {"Diario de Observación", "Diario de Observación"},
        {"Equipo", "Equipo"},
        {"Calcular Efemérides", "Efemérides y Eventos Anuales"},
        {"Espectroscopia", "Espectroscopia"},
        {"Captura de Webcam", "Captura de Webcam / ZWO"},
        {"Calcular Oposiciones y Conjunciones", "Cálculo de Oposiciones y Conjunciones"},
        {"Esta Noche", "Esta Noche"},
    };
    for (const auto& [entry, title] : expected) {
        QAction* action = nullptr;
        for (QAction* a : tools->actions()) {
            action = a->text() == entry ? a : action;
        }
        ASSERT_NE(action, nullptr) << entry.toStdString();
        // A modal window runs its own loop: note which one it is and close it from there.
        QString seen;
        bool child_of_main = false;
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen = modal->windowTitle();
                child_of_main = modal->parentWidget() == &w;
                modal->close();
            }
        });
        action->trigger();
        EXPECT_EQ(seen, title) << entry.toStdString();
        EXPECT_TRUE(child_of_main) << entry.toStdString();
    }

    // The sky map is not modal: two of them stay open side by side and follow the clock.
    QAction* sky = nullptr;
    for (QAction* a : tools->actions()) {
        sky = a->text() == "Carta Celeste" ? a : sky;
    }
    ASSERT_NE(sky, nullptr);
    sky->trigger();
    sky->trigger();
    ASSERT_EQ(w.open_windows.size(), 2);
    EXPECT_EQ(w.open_windows[0]->windowTitle(), "Bóveda Celeste (Vista Geocéntrica)");
    EXPECT_TRUE(w.open_windows[1]->isVisible());
    w.open_windows[0]->close();
    QApplication::processEvents();
    ASSERT_EQ(w.open_windows.size(), 1);
    w.open_windows[0]->close();
    QApplication::processEvents();
    EXPECT_TRUE(w.open_windows.isEmpty());
}

} // namespace
