// Spectrum extraction on a 6000 x 4000 picture, with decoding measured apart, and the save of a
// 6,000-point spectrum in one transaction.
#include "spectrum/spectrum.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr int WIDTH = 6000;
constexpr int HEIGHT = 4000;
constexpr int CENTRE = HEIGHT / 2;

/// A camera-sized spectrum: noisy sky, a bright trace with emission lines.
const cv::Mat& picture() {
    static const cv::Mat image = [] {
        cv::Mat img(HEIGHT, WIDTH, CV_8UC3);
        cv::RNG rng(42);
        rng.fill(img, cv::RNG::NORMAL, 20, 6);
        img.rowRange(CENTRE - 8, CENTRE + 9) += cv::Scalar(40, 60, 50);
        for (int x = 300; x < WIDTH; x += 700) {
            img(cv::Range(CENTRE - 8, CENTRE + 9), cv::Range(x, x + 3)) +=
                cv::Scalar(120, 150, 140);
        }
        return img;
    }();
    return image;
}

/// The picture written once to temporary files, removed when the program ends.
class PictureFiles {
public:
    PictureFiles() : dir_(std::filesystem::temp_directory_path() / "astralda-bench-spectrum") {
        std::filesystem::create_directories(dir_);
        for (const char* extension : {".png", ".jpg"}) {
            cv::imwrite((dir_ / (std::string("spectrum") + extension)).string(), picture(),
                        {cv::IMWRITE_PNG_COMPRESSION, 1, cv::IMWRITE_JPEG_QUALITY, 95});
        }
    }
    ~PictureFiles() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const char* extension) const {
        return (dir_ / (std::string("spectrum") + extension)).string();
    }

private:
    std::filesystem::path dir_;
};

std::string picture_file(const char* extension) {
    static const PictureFiles files;
    return files.path(extension);
}

void BM_DecodeColour(benchmark::State& state, const char* extension) {
    const std::string path = picture_file(extension);
    for (auto _ : state) {
        cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
        benchmark::DoNotOptimize(bgr.data);
    }
}
BENCHMARK_CAPTURE(BM_DecodeColour, png, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeColour, jpg, ".jpg")->Unit(benchmark::kMillisecond);

/// What "Procesar" does after decoding: grey conversion of the rows in use, sums, background.
/// Arguments: band and background strip heights.
void BM_ExtractAfterDecode(benchmark::State& state) {
    const cv::Mat& bgr = picture();
    for (auto _ : state) {
        spectrum::Spectrum s =
            spectrum::extract_colour(bgr, CENTRE, state.range(0), state.range(1));
        benchmark::DoNotOptimize(s.ys.data());
    }
}
BENCHMARK(BM_ExtractAfterDecode)
    ->Args({3, 3})
    ->Args({31, 20})
    ->Args({4000, 4000})
    ->Unit(benchmark::kMillisecond);

/// For comparison: converting the whole picture to grey first.
void BM_ExtractWholePictureGrey(benchmark::State& state) {
    const cv::Mat& bgr = picture();
    for (auto _ : state) {
        const cv::Mat grey = spectrum::to_grey(bgr);
        spectrum::Spectrum s =
            spectrum::extract(grey, spectrum::band_rows(grey.rows, CENTRE, 3, 3));
        benchmark::DoNotOptimize(s.ys.data());
    }
}
BENCHMARK(BM_ExtractWholePictureGrey)->Unit(benchmark::kMillisecond);

void BM_SaveSpectrum(benchmark::State& state) {
    testing_support::SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO obs_objects (session_id, object_name) VALUES (1, 'Vega')");
    }
    const int n = static_cast<int>(state.range(0));
    spectrum::Spectrum s;
    for (int x = 0; x < n; ++x) {
        s.xs.push_back(x);
        s.ys.push_back(10.0 + (x % 97) / 3.0);
    }
    spectrum::SpectrumRecord record;
    record.session_id = 1;
    record.object_id = 1;
    record.source_path = "espectro.png";
    record.center_row = CENTRE;
    record.utc = "2025-03-07 21:30:00";
    const spectrum::Calibration cal{0.05, 380.0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(spectrum::save_spectrum(fixture.db_path(), record, s, cal));
    }
}
BENCHMARK(BM_SaveSpectrum)->Arg(6000)->Unit(benchmark::kMillisecond);

} // namespace
