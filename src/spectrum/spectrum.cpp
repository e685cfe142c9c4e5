#include "spectrum/spectrum.hpp"

#include "io/number_text.hpp"
#include "observations/observation_log.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace spectrum {
namespace {

std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

/// from_chars takes no leading plus sign; the fields accept one.
std::string_view drop_plus(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    return text;
}

std::string quoted(std::string_view text) {
    return "«" + std::string(text) + "»";
}

/// Per-column sums of the band and of each strip, fed with grey rows in any grouping.
class ColumnSums {
public:
    ColumnSums(const BandRows& rows, int width)
        : rows_(rows), band_(width, 0U), upper_(width, 0U), lower_(width, 0U) {}

    /// Adds the rows of `grey` (8-bit, one channel), whose row 0 is image row `first`.
    void add(const cv::Mat& grey, int first) {
        const int w = grey.cols;
        for (int i = 0; i < grey.rows; ++i) {
            const int r = first + i;
            std::vector<std::uint32_t>* sums = nullptr;
            if (r >= rows_.t0 && r < rows_.r0) {
                sums = &upper_;
            } else if (r >= rows_.r0 && r < rows_.r1) {
                sums = &band_;
            } else if (r >= rows_.r1 && r < rows_.b1) {
                sums = &lower_;
            } else {
                continue;
            }
            const std::uint8_t* row = grey.ptr<std::uint8_t>(i);
            std::uint32_t* acc = sums->data();
            for (int x = 0; x < w; ++x) {
                acc[x] += row[x];
            }
        }
    }

    Spectrum net() const {
        const int w = static_cast<int>(band_.size());
        const double band_n = rows_.r1 - rows_.r0;
        const double upper_n = rows_.r0 - rows_.t0;
        const double lower_n = rows_.b1 - rows_.r1;
        Spectrum out;
        out.xs.resize(w);
        out.ys.resize(w);
        for (int x = 0; x < w; ++x) {
            const double signal = band_[x] / band_n;
            const double up = upper_n > 0 ? upper_[x] / upper_n : 0.0;
            const double low = lower_n > 0 ? lower_[x] / lower_n : 0.0;
            // Always the half-sum, even when a strip is cut off by the image's edge: a band at
            // the top or bottom then subtracts half the other strip's mean.
            const double background = (up + low) / 2.0;
            const double net = signal - background;
            out.xs[x] = x;
            out.ys[x] = net < 0.0 ? 0.0 : net;
        }
        return out;
    }

private:
    BandRows rows_;
    std::vector<std::uint32_t> band_;
    std::vector<std::uint32_t> upper_;
    std::vector<std::uint32_t> lower_;
};

void check_rows(const BandRows& rows, int h) {
    if (rows.t0 < 0 || rows.t0 > rows.r0 || rows.r0 >= rows.r1 || rows.r1 > rows.b1 ||
        rows.b1 > h) {
        throw std::invalid_argument("filas fuera de la imagen");
    }
}

/// Rows converted to grey at a time: small enough that the colour and grey buffers stay in the
/// processor's cache, large enough that each conversion call is worth its overhead.
constexpr int CHUNK_ROWS = 16;

} // namespace

BandRows band_rows(int h, std::int64_t center_row, std::int64_t band_px,
                   std::int64_t background_px) {
    if (h < 1) {
        throw std::invalid_argument("la imagen está vacía");
    }
    const std::int64_t R = (center_row <= 0 || center_row >= h) ? h / 2 : center_row;
    // max(1, floor(B / 2)): any B below 2 gives one row either side. Anything beyond the image
    // height clips the same way, so capping there keeps the sums below from overflowing.
    const std::int64_t half = std::min<std::int64_t>(h, band_px >= 2 ? band_px / 2 : 1);
    const std::int64_t bgh = std::min<std::int64_t>(h, std::max<std::int64_t>(1, background_px));
    BandRows rows;
    rows.r0 = static_cast<int>(std::max<std::int64_t>(0, R - half));
    rows.r1 = static_cast<int>(std::min<std::int64_t>(h, R + half + 1));
    rows.t0 = static_cast<int>(std::max<std::int64_t>(0, rows.r0 - bgh));
    rows.b1 = static_cast<int>(std::min<std::int64_t>(h, rows.r1 + bgh));
    return rows;
}

