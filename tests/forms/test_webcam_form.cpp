// The camera window against fake devices whose frames the tests generate: probing with standard
// error silenced, live view, "Detener", captures named by local time, failures that are reported,
// and the camera released on every way of closing. One test uses a real camera when present.

#include "common/clock.hpp"
#include "database/data_folder.hpp"
#include "forms/webcam_form.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::ScriptedPrompts;

namespace {

/// The cameras of a fake computer. Like real devices, an index is held by one opener at a time.
struct FakeCameras {
    std::set<int> present;
    std::set<int> throwing;  ///< open() throws, as some back-ends do
    bool refuse = false;     ///< present devices refuse to open (taken by another program)
    bool noisy = false;      ///< open() complains on standard error
    std::map<int, int> held; ///< index -> devices holding it open
    std::vector<int> asked;  ///< indices asked of the factory, in order
    std::deque<cv::Mat> frames;

    int held_total() const {
        int n = 0;
        for (const auto& [index, count] : held) {
            n += count;
        }
        return n;
    }
};

class FakeDevice : public CaptureDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakeCameras> cams) : cams_(std::move(cams)) {}

    bool open(int index) override {
        if (cams_->noisy) {
            std::fputs("ruido del back-end\n", stderr);
            const char raw[] = "ruido en bruto\n";
            [[maybe_unused]] const auto n = ::write(2, raw, sizeof raw - 1);
        }
        if (cams_->throwing.count(index) > 0) {
            throw std::runtime_error("back-end roto");
        }
        if (cams_->present.count(index) == 0 || cams_->refuse || cams_->held[index] > 0) {
            return false;
        }
        index_ = index;
        ++cams_->held[index];
        return true;
    }
    bool isOpened() const override { return index_ >= 0; }
    bool read(cv::Mat& frame) override {
        if (index_ < 0 || cams_->frames.empty()) {
            return false;
        }
        frame = cams_->frames.front();
        cams_->frames.pop_front();
        return true;
    }
    void release() override {
        if (index_ >= 0) {
            --cams_->held[index_];
            index_ = -1;
        }
    }

private:
    std::shared_ptr<FakeCameras> cams_;
    int index_ = -1;
};

CaptureFactory fake_factory(const std::shared_ptr<FakeCameras>& cams) {
    return [cams](int index) -> std::unique_ptr<CaptureDevice> {
        cams->asked.push_back(index);
        return std::make_unique<FakeDevice>(cams);
    };
}

/// A frame with distinct blue, green and red, so a swapped colour order shows.
cv::Mat frame(int w, int h, cv::Vec3b bgr) {
    return cv::Mat(h, w, CV_8UC3, cv::Scalar(bgr));
}

QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) {
        out << box->itemText(i) + "=" + box->itemData(i).toString();
    }
    return out;
}

// The camera window's widgets (and its frame timer), found by their object names.
struct WebcamWidgets {
    QTimer* timer = nullptr;
    QComboBox* cb_cams = nullptr;
    QLineEdit* txt_exp = nullptr;
    QLabel* lbl_video = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;
    QPushButton* btn_capture = nullptr;
    QPushButton* btn_close = nullptr;
};

// Finds every widget of the window; a missing one fails the test (require).
void find_widgets(WebcamForm& form, WebcamWidgets& ui) {
    ui.timer = require<QTimer>(form, "timer");
    ui.cb_cams = require<QComboBox>(form, "cb_cams");
    ui.txt_exp = require<QLineEdit>(form, "txt_exp");
    ui.lbl_video = require<QLabel>(form, "lbl_video");
    ui.btn_start = require<QPushButton>(form, "btn_start");
    ui.btn_stop = require<QPushButton>(form, "btn_stop");
    ui.btn_capture = require<QPushButton>(form, "btn_capture");
    ui.btn_close = require<QPushButton>(form, "btn_close");
}

class WebcamFormTest : public testing::Test {
protected:
    void SetUp() override {
        cams->present = {0};
        set_fixed_now(QDateTime(QDate(2025, 3, 7), QTime(21, 30, 0), Qt::LocalTime));
    }
    void TearDown() override { set_fixed_now(QDateTime()); }

