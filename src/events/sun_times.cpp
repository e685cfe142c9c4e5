#include "events/sun_times.hpp"

#include "astro/angles.hpp"
#include "events/root_search.hpp"

#include <cmath>

namespace events {
namespace {

using astro::deg2rad;
using astro::normalize_deg;
using astro::rad2deg;

// cos of the hour angle at which the Sun's centre stands at SUNRISE_ALTITUDE_DEG, or none when
// it never gets there that day (above 1: polar night, below -1: midnight sun).
std::optional<double> hour_angle_deg(double lat_deg, double dec_deg) {
    const double phi = deg2rad(lat_deg);
    const double dec = deg2rad(dec_deg);
    const double cos_h = (std::sin(deg2rad(SUNRISE_ALTITUDE_DEG)) - std::sin(phi) * std::sin(dec)) /
                         (std::cos(phi) * std::cos(dec));
    if (!(cos_h >= -1.0 && cos_h <= 1.0)) {
        return std::nullopt;
    }
    return rad2deg(std::acos(cos_h));
}

// The Sun's altitude at t for a latitude, minus the rise and set altitude, degrees: from the
// declination and the hour angle 360 (t - mean noon) + the equation of time.
double altitude_above_horizon_deg(double t, double mean_noon, double lat_deg) {
    const double phi = deg2rad(lat_deg);
    const double dec = deg2rad(sun_declination_deg(t));
    const double hour_angle = deg2rad(360.0 * (t - mean_noon) + equation_of_time_deg(t));
    const double sin_alt =
        std::sin(phi) * std::sin(dec) + std::cos(phi) * std::cos(dec) * std::cos(hour_angle);
    return rad2deg(std::asin(std::fmax(-1.0, std::fmin(1.0, sin_alt)))) - SUNRISE_ALTITUDE_DEG;
}

// Near the polar circles the Sun may cross the horizon only once in a day, or twice close to
// midnight, where the rise and set equation of one declination finds nothing: every crossing
// of the local day, from mean midnight to mean midnight, sampled every five minutes and refined.
// The rise is the first upward crossing, the set the last downward one.
void crossings_of_the_day(double mean_noon, double lat_deg, SolarDay& day) {
    constexpr int SAMPLES = 288;
    auto altitude = [&](double t) { return altitude_above_horizon_deg(t, mean_noon, lat_deg); };
    const double from = mean_noon - 0.5;
    double t0 = from;
    double a0 = altitude(t0);
    std::optional<double> rise;
    std::optional<double> set;
    for (int k = 1; k <= SAMPLES; ++k) {
        const double t1 = from + static_cast<double>(k) / SAMPLES;
        const double a1 = altitude(t1);
        if ((a0 < 0) != (a1 < 0)) {
            const double t = bracketed_root_jd(altitude, t0, t1, a0, a1, 1e-6);
            if (a1 >= 0) {
                rise = rise ? rise : t;
            } else {
                set = t;
            }
        }
        t0 = t1;
        a0 = a1;
    }
    if (!day.sunrise_jd) {
        day.sunrise_jd = rise;
    }
    if (!day.sunset_jd) {
        day.sunset_jd = set;
    }
}

} // namespace

double sun_declination_deg(double jd) {
    const double lambda = deg2rad(astro::solar_apparent_longitude_deg(jd));
    const double eps = deg2rad(astro::OBLIQUITY_J2000_DEG);
    return rad2deg(std::asin(std::sin(eps) * std::sin(lambda)));
}

double equation_of_time_deg(double jd) {
    const double T = (jd - astro::J2000_JD) / astro::DAYS_PER_JULIAN_CENTURY;
    // The same mean longitude and nutation term as the apparent longitude is built from.
    const double L0 = normalize_deg(280.46646 + T * (36000.76983 + 0.0003032 * T));
    const double omega = 125.04 - 1934.136 * T;
    const double dpsi = -0.00478 * std::sin(deg2rad(omega));
    const double eps = deg2rad(astro::OBLIQUITY_J2000_DEG);
    const double lambda = deg2rad(astro::solar_apparent_longitude_deg(jd));
    const double alpha =
        normalize_deg(rad2deg(std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda))));
    double e = normalize_deg(L0 - 0.0057183 - alpha + dpsi * std::cos(eps));
    if (e > 180.0) {
        e -= 360.0;
    }
    return e;
}

SolarDay solar_day(double noon_ut_jd, double lat_deg, double lon_deg) {
    // Local mean noon in UT; the equation of time moves the true transit off it.
    const double mean_noon = noon_ut_jd - lon_deg / 360.0;
    const double first = mean_noon - equation_of_time_deg(mean_noon) / 360.0;
    SolarDay day;
    day.transit_jd = mean_noon - equation_of_time_deg(first) / 360.0;

    const auto h0 = hour_angle_deg(lat_deg, sun_declination_deg(day.transit_jd));
    if (h0) {
        // One more step with the Sun's place at the first estimate of each event.
        auto refine = [&](double sign) -> std::optional<double> {
            const double estimate = day.transit_jd + sign * *h0 / 360.0;
            const auto h = hour_angle_deg(lat_deg, sun_declination_deg(estimate));
            if (!h) {
                return std::nullopt;
            }
            return mean_noon - equation_of_time_deg(estimate) / 360.0 + sign * *h / 360.0;
        };
        day.sunrise_jd = refine(-1.0);
        day.sunset_jd = refine(+1.0);
    }
    if (!day.sunrise_jd || !day.sunset_jd) {
        crossings_of_the_day(mean_noon, lat_deg, day);
    }
    return day;
}

} // namespace events
