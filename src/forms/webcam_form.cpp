#include "forms/webcam_form.hpp"

#include "common/clock.hpp"
#include "common/prompts.hpp"
#include "database/data_folder.hpp"
#include "forms/imaging_module.hpp"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <system_error>

namespace {

constexpr int PROBED_CAMERAS = 3;

/// The frame in red-green-blue order, or empty for a kind of frame that cannot be shown. Cameras
/// normally give 8-bit blue-green-red; some give grey or blue-green-red-alpha.
cv::Mat to_rgb(const cv::Mat& frame) {
    if (frame.empty() || frame.depth() != CV_8U) {
        return {};
    }
    cv::Mat rgb;
    switch (frame.channels()) {
    case 3:
        cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
        break;
    case 1:
        cv::cvtColor(frame, rgb, cv::COLOR_GRAY2RGB);
        break;
    case 4:
        cv::cvtColor(frame, rgb, cv::COLOR_BGRA2RGB);
        break;
    default:
        break;
    }
    return rgb;
}

/// What the window says when the probe found no camera.
QString no_camera_text() {
    return QStringLiteral("No se encontró ninguna cámara (se probaron los dispositivos 0 a %1). "
                          "Conecte una cámara y vuelva a abrir esta ventana.")
        .arg(PROBED_CAMERAS - 1);
}

} // namespace

WebcamForm::WebcamForm(QWidget* parent, CaptureFactory factory)
    : QDialog(parent), factory_(std::move(factory)) {
    setWindowTitle("Captura de Webcam / ZWO");
    resize(800, 600);
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    connect(timer, &QTimer::timeout, this, &WebcamForm::update_frame);
    init_ui();
}

WebcamForm::~WebcamForm() {
    timer->stop();
    release_device();
}

void WebcamForm::init_ui() {
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    cb_cams = new QComboBox;
    cb_cams->setObjectName(QStringLiteral("cb_cams"));
    btn_start = new QPushButton("Iniciar");
    btn_start->setObjectName(QStringLiteral("btn_start"));
    btn_stop = new QPushButton("Detener");
    btn_stop->setObjectName(QStringLiteral("btn_stop"));
    btn_capture = new QPushButton("Capturar Imagen");
    btn_capture->setObjectName(QStringLiteral("btn_capture"));
    btn_capture->setStyleSheet("font-weight: bold; background-color: #2196F3; color: white;");
    top->addWidget(new QLabel("Cámara:"));
    top->addWidget(cb_cams);
    scan_cameras();
    top->addWidget(btn_start);
    top->addWidget(btn_stop);
    top->addStretch();
    top->addWidget(btn_capture);
    layout->addLayout(top);

    auto* exposure = new QHBoxLayout;
    txt_exp = new QLineEdit("Auto");
    txt_exp->setObjectName(QStringLiteral("txt_exp"));
    txt_exp->setEnabled(false);
    exposure->addWidget(new QLabel("Exposición (ms):"));
    exposure->addWidget(txt_exp);
    exposure->addStretch();
    layout->addLayout(exposure);

    lbl_video =
        new QLabel(cb_cams->count() > 0 ? QStringLiteral("Seleccione una cámara y pulse Iniciar.")
                                        : no_camera_text());
    lbl_video->setObjectName(QStringLiteral("lbl_video"));
    lbl_video->setAlignment(Qt::AlignCenter);
    lbl_video->setStyleSheet("background-color: black; color: white;");
    // The picture follows the window; without this the last frame's size would keep the window
    // from shrinking.
    lbl_video->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    lbl_video->setMinimumSize(1, 1);
    layout->addWidget(lbl_video, 1);

    btn_close = new QPushButton("Cerrar");
    btn_close->setObjectName(QStringLiteral("btn_close"));
    layout->addWidget(btn_close);

    connect(btn_start, &QPushButton::clicked, this, &WebcamForm::start_camera);
    connect(btn_stop, &QPushButton::clicked, this, &WebcamForm::stop_camera);
    connect(btn_capture, &QPushButton::clicked, this, &WebcamForm::capture_image);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
}

