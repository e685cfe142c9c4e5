#include "events/oppositions.hpp"

#include "astro/angles.hpp"
#include "astro/delta_t.hpp"
#include "astro/time.hpp"
#include "events/grid_search.hpp"
#include "events/model_subset.hpp"
#include "events/root_search.hpp"
#include "events/sky_position.hpp"
#include "simulation/body_names.hpp"

#include <erfa.h>

#include <cmath>

namespace events {
namespace {

using astro::PI;

double year_start_jd(int year) {
    astro::CalendarTime t;
    t.year = year;
    return astro::utc_to_jd(t);
}

double wrap_pi(double a) {
    return std::remainder(a, 2 * PI);
}

// Published line-ups are the instants at which the apparent geocentric longitudes of the body
// and the Sun differ by 0 or 180 degrees: near the hour of the heliocentric line-up (aberration
// moves it by some minutes), the root of that difference to a tenth of a second. The hour is
// kept when no root lies within a day of it.
double refine_to_the_second(const SkyEphemeris& eph, const SkyTarget& body, double hour_jd,
                            double target_diff) {
    const SkyTarget sun = sun_target();
    auto offset = [&](double t) {
        const astro::ApparentFrame frame = astro::apparent_frame_at(t);
        return wrap_pi(apparent_longitude_rad(eph, body, t, frame) -
                       apparent_longitude_rad(eph, sun, t, frame) - target_diff);
    };
    for (const double half_width : {1.0 / 12.0, 1.0}) {
        const double a = hour_jd - half_width;
        const double b = hour_jd + half_width;
        const double fa = offset(a);
        const double fb = offset(b);
        // The difference runs steadily through the line-up; a jump of a full turn is no root.
        if ((fa < 0) != (fb < 0) && std::fabs(fa - fb) < PI) {
            return bracketed_root_jd(offset, a, b, fa, fb, 1e-6);
        }
    }
    return hour_jd;
}

} // namespace

double apparent_longitude_rad(const SkyEphemeris& eph, const SkyTarget& target, double utc_jd,
                              const astro::ApparentFrame& frame) {
    const astro::ApparentPlace p = eph.apparent_place(target, frame, utc_jd);
    const double ra = p.ra_hours * PI / 12.0;
    const double dec = p.dec_deg * PI / 180.0;
    double dpsi = 0.0;
    double deps = 0.0;
    eraNut00b(2400000.5, frame.tt_jd - 2400000.5, &dpsi, &deps);
    const double eps = eraObl06(2400000.5, frame.tt_jd - 2400000.5) + deps;
    return std::atan2(std::sin(ra) * std::cos(eps) + std::tan(dec) * std::sin(eps), std::cos(ra));
}

bool oppositions_year_supported(int year) {
    return year >= MIN_OPPOSITIONS_YEAR && year <= MAX_OPPOSITIONS_YEAR;
}

double longitude_difference(const sim::SolarSystem& model, int e_idx, int t_idx, double jd) {
    const sim::SystemState s = model.state_at(astro::tt_jd_from_utc(jd));
    const astro::Vec3 e = s.heliocentric(static_cast<std::size_t>(e_idx));
    const astro::Vec3 t = s.heliocentric(static_cast<std::size_t>(t_idx));
    double diff = std::atan2(t.y, t.x) - std::atan2(e.y, e.x);
    while (diff < -PI) {
        diff += 2 * PI;
    }
    while (diff > PI) {
        diff -= 2 * PI;
    }
    return diff;
}

double refine_event(const sim::SolarSystem& model, double base_jd, int e_idx, int t_idx,
                    double target_diff) {
    auto error = [&](double t) {
        const double d = longitude_difference(model, e_idx, t_idx, t);
        return target_diff == 0.0 ? std::fabs(d) : std::fabs(std::fabs(d) - PI);
    };
    // Every sample from the first one, not by repeated steps, so no drift off the hour builds up.
    return grid_minimum(error, base_jd - 1.0, {0, 47, 1.0, 24.0}, {base_jd, 999.0}).t;
}

std::string line_up_time_text(double jd) {
    return astro::format_utc(astro::jd_to_utc(jd + 0.5 / 86400.0));
}

bool has_line_ups(const std::string& name) {
    using namespace sim::body;
    for (const char* without : {SUN, EARTH, MOON_EN, MOON, MOON_OF_EARTH}) {
        if (name == without) {
            return false;
        }
    }
    return true;
}

int last_index_of(const sim::SolarSystem& model, const std::string& name) {
    int found = -1;
    for (std::size_t i = 0; i < model.bodies().size(); ++i) {
        if (model.bodies()[i].name == name) {
            found = static_cast<int>(i);
        }
    }
    return found;
}

std::vector<LineUp> scan_line_ups(const sim::SolarSystem& model, int e_idx, int t_idx, int year) {
    if (!oppositions_year_supported(year)) {
        throw OppositionsError("El año " + std::to_string(year) +
                               " está fuera del intervalo admitido (" +
                               std::to_string(MIN_OPPOSITIONS_YEAR) + " a " +
                               std::to_string(MAX_OPPOSITIONS_YEAR) + ").");
    }
    const int count = static_cast<int>(model.bodies().size());
    if (e_idx < 0 || t_idx < 0 || e_idx >= count || t_idx >= count) {
        throw OppositionsError("No se encontró la Tierra o el objeto.");
    }
    const double start = year_start_jd(year);
    const double end = year_start_jd(year + 1);

    struct Found {
        double jd;
        bool across_pi;
    };
    std::vector<Found> found;
    double prev = 0.0;
    bool first = true;
    // Whole days from the start, so that the last sample is exactly the next 1 January.
    for (int day = 0; start + day <= end; ++day) {
        const double t = start + day;
        const double diff = longitude_difference(model, e_idx, t_idx, t);
        if (!first) {
            if ((prev > PI / 2 && diff < -PI / 2) || (prev < -PI / 2 && diff > PI / 2)) {
                found.push_back({refine_event(model, t, e_idx, t_idx, PI), true});
            } else if ((prev < 0 && diff >= 0) || (prev > 0 && diff <= 0)) {
                found.push_back({refine_event(model, t, e_idx, t_idx, 0.0), false});
            }
        }
        prev = diff;
        first = false;
    }

    std::vector<LineUp> out;
    const SkyEphemeris eph(model);
    const SkyTarget body = body_target(model.bodies()[static_cast<std::size_t>(t_idx)].name);
    // The ephemeris knows a body by its name: the first of that name, which must be this one.
    const bool body_known = eph.knows(body) && model.index_of(body.name) == t_idx;
    for (Found& f : found) {
        const sim::SystemState at_scan = model.state_at(astro::tt_jd_from_utc(f.jd));
        const bool farther = norm(at_scan.heliocentric(static_cast<std::size_t>(t_idx))) >
                             norm(at_scan.heliocentric(static_cast<std::size_t>(e_idx)));
        // Seen from the Earth an opposition is an elongation of 180 degrees, every conjunction
        // one of 0.
        if (body_known) {
            f.jd = refine_to_the_second(eph, body, f.jd, farther && !f.across_pi ? PI : 0.0);
        }
        const sim::SystemState at_event = model.state_at(astro::tt_jd_from_utc(f.jd));
        const astro::Vec3 e = at_event.positions[static_cast<std::size_t>(e_idx)];
        const astro::Vec3 b = at_event.positions[static_cast<std::size_t>(t_idx)];
        const astro::Vec3 rel = b - e;
        const char* type = f.across_pi ? (farther ? "Conjunción" : "Conjunción superior")
                                       : (farther ? "Oposición" : "Conjunción inferior");
        out.push_back({f.jd, type, norm(rel)});
    }
    return out;
}

std::vector<LineUp> find_line_ups(const sim::SolarSystem& model, const std::string& body_name,
                                  int year) {
    const int e_idx = last_index_of(model, sim::body::EARTH);
    const int t_idx = last_index_of(model, body_name);
    if (e_idx < 0 || t_idx < 0) {
        throw OppositionsError("No se encontró la Tierra o el objeto.");
    }
    ModelSubset subset = subset_model(model, {e_idx, t_idx});
    subset.model.set_with_moon(false); // no line-up looks at the Moon
    return scan_line_ups(subset.model, subset.index[0], subset.index[1], year);
}

} // namespace events