    testing_support::TempAppRoot root;
    ScriptedPrompts prompts;
    std::shared_ptr<FakeCameras> cams = std::make_shared<FakeCameras>();
};

} // namespace

TEST_F(WebcamFormTest, ProbeListsIndicesZeroToTwoThatOpenAndReleasesThem) {
    struct Case {
        std::set<int> present;
        std::set<int> throwing;
        QStringList expected;
    };
    const Case cases[] = {
        {{0}, {}, {"Cámara 0=0"}},
        {{0, 2}, {}, {"Cámara 0=0", "Cámara 2=2"}},
        {{3}, {}, {}},
        {{}, {}, {}},
        {{1, 2}, {0, 2}, {"Cámara 1=1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.join(",").toStdString());
        cams->present = c.present;
        cams->throwing = c.throwing;
        cams->asked.clear();
        WebcamForm form(nullptr, fake_factory(cams));
        WebcamWidgets ui;
        ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
        EXPECT_EQ(items(ui.cb_cams), c.expected);
        EXPECT_EQ(cams->asked, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(cams->held_total(), 0) << "a probed device was left open";
        EXPECT_EQ(form.device(), nullptr);
    }
}

TEST_F(WebcamFormTest, BuildsTheStoppedWindow) {
    WebcamForm form(nullptr, fake_factory(cams));
    WebcamWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    EXPECT_EQ(form.windowTitle(), "Captura de Webcam / ZWO");
    EXPECT_EQ(form.size(), QSize(800, 600));
    EXPECT_EQ(ui.txt_exp->text(), "Auto");
    EXPECT_FALSE(ui.txt_exp->isEnabled());
    EXPECT_EQ(ui.lbl_video->text(), "Seleccione una cámara y pulse Iniciar.");
    EXPECT_EQ(ui.lbl_video->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(ui.timer->isActive());
    EXPECT_EQ(ui.btn_capture->text(), "Capturar Imagen");
    EXPECT_EQ(ui.btn_capture->styleSheet(),
              "font-weight: bold; background-color: #2196F3; color: white;");
}

TEST_F(WebcamFormTest, ProbeSilencesStandardErrorAndAlwaysRestoresIt) {
    // Standard error goes to a file for the test, so what reaches it can be read back.
    const auto log = root.path() / "stderr.txt";
    std::fflush(stderr);
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);

    cams->present = {0, 2};
    cams->throwing = {1}; // the probe of index 1 fails half way
    cams->noisy = true;
    {
        WebcamForm form(nullptr, fake_factory(cams));
        const auto* cb_cams = require<QComboBox>(form, "cb_cams");
        EXPECT_EQ(cb_cams->count(), 2);
    }
    std::fputs("tras la busqueda\n", stderr);
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "tras la busqueda\n");
}

TEST_F(WebcamFormTest, LiveViewShowsFramesScaledInTheirColours) {
    WebcamForm form(nullptr, fake_factory(cams));
    WebcamWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    ui.lbl_video->resize(400, 400);
    QTest::mouseClick(ui.btn_start, Qt::LeftButton);
    ASSERT_NE(form.device(), nullptr);
    EXPECT_TRUE(form.device()->isOpened());
    EXPECT_TRUE(ui.timer->isActive());
    EXPECT_EQ(ui.timer->interval(), 30);
    EXPECT_TRUE(prompts.shown.empty());

    // Pure blue in OpenCV's order; the timer itself delivers the frame.
    cams->frames.push_back(frame(200, 100, {255, 0, 0}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.lbl_video->pixmap().isNull(); }, 2000));
    const QPixmap shown = ui.lbl_video->pixmap();
    EXPECT_EQ(shown.size(), QSize(400, 200)) << "scaled to the area, aspect kept";
    EXPECT_EQ(shown.toImage().pixelColor(200, 100), QColor(0, 0, 255));

    // Frames that cannot be read or shown leave the picture as it was.
    const qint64 key = shown.cacheKey();
    form.update_frame(); // nothing queued: the read fails
    cams->frames.push_back(cv::Mat(10, 10, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5)));
    form.update_frame();
    EXPECT_EQ(ui.lbl_video->pixmap().cacheKey(), key);
    // A grey camera is shown too.
    cams->frames.push_back(cv::Mat(50, 100, CV_8UC1, cv::Scalar(200)));
    form.update_frame();
    EXPECT_EQ(ui.lbl_video->pixmap().toImage().pixelColor(10, 10), QColor(200, 200, 200));

    QTest::mouseClick(ui.btn_stop, Qt::LeftButton);
    EXPECT_FALSE(ui.timer->isActive());
    EXPECT_EQ(form.device(), nullptr);
    EXPECT_EQ(cams->held_total(), 0);
    EXPECT_EQ(ui.lbl_video->text(), "Cámara detenida.");
    EXPECT_TRUE(ui.lbl_video->pixmap().isNull());
}

