// Entry point of the window tests: one QApplication for the run, and a check after every test that
// no top-level window was left open (a window that leaks would also leak into the next test).

#include <QApplication>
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new NoLeakedWindows);
    return RUN_ALL_TESTS();
}
