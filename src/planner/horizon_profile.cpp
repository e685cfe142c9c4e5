/*
 * Reads, checks, interpolates and writes an observer's skyline: points of azimuth and altitude in
 * degrees. parse_horizon_profile turns a text into a HorizonProfile, collecting every faulty line
 * before it throws HorizonFileError. The profile's constructor checks each point and sorts the
 * points by azimuth. skyline_altitude_deg interpolates linearly between neighbouring points and
 * wraps across north. local_horizon turns the observed altitudes into airless lifts above the
 * refracted horizon.
 */
#include "planner/horizon_profile.hpp"

#include "astro/apparent.hpp"
#include "io/control_text.hpp"
#include "io/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

namespace planner {
namespace {

// A field echoed in a message: as typed, on one line, cut when long.
std::string shown(std::string_view field) {
    // A 50-character field, for example, shows its first 40 characters and then an ellipsis,
    // inside guillemets.
    constexpr std::size_t MAX_SHOWN = 40;
    std::string text = io::escape_controls(field.substr(0, MAX_SHOWN), false);
    if (field.size() > MAX_SHOWN) {
        text += "…";
    }
    return "«" + text + "»";
}

// A number of a skyline file: digits with an optional sign, decimal point and exponent. The
// comma separates the fields, so it is never a decimal separator here.
std::optional<double> file_number(std::string_view field) {
    if (field.empty() || field.find(',') != std::string_view::npos) {
        return std::nullopt;
    }
    return io::parse_decimal(field);
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string join_faults(const std::vector<HorizonLineFault>& faults) {
    // With no fault, the caller throws only because no point was read, so the message says the
    // file holds none.
    if (faults.empty()) {
        return "El archivo no contiene ningún punto del horizonte.";
    }
    std::string text;
    for (const auto& f : faults) {
        if (!text.empty()) {
            text += '\n';
        }
        text += "Línea " + std::to_string(f.line) + ": " + f.reason;
    }
    return text;
}

// The airless altitude seen at observed_deg: plotted_alt_deg, which rises steadily, inverted by
// bisection (the refraction lies between 0 and 1 degree).
double airless_of_observed_deg(double observed_deg) {
    // The bracket holds the answer because refraction only lifts: the airless altitude lies at
    // most one degree below the observed one. Sixty halvings shrink that degree to about 1e-18,
    // below a double's resolution.
    double lo = observed_deg - 1.0;
    double hi = observed_deg;
    for (int k = 0; k < 60; ++k) {
        const double mid = (lo + hi) / 2;
        (astro::plotted_alt_deg(mid) < observed_deg ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

} // namespace

std::string horizon_point_fault(const HorizonPoint& point) {
    // An empty result means the point is accepted. NaN and infinities fail through isfinite.
    if (!std::isfinite(point.az_deg) || point.az_deg < 0.0 || point.az_deg > 360.0) {
        return "el azimut " + io::number_text(point.az_deg) + " está fuera de 0…360";
    }
    if (!std::isfinite(point.alt_deg) || point.alt_deg < MIN_HORIZON_ALT_DEG ||
        point.alt_deg > MAX_HORIZON_ALT_DEG) {
        return "la altura " + io::number_text(point.alt_deg) + " está fuera de " +
               io::number_text(MIN_HORIZON_ALT_DEG) + "…" + io::number_text(MAX_HORIZON_ALT_DEG);
    }
    return {};
}

double skyline_altitude_deg(const std::vector<HorizonPoint>& points, double az_deg) {
    // No points means a flat horizon at 0 degrees, and a single point means a flat horizon at its
    // altitude.
    if (points.empty()) {
        return 0.0;
    }
    if (points.size() == 1) {
        return points.front().alt_deg;
    }
    // Folds any azimuth into 0…360, so -30 becomes 330 and 370 becomes 10.
    double az = std::fmod(az_deg, 360.0);
    if (az < 0.0) {
        az += 360.0;
    }
    // The first point beyond az; the segment runs from the point before it. Before the first
    // point and after the last the segment is the one across the north.
    const auto next =
        std::upper_bound(points.begin(), points.end(), az,
                         [](double a, const HorizonPoint& p) { return a < p.az_deg; });
    HorizonPoint lo;
    HorizonPoint hi;
    // Take points at 10° (alt 5) and 350° (alt 3): az 0 finds the first point, so lo becomes (-10,
    // 3) and hi (10, 5), f is 0.5 and the altitude is 4.
    if (next == points.begin()) {
        lo = {points.back().az_deg - 360.0, points.back().alt_deg};
        hi = *next;
    } else if (next == points.end()) {
        lo = points.back();
        hi = {points.front().az_deg + 360.0, points.front().alt_deg};
    } else {
        // upper_bound passes over equal azimuths, so lo is the last of them and the span here is
        // positive.
        lo = *std::prev(next);
        hi = *next;
    }
    const double span = hi.az_deg - lo.az_deg;
    if (!(span > 0.0)) {
        return lo.alt_deg; // every point at one azimuth (0 and 360): a step there
    }
    const double f = (az - lo.az_deg) / span;
    return lo.alt_deg + f * (hi.alt_deg - lo.alt_deg);
}

HorizonProfile::HorizonProfile(std::vector<HorizonPoint> points) : points_(std::move(points)) {
    // Each point is checked before sorting, so the 1-based number in the message matches the order
    // given.
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const std::string fault = horizon_point_fault(points_[i]);
        if (!fault.empty()) {
            throw std::invalid_argument("Punto " + std::to_string(i + 1) + ": " + fault + ".");
        }
    }
    // stable_sort keeps points that share an azimuth in their given order, so a vertical step
    // keeps its direction.
    std::stable_sort(
        points_.begin(), points_.end(),
        [](const HorizonPoint& a, const HorizonPoint& b) { return a.az_deg < b.az_deg; });
}

double HorizonProfile::altitude_at(double az_deg) const {
    return skyline_altitude_deg(points_, az_deg);
}

double HorizonProfile::lowest_deg() const {
    // An empty profile reports 0, the same as the flat horizon altitude_at gives it.
    double lo = points_.empty() ? 0.0 : points_.front().alt_deg;
    for (const auto& p : points_) {
        lo = std::min(lo, p.alt_deg);
    }
    return lo;
}

double HorizonProfile::highest_deg() const {
    double hi = points_.empty() ? 0.0 : points_.front().alt_deg;
    for (const auto& p : points_) {
        hi = std::max(hi, p.alt_deg);
    }
    return hi;
}

HorizonFileError::HorizonFileError(std::vector<HorizonLineFault> faults)
    : std::runtime_error(join_faults(faults)), faults_(std::move(faults)) {}

HorizonProfile parse_horizon_profile(std::string_view text) {
    // Skips a UTF-8 byte order mark so that the first azimuth parses.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::vector<HorizonPoint> points;
    std::vector<HorizonLineFault> faults;
    int number = 0;
    // number == 0 forces one pass over an empty text. That pass reads as a blank line, and the
    // empty point list below then throws.
    while (!text.empty() || number == 0) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a newline, the rest of the text is the last line. A trailing newline ends the
        // loop without an extra empty line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A # or ; anywhere starts a comment, so "90 5 # tree" reads as 90 5.
        if (const std::size_t comment = line.find_first_of("#;");
            comment != std::string_view::npos) {
            line = line.substr(0, comment);
        }
        // The fields: runs of non-blanks; one comma may stand between the two.
        std::vector<std::string_view> fields;
        int commas = 0;
        bool comma_between = false;
        std::size_t i = 0;
        while (i < line.size()) {
            if (blank(line[i])) {
                ++i;
            } else if (line[i] == ',') {
                ++commas;
                // Records whether the latest comma came right after the first field: "90, 5" is
                // accepted, while "90 5," and ",90 5" are not.
                comma_between = fields.size() == 1;
                ++i;
            } else {
                const std::size_t start = i;
                while (i < line.size() && !blank(line[i]) && line[i] != ',') {
                    ++i;
                }
                fields.push_back(line.substr(start, i - start));
            }
        }
        // A line holding only commas is not skipped: it falls to the fault below.
        if (fields.empty() && commas == 0) {
            continue; // a blank or comment line
        }
        if (fields.size() != 2 || commas > 1 || (commas == 1 && !comma_between)) {
            // Trailing blanks are dropped from the echo. The line holds a non-blank character
            // here, so last is a valid position.
            const std::size_t last = line.find_last_not_of(" \t\r");
            faults.push_back({number, "se esperan dos números, azimut y altura, y se leyó " +
                                          shown(line.substr(0, last + 1))});
            continue;
        }
        const auto az = file_number(fields[0]);
        const auto alt = file_number(fields[1]);
        if (!az || !alt) {
            faults.push_back({number, shown(!az ? fields[0] : fields[1]) + " no es un número"});
            continue;
        }
        const HorizonPoint point{*az, *alt};
        if (const std::string fault = horizon_point_fault(point); !fault.empty()) {
            faults.push_back({number, fault});
            continue;
        }
        points.push_back(point);
    }
    // One bad line rejects the whole file, and every fault is reported with its line number.
    if (!faults.empty() || points.empty()) {
        throw HorizonFileError(std::move(faults));
    }
    // The constructor checks the points again and sorts them by azimuth.
    return HorizonProfile(std::move(points));
}

// Writes one "az alt" line per point in azimuth order, a form parse_horizon_profile reads back.
std::string horizon_profile_text(const HorizonProfile& profile) {
    std::string text;
    for (const auto& p : profile.points()) {
        text += io::number_text(p.az_deg) + ' ' + io::number_text(p.alt_deg) + '\n';
    }
    return text;
}

events::LocalHorizon local_horizon(const HorizonProfile& profile) {
    // The airless altitude of the observed 0° horizon. Lifts are measured from it, so a flat 0°
    // profile gives lifts of 0.
    const double horizon_deg = airless_of_observed_deg(0.0);
    std::vector<HorizonPoint> lifts;
    lifts.reserve(profile.points().size());
    for (const HorizonPoint& p : profile.points()) {
        lifts.push_back({p.az_deg, airless_of_observed_deg(p.alt_deg) - horizon_deg});
    }
    events::LocalHorizon out;
    for (std::size_t i = 0; i < lifts.size(); ++i) {
        out.lowest_lift_deg =
            i == 0 ? lifts[i].alt_deg : std::min(out.lowest_lift_deg, lifts[i].alt_deg);
        out.highest_lift_deg =
            i == 0 ? lifts[i].alt_deg : std::max(out.highest_lift_deg, lifts[i].alt_deg);
    }
    // The lambda takes the lifts by move, so the returned function owns its points and outlives
    // the profile.
    out.lift_deg = [lifts = std::move(lifts)](double az_deg) {
        return skyline_altitude_deg(lifts, az_deg);
    };
    return out;
}

} // namespace planner
