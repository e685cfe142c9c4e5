// Pictures of the information panel: lookup, "Asignar Imagen" and its safe handling of names,
// failed copies and a missing folder.
#include "app/main_window.hpp"
#include "common/clock.hpp"
#include "support/main_window_fixture.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class ObjectPicturesTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>();
        ASSERT_NO_FATAL_FAILURE(testing_support::find_widgets(*window, ui));
        ui.timer->stop();
        window->show();
        source_dir = QString::fromStdString((root.path() / "elsewhere").string());
        QDir().mkpath(source_dir);
    }
    void TearDown() override { qApp->setStyleSheet({}); }

    // A picture file of one colour outside the picture folder.
    QString make_picture(const QString& file, QColor colour, const char* format) {
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = source_dir + "/" + file;
        EXPECT_TRUE(img.save(path, format));
        return path;
    }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void assign(const QString& file) {
        prompts.files.push_back(file);
        QTest::mouseClick(ui.btn_assign_image, Qt::LeftButton);
    }
    QStringList stored() const {
        return QDir("data/images").entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    testing_support::MainWindowWidgets ui;
    QString source_dir;
};

// Pictures live in the data folder, not in the folder the program was started from: assigned
// while working in one folder, the picture is shown after moving to another, where nothing of it
// is written.
TEST_F(ObjectPicturesTest, APictureIsFoundFromAnotherWorkingFolder) {
    ui.cb_center->setCurrentText("Marte");
    assign(make_picture("rojo.png", Qt::red, "PNG"));
    ASSERT_EQ(stored(), QStringList{"Marte.png"});
    const std::filesystem::path other = root.path() / "otra carpeta";
    std::filesystem::create_directories(other);
    std::filesystem::current_path(other);
    ui.cb_center->setCurrentText("Venus");
    ui.cb_center->setCurrentText("Marte");
    EXPECT_FALSE(ui.lbl_obj_image->pixmap().isNull());
    EXPECT_TRUE(ui.lbl_obj_image->text().isEmpty());
    EXPECT_TRUE(std::filesystem::is_empty(other));
}

// "Sin Imagen" stands on the black box in pale letters in either theme (it was black on black in
// the light one): the rendered box holds pixels far brighter than its border.
TEST_F(ObjectPicturesTest, TheNoPictureTextIsReadableInBothThemes) {
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        ui.chk_theme->setChecked(light);
        ui.cb_center->setCurrentText("Venus");
        ui.cb_center->setCurrentText("Marte");
        ASSERT_EQ(ui.lbl_obj_image->text(), "Sin Imagen");
        const QImage shot = ui.lbl_obj_image->grab().toImage();
        int bright = 0;
        for (int y = 2; y < shot.height() - 2; ++y) {
            for (int x = 2; x < shot.width() - 2; ++x) {
                bright += QColor(shot.pixel(x, y)).lightness() > 150 ? 1 : 0;
            }
        }
        EXPECT_GT(bright, 20) << "no visible letters";
    }
}

TEST_F(ObjectPicturesTest, AssigningCreatesTheFolderAndReplacesTheStoredPicture) {
    ui.cb_center->setCurrentText("Marte");
    EXPECT_EQ(ui.lbl_obj_image->text(), "Sin Imagen");
    ASSERT_FALSE(QDir("data/images").exists());

    const QString png = make_picture("rojo.png", Qt::red, "PNG");
    assign(png);
    ASSERT_EQ(prompts.count("open_file"), 1);
    EXPECT_EQ(prompts.last().text, "Seleccionar Imagen");
    EXPECT_EQ(prompts.last().dir, "");
    EXPECT_EQ(prompts.last().filter, "Imágenes (*.png *.jpg *.jpeg)");
    EXPECT_EQ(stored(), QStringList{"Marte.png"});
    EXPECT_EQ(bytes("data/images/Marte.png"), bytes(png));
    EXPECT_FALSE(ui.lbl_obj_image->pixmap().isNull());
    EXPECT_TRUE(ui.lbl_obj_image->text().isEmpty());

    // An upper-case extension is stored lower-cased, and the old picture goes.
    const QString jpg = make_picture("azul.JPG", Qt::blue, "JPG");
    assign(jpg);
    EXPECT_EQ(stored(), QStringList{"Marte.jpg"});
    EXPECT_EQ(bytes("data/images/Marte.jpg"), bytes(jpg));

    // Choosing the stored picture itself keeps it.
    assign(QDir("data/images").absoluteFilePath("Marte.jpg"));
    EXPECT_EQ(stored(), QStringList{"Marte.jpg"});
    EXPECT_EQ(bytes("data/images/Marte.jpg"), bytes(jpg));
    EXPECT_EQ(prompts.count("warning"), 0);

    // Cancelling changes nothing.
    QTest::mouseClick(ui.btn_assign_image, Qt::LeftButton);
    EXPECT_EQ(stored(), QStringList{"Marte.jpg"});
}

