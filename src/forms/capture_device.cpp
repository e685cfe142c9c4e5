#include "forms/capture_device.hpp"

#include "forms/imaging_module.hpp"

#include <cstdio>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Descriptor calls under their names on each platform.
#ifdef _WIN32
int fd_dup(int fd) {
    return _dup(fd);
}
int fd_dup2(int from, int to) {
    return _dup2(from, to);
}
int fd_close(int fd) {
    return _close(fd);
}
int fd_open_null() {
    return _open("NUL", _O_WRONLY);
}
#else
int fd_dup(int fd) {
    return ::dup(fd);
}
int fd_dup2(int from, int to) {
    return ::dup2(from, to);
}
int fd_close(int fd) {
    return ::close(fd);
}
int fd_open_null() {
    return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}
#endif

// A camera of the imaging module, made when the device is first opened.
class VideoCaptureDevice : public CaptureDevice {
public:
    bool open(int index) override {
        if (!camera_) {
            camera_ = imaging_api().new_camera();
        }
        return camera_->open(index);
    }
    bool isOpened() const override { return camera_ && camera_->isOpened(); }
    bool read(cv::Mat& frame) override { return camera_ && camera_->read(frame); }
    void release() override {
        if (camera_) {
            camera_->release();
        }
    }

private:
    std::unique_ptr<imaging::Camera> camera_;
};

} // namespace

CaptureFactory default_capture_factory() {
    return [](int) -> std::unique_ptr<CaptureDevice> {
        return std::make_unique<VideoCaptureDevice>();
    };
}

StderrSilencer::StderrSilencer() {
    std::fflush(stderr);
    saved_fd_ = fd_dup(2);
    if (saved_fd_ < 0) {
        return; // nothing to restore later, so leave the stream as it is
    }
    const int null_fd = fd_open_null();
    if (null_fd >= 0) {
        fd_dup2(null_fd, 2);
        fd_close(null_fd);
    }
}

StderrSilencer::~StderrSilencer() {
    if (saved_fd_ < 0) {
        return;
    }
    std::fflush(stderr);
    fd_dup2(saved_fd_, 2);
    fd_close(saved_fd_);
}