TEST_F(WebcamFormTest, WindowStillShrinksWhileShowingFrames) {
    WebcamForm form(nullptr, fake_factory(cams));
    WebcamWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(ui.btn_start, Qt::LeftButton);
    ui.timer->stop();
    cams->frames.push_back(frame(1920, 1080, {0, 128, 255}));
    form.update_frame();
    ASSERT_FALSE(ui.lbl_video->pixmap().isNull());
    form.resize(560, 420);
    QApplication::processEvents();
    EXPECT_LE(form.width(), 560);
    EXPECT_LE(ui.lbl_video->height(), 420);
    form.close();
}

TEST_F(WebcamFormTest, StartingAgainSwitchesToTheSelectedCamera) {
    cams->present = {0, 1};
    WebcamForm form(nullptr, fake_factory(cams));
    WebcamWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    QTest::mouseClick(ui.btn_start, Qt::LeftButton);
    EXPECT_EQ(cams->held[0], 1);
    ui.cb_cams->setCurrentIndex(1);
    QTest::mouseClick(ui.btn_start, Qt::LeftButton);
    EXPECT_EQ(cams->held[0], 0);
    EXPECT_EQ(cams->held[1], 1);
    EXPECT_TRUE(ui.timer->isActive());
    form.stop_camera();
}

TEST_F(WebcamFormTest, StartFailuresAndCapturesWithoutACamera) {
    {
        cams->present = {};
        WebcamForm form(nullptr, fake_factory(cams));
        WebcamWidgets ui;
        ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
        const QString none = "No se encontró ninguna cámara (se probaron los dispositivos 0 a 2). "
                             "Conecte una cámara y vuelva a abrir esta ventana.";
        EXPECT_EQ(ui.lbl_video->text(), none) << "the window says so before any click";
        cams->asked.clear();
        ui.lbl_video->clear();
        QTest::mouseClick(ui.btn_start, Qt::LeftButton);
        EXPECT_TRUE(cams->asked.empty()) << "an empty list opens nothing";
        ASSERT_EQ(prompts.shown.size(), 1U) << "the click says why nothing starts";
        EXPECT_EQ(prompts.last().kind, "warning");
        EXPECT_EQ(prompts.last().text, none);
        EXPECT_EQ(ui.lbl_video->text(), none);
        QTest::mouseClick(ui.btn_capture, Qt::LeftButton);
        EXPECT_EQ(prompts.last().text, "La cámara no está iniciada.");
    }
    cams->present = {0};
    WebcamForm form(nullptr, fake_factory(cams));
    WebcamWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    cams->frames.assign(5, frame(8, 8, {1, 2, 3}));
    enum Step { NOT_STARTED, STOPPED, FAILED_START };
    for (const Step step : {NOT_STARTED, STOPPED, FAILED_START}) {
        SCOPED_TRACE(step);
        if (step == STOPPED) {
            QTest::mouseClick(ui.btn_start, Qt::LeftButton);
            QTest::mouseClick(ui.btn_stop, Qt::LeftButton);
        } else if (step == FAILED_START) {
            cams->refuse = true; // another program took it after the probe
            prompts.clear();
            QTest::mouseClick(ui.btn_start, Qt::LeftButton);
            EXPECT_EQ(prompts.last().kind, "warning");
            EXPECT_EQ(prompts.last().title, "Error");
            const QString failed = "No se pudo abrir la Cámara 0 (dispositivo 0): puede estar "
                                   "desconectada o en uso por otro programa.";
            EXPECT_EQ(prompts.last().text, failed);
            EXPECT_EQ(ui.lbl_video->text(), failed);
            ASSERT_NE(form.device(), nullptr) << "the unopened device stays held";
            EXPECT_FALSE(form.device()->isOpened());
        }
        prompts.clear();
        QTest::mouseClick(ui.btn_capture, Qt::LeftButton);
        ASSERT_EQ(prompts.shown.size(), 1U);
        EXPECT_EQ(prompts.last().kind, "warning");
        EXPECT_EQ(prompts.last().title, "Error");
        EXPECT_EQ(prompts.last().text, "La cámara no está iniciada.");
        EXPECT_FALSE(std::filesystem::exists("data/captures"));
    }
}

