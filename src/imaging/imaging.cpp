#include "imaging/imaging.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

namespace {

#if defined(_WIN32)
constexpr int CAPTURE_API = cv::CAP_MSMF;
#elif defined(__linux__)
constexpr int CAPTURE_API = cv::CAP_V4L2;
#else
constexpr int CAPTURE_API = cv::CAP_ANY;
#endif

class VideoCaptureCamera : public imaging::Camera {
public:
    bool open(int index) override { return capture_.open(index, CAPTURE_API); }
    bool isOpened() const override { return capture_.isOpened(); }
    bool read(cv::Mat& frame) override { return capture_.read(frame); }
    void release() override { capture_.release(); }

private:
    cv::VideoCapture capture_;
};

cv::Mat read_image(const std::string& path, imaging::Decode mode) {
    return cv::imread(path,
                      mode == imaging::Decode::grey ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
}

bool write_image(const std::string& path, const cv::Mat& image) {
    return cv::imwrite(path, image);
}

std::unique_ptr<imaging::Camera> new_camera() {
    return std::make_unique<VideoCaptureCamera>();
}

constexpr imaging::Api API = {read_image, write_image, new_camera};

} // namespace

extern "C" const imaging::Api* astralda_imaging_api(int version) {
    return version == imaging::API_VERSION ? &API : nullptr;
}
