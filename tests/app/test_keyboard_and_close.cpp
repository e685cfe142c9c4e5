// The main window's keyboard shortcuts, and the "Cerrar" button every tool window offers.
#include "app/main_window.hpp"
#include "app/simulation_view.hpp"
#include "common/clock.hpp"
#include "support/main_window_fixture.hpp"
#include "support/scripted_prompts.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class KeyboardAndCloseTest : public testing_support::MainWindowFixture {
protected:
    // The keys go to the active window.
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Runs `open`, which shows a modal window, and presses that window's "Cerrar" from inside
    // its loop. Returns the window's title, or a note of what went wrong.
    QString close_modal_with_cerrar(const std::function<void()>& open) {
        QString seen = QStringLiteral("(no window)");
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) {
                return;
            }
            QPushButton* cerrar = nullptr;
            for (QPushButton* b : modal->findChildren<QPushButton*>()) {
                if (b->text() == QLatin1String("Cerrar") && b->isVisible()) {
                    cerrar = b;
                }
            }
            if (cerrar == nullptr) {
                seen = modal->windowTitle() + QStringLiteral(" (sin Cerrar)");
                modal->close();
                return;
            }
            seen = modal->windowTitle();
            QTest::mouseClick(cerrar, Qt::LeftButton);
        });
        open();
        return seen;
    }

    QAction* tool(const QString& text) {
        for (QAction* a : window->menuBar()->actions()[1]->menu()->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }
};

TEST_F(KeyboardAndCloseTest, EveryToolWindowClosesWithCerrar) {
    const std::pair<const char*, const char*> cases[] = {
        {"Editor de Base de Datos", "Editor de Base de Datos"},
        {"Diario de Observación", "Diario de Observación"},
        {"Equipo", "Equipo"},
        {"Calcular Efemérides", "Efemérides y Eventos Anuales"},
        {"Espectroscopia", "Espectroscopia"},
        {"Captura de Webcam", "Captura de Webcam / ZWO"},
        {"Calcular Oposiciones y Conjunciones", "Cálculo de Oposiciones y Conjunciones"},
        {"Esta Noche", "Esta Noche"},
    };
    for (const auto& [entry, title] : cases) {
        QAction* action = tool(QString::fromUtf8(entry));
        ASSERT_NE(action, nullptr) << entry;
        // The modal loop returns only once the window has closed.
        EXPECT_EQ(close_modal_with_cerrar([action] { action->trigger(); }).toStdString(), title);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << entry;
    }
    EXPECT_EQ(close_modal_with_cerrar([this] { window->open_search(); }).toStdString(),
              "Buscador Rápido de Objetos");

    // The sky map is not modal: its Cerrar finishes it, and the clock stops refreshing it.
    tool(QStringLiteral("Carta Celeste"))->trigger();
    ASSERT_EQ(window->open_windows.size(), 1);
    QPushButton* cerrar = nullptr;
    for (QPushButton* b : window->open_windows[0]->findChildren<QPushButton*>()) {
        cerrar = b->text() == QLatin1String("Cerrar") ? b : cerrar;
    }
    ASSERT_NE(cerrar, nullptr);
    QTest::mouseClick(cerrar, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(window->open_windows.isEmpty());
}

TEST_F(KeyboardAndCloseTest, ShortcutsReachTheMenusAndTheClock) {
    MainWindow& w = *window;
    QString modal_title;
    const struct {
        const char* what;
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::function<void()> check;
    } cases[] = {
        {"Space resumes",
         ui.view,
         Qt::Key_Space,
         {},
         [&] { EXPECT_EQ(ui.cb_speed->currentIndex(), 4); }},
        {"Space pauses",
         ui.view,
         Qt::Key_Space,
         {},
         [&] { EXPECT_EQ(ui.cb_speed->currentIndex(), 0); }},
        {"Space in the date field is the field's",
         ui.date_edit,
         Qt::Key_Space,
         {},
         [&] { EXPECT_EQ(ui.cb_speed->currentIndex(), 0); }},
        {"Space on a check box ticks it",
         ui.chk_show_labels,
         Qt::Key_Space,
         {},
         [&] {
             EXPECT_FALSE(ui.chk_show_labels->isChecked());
             EXPECT_EQ(ui.cb_speed->currentIndex(), 0);
         }},
        {"F1 shows the About box",
         ui.view,
         Qt::Key_F1,
         {},
         [&] {
             ASSERT_EQ(prompts.count("information"), 1);
             EXPECT_EQ(prompts.last().title, "Acerca de Astralda");
         }},
        {"Ctrl+F opens the search", ui.view, Qt::Key_F, Qt::ControlModifier,
         [&] { EXPECT_EQ(modal_title, "Buscador Rápido de Objetos"); }},
        {"Ctrl+Q quits", ui.view, Qt::Key_Q, Qt::ControlModifier,
         [&] {
             QApplication::processEvents();
             EXPECT_FALSE(w.isVisible());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A closed modal window may leave the main window inactive: shortcuts need it active.
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        c.focus->setFocus();
        ASSERT_TRUE(c.focus->hasFocus());
        modal_title.clear();
        QTimer::singleShot(0, [&modal_title] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal_title = modal->windowTitle();
                modal->close();
            }
        });
        QTest::keyClick(c.focus, c.key, c.mods);
        c.check();
    }
}

} // namespace