TEST_F(WebcamFormTest, CaptureWritesThePngNamedByLocalTime) {
    WebcamForm form(nullptr, fake_factory(cams));
    WebcamWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    QTest::mouseClick(ui.btn_start, Qt::LeftButton);
    ui.timer->stop(); // the test reads the frames itself
    ASSERT_FALSE(std::filesystem::exists("data/captures"));

    // In the data folder, whatever the working folder.
    const QString name = QString::fromStdString(
        (db::data_dir() / "captures" / "capture_20250307_213000.png").string());
    const cv::Vec3b colours[] = {{10, 120, 250}, {200, 30, 90}};
    for (const cv::Vec3b& colour : colours) {
        // Two captures in the same second: the later replaces the earlier.
        cams->frames.push_back(frame(64, 48, colour));
        prompts.clear();
        QTest::mouseClick(ui.btn_capture, Qt::LeftButton);
        ASSERT_EQ(prompts.shown.size(), 1U);
        EXPECT_EQ(prompts.last().kind, "information");
        EXPECT_EQ(prompts.last().title, "Éxito");
        EXPECT_EQ(prompts.last().text, "Imagen guardada en:\n" + name);
        const cv::Mat saved = cv::imread(name.toStdString(), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(saved.type(), CV_8UC3);
        EXPECT_EQ(saved.size(), cv::Size(64, 48));
        EXPECT_EQ(saved.at<cv::Vec3b>(10, 10), colour) << "written in the order read";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("data/captures"),
                            std::filesystem::directory_iterator{}),
              1);

    // A frame that cannot be read: nothing written, and the click says so.
    set_fixed_now(QDateTime(QDate(2025, 3, 7), QTime(21, 30, 1), Qt::LocalTime));
    prompts.clear();
    QTest::mouseClick(ui.btn_capture, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1U);
    EXPECT_EQ(prompts.last().kind, "warning");
    EXPECT_EQ(prompts.last().text, "La cámara no ha entregado ninguna imagen; no se ha guardado "
                                   "nada. Inténtelo de nuevo.");
    EXPECT_FALSE(std::filesystem::exists("data/captures/capture_20250307_213001.png"));
    form.stop_camera();
}

