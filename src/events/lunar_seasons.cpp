#include "events/lunar_seasons.hpp"

#include "astro/angles.hpp"
#include "astro/apparent.hpp"
#include "astro/delta_t.hpp"
#include "astro/time.hpp"
#include "events/annual_events.hpp"
#include "simulation/solar_system.hpp"

#include <cmath>

namespace events {

const char* phase_name_for_fraction(double f) {
    if (f < 0.03 || f > 0.97) {
        return "Nueva";
    }
    if (f < 0.22) {
        return "Creciente";
    }
    if (f < 0.28) {
        return "Cuarto Creciente";
    }
    if (f < 0.47) {
        return "Gibosa Creciente";
    }
    if (f < 0.53) {
        return "Llena";
    }
    if (f < 0.72) {
        return "Gibosa Menguante";
    }
    if (f < 0.78) {
        return "Cuarto Menguante";
    }
    return "Menguante";
}

double moon_elongation_deg(const astro::Vec3& earth, const astro::Vec3& moon,
                           const astro::Vec3& sun) {
    const double moon_lon = std::atan2(moon.y - earth.y, moon.x - earth.x);
    const double sun_lon = std::atan2(sun.y - earth.y, sun.x - earth.x);
    const double e = astro::normalize_deg(astro::rad2deg(moon_lon - sun_lon));
    // A tiny negative difference comes back as 360: that is the new moon itself.
    return e >= 360.0 ? 0.0 : e;
}

double illuminated_fraction(const astro::Vec3& sun_from_earth, const astro::Vec3& moon_from_earth) {
    const double rs = astro::norm(sun_from_earth);
    const double rm = astro::norm(moon_from_earth);
    if (!(rs > 0 && rm > 0)) {
        return 0.0;
    }
    const double cos_psi = std::fmax(-1.0, std::fmin(1.0, (sun_from_earth.x * moon_from_earth.x +
                                                           sun_from_earth.y * moon_from_earth.y +
                                                           sun_from_earth.z * moon_from_earth.z) /
                                                              (rs * rm)));
    const double psi = std::acos(cos_psi);
    const double i = std::atan2(rs * std::sin(psi), rm - rs * cos_psi);
    return (1.0 + std::cos(i)) / 2.0;
}

MoonDetails moon_details(const astro::Vec3& earth, const astro::Vec3& moon, const astro::Vec3& sun,
                         double age_days) {
    const double f = moon_elongation_deg(earth, moon, sun) / 360.0;
    return {phase_name_for_fraction(f), illuminated_fraction(sun - earth, moon - earth) * 100.0,
            age_days};
}

MoonDetails get_moon_details(const sim::SolarSystem& model) {
    return moon_details(model.earth(), model.moon_pos(), model.sun_pos(),
                        moon_age_days(model, model.positions_jd()));
}

std::vector<std::pair<std::string, double>> compute_season_events(int year) {
    struct Season {
        const char* name;
        double target_deg;
        int month;
        int day;
    };
    static constexpr Season table[] = {
        {"Equinoccio de Primavera", 0.0, 3, 20},
        {"Solsticio de Verano", 90.0, 6, 21},
        {"Equinoccio de Otoño", 180.0, 9, 22},
        {"Solsticio de Invierno", 270.0, 12, 21},
    };
    std::vector<std::pair<std::string, double>> result;
    for (const auto& s : table) {
        astro::CalendarTime guess;
        guess.year = year;
        guess.month = s.month;
        guess.day = s.day;
        double jd = astro::utc_to_jd(guess);
        for (int iter = 0; iter < 25; ++iter) {
            const double L = astro::sun_apparent_longitude_deg(astro::tt_jd_from_utc(jd));
            double diff = astro::normalize_deg(L - s.target_deg);
            if (diff > 180.0) {
                diff -= 360.0;
            }
            if (std::fabs(diff) < 1e-05) {
                break;
            }
            // The Sun's mean motion in longitude, degrees a day (Meeus, ch. 25: 36000.76983 per
            // Julian century).
            jd = jd - diff / 0.98564736;
        }
        result.emplace_back(s.name, jd);
    }
    return result;
}

} // namespace events
