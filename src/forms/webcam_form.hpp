#pragma once
// The camera window: lists the cameras found, shows the live picture of one and saves single
// frames as PNG files in the data folder's "captures".

#include "forms/capture_device.hpp"

#include <QDialog>

#include <memory>

class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class WebcamForm : public QDialog {
    Q_OBJECT

public:
    /// Probes camera indices 0 to 2 through `factory` before returning.
    explicit WebcamForm(QWidget* parent = nullptr,
                        CaptureFactory factory = default_capture_factory());
    ~WebcamForm() override;

    void start_camera();
    void stop_camera();
    void capture_image();
    void update_frame();

    /// Closing by any route (accept, reject, the close control) stops the camera first.
    void done(int result) override;

    /// The device in use, or none; at most one at a time.
    CaptureDevice* device() const { return capture.get(); }

    /// Milliseconds between frames while running.
    static constexpr int FRAME_INTERVAL_MS = 30;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void init_ui();
    void scan_cameras();
    void release_device();

    QTimer* timer = nullptr;
    QComboBox* cb_cams = nullptr;
    QLineEdit* txt_exp = nullptr;
    QLabel* lbl_video = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;
    QPushButton* btn_capture = nullptr;
    QPushButton* btn_close = nullptr;
    CaptureFactory factory_;
    std::unique_ptr<CaptureDevice> capture;
};
