#pragma once
// Image files and cameras through OpenCV's image-file and video modules (imgcodecs, videoio),
// which with their codecs and capture back-ends pull in more shared libraries than the rest of
// the program together. They live in a module of their own (astralda_imaging) that the windows
// load the first time they read or write a picture or open a camera, so that a start of the
// program that never does neither loads nor links them. No Qt, nothing else of the program.

#include <opencv2/core/mat.hpp>

#include <memory>
#include <string>

namespace imaging {

/// How a picture is decoded: 8-bit grey, or 8-bit blue-green-red.
enum class Decode { grey, colour };

/// One camera of the system, opened by index on the platform's capture back-end.
class Camera {
public:
    virtual ~Camera() = default;
    virtual bool open(int index) = 0;
    virtual bool isOpened() const = 0;
    /// Grabs and decodes the next frame (8-bit, blue-green-red order); false when none came.
    virtual bool read(cv::Mat& frame) = 0;
    virtual void release() = 0;
};

/// What the module offers. OpenCV's errors arrive as cv::Exception (defined in its core, which
/// the program links too).
struct Api {
    /// cv::imread of a file name in the file system's own encoding; empty when unreadable.
    cv::Mat (*read_image)(const std::string& path, Decode mode);
    /// cv::imwrite: the format from the name's extension, pixels in blue-green-red order.
    bool (*write_image)(const std::string& path, const cv::Mat& image);
    /// A camera not yet opened.
    std::unique_ptr<Camera> (*new_camera)();
};

/// Changes whenever Api changes, so a module of another build is refused rather than called.
inline constexpr int API_VERSION = 1;

/// The name of the module's one entry point.
inline constexpr const char* ENTRY_POINT = "astralda_imaging_api";

} // namespace imaging

/// The module's entry point: its functions, or nullptr when `version` is not its API_VERSION.
extern "C" const imaging::Api* astralda_imaging_api(int version);
