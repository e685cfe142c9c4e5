#include "events/eclipses.hpp"

#include "astro/angles.hpp"
#include "astro/delta_t.hpp"
#include "astro/observer_site.hpp"
#include "events/root_search.hpp"
#include "io/number_text.hpp"
#include "simulation/lunar_theory.hpp"

#include <erfa.h>

#include <cmath>

namespace events {
namespace {

using astro::Vec3;

// The Earth's equatorial radius and flattening (WGS 84), the Sun's nominal radius and the Moon's
// radius in Earth radii (events/eclipses.hpp).
const double EARTH_RADIUS_KM = astro::wgs84().equatorial_radius_km;
const double EARTH_FLATTENING = astro::wgs84().flattening;
constexpr double SUN_RADIUS_KM = astro::SUN_RADIUS_KM;
constexpr double K_PENUMBRA = MOON_K_OUTER;
constexpr double K_UMBRA = MOON_K_INNER;
// The Earth's shadow is larger than geometry says, its atmosphere adding to it: the customary
// enlargement of 1/50 (Chauvenet; Explanatory Supplement to the Astronomical Almanac).
constexpr double SHADOW_ENLARGEMENT = 1.02;

const double EARTH_RADIUS_AU = EARTH_RADIUS_KM / astro::KM_PER_AU;
const double SUN_RADIUS_EARTHS = SUN_RADIUS_KM / EARTH_RADIUS_KM;

// Contacts are searched hour by hour from greatest eclipse: no eclipse lasts 12 hours each way.
constexpr double CONTACT_STEP_DAYS = 1.0 / 24.0;
constexpr int CONTACT_MAX_STEPS = 12;
// The least distance of the Moon from the shadow axis is its distance at the syzygy times the
// cosine of its path's tilt to the ecliptic (about 5.5 degrees): below 0.98 of that distance an
// eclipse is possible.
constexpr double SYZYGY_MARGIN = 0.98;

// The Sun and the Moon seen from the Earth's centre, AU, on the model's ecliptic axes.
struct SunMoon {
    Vec3 sun;
    Vec3 moon;
};

// jd is UTC: the model's snapshot at the matching TT.
SunMoon geocentric(const sim::SolarSystem& model, double jd) {
    const sim::SystemState s = model.state_at(astro::tt_jd_from_utc(jd));
    const Vec3 e = s.earth();
    return {s.sun_pos - e, s.moon_pos - e};
}

// ---- The Earth's shadow at the Moon --------------------------------------------------------

// Angles seen from the Earth's centre, radians: the Moon's distance from the shadow's axis, the
// radii of the penumbra and the umbra at the Moon's distance and the Moon's semi-diameter.
struct EarthShadow {
    double sigma;
    double penumbra;
    double umbra;
    double moon_semi;
};

EarthShadow earth_shadow(const SunMoon& g) {
    const double dm = norm(g.moon);
    const double ds = norm(g.sun);
    const double moon_parallax = std::asin(EARTH_RADIUS_AU / dm);
    const double sun_parallax = std::asin(EARTH_RADIUS_AU / ds);
    const double sun_semi = std::asin(SUN_RADIUS_KM / astro::KM_PER_AU / ds);
    // The chord between the Moon's direction and the anti-Sun's gives the angle without the
    // loss of precision of an arc cosine near zero.
    const double chord = norm(g.moon * (1.0 / dm) + g.sun * (1.0 / ds));
    return {2 * std::asin(std::fmin(1.0, chord / 2)),
            SHADOW_ENLARGEMENT * (moon_parallax + sun_parallax + sun_semi),
            SHADOW_ENLARGEMENT * (moon_parallax + sun_parallax - sun_semi),
            std::asin(K_PENUMBRA * EARTH_RADIUS_AU / dm)};
}

// ---- The Moon's shadow on the fundamental plane --------------------------------------------

// The plane through the Earth's centre perpendicular to the shadow's axis, in Earth radii: x
// towards the east, y towards the north (scaled by rho1 so that the flattened Earth is a unit
// circle), the axis towards the Sun.
struct MoonShadow {
    double x;
    double y1;
    double delta; // the axis's distance from the Earth's centre
    double l1;    // radius of the penumbra on the plane
    double l2;    // radius of the umbra on the plane: negative where the shadow is total
    double tan_f1;
    double tan_f2;
    Vec3 axis; // unit vectors, mean equator of J2000.0
    Vec3 xhat;
    Vec3 yhat;
};

MoonShadow moon_shadow(const SunMoon& g) {
    const Vec3 s = sim::ecliptic_to_equatorial(g.sun) * (1.0 / EARTH_RADIUS_AU);
    const Vec3 m = sim::ecliptic_to_equatorial(g.moon) * (1.0 / EARTH_RADIUS_AU);
    const Vec3 d = s - m;
    const double sun_moon = norm(d);
    MoonShadow out{};
    out.axis = d * (1.0 / sun_moon);
    out.xhat = astro::unit({-out.axis.y, out.axis.x, 0.0});
    out.yhat = cross(out.axis, out.xhat);
    out.x = dot(m, out.xhat);
    const double y = dot(m, out.yhat);
    const double z = dot(m, out.axis);
    const double sin_f1 = (SUN_RADIUS_EARTHS + K_PENUMBRA) / sun_moon;
    const double sin_f2 = (SUN_RADIUS_EARTHS - K_UMBRA) / sun_moon;
    const double cos_f1 = std::sqrt(1 - sin_f1 * sin_f1);
    const double cos_f2 = std::sqrt(1 - sin_f2 * sin_f2);
    out.tan_f1 = sin_f1 / cos_f1;
    out.tan_f2 = sin_f2 / cos_f2;
    out.l1 = z * out.tan_f1 + K_PENUMBRA / cos_f1;
    out.l2 = z * out.tan_f2 - K_UMBRA / cos_f2;
    // The Earth's section across the axis is an ellipse with semi-axes 1 and rho1.
    const double e2 = EARTH_FLATTENING * (2 - EARTH_FLATTENING);
    const double rho1 = std::sqrt(1 - e2 * (1 - out.axis.z * out.axis.z));
    out.y1 = y / rho1;
    out.delta = std::hypot(out.x, out.y1);
    return out;
}

// ---- Places on the Earth --------------------------------------------------------------------

using astro::ObserverSite;

// The direction v (mean equator of J2000.0) at the UTC instant jd: its declination and the
// longitude over which it stands, on the equator and equinox of the date.
ObserverSite overhead(const Vec3& v, double jd) {
    const double tt = astro::tt_jd_from_utc(jd);
    double rbp[3][3];
    eraPmat06(tt, 0.0, rbp);
    const Vec3 d{rbp[0][0] * v.x + rbp[0][1] * v.y + rbp[0][2] * v.z,
                 rbp[1][0] * v.x + rbp[1][1] * v.y + rbp[1][2] * v.z,
                 rbp[2][0] * v.x + rbp[2][1] * v.y + rbp[2][2] * v.z};
    const double ra = std::atan2(d.y, d.x);
    const double dec = std::atan2(d.z, std::hypot(d.x, d.y));
    const double ut1 = astro::ut1_jd_from_tt(tt);
    double lon = astro::normalize_deg(astro::rad2deg(ra - eraGmst06(ut1, 0.0, tt, 0.0)));
    if (lon > 180.0) {
        lon -= 360.0;
    }
    ObserverSite p;
    p.lat_deg = astro::rad2deg(dec);
    p.lon_deg = lon;
    return p;
}

// A point on the Earth's surface given by its geocentric direction: geodetic latitude.
ObserverSite surface_point(const Vec3& v, double jd) {
    ObserverSite p = overhead(v, jd);
    const double one_minus_f = 1 - EARTH_FLATTENING;
    p.lat_deg = astro::rad2deg(
        std::atan(std::tan(astro::deg2rad(p.lat_deg)) / (one_minus_f * one_minus_f)));
    return p;
}

// Whole degrees without sign.
std::string whole(double v) {
    return io::number_text(std::fabs(std::round(v)), std::chars_format::fixed, 0);
}

// "25° N, 104° O": the hemisphere of the rounded value, so that nothing reads "0° S".
std::string place_text(double lat_deg, double lon_deg) {
    return whole(lat_deg) + "° " + (std::round(lat_deg) < 0 ? "S" : "N") + ", " + whole(lon_deg) +
           "° " + (std::round(lon_deg) < 0 ? "O" : "E");
}

} // namespace

std::optional<Eclipse> lunar_eclipse_near(const sim::SolarSystem& model, double full_moon_jd) {
    auto shadow_at = [&model](double t) { return earth_shadow(geocentric(model, t)); };
    const EarthShadow at_full = shadow_at(full_moon_jd);
    if (at_full.sigma * SYZYGY_MARGIN > at_full.penumbra + at_full.moon_semi) {
        return std::nullopt;
    }
    // The Moon's direction plus the Sun's is the Moon's offset from the shadow's axis.
    const double max_jd = closest_approach_jd(
        [&model](double t) {
            const SunMoon g = geocentric(model, t);
            return unit(g.moon) + unit(g.sun);
        },
        full_moon_jd);
    const EarthShadow m = shadow_at(max_jd);
    const double penumbral = (m.penumbra + m.moon_semi - m.sigma) / (2 * m.moon_semi);
    if (!(penumbral > 0)) {
        return std::nullopt;
    }
    const double umbral = (m.umbra + m.moon_semi - m.sigma) / (2 * m.moon_semi);
    Eclipse e;
    e.solar = false;
    e.max_jd = max_jd;
    if (umbral >= 1.0) {
        e.subtype = "Total";
        e.magnitude = umbral;
    } else if (umbral > 0.0) {
        e.subtype = "Parcial";
        e.magnitude = umbral;
    } else {
        e.subtype = "Penumbral";
        e.magnitude = penumbral;
    }
    // Outside the penumbra above zero.
    auto outside = [&shadow_at](double t) {
        const EarthShadow s = shadow_at(t);
        return s.sigma - (s.penumbra + s.moon_semi);
    };
    e.start_jd = first_crossing_jd(outside, max_jd, -CONTACT_STEP_DAYS, CONTACT_MAX_STEPS);
    e.end_jd = first_crossing_jd(outside, max_jd, CONTACT_STEP_DAYS, CONTACT_MAX_STEPS);
    if (umbral > 0.0) {
        auto out_of_umbra = [&shadow_at](double t) {
            const EarthShadow s = shadow_at(t);
            return s.sigma - (s.umbra + s.moon_semi);
        };
        e.umbra_start_jd =
            first_crossing_jd(out_of_umbra, max_jd, -CONTACT_STEP_DAYS, CONTACT_MAX_STEPS);
        e.umbra_end_jd =
            first_crossing_jd(out_of_umbra, max_jd, CONTACT_STEP_DAYS, CONTACT_MAX_STEPS);
    }
    if (umbral >= 1.0) {
        auto not_total = [&shadow_at](double t) {
            const EarthShadow s = shadow_at(t);
            return s.sigma - (s.umbra - s.moon_semi);
        };
        e.total_start_jd =
            first_crossing_jd(not_total, max_jd, -CONTACT_STEP_DAYS, CONTACT_MAX_STEPS);
        e.total_end_jd = first_crossing_jd(not_total, max_jd, CONTACT_STEP_DAYS, CONTACT_MAX_STEPS);
    }
    const ObserverSite p =
        overhead(sim::ecliptic_to_equatorial(geocentric(model, max_jd).moon), max_jd);
    e.lat_deg = p.lat_deg;
    e.lon_deg = p.lon_deg;
    return e;
}

std::optional<Eclipse> solar_eclipse_near(const sim::SolarSystem& model, double new_moon_jd) {
    auto shadow_at = [&model](double t) { return moon_shadow(geocentric(model, t)); };
    const MoonShadow at_new = shadow_at(new_moon_jd);
    if (at_new.delta * SYZYGY_MARGIN > 1 + at_new.l1) {
        return std::nullopt;
    }
    const double max_jd = closest_approach_jd(
        [&shadow_at](double t) {
            const MoonShadow s = shadow_at(t);
            return Vec3{s.x, s.y1, 0.0};
        },
        new_moon_jd);
    const MoonShadow m = shadow_at(max_jd);
    if (!(m.delta < 1 + m.l1)) {
        return std::nullopt;
    }
    Eclipse e;
    e.solar = true;
    e.max_jd = max_jd;
    Vec3 point;
    if (m.delta < 1.0) {
        // Central: the axis meets the Earth; the shadow's radii where it does.
        const double zeta = std::sqrt(1 - m.delta * m.delta);
        const double L1 = m.l1 - zeta * m.tan_f1;
        const double L2 = m.l2 - zeta * m.tan_f2;
        e.magnitude = (L1 - L2) / (L1 + L2);
        // Total where the axis meets the Earth; a shadow that ends before the Earth's edge,
        // where the path begins and ends, is annular there.
        e.subtype = L2 < 0 ? (m.l2 > 0 ? "Híbrido" : "Total") : "Anular";
        point = m.xhat * m.x + m.yhat * m.y1 + m.axis * zeta;
        e.sun_altitude_deg = astro::rad2deg(std::asin(zeta));
    } else {
        // The axis misses the Earth: greatest eclipse on the Earth's edge nearest to it.
        e.magnitude = (m.l1 - (m.delta - 1)) / (m.l1 + m.l2);
        const bool umbra_touches = m.delta < 1 + std::fabs(m.l2);
        e.subtype = !umbra_touches ? "Parcial" : (m.l2 < 0 ? "Total" : "Anular");
        point = m.xhat * (m.x / m.delta) + m.yhat * (m.y1 / m.delta);
        e.sun_altitude_deg = 0.0;
    }
    auto outside = [&shadow_at](double t) {
        const MoonShadow s = shadow_at(t);
        return s.delta - (1 + s.l1);
    };
    e.start_jd = first_crossing_jd(outside, max_jd, -CONTACT_STEP_DAYS, CONTACT_MAX_STEPS);
    e.end_jd = first_crossing_jd(outside, max_jd, CONTACT_STEP_DAYS, CONTACT_MAX_STEPS);
    const ObserverSite p = surface_point(point, max_jd);
    e.lat_deg = p.lat_deg;
    e.lon_deg = p.lon_deg;
    return e;
}

std::string eclipse_description(const Eclipse& e) {
    const std::string where = place_text(e.lat_deg, e.lon_deg);
    if (!e.solar) {
        std::string text;
        if (e.subtype == "Total") {
            text = "Eclipse total de Luna. ";
        } else if (e.subtype == "Parcial") {
            text = "Eclipse parcial de Luna. ";
        } else {
            text = "Eclipse penumbral de Luna: un oscurecimiento leve, difícil de notar a simple "
                   "vista. ";
        }
        return text +
               "Visible desde la mitad nocturna de la Tierra; en el máximo la Luna está en el "
               "cenit cerca de " +
               where + ".";
    }
    const std::string caution = " No mire nunca al Sol sin un filtro adecuado.";
    const std::string hemisphere = e.lat_deg < 0 ? "sur" : "norte";
    if (e.subtype == "Parcial") {
        return "Eclipse parcial de Sol. Visible en las latitudes altas del hemisferio " +
               hemisphere + "; el máximo, con el Sol junto al horizonte, se ve cerca de " + where +
               "." + caution;
    }
    std::string kind;
    if (e.subtype == "Total") {
        kind = "Eclipse total de Sol. La totalidad";
    } else if (e.subtype == "Anular") {
        kind = "Eclipse anular de Sol. El anillo";
    } else {
        kind = "Eclipse híbrido de Sol, total en parte de su franja y anular en el resto. La fase "
               "central";
    }
    if (e.sun_altitude_deg <= 0.0) {
        // The shadow only grazes the Earth's edge.
        return kind + " solo se ve cerca de " + where +
               ", con el Sol junto al horizonte; alrededor el eclipse es parcial." + caution;
    }
    return kind + " se ve en una franja estrecha que en el máximo pasa cerca de " + where +
           ", con el Sol a " + whole(e.sun_altitude_deg) +
           "° de altura; en una región mucho más amplia alrededor el eclipse es parcial." + caution;
}

} // namespace events
