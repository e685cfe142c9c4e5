#include "events/local_eclipses.hpp"

#include "astro/angles.hpp"
#include "astro/constants.hpp"
#include "astro/delta_t.hpp"
#include "events/night_planner.hpp"
#include "events/root_search.hpp"
#include "events/sun_times.hpp"
#include "io/number_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace events {
namespace {

using astro::Vec3;

const double EARTH_RADIUS_KM = astro::wgs84().equatorial_radius_km;

// The Sun and the Moon are fitted over the eclipse by Chebyshev interpolation on this many nodes:
// over the six hours an eclipse lasts at most (a quarter of a radian of the Moon's mean motion,
// and of the fastest terms of its theory under a radian), the Moon's path departs from a
// polynomial of degree four by some microarcseconds.
constexpr int NODES = 5;
// For a lunar eclipse the fit gives only the Moon's altitude: three nodes keep it within a
// fraction of an arcsecond over six hours.
constexpr int LUNAR_NODES = 3;
// The global contacts bound every local one; a margin keeps the roots inside the fit.
constexpr double WINDOW_MARGIN_DAYS = 10.0 / 1440.0;
// The maximum is bracketed by a scan of this many samples over the window, then refined by
// golden-section search to about a tenth of a second.
constexpr int MAX_SCAN_SAMPLES = 24;
constexpr double MAX_TOLERANCE_DAYS = 1e-6;
// Contacts and horizon crossings to about a twentieth of a second.
constexpr double ROOT_TOLERANCE_DAYS = 5e-7;
// A maximum found by Newton's steps this close to the window's edge is checked by the scan.
constexpr double MAX_EDGE_DAYS = 2.0 / 1440.0;
// Samples between C1 and C4 that tell whether the Sun rises or sets during the eclipse.
constexpr int HORIZON_SAMPLES = 12;

void check_place(const astro::ObserverSite& place) {
    if (!(std::fabs(place.lat_deg) <= 90.0) || !std::isfinite(place.lon_deg) ||
        !std::isfinite(place.height_m)) {
        throw std::invalid_argument("place out of range: latitude must be within -90..90 and "
                                    "longitude and height finite");
    }
}

// Geometric geocentric positions of the Sun and the Moon (AU, mean equator and equinox of
// J2000.0) interpolated over [from_tt, to_tt] from the ephemeris at Chebyshev nodes.
template <int N = NODES> class SunMoonFit {
public:
    /// with_sun false leaves the Sun out (a lunar eclipse needs only the Moon).
    SunMoonFit(const SkyEphemeris& eph, double from_tt, double to_tt, bool with_sun = true)
        : mid_((from_tt + to_tt) / 2), half_((to_tt - from_tt) / 2) {
        for (int j = 0; j < N; ++j) {
            const double angle = (2 * j + 1) * astro::PI / (2 * N);
            x_[j] = std::cos(angle);
            w_[j] = (j % 2 == 0 ? 1.0 : -1.0) * std::sin(angle);
            const double tt = mid_ + half_ * x_[j];
            if (with_sun) {
                sun_[j] = eph.geocentric_j2000_au(sun_target(), tt);
            }
            moon_[j] = eph.geocentric_j2000_au(moon_target(), tt);
        }
    }
    Vec3 sun(double tt) const { return at(sun_, tt); }
    Vec3 moon(double tt) const { return at(moon_, tt); }

private:
    // The barycentric formula of Chebyshev interpolation (Berrut and Trefethen, SIAM Review 46,
    // 2004).
    Vec3 at(const std::array<Vec3, N>& f, double tt) const {
        const double x = (tt - mid_) / half_;
        Vec3 num{};
        double den = 0.0;
        for (int j = 0; j < N; ++j) {
            const double d = x - x_[j];
            if (d == 0.0) {
                return f[j];
            }
            const double c = w_[j] / d;
            num = num + f[j] * c;
            den += c;
        }
        return num * (1.0 / den);
    }

    double mid_;
    double half_;
    std::array<double, N> x_{};
    std::array<double, N> w_{};
    std::array<Vec3, N> sun_{};
    std::array<Vec3, N> moon_{};
};

// The two discs as the observer sees them at one instant.
struct Discs {
    astro::ApparentPlace sun;  // topocentric, of date
    astro::ApparentPlace moon; // topocentric, of date
    double separation = 0.0;   // of the centres, radians
    double sun_semi = 0.0;     // radians
    double moon_outer = 0.0;   // radians, MOON_K_OUTER
    double moon_inner = 0.0;   // radians, MOON_K_INNER
};

double angle_between(const Vec3& a, const Vec3& b) {
    return std::atan2(norm(cross(a, b)), dot(a, b));
}

// Where the discs stand from `place` at utc_jd. `sun_at` and `moon_at` give the geometric
// geocentric places at a TT instant.
template <class SunAt, class MoonAt>
Discs discs_at(SunAt&& sun_at, MoonAt&& moon_at, const astro::ApparentFrame& frame,
               const astro::ObserverSite& place, double utc_jd) {
    const double tt = astro::tt_jd_from_utc(utc_jd);
    // apparent_place wants the place the light left from, seen from the Earth now: for the Moon
    // its geocentric place one light time earlier less the Earth's own displacement in that
    // time, so that with the annual aberration apparent_place then applies only the Moon's
    // geocentric motion during its 1.3 s of light time remains (leaving out the displacement
    // would misplace the Moon by the whole aberration, some 20", 40 s of an eclipse's contacts).
    // The Sun's place is the Earth's heliocentric one reversed, which the light time does not
    // change.
    const double tau = norm(moon_at(tt)) / astro::C_AU_PER_DAY;
    const Vec3 earth_velocity{frame.earth_velocity_c[0] * astro::C_AU_PER_DAY,
                              frame.earth_velocity_c[1] * astro::C_AU_PER_DAY,
                              frame.earth_velocity_c[2] * astro::C_AU_PER_DAY};
    const Vec3 moon = moon_at(tt - tau) - earth_velocity * tau;
    Discs d;
    d.sun =
        astro::topocentric_place(frame, astro::apparent_place(frame, sun_at(tt)), utc_jd, place);
    d.moon = astro::topocentric_place(frame, astro::apparent_place(frame, moon), utc_jd, place);
    d.separation = angle_between(astro::unit_vector_of(d.sun.ra_hours, d.sun.dec_deg),
                                 astro::unit_vector_of(d.moon.ra_hours, d.moon.dec_deg));
    const double moon_km = d.moon.distance_au * astro::KM_PER_AU;
    d.sun_semi = std::asin(astro::SUN_RADIUS_KM / (d.sun.distance_au * astro::KM_PER_AU));
    d.moon_outer = std::asin(MOON_K_OUTER * EARTH_RADIUS_KM / moon_km);
    d.moon_inner = std::asin(MOON_K_INNER * EARTH_RADIUS_KM / moon_km);
    return d;
}

// Position angle of the Moon's centre from the Sun's, degrees [0, 360), from the north through
// the east (Meeus, Astronomical Algorithms, eq. 48.5 with the Moon for the Sun's limb).
double position_angle_deg(const Discs& d) {
    const double a1 = astro::deg2rad(d.sun.ra_hours * 15.0);
    const double d1 = astro::deg2rad(d.sun.dec_deg);
    const double a2 = astro::deg2rad(d.moon.ra_hours * 15.0);
    const double d2 = astro::deg2rad(d.moon.dec_deg);
    const double y = std::cos(d2) * std::sin(a2 - a1);
    const double x = std::sin(d2) * std::cos(d1) - std::cos(d2) * std::sin(d1) * std::cos(a2 - a1);
    return astro::wrap_deg_360(astro::rad2deg(std::atan2(y, x)));
}

// The area of the Sun's disc the Moon's covers, as a fraction: two circles of radii r_sun and
// r_moon whose centres are d apart.
double covered_fraction(double r_sun, double r_moon, double d) {
    if (d >= r_sun + r_moon) {
        return 0.0;
    }
    if (d <= std::fabs(r_sun - r_moon)) {
        return r_moon >= r_sun ? 1.0 : (r_moon * r_moon) / (r_sun * r_sun);
    }
    const double a = std::acos(
        std::clamp((d * d + r_moon * r_moon - r_sun * r_sun) / (2 * d * r_moon), -1.0, 1.0));
    const double b = std::acos(
        std::clamp((d * d + r_sun * r_sun - r_moon * r_moon) / (2 * d * r_sun), -1.0, 1.0));
    const double k = std::sqrt(std::fmax(0.0, (-d + r_moon + r_sun) * (d + r_moon - r_sun) *
                                                  (d - r_moon + r_sun) * (d + r_moon + r_sun)));
    const double lens = r_moon * r_moon * a + r_sun * r_sun * b - 0.5 * k;
    return std::clamp(lens / (astro::PI * r_sun * r_sun), 0.0, 1.0);
}

// The least of f over [a, b] by golden-section search from a bracket found by sampling.
template <class F> double minimum_jd(F&& f, double a, double b) {
    double best_t = a;
    double best_f = f(a);
    const double step = (b - a) / (MAX_SCAN_SAMPLES - 1);
    for (int k = 1; k < MAX_SCAN_SAMPLES; ++k) {
        const double t = a + k * step;
        const double v = f(t);
        if (v < best_f) {
            best_f = v;
            best_t = t;
        }
    }
    double lo = std::fmax(a, best_t - step);
    double hi = std::fmin(b, best_t + step);
    const double g = (std::sqrt(5.0) - 1) / 2;
    double t1 = hi - g * (hi - lo);
    double t2 = lo + g * (hi - lo);
    double f1 = f(t1);
    double f2 = f(t2);
    while (hi - lo > MAX_TOLERANCE_DAYS) {
        if (f1 < f2) {
            hi = t2;
            t2 = t1;
            f2 = f1;
            t1 = hi - g * (hi - lo);
            f1 = f(t1);
        } else {
            lo = t1;
            t1 = t2;
            f1 = f2;
            t2 = lo + g * (hi - lo);
            f2 = f(t2);
        }
    }
    return (lo + hi) / 2;
}

// The zero of f between a and b where f changes sign, or the end nearer to it when it does not.
template <class F> double root_between(F&& f, double a, double b) {
    const double fa = f(a);
    const double fb = f(b);
    if ((fa < 0) == (fb < 0)) {
        return std::fabs(fa) < std::fabs(fb) ? a : b;
    }
    return bracketed_root_jd(f, a, b, fa, fb, ROOT_TOLERANCE_DAYS);
}

// The instants within [from, to] where `up(t)` changes, for a body that crosses the horizon at
// most a few times in the span: samples HORIZON_SAMPLES apart bracket each crossing, then the
// root of `height(t)` (the altitude above the horizon of the rise and set rule). A change from
// down to up is a rise.
struct Crossings {
    std::optional<double> rise;
    std::optional<double> set;
};
template <class Height> Crossings horizon_crossings(Height&& height, double from, double to) {
    Crossings out;
    double t0 = from;
    double h0 = height(from);
    for (int k = 1; k <= HORIZON_SAMPLES; ++k) {
        const double t1 = from + (to - from) * k / HORIZON_SAMPLES;
        const double h1 = height(t1);
        if ((h0 > 0) != (h1 > 0)) {
            const double t = bracketed_root_jd(height, t0, t1, h0, h1, ROOT_TOLERANCE_DAYS);
            if (h1 > 0 && !out.rise) {
                out.rise = t;
            } else if (h1 <= 0 && !out.set) {
                out.set = t;
            }
        }
        t0 = t1;
        h0 = h1;
    }
    return out;
}

std::string whole(double v) {
    return io::number_text(std::fabs(std::round(v)), std::chars_format::fixed, 0);
}

// "Sol a 39° de altura al SE".
std::string where_text(const char* body, const astro::Horizontal& h) {
    return std::string(body) + " a " + (std::round(h.alt_deg) < 0 ? "-" : "") + whole(h.alt_deg) +
           "° de altura al " + compass_point(h.az_deg);
}

} // namespace

