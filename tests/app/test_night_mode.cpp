// Night mode: every top-level window, dialog and message box, the plots, the charts, the orbit
// view, pictures and the pointer are drawn in reds on black. Each window is grabbed as drawn on the
// screen and no pixel may carry green or blue above a tenth of full scale.
#include "app/main_window.hpp"
#include "app/night_mode.hpp"
#include "database/database.hpp"
#include "forms/active_session_form.hpp"
#include "forms/db_editor.hpp"
#include "forms/diary.hpp"
#include "forms/events_form.hpp"
#include "forms/jpl_import.hpp"
#include "forms/local_sky_form.hpp"
#include "forms/new_session_wizard.hpp"
#include "forms/oppositions_form.hpp"
#include "forms/search_form.hpp"
#include "forms/sky_map_form.hpp"
#include "forms/spectroscopy_form.hpp"
#include "forms/tonight_form.hpp"
#include "forms/webcam_form.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int LIMIT = 255 / 10; // a tenth of full scale

// The pixels whose green or blue exceed the limit, and the first of them.
struct Bright {
    long long count = 0;
    QPoint first;
    QRgb colour = 0;
};

Bright too_bright(const QImage& shot) {
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    Bright b;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qGreen(c) > LIMIT || qBlue(c) > LIMIT) {
                if (b.count++ == 0) {
                    b.first = {x, y};
                    b.colour = c;
                }
            }
        }
    }
    return b;
}

// The count of reddish pixels: something is drawn, not a black box.
long long lit(const QImage& shot) {
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    long long n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += qRed(image.pixel(x, y)) > 60 ? 1 : 0;
        }
    }
    return n;
}

void expect_night(QWidget& window, const std::string& what) {
    window.show();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    const QImage shot = window.grab().toImage();
    const Bright b = too_bright(shot);
    EXPECT_EQ(b.count, 0) << what << ": first at (" << b.first.x() << ", " << b.first.y()
                          << ") rgb(" << qRed(b.colour) << ", " << qGreen(b.colour) << ", "
                          << qBlue(b.colour) << ")";
    EXPECT_GT(lit(shot), 50) << what << ": nothing drawn";
}

class NightModeTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>();
        require<QTimer>(*window, "timer")->stop();
        window->setWindowState(Qt::WindowNoState);
        window->resize(1200, 800);
        night = window->findChild<QAction*>("act_night_mode");
        ASSERT_NE(night, nullptr);
    }
    void TearDown() override {
        if (night->isChecked()) {
            night->trigger();
        }
        window->close();
        qApp->setStyleSheet({});
    }

    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    QAction* night = nullptr;
};

TEST_F(NightModeTest, EveryWindowIsRedOnBlack) {
    // A picture in the information panel: shown reddened.
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(40, 200, 255));
        ASSERT_TRUE(picture.save("picture.png"));
        prompts.files.push_back("picture.png");
        require<QComboBox>(*window, "cb_center")->setCurrentText("Marte");
        QTest::mouseClick(require<QPushButton>(*window, "btn_assign_image"), Qt::LeftButton);
    }
    night->trigger();
    EXPECT_TRUE(night::enabled());
    expect_night(*window, "main window");

    const std::string db = db::get_db_path();
    const QString db_path = QString::fromStdString(db);
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows = {
        {"Editor de Base de Datos",
         [&] { return std::make_unique<DatabaseEditorForm>(window.get()); }},
        {"Diario", [&] { return std::make_unique<DiaryForm>(window.get()); }},
        {"Efemérides", [&] { return std::make_unique<EventsForm>(2460000.5, window.get()); }},
        {"Espectroscopia", [&] { return std::make_unique<SpectroscopyForm>(0, 0, window.get()); }},
        {"Webcam",
         [&] {
             return std::make_unique<WebcamForm>(
                 window.get(), [](int) { return std::unique_ptr<CaptureDevice>(); });
         }},
        {"Carta Celeste", [&] { return std::make_unique<SkyMapForm>(window->sim, window.get()); }},
        {"Cielo Local",
         [&] {
             return std::make_unique<LocalSkyForm>(window->sim, &window->clock(), window.get());
         }},
        {"Oposiciones", [&] { return std::make_unique<OppositionsForm>(2460000.5, window.get()); }},
        {"Esta Noche", [&] { return std::make_unique<TonightForm>(db_path, window.get()); }},
        {"Buscar", [&] { return std::make_unique<SearchForm>(window.get()); }},
        {"JPL", [&] { return std::make_unique<JPLImportForm>(window.get()); }},
        {"Nueva sesión", [&] { return std::make_unique<NewSessionWizard>(db_path, window.get()); }},
        {"Sesión activa",
         [&] { return std::make_unique<ActiveSessionForm>(db_path, std::nullopt, window.get()); }},
        {"Mensaje",
         [&] {
             auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, "Atención",
                                                      "Un aviso con su botón.", QMessageBox::Ok,
                                                      window.get());
             return box;
         }},
    };
    for (const auto& [what, make] : windows) {
        std::unique_ptr<QWidget> w = make();
        expect_night(*w, what);
        w->close();
    }

    // The pointer, over every window.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    const QImage pointer = QApplication::overrideCursor()->pixmap().toImage();
    EXPECT_EQ(too_bright(pointer).count, 0);
    EXPECT_GT(lit(pointer), 20);

    // Off again: the colours, the pointer and the theme are back.
    night->trigger();
    EXPECT_FALSE(night::enabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_GT(too_bright(window->grab().toImage()).count, 1000);
}

TEST(NightColours, KeepBrightnessInRed) {
    const struct {
        QRgb in, out;
    } cases[] = {
        {qRgba(255, 255, 255, 255), qRgba(255, 0, 0, 255)},
        {qRgba(0, 0, 0, 255), qRgba(0, 0, 0, 255)},
        {qRgba(10, 200, 30, 255), qRgba(200, 0, 0, 255)},
        {qRgba(0, 0, 90, 128), qRgba(90, 0, 0, 128)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(night::redden(c.in), c.out) << std::hex << c.in;
    }
}

} // namespace