TEST_F(ObjectPicturesTest, AFailedCopyOrAnUnknownKindKeepsTheStoredPicture) {
    ui.cb_center->setCurrentText("Venus");
    const QString png = make_picture("amarillo.png", Qt::yellow, "PNG");
    assign(png);
    ASSERT_EQ(stored(), QStringList{"Venus.png"});

    struct Case {
        const char* what;
        QString file;
    } cases[] = {
        {"missing source", source_dir + "/no-existe.jpg"},
        {"a folder, not a file",
         [&] {
             QDir().mkpath(source_dir + "/carpeta.jpeg");
             return source_dir + "/carpeta.jpeg";
         }()},
        {"a kind the panel never shows", make_picture("verde.gif", Qt::green, "PNG")},
        // Reading a FIFO would wait for a writer and freeze the window: refused unread.
        {"a FIFO",
         [&] {
             const QString fifo = source_dir + "/tuberia.png";
             EXPECT_EQ(0, mkfifo(QFile::encodeName(fifo).constData(), 0600));
             return fifo;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int warnings = prompts.count("warning");
        assign(c.file);
        EXPECT_EQ(prompts.count("warning"), warnings + 1);
        EXPECT_EQ(stored(), QStringList{"Venus.png"});
        EXPECT_EQ(bytes("data/images/Venus.png"), bytes(png));
        EXPECT_FALSE(ui.lbl_obj_image->pixmap().isNull());
    }
}

TEST_F(ObjectPicturesTest, NamesFromTheCatalogueNeverLeaveThePictureFolder) {
    const QString evil = "../../fuera";
    ui.cb_center->addItem(evil, evil); // shown and stored alike
    ui.cb_center->setCurrentText(evil);
    EXPECT_EQ(ui.txt_info->toPlainText(), "Objeto no encontrado.");
    assign(make_picture("gris.png", Qt::gray, "PNG"));
    EXPECT_EQ(stored(), QStringList{"..%2F..%2Ffuera.png"});
    EXPECT_FALSE(QFile::exists("fuera.png"));
    EXPECT_FALSE(QFile::exists("../fuera.png"));
    EXPECT_FALSE(ui.lbl_obj_image->pixmap().isNull());
}

TEST_F(ObjectPicturesTest, LookupOrderAndUndecodableFiles) {
    QDir().mkpath("data/images");
    ASSERT_TRUE(QFile::copy(make_picture("a.jpg", Qt::blue, "JPG"), "data/images/Sol.jpg"));
    window->update_info_panel("Sol");
    EXPECT_FALSE(ui.lbl_obj_image->pixmap().isNull());
    EXPECT_EQ(ui.txt_info->toPlainText(), "Centro: Sol\n(Sistema Solar Completo)");
    // The picture is scaled into the frame, keeping its 2:1 shape.
    const QSize shown = ui.lbl_obj_image->pixmap().size();
    EXPECT_LE(shown.width(), ui.lbl_obj_image->width());
    EXPECT_LE(shown.height(), ui.lbl_obj_image->height());
    EXPECT_NEAR(double(shown.width()) / shown.height(), 2.0, 0.05);

    // A ".png" comes first, even when it cannot be decoded: the frame is then left empty.
    QFile broken("data/images/Sol.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no es una imagen");
    broken.close();
    window->update_info_panel("Sol");
    EXPECT_TRUE(ui.lbl_obj_image->pixmap().isNull());
    EXPECT_TRUE(ui.lbl_obj_image->text().isEmpty());

    window->update_info_panel("Tierra");
    EXPECT_EQ(ui.lbl_obj_image->text(), "Sin Imagen");
    EXPECT_TRUE(ui.lbl_obj_image->pixmap().isNull());
}

// A tall picture refreshed again and again while time runs keeps to its box: neither the frame
// nor the text below it changes size, and the picture keeps its shape inside the frame.
TEST_F(ObjectPicturesTest, ATallPictureNeverGrowsThePanel) {
    QDir().mkpath("data/images");
    QImage tall(60, 900, QImage::Format_RGB32);
    tall.fill(Qt::red);
    ASSERT_TRUE(tall.save("data/images/Marte.png", "PNG"));
    window->setWindowState(Qt::WindowNoState);
    window->resize(1400, 1000);
    ui.cb_center->setCurrentText("Marte");
    QApplication::processEvents();
    const int frame_h = ui.lbl_obj_image->height();
    const int text_h = ui.txt_info->height();
    // The text takes the height left below the picture, down to the bottom of the panel.
    EXPECT_GT(text_h, 150);
    EXPECT_GT(ui.txt_info->mapTo(window->centralWidget(), ui.txt_info->rect().bottomLeft()).y(),
              window->centralWidget()->height() - 30);
    for (int k = 0; k < 20; ++k) {
        window->update_info_panel("Marte");
        QApplication::processEvents();
        ASSERT_EQ(ui.lbl_obj_image->height(), frame_h) << k;
        ASSERT_EQ(ui.txt_info->height(), text_h) << k;
    }
    const QSize shown = ui.lbl_obj_image->pixmap().size();
    const QSize box = ui.lbl_obj_image->contentsRect().size();
    EXPECT_EQ(shown.height(), box.height());
    EXPECT_LE(shown.width(), box.width());
    EXPECT_NEAR(double(shown.width()) / shown.height(), 60.0 / 900.0, 0.02);
}

} // namespace