bool LocalSolarEclipse::visible() const {
    if (!c1 || !c4) {
        return false;
    }
    for (const std::optional<SolarContact>& c : {c1, c2, c3, c4}) {
        if (c && c->sun_up) {
            return true;
        }
    }
    return maximum.sun_up || sunrise_jd.has_value() || sunset_jd.has_value();
}

LocalKind LocalSolarEclipse::seen_kind() const {
    if (!visible()) {
        return LocalKind::None;
    }
    if (geometric_kind == LocalKind::Total || geometric_kind == LocalKind::Annular) {
        if ((c2 && c2->sun_up) || (c3 && c3->sun_up) || maximum.sun_up) {
            return geometric_kind;
        }
        return LocalKind::Partial;
    }
    return geometric_kind;
}

bool LocalSolarEclipse::rises_eclipsed() const {
    return visible() && !c1->sun_up && sunrise_jd.has_value();
}

bool LocalSolarEclipse::sets_eclipsed() const {
    return visible() && !c4->sun_up && sunset_jd.has_value();
}

LocalSolarEclipse local_solar_eclipse(const SkyEphemeris& eph, const Eclipse& e,
                                      const astro::ObserverSite& place) {
    if (!e.solar) {
        throw std::invalid_argument("local_solar_eclipse needs a solar eclipse");
    }
    check_place(place);
    const double from = (e.start_jd > 0 ? e.start_jd : e.max_jd - 0.2) - WINDOW_MARGIN_DAYS;
    const double to = (e.end_jd > 0 ? e.end_jd : e.max_jd + 0.2) + WINDOW_MARGIN_DAYS;
    // The fit reaches a little further back for the Moon's light time.
    const SunMoonFit<> fit(eph, astro::tt_jd_from_utc(from) - 0.01,
                           astro::tt_jd_from_utc(to) + 0.01);
    const astro::ApparentFrame frame = astro::apparent_frame_at(e.max_jd);
    auto discs = [&](double t) {
        return discs_at([&fit](double tt) { return fit.sun(tt); },
                        [&fit](double tt) { return fit.moon(tt); }, frame, place, t);
    };
    auto outer = [&](double t) {
        const Discs d = discs(t);
        return d.separation - (d.sun_semi + d.moon_outer);
    };
    auto inner = [&](double t) {
        const Discs d = discs(t);
        return d.separation - std::fabs(d.moon_inner - d.sun_semi);
    };
    auto contact = [&](double t, bool inner_contact) {
        const Discs d = discs(t);
        SolarContact c;
        c.jd = t;
        c.sun = astro::horizontal_of_hour_angle(astro::hour_angle_deg(frame, d.sun, t, place),
                                                d.sun.dec_deg, place.lat_deg);
        c.sun_up = c.sun.alt_deg > sunrise_altitude_deg(d.sun.distance_au);
        c.position_angle_deg = position_angle_deg(d);
        // At an inner contact of a total eclipse the Sun's limb touches the Moon's on the side
        // away from the Moon's centre.
        if (inner_contact && d.moon_inner > d.sun_semi) {
            c.position_angle_deg = astro::wrap_deg_360(c.position_angle_deg + 180.0);
        }
        return c;
    };

    LocalSolarEclipse out;
    // The least separation: Newton's steps on the chord between the two centres from the global
    // greatest eclipse (the discs move nearly uniformly), or a scan of the window when the steps
    // leave it. The fit is only sampled inside the window.
    auto chord = [&](double t) {
        const Discs d = discs(std::clamp(t, from, to));
        return astro::unit_vector_of(d.moon.ra_hours, d.moon.dec_deg) -
               astro::unit_vector_of(d.sun.ra_hours, d.sun.dec_deg);
    };
    double max_jd = closest_approach_jd(chord, std::clamp(e.max_jd, from, to));
    if (!(max_jd > from + MAX_EDGE_DAYS && max_jd < to - MAX_EDGE_DAYS)) {
        max_jd = minimum_jd([&](double t) { return discs(t).separation; }, from, to);
    }
    out.maximum = contact(max_jd, false);
    const Discs at_max = discs(max_jd);
    const double f_max = at_max.separation - (at_max.sun_semi + at_max.moon_outer);
    if (!(f_max < 0)) {
        return out;
    }
    out.geometric_kind = LocalKind::Partial;
    out.magnitude =
        (at_max.sun_semi + at_max.moon_outer - at_max.separation) / (2 * at_max.sun_semi);
    out.obscuration = covered_fraction(at_max.sun_semi, at_max.moon_outer, at_max.separation);
    out.c1 = contact(root_between(outer, from, max_jd), false);
    out.c4 = contact(root_between(outer, max_jd, to), false);
    if (at_max.separation < std::fabs(at_max.moon_inner - at_max.sun_semi)) {
        out.geometric_kind =
            at_max.moon_inner > at_max.sun_semi ? LocalKind::Total : LocalKind::Annular;
        out.c2 = contact(root_between(inner, out.c1->jd, max_jd), true);
        out.c3 = contact(root_between(inner, max_jd, out.c4->jd), true);
        out.central_duration_s = (out.c3->jd - out.c2->jd) * astro::SECONDS_PER_DAY;
    }
    // A rise or set during the eclipse, by the rise and set rule of the night planner; none
    // looked for when the Sun stands on one side of the horizon at C1, the maximum and C4.
    if (out.c1->sun_up == out.c4->sun_up && out.c1->sun_up == out.maximum.sun_up) {
        return out;
    }
    // The Sun's distance changes by a few thousand kilometres during an eclipse: its horizon once.
    const double sun_horizon_deg = sunrise_altitude_deg(at_max.sun.distance_au);
    const Crossings crossings =
        horizon_crossings([&](double t) { return contact(t, false).sun.alt_deg - sun_horizon_deg; },
                          out.c1->jd, out.c4->jd);
    out.sunrise_jd = crossings.rise;
    out.sunset_jd = crossings.set;
    return out;
}

