#pragma once
// Reduction of a slit-spectrum image (dispersed along the image's columns) to an intensity
// profile, its two-point wavelength calibration, and the storage of a spectrum with its points.
// Plain functions, apart from the spectroscopy window, so they can be tested and measured alone.

#include <opencv2/core/mat.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spectrum {

/// An extracted spectrum: pixel columns 0..w-1 and the net intensity of each, in grey levels.
struct Spectrum {
    std::vector<int> xs;
    std::vector<double> ys;
};

/// The rows that take part in an extraction, each range half-open: the band [r0, r1), the upper
/// background strip [t0, r0) and the lower one [r1, b1). An empty strip has t0 == r0 or b1 == r1.
struct BandRows {
    int r0 = 0;
    int r1 = 0;
    int t0 = 0;
    int b1 = 0;
};

/// The rows for an image `h` rows high (h >= 1), centre row `center_row`, band height `band_px`
/// and background strip height `background_px`, as typed by the user. A centre outside
/// 1..h-1 (0 included) means the middle row h / 2; the band spans max(1, floor(band_px / 2)) rows
/// either side of the centre and each strip max(1, background_px) rows, all clipped to the image.
BandRows band_rows(int h, std::int64_t center_row, std::int64_t band_px,
                   std::int64_t background_px);

/// 8-bit grey image of an 8-bit blue-green-red image: converted to red-green-blue, then to grey
/// with OpenCV's BT.601 luma weights (0.299 R + 0.587 G + 0.114 B, in its fixed-point form).
cv::Mat to_grey(const cv::Mat& bgr);

/// The net spectrum of an 8-bit single-channel image over `rows`: for every column, the mean of
/// the band rows minus the half-sum of the two strip means (a missing strip counts as 0), with
/// negative values raised to 0. Throws std::invalid_argument for another image type.
Spectrum extract(const cv::Mat& grey, const BandRows& rows);

/// The same from a decoded 8-bit blue-green-red image, converting to grey only the rows that
/// take part: the result equals extract(to_grey(bgr), band_rows(bgr.rows, ...)).
Spectrum extract_colour(const cv::Mat& bgr, std::int64_t center_row, std::int64_t band_px,
                        std::int64_t background_px);

/// A whole number as typed in a field: blanks around, an optional sign, decimal digits;
/// `when_empty` for a blank field. Throws std::invalid_argument with a Spanish text otherwise.
std::int64_t parse_whole(std::string_view text, std::int64_t when_empty);

/// A finite decimal number as typed in a field: blanks around, "," or "." as decimal separator,
/// optional sign and exponent. Throws std::invalid_argument with a Spanish text otherwise.
double parse_decimal(std::string_view text);

/// Linear wavelength calibration lambda_nm = a * x + b, x the pixel column.
struct Calibration {
    double a = 0.0; ///< nm per pixel
    double b = 0.0; ///< nm
    /// A calibration of 0 and 0 stands for "none".
    bool calibrated() const { return a != 0.0 || b != 0.0; }
    double wavelength_nm(double x) const { return a * x + b; }
};

/// The line through (x1, l1_nm) and (x2, l2_nm). Throws std::invalid_argument with the text
/// "x1 no puede ser igual a x2" when x1 == x2, and for a slope or offset that is not finite.
Calibration fit_calibration(double x1, double l1_nm, double x2, double l2_nm);

/// A reference line of a common element, drawn over a calibrated spectrum.
struct ReferenceLine {
    int group; ///< index into REFERENCE_GROUPS
    double wavelength_nm;
    int red, green, blue;
    const char* label; ///< UTF-8
};

inline constexpr std::array<const char*, 4> REFERENCE_GROUPS = {"Balmer", "Na D", "He", "OIII"};

inline constexpr std::array<ReferenceLine, 8> REFERENCE_LINES = {{
    {0, 656.28, 255, 0, 0, "Hα"},
    {0, 486.13, 0, 191, 191, "Hβ"},
    {0, 434.05, 0, 0, 255, "Hγ"},
    {1, 589.0, 191, 191, 0, "Na D2"},
    {1, 589.59, 191, 191, 0, "Na D1"},
    {2, 587.56, 255, 165, 0, "He I"},
    {3, 495.9, 0, 128, 0, "OIII"},
    {3, 500.7, 0, 128, 0, "OIII"},
}};

/// What is stored with a spectrum besides its points.
struct SpectrumRecord {
    std::int64_t session_id = 0;
    std::int64_t object_id = 0;
    std::int64_t observation_id = 0; ///< stored only when greater than 0
    std::string source_path;
    std::int64_t center_row = 0;
    std::string utc; ///< "%Y-%m-%d %H:%M:%S"
};

/// Stores the spectrum in the observation log of the database file at db_path (which must exist):
/// one obs_spectra row and one obs_spectra_points row per column, in column order, each point with
/// its calibrated wavelength (0 when uncalibrated), all in one transaction. Returns the new
/// spectrum's id. Throws SQLite::Exception on failure, in which case nothing is stored.
std::int64_t save_spectrum(const std::string& db_path, const SpectrumRecord& record,
                           const Spectrum& spectrum, const Calibration& calibration);

} // namespace spectrum
