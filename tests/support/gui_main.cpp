// Entry point of the window tests: one QApplication for the run, the user's folders in a folder of
// the run, and a check after every test that no top-level window was left open (a window that
// leaks would also leak into the next test).

#include "forms/window_module.hpp"
#include "support/user_folders.hpp"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class NoLeakedWindows : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& info) override {
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) {
                ADD_FAILURE() << info.name()
                              << " left a window open: " << w->metaObject()->className() << " \""
                              << w->windowTitle().toStdString() << "\"";
                w->close();
            }
        }
    }
};

// Settings a window keeps (the last place chosen) go to a folder of the run, never the user's, and
// each test starts without them.
class FreshSettings : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { QSettings().clear(); }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    // Before the application: the user's folders of the run, its settings among them.
    const QTemporaryDir user_folders;
    testing_support::use_own_user_folders(user_folders.path());
    QApplication app(argc, argv);
    const QTemporaryDir settings_dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
    // The windows the program loads as a module are linked into the tests.
    windows::use_linked_windows(*astralda_windows_api(windows::API_VERSION));
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new NoLeakedWindows);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
    return RUN_ALL_TESTS();
}