ContactFunctions solar_contact_functions(const SkyEphemeris& eph, const astro::ObserverSite& place,
                                         double jd) {
    check_place(place);
    const astro::ApparentFrame frame = astro::apparent_frame_at(jd);
    const Discs d = discs_at(
        [&eph](double tt) { return eph.geocentric_j2000_au(sun_target(), tt); },
        [&eph](double tt) { return eph.geocentric_j2000_au(moon_target(), tt); }, frame, place, jd);
    return {d.separation - (d.sun_semi + d.moon_outer),
            d.separation - std::fabs(d.moon_inner - d.sun_semi)};
}

bool LocalLunarEclipse::visible() const {
    for (const LunarContact& c : contacts) {
        if (c.moon_up) {
            return true;
        }
    }
    return moonrise_jd.has_value() || moonset_jd.has_value();
}

bool LocalLunarEclipse::rises_eclipsed() const {
    return !contacts.empty() && !contacts.front().moon_up && moonrise_jd.has_value();
}

bool LocalLunarEclipse::sets_eclipsed() const {
    return !contacts.empty() && !contacts.back().moon_up && moonset_jd.has_value();
}

LocalLunarEclipse local_lunar_eclipse(const SkyEphemeris& eph, const Eclipse& e,
                                      const astro::ObserverSite& place) {
    if (e.solar) {
        throw std::invalid_argument("local_lunar_eclipse needs a lunar eclipse");
    }
    check_place(place);
    const astro::ApparentFrame frame = astro::apparent_frame_at(e.max_jd);
    const double from = (e.start_jd > 0 ? e.start_jd : e.max_jd - 0.2) - WINDOW_MARGIN_DAYS;
    const double to = (e.end_jd > 0 ? e.end_jd : e.max_jd + 0.2) + WINDOW_MARGIN_DAYS;
    const SunMoonFit<LUNAR_NODES> fit(eph, astro::tt_jd_from_utc(from), astro::tt_jd_from_utc(to),
                                      false);
    // The Moon's airless topocentric place and its height above the horizon of the rise and set
    // rule. The chain's apparent place of the Moon, as the night planner takes it.
    auto moon_at = [&](double jd, double* height) {
        const astro::ApparentPlace p =
            astro::apparent_place(frame, fit.moon(astro::tt_jd_from_utc(jd)));
        const astro::Horizontal h = astro::horizontal_of(frame, p, jd, place);
        *height = h.alt_deg - horizon_altitude_deg(moon_target(), p.distance_au);
        return h;
    };
    auto contact = [&](const char* name, double jd) {
        LunarContact c;
        c.name = name;
        c.jd = jd;
        double height = 0.0;
        c.moon = moon_at(jd, &height);
        c.moon_up = height > 0;
        return c;
    };
    LocalLunarEclipse out;
    const std::pair<const char*, double> global[] = {
        {"P1", e.start_jd}, {"U1", e.umbra_start_jd}, {"U2", e.total_start_jd},
        {"Máx", e.max_jd},  {"U3", e.total_end_jd},   {"U4", e.umbra_end_jd},
        {"P4", e.end_jd},
    };
    for (const auto& [name, jd] : global) {
        if (jd > 0) {
            out.contacts.push_back(contact(name, jd));
        }
    }
    out.maximum = contact("Máx", e.max_jd);
    if (!out.contacts.empty()) {
        const Crossings crossings = horizon_crossings(
            [&](double t) {
                double height = 0.0;
                moon_at(t, &height);
                return height;
            },
            out.contacts.front().jd, out.contacts.back().jd);
        out.moonrise_jd = crossings.rise;
        out.moonset_jd = crossings.set;
    }
    return out;
}

