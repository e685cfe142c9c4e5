#pragma once
// Shared set-up of the tests that drive the whole main window: a fresh seeded database, scripted
// answers to every box, the clock fixed at 2023-02-25 00:00:00 UTC and the window shown with its
// timer stopped, so each test drives the ticks itself.

#include "app/main_window.hpp"
#include "common/clock.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace testing_support {

class MainWindowFixture : public testing::Test {
protected:
    void SetUp() override {
        set_fixed_now(QDateTime(QDate(2023, 2, 25), QTime(0, 0, 0), Qt::UTC));
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->timer->stop();
    }
    void TearDown() override {
        window.reset();
        set_fixed_now({});
        qApp->setStyleSheet({});
    }

    SeededDb root;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
};

} // namespace testing_support