void WebcamForm::scan_cameras() {
    for (int i = 0; i < PROBED_CAMERAS; ++i) {
        bool found = false;
        try {
            const StderrSilencer quiet;
            std::unique_ptr<CaptureDevice> probe = factory_(i);
            if (probe && probe->open(i) && probe->isOpened()) {
                found = true;
            }
            if (probe) {
                probe->release();
            }
        } catch (const std::exception&) {
            // A back-end that throws for an index has no usable camera there.
            found = false;
        }
        if (found) {
            cb_cams->addItem(QString("Cámara %1").arg(i), i);
        }
    }
}

void WebcamForm::release_device() {
    if (capture) {
        capture->release();
        capture.reset();
    }
}

void WebcamForm::start_camera() {
    if (cb_cams->count() == 0) {
        lbl_video->setText(no_camera_text());
        prompts().warning(this, "Error", no_camera_text());
        return;
    }
    release_device();
    const int index = cb_cams->currentData().toInt();
    capture = factory_(index);
    bool opened = false;
    try {
        opened = capture && capture->open(index) && capture->isOpened();
    } catch (const std::exception&) {
        opened = false;
    }
    if (opened) {
        timer->start(FRAME_INTERVAL_MS);
    } else {
        // The unopened device stays held: frames read nothing and a capture reports that the
        // camera is not started.
        const QString text = QStringLiteral("No se pudo abrir la %1 (dispositivo %2): puede estar "
                                            "desconectada o en uso por otro programa.")
                                 .arg(cb_cams->currentText())
                                 .arg(index);
        lbl_video->setText(text);
        prompts().warning(this, "Error", text);
    }
}

void WebcamForm::stop_camera() {
    timer->stop();
    release_device();
    lbl_video->setText("Cámara detenida.");
}

void WebcamForm::update_frame() {
    if (!capture) {
        return;
    }
    cv::Mat frame;
    try {
        if (!capture->isOpened() || !capture->read(frame)) {
            return;
        }
    } catch (const std::exception&) {
        return;
    }
    const cv::Mat rgb = to_rgb(frame);
    if (rgb.empty()) {
        return;
    }
    // Wraps the converted pixels without copying; the pixmap copies them before rgb goes.
    const QImage image(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step),
                       QImage::Format_RGB888);
    const QPixmap pixmap = QPixmap::fromImage(image);
    lbl_video->setPixmap(pixmap.scaled(lbl_video->width(), lbl_video->height(), Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation));
}

void WebcamForm::capture_image() {
    if (!capture || !capture->isOpened()) {
        prompts().warning(this, "Error", "La cámara no está iniciada.");
        return;
    }
    cv::Mat frame;
    bool read = false;
    try {
        read = capture->read(frame) && !frame.empty();
    } catch (const std::exception&) {
        read = false;
    }
    if (!read) {
        prompts().warning(this, "Error",
                          "La cámara no ha entregado ninguna imagen; no se ha guardado nada. "
                          "Inténtelo de nuevo.");
        return;
    }

    const std::filesystem::path folder = db::data_dir() / db::CAPTURES_DIR;
    const QString shown_folder = QString::fromStdString(folder.string());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        const QString reason =
            ec ? QString::fromLocal8Bit(ec.message().c_str()) : QString("no es una carpeta");
        prompts().critical(this, "Error",
                           QString("No se pudo crear la carpeta %1: %2").arg(shown_folder, reason));
        return;
    }

    const QString name =
        QString("%1/capture_%2.png").arg(shown_folder, now_local().toString("yyyyMMdd_HHmmss"));
    bool written = false;
    QString reason;
    try {
        // Written as read: the PNG writer expects OpenCV's blue-green-red order.
        written = imaging_api().write_image(name.toStdString(), frame);
    } catch (const std::exception& e) { // cv::Exception, or the module not loaded
        reason = QString::fromUtf8(e.what());
    }
    if (!written) {
        QString text = "No se pudo guardar la imagen en:\n" + name;
        if (!reason.isEmpty()) {
            text += "\n" + reason;
        }
        prompts().critical(this, "Error", text);
        return;
    }
    prompts().information(this, "Éxito", "Imagen guardada en:\n" + name);
}

void WebcamForm::done(int result) {
    stop_camera();
    QDialog::done(result);
}

void WebcamForm::closeEvent(QCloseEvent* event) {
    stop_camera();
    QDialog::closeEvent(event);
}