std::string compass_point(double az_deg) {
    static const char* const POINTS[] = {"N", "NE", "E", "SE", "S", "SO", "O", "NO"};
    const auto k = static_cast<int>(std::floor(astro::wrap_deg_360(az_deg + 22.5) / 45.0)) % 8;
    return POINTS[k];
}

std::string duration_text(double seconds) {
    const auto s = static_cast<long long>(std::llround(std::fmax(0.0, seconds)));
    if (s < 60) {
        return std::to_string(s) + " s";
    }
    return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
}

std::string local_solar_sentence(const LocalSolarEclipse& local, const std::string& place_name) {
    const LocalKind kind = local.seen_kind();
    if (kind == LocalKind::None) {
        return local.c1 ? "No visible en " + place_name + ": el Sol está bajo el horizonte"
                        : "No visible en " + place_name;
    }
    std::string text;
    if (kind == LocalKind::Total || kind == LocalKind::Annular) {
        text = std::string(kind == LocalKind::Total ? "Total" : "Anular") + " en " + place_name +
               ": " + duration_text(local.central_duration_s);
    } else {
        text = "Parcial en " + place_name + ": " +
               io::number_text(std::round(local.obscuration * 100.0), std::chars_format::fixed, 0) +
               " % del Sol cubierto";
    }
    if (local.maximum.sun_up) {
        text += ", " + where_text("Sol", local.maximum.sun);
    } else {
        text += ", máximo con el Sol bajo el horizonte";
    }
    if (local.rises_eclipsed()) {
        text += "; el Sol sale eclipsado";
    }
    if (local.sets_eclipsed()) {
        text += "; el Sol se pone eclipsado";
    }
    return text;
}

std::string local_lunar_sentence(const Eclipse& e, const LocalLunarEclipse& local,
                                 const std::string& place_name) {
    if (!local.visible()) {
        return "No visible en " + place_name + ": la Luna está bajo el horizonte";
    }
    std::string text = e.subtype + " en " + place_name + ": ";
    if (local.maximum.moon_up) {
        text += where_text("Luna", local.maximum.moon) + " en el máximo";
    } else {
        text += "máximo con la Luna bajo el horizonte";
    }
    if (local.rises_eclipsed()) {
        text += "; la Luna sale eclipsada";
    }
    if (local.sets_eclipsed()) {
        text += "; la Luna se pone eclipsada";
    }
    return text;
}

} // namespace events
