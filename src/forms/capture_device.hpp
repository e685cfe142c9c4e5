#pragma once
// The camera seam: the capture window reaches video devices only through this small interface and
// a factory, so tests can supply devices that generate their own frames.

#include <opencv2/core/mat.hpp>

#include <functional>
#include <memory>

/// One video device, opened by index.
class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    /// Opens the device with the given index; returns whether it opened.
    virtual bool open(int index) = 0;
    virtual bool isOpened() const = 0;
    /// Grabs and decodes the next frame (8-bit, blue-green-red order); false when none came.
    virtual bool read(cv::Mat& frame) = 0;
    /// Closes the device; harmless when it is not open.
    virtual void release() = 0;
};

/// Makes the (unopened) device for one camera index.
using CaptureFactory = std::function<std::unique_ptr<CaptureDevice>(int index)>;

/// The system's cameras through OpenCV: Video4Linux on Linux, Media Foundation on Windows, the
/// platform's default back-end elsewhere.
CaptureFactory default_capture_factory();

/// Sends the process's standard error (descriptor 2) to the null device for its lifetime and
/// restores it on destruction, however the scope is left. Capture back-ends complain loudly on
/// standard error about devices that are absent; a probe should not litter the console.
class StderrSilencer {
public:
    StderrSilencer();
    ~StderrSilencer();
    StderrSilencer(const StderrSilencer&) = delete;
    StderrSilencer& operator=(const StderrSilencer&) = delete;

private:
    int saved_fd_ = -1;
};