cv::Mat to_grey(const cv::Mat& bgr) {
    cv::Mat rgb;
    cv::Mat grey;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

Spectrum extract(const cv::Mat& grey, const BandRows& rows) {
    if (grey.type() != CV_8UC1) {
        throw std::invalid_argument("la imagen no es de grises de 8 bits");
    }
    check_rows(rows, grey.rows);
    ColumnSums sums(rows, grey.cols);
    sums.add(grey.rowRange(rows.t0, rows.b1), rows.t0);
    return sums.net();
}

Spectrum extract_colour(const cv::Mat& bgr, std::int64_t center_row, std::int64_t band_px,
                        std::int64_t background_px) {
    if (bgr.type() != CV_8UC3) {
        throw std::invalid_argument("la imagen no es de color de 8 bits");
    }
    const BandRows rows = band_rows(bgr.rows, center_row, band_px, background_px);
    // The conversion works pixel by pixel, so converting only the rows in use, a few at a time,
    // gives the same grey values as converting the whole picture at once, at a fraction of the
    // cost in time and memory on large pictures.
    ColumnSums sums(rows, bgr.cols);
    cv::Mat rgb;
    cv::Mat grey;
    for (int first = rows.t0; first < rows.b1; first += CHUNK_ROWS) {
        const int last = std::min(rows.b1, first + CHUNK_ROWS);
        cv::cvtColor(bgr.rowRange(first, last), rgb, cv::COLOR_BGR2RGB);
        cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
        sums.add(grey, first);
    }
    return sums.net();
}

std::int64_t parse_whole(std::string_view text, std::int64_t when_empty) {
    const std::string_view t = trim_blanks(text);
    if (t.empty()) {
        return when_empty;
    }
    const std::string_view digits = drop_plus(t);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
        throw std::invalid_argument(quoted(t) + " es un número demasiado grande");
    }
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument(quoted(t) + " no es un número entero");
    }
    return value;
}

double parse_decimal(std::string_view text) {
    const std::string_view t = trim_blanks(text);
    if (t.empty()) {
        throw std::invalid_argument("falta un número");
    }
    const auto value = io::parse_decimal(t);
    if (!value) {
        throw std::invalid_argument(quoted(t) + " no es un número válido");
    }
    return *value;
}

Calibration fit_calibration(double x1, double l1_nm, double x2, double l2_nm) {
    if (x1 == x2) {
        throw std::invalid_argument("x1 no puede ser igual a x2");
    }
    Calibration cal;
    cal.a = (l2_nm - l1_nm) / (x2 - x1);
    cal.b = l1_nm - cal.a * x1;
    if (!std::isfinite(cal.a) || !std::isfinite(cal.b)) {
        throw std::invalid_argument("la recta de calibración no es finita");
    }
    return cal;
}

std::int64_t save_spectrum(const std::string& db_path, const SpectrumRecord& record,
                           const Spectrum& spectrum, const Calibration& calibration) {
    observations::NewSpectrum head;
    head.session_id = record.session_id;
    head.object_id = record.object_id;
    head.observation_id = record.observation_id;
    head.source_path = QString::fromStdString(record.source_path);
    head.center_row = record.center_row;
    head.calibration_a = calibration.a;
    head.calibration_b = calibration.b;
    head.utc = QString::fromStdString(record.utc);

    const bool calibrated = calibration.calibrated();
    const std::size_t n = std::min(spectrum.xs.size(), spectrum.ys.size());
    std::vector<observations::SpectrumPoint> points(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = spectrum.xs[i];
        points[i] = {x, spectrum.ys[i], calibrated ? calibration.wavelength_nm(x) : 0.0};
    }
    return observations::ObservationLog(db_path).store_spectrum(head, points);
}

} // namespace spectrum