TEST_F(WebcamFormTest, CaptureFailuresAreReportedNeverAsSuccess) {
    struct Case {
        const char* what;
        void (*block)();
    };
    const Case cases[] = {
        {"folder cannot be created",
         [] { std::ofstream("data") << "a file where the folder should be"; }},
        {"file cannot be written",
         [] { std::filesystem::create_directories("data/captures/capture_20250307_213000.png"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("data");
        c.block();
        WebcamForm form(nullptr, fake_factory(cams));
        WebcamWidgets ui;
        ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
        QTest::mouseClick(ui.btn_start, Qt::LeftButton);
        ui.timer->stop();
        cams->frames.push_back(frame(16, 16, {1, 2, 3}));
        prompts.clear();
        QTest::mouseClick(ui.btn_capture, Qt::LeftButton);
        ASSERT_EQ(prompts.shown.size(), 1U);
        EXPECT_EQ(prompts.last().kind, "critical");
        EXPECT_EQ(prompts.last().title, "Error");
        EXPECT_TRUE(prompts.last().text.startsWith("No se pudo"))
            << prompts.last().text.toStdString();
        EXPECT_EQ(prompts.count("information"), 0);
    }
}

TEST_F(WebcamFormTest, EveryWayOfClosingReleasesTheCamera) {
    struct Route {
        const char* what;
        void (*close)(WebcamForm&, const WebcamWidgets&);
    };
    const Route routes[] = {
        {"Cerrar",
         [](WebcamForm&, const WebcamWidgets& ui) {
             QTest::mouseClick(ui.btn_close, Qt::LeftButton);
         }},
        {"Escape",
         [](WebcamForm& f, const WebcamWidgets&) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"close control", [](WebcamForm& f, const WebcamWidgets&) { f.close(); }},
        {"done", [](WebcamForm& f, const WebcamWidgets&) { f.done(QDialog::Accepted); }},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.what);
        {
            WebcamForm form(nullptr, fake_factory(cams));
            WebcamWidgets ui;
            ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            QTest::mouseClick(ui.btn_start, Qt::LeftButton);
            ASSERT_EQ(cams->held_total(), 1);
            r.close(form, ui);
            EXPECT_FALSE(form.isVisible());
            EXPECT_FALSE(ui.timer->isActive());
            EXPECT_EQ(cams->held_total(), 0);
            EXPECT_EQ(form.device(), nullptr);
        }
        // Free at once for the next window.
        WebcamForm again(nullptr, fake_factory(cams));
        WebcamWidgets ui_again;
        ASSERT_NO_FATAL_FAILURE(find_widgets(again, ui_again));
        prompts.clear();
        QTest::mouseClick(ui_again.btn_start, Qt::LeftButton);
        EXPECT_TRUE(prompts.shown.empty());
        EXPECT_EQ(cams->held_total(), 1);
        again.stop_camera();
    }
    {
        WebcamForm form(nullptr, fake_factory(cams));
        WebcamWidgets ui;
        ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
        QTest::mouseClick(ui.btn_start, Qt::LeftButton);
    } // destroyed without closing
    EXPECT_EQ(cams->held_total(), 0);
}

TEST(StderrSilencer, RestoresTheStreamWhenTheScopeThrows) {
    struct stat before {};
    ASSERT_EQ(::fstat(2, &before), 0);
    try {
        const StderrSilencer quiet;
        struct stat during {};
        ASSERT_EQ(::fstat(2, &during), 0);
        struct stat null_dev {};
        ASSERT_EQ(::stat("/dev/null", &null_dev), 0);
        EXPECT_EQ(during.st_rdev, null_dev.st_rdev);
        throw std::runtime_error("probe failed");
    } catch (const std::runtime_error&) {
    }
    struct stat after {};
    ASSERT_EQ(::fstat(2, &after), 0);
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// Only when asked (ASTRALDA_REAL_CAMERA=1): a camera that happens to be plugged in, or busy in
// another program, must not decide the outcome of an ordinary run.
TEST(RealCamera, OpensShowsAFrameAndReleases) {
    if (qEnvironmentVariable("ASTRALDA_REAL_CAMERA") != QLatin1String("1")) {
        GTEST_SKIP() << "set ASTRALDA_REAL_CAMERA=1 to try the camera of this computer";
    }
    testing_support::TempAppRoot root;
    ScriptedPrompts prompts;
    WebcamForm form;
    WebcamWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    if (ui.cb_cams->count() == 0) {
        GTEST_SKIP() << "no camera on this computer";
    }
    ui.lbl_video->resize(320, 240);
    QTest::mouseClick(ui.btn_start, Qt::LeftButton);
    ASSERT_TRUE(prompts.shown.empty()) << prompts.last().text.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ui.lbl_video->pixmap().isNull(); }, 5000));
    form.stop_camera();
    EXPECT_EQ(form.device(), nullptr);
}
