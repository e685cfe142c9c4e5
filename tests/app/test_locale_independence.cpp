// Users run Spanish locales, where the C library and Qt write a decimal comma. The numbers the
// main window shows must read the same whatever the locale is.
#include "app/main_window.hpp"
#include "common/clock.hpp"
#include "support/main_window_fixture.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Puts back the C library's and Qt's locales as they were when the test began.
class LocaleGuard {
public:
    LocaleGuard() : c_locale_(std::setlocale(LC_ALL, nullptr)), qt_locale_(QLocale()) {}
    ~LocaleGuard() {
        std::setlocale(LC_ALL, c_locale_.c_str());
        QLocale::setDefault(qt_locale_);
    }

private:
    std::string c_locale_;
    QLocale qt_locale_;
};

struct Shown {
    QString date;
    QString info;
};

class LocaleIndependence : public testing::Test {
protected:
    LocaleIndependence() {
        set_fixed_now(QDateTime(QDate(2026, 1, 1), QTime(16, 38, 17), Qt::UTC));
    }
    ~LocaleIndependence() override {
        set_fixed_now({});
        qApp->setStyleSheet({});
    }

    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
};

TEST_F(LocaleIndependence, MainWindowNumbersReadTheSameUnderASpanishLocale) {
    const char* bodies[] = {"Marte", "Jupiter", "Tierra", "Luna"};
    auto shown_by = [&](MainWindow& w, const testing_support::MainWindowWidgets& ui) {
        std::vector<Shown> out;
        for (const char* body : bodies) {
            w.set_time_to_now();
            w.update_info_panel(body);
            out.push_back({ui.lbl_date->text(), ui.txt_info->toPlainText()});
        }
        return out;
    };

    const LocaleGuard guard;
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    std::vector<Shown> reference;
    {
        MainWindow w;
        testing_support::MainWindowWidgets ui;
        ASSERT_NO_FATAL_FAILURE(testing_support::find_widgets(w, ui));
        ui.timer->stop();
        reference = shown_by(w, ui);
    }
    ASSERT_EQ(reference.front().date.left(19), "JD: 2461042.193252\n");

    // As Qt sets it up at start under LC_ALL=es_ES.UTF-8.
    ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr)
        << "the es_ES.UTF-8 locale is not installed (scripts/deps.sh generates it)";
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5"); // the C library now writes a decimal comma
    ASSERT_EQ(QLocale().toString(0.5), "0,5");

    MainWindow w; // built under the Spanish locale, as the program is
    testing_support::MainWindowWidgets ui;
    ASSERT_NO_FATAL_FAILURE(testing_support::find_widgets(w, ui));
    ui.timer->stop();
    const std::vector<Shown> spanish = shown_by(w, ui);
    ASSERT_EQ(spanish.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        SCOPED_TRACE(bodies[i]);
        EXPECT_EQ(spanish[i].date, reference[i].date);
        EXPECT_EQ(spanish[i].info, reference[i].info);
        EXPECT_TRUE(reference[i].info.contains(" UA\n")) << reference[i].info.toStdString();
    }
}

} // namespace
