#pragma once
// Shared set-up of the tests that drive the whole main window: a fresh seeded database, scripted
// answers to every box, the clock fixed at 2023-02-25 00:00:00 UTC, a monotonic clock that moves
// only when the test says so, and the window shown with its timer stopped, so each test drives the
// ticks itself.

#include "app/main_window.hpp"
#include "app/simulation_view.hpp"
#include "common/clock.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace testing_support {

/// The main window's widgets, found by their object names.
struct MainWindowWidgets {
    QTimer* timer = nullptr;
    SimulationView* view = nullptr;
    QLabel* lbl_date = nullptr;
    QDateTimeEdit* date_edit = nullptr;
    QComboBox* cb_speed = nullptr;
    QPushButton* btn_play_pause = nullptr;
    QPushButton* btn_now = nullptr;
    QPushButton* btn_center_view = nullptr;
    QComboBox* cb_center = nullptr;
    QPushButton* btn_search = nullptr;
    QCheckBox* chk_show_labels = nullptr;
    QCheckBox* chk_show_orbits = nullptr;
    QCheckBox* chk_theme = nullptr;
    QLabel* lbl_obj_image = nullptr;
    QPushButton* btn_assign_image = nullptr;
    QTextEdit* txt_info = nullptr;
};

/// Finds every widget of `window`; a missing one fails the test (require).
inline void find_widgets(MainWindow& window, MainWindowWidgets& ui) {
    ui.timer = require<QTimer>(window, "timer");
    ui.view = require<SimulationView>(window, "view");
    ui.lbl_date = require<QLabel>(window, "lbl_date");
    ui.date_edit = require<QDateTimeEdit>(window, "date_edit");
    ui.cb_speed = require<QComboBox>(window, "cb_speed");
    ui.btn_play_pause = require<QPushButton>(window, "btn_play_pause");
    ui.btn_now = require<QPushButton>(window, "btn_now");
    ui.btn_center_view = require<QPushButton>(window, "btn_center_view");
    ui.cb_center = require<QComboBox>(window, "cb_center");
    ui.btn_search = require<QPushButton>(window, "btn_search");
    ui.chk_show_labels = require<QCheckBox>(window, "chk_show_labels");
    ui.chk_show_orbits = require<QCheckBox>(window, "chk_show_orbits");
    ui.chk_theme = require<QCheckBox>(window, "chk_theme");
    ui.lbl_obj_image = require<QLabel>(window, "lbl_obj_image");
    ui.btn_assign_image = require<QPushButton>(window, "btn_assign_image");
    ui.txt_info = require<QTextEdit>(window, "txt_info");
}

class MainWindowFixture : public testing::Test {
protected:
    void SetUp() override {
        set_fixed_now(QDateTime(QDate(2023, 2, 25), QTime(0, 0, 0), Qt::UTC));
        set_fixed_steady_ns(steady_ns);
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_NO_FATAL_FAILURE(find_widgets(*window, ui));
        ui.timer->stop();
    }
    void TearDown() override {
        window.reset();
        set_fixed_now({});
        set_fixed_steady_ns(std::nullopt);
        qApp->setStyleSheet({});
    }

    /// Lets `ms` milliseconds of real time pass, then runs one tick.
    void tick_after(double ms) {
        steady_ns += static_cast<std::int64_t>(ms * 1e6);
        set_fixed_steady_ns(steady_ns);
        window->tick();
    }
    /// One tick a thirtieth of a second after the last: the timer's pace.
    void tick() { tick_after(1000.0 / 30.0); }

    std::int64_t steady_ns = 1'000'000'000;
    SeededDb root;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    MainWindowWidgets ui;
};

} // namespace testing_support
