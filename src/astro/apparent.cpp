#include "astro/apparent.hpp"

#include "astro/delta_t.hpp"
#include "astro/ephemeris.hpp"
#include "astro/time.hpp"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <limits>

namespace astro {
namespace {

constexpr double MJD0 = MJD0_JD; // ERFA's two-part dates: MJD0 + (jd - MJD0)

ApparentPlace place_of(const double v[3], double distance_au) {
    const double rxy = std::hypot(v[0], v[1]);
    ApparentPlace p;
    p.ra_hours = wrap_deg_360(rad2deg(std::atan2(v[1], v[0]))) / 15.0;
    p.dec_deg = rad2deg(std::atan2(v[2], rxy));
    p.distance_au = distance_au;
    return p;
}

// The apparent direction of date (a unit vector) of a geocentric position on the mean equator
// and equinox of J2000.0: annual aberration, then bias-precession-nutation. Returns the
// position's distance (0 for a null vector, whose direction is left unset).
double direction_of_date(const ApparentFrame& frame, const Vec3& geocentric_j2000_au,
                         double of_date[3]) {
    double p[3] = {geocentric_j2000_au.x, geocentric_j2000_au.y, geocentric_j2000_au.z};
    const double r = eraPm(p);
    if (!(r > 0)) {
        return 0.0;
    }
    double u[3];
    eraSxp(1.0 / r, p, u);
    double ab[3];
    double v[3] = {frame.earth_velocity_c[0], frame.earth_velocity_c[1], frame.earth_velocity_c[2]};
    eraAb(u, v, frame.sun_distance_au, frame.lorentz_inverse, ab);
    for (int i = 0; i < 3; ++i) {
        of_date[i] = frame.npb[i][0] * ab[0] + frame.npb[i][1] * ab[1] + frame.npb[i][2] * ab[2];
    }
    return r;
}

// The place of date of direction u_of_date at distance_au (above 0) seen from `place`: the
// observer's geocentric position (WGS84, height included) subtracted. A distance of 0 in the
// result: the place's coordinates could not be turned into a position.
ApparentPlace seen_from(const ApparentFrame& frame, const double u_of_date[3], double distance_au,
                        double utc_jd, const ObserverSite& place) {
    // The place's terrestrial vector, kept for the last place asked on this thread: a search
    // asks it for the same place thousands of times.
    thread_local double kept_lon = std::numeric_limits<double>::quiet_NaN();
    thread_local double kept_lat = 0.0;
    thread_local double kept_height = 0.0;
    thread_local int kept_status = 0;
    thread_local double itrs[3] = {};
    if (!(place.lon_deg == kept_lon && place.lat_deg == kept_lat &&
          place.height_m == kept_height)) {
        kept_status = eraGd2gc(ERFA_WGS84, deg2rad(place.lon_deg), deg2rad(place.lat_deg),
                               place.height_m, itrs);
        kept_lon = place.lon_deg;
        kept_lat = place.lat_deg;
        kept_height = place.height_m;
    }
    if (kept_status != 0) {
        return {};
    }
    // The observer on the true equator of date: the terrestrial vector turned by the sidereal
    // time (polar motion neglected).
    const double theta = deg2rad(apparent_sidereal_time_deg(frame, utc_jd));
    const double ct = std::cos(theta);
    const double st = std::sin(theta);
    const double obs[3] = {(itrs[0] * ct - itrs[1] * st) / METRES_PER_AU,
                           (itrs[0] * st + itrs[1] * ct) / METRES_PER_AU, itrs[2] / METRES_PER_AU};
    const double d = distance_au;
    double topo[3] = {u_of_date[0] * d - obs[0], u_of_date[1] * d - obs[1],
                      u_of_date[2] * d - obs[2]};
    return place_of(topo, eraPm(topo));
}

} // namespace

EarthMotion earth_motion(double tt_jd) {
    const StateVector earth = planet_state(Planet::Earth, tt_jd);
    // The Sun about the barycentre, pulled by the giant planets (the others move it by under
    // 0.2 m/s): its velocity is minus the sum of theirs weighted by their share of the mass. Their
    // velocities are needed to a part in a thousand of the Sun's 15 m/s: the leading terms do.
    const struct {
        Planet planet;
        double sun_over_planet;
    } giants[] = {{Planet::Jupiter, SUN_OVER_JUPITER},
                  {Planet::Saturn, SUN_OVER_SATURN},
                  {Planet::Uranus, SUN_OVER_URANUS},
                  {Planet::Neptune, SUN_OVER_NEPTUNE}};
    double share_sum = 0.0;
    Vec3 weighted{};
    for (const auto& g : giants) {
        const double share = 1.0 / g.sun_over_planet;
        constexpr int LEADING_TERMS = 12;
        weighted =
            weighted +
            planet_state_leading_terms(g.planet, tt_jd, LEADING_TERMS).vel_au_per_day * share;
        share_sum += share;
    }
    const Vec3 v = earth.vel_au_per_day - weighted * (1.0 / (1.0 + share_sum));
    // From the ecliptic of J2000.0 onto the mean equator.
    const double eps = deg2rad(OBLIQUITY_J2000_DEG);
    const double c = std::cos(eps);
    const double s = std::sin(eps);
    EarthMotion out;
    out.velocity_au_per_day[0] = v.x;
    out.velocity_au_per_day[1] = v.y * c - v.z * s;
    out.velocity_au_per_day[2] = v.y * s + v.z * c;
    out.sun_distance_au = norm(earth.pos_au);
    return out;
}

double sun_apparent_longitude_deg(double tt_jd) {
    const double tau = norm(planet_position_au(Planet::Earth, tt_jd)) / C_AU_PER_DAY;
    const Vec3 e = planet_position_au(Planet::Earth, tt_jd - tau);
    // The Sun from the Earth, turned from the ecliptic of J2000.0 onto the mean equator.
    const double eps = deg2rad(OBLIQUITY_J2000_DEG);
    const double c = std::cos(eps);
    const double s = std::sin(eps);
    double g[3] = {-e.x, -e.y * c + e.z * s, -e.y * s - e.z * c};
    double rm[3][3];
    eraEcm06(MJD0, tt_jd - MJD0, rm);
    double d[3];
    eraRxp(rm, g, d);
    double dpsi = 0.0;
    double deps = 0.0;
    eraNut00b(MJD0, tt_jd - MJD0, &dpsi, &deps);
    return wrap_deg_360(rad2deg(std::atan2(d[1], d[0]) + dpsi));
}

ApparentFrame apparent_frame_at(double utc_jd) {
    ApparentFrame f;
    f.utc_jd = utc_jd;
    f.tt_jd = tt_jd_from_utc(utc_jd);
    f.ut1_minus_utc_days = ut1_jd_from_tt(f.tt_jd) - utc_jd;
    const double tt2 = f.tt_jd - MJD0;
    eraPnm00b(MJD0, tt2, f.npb);
    double x = 0.0;
    double y = 0.0;
    eraBpn2xy(f.npb, &x, &y);
    f.eo_rad = eraEors(f.npb, eraS06(MJD0, tt2, x, y));
    const EarthMotion m = earth_motion(f.tt_jd);
    double v2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        f.earth_velocity_c[i] = m.velocity_au_per_day[i] / C_AU_PER_DAY;
        v2 += f.earth_velocity_c[i] * f.earth_velocity_c[i];
    }
    f.sun_distance_au = m.sun_distance_au;
    f.lorentz_inverse = std::sqrt(1.0 - v2);
    return f;
}

double earth_rotation_angle_deg(double utc_jd) {
    return wrap_deg_360(rad2deg(eraEra00(MJD0, utc_jd - MJD0 + ut1_minus_utc_days(utc_jd))));
}

double apparent_sidereal_time_deg(const ApparentFrame& frame, double utc_jd) {
    const double ut1_2 = utc_jd - MJD0 + frame.ut1_minus_utc_days;
    return wrap_deg_360(rad2deg(eraEra00(MJD0, ut1_2) - frame.eo_rad));
}

Vec3 unit_vector_of(double ra_hours, double dec_deg) {
    const double ra = deg2rad(ra_hours * 15.0);
    const double dec = deg2rad(dec_deg);
    return {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
}

ApparentPlace apparent_place(const ApparentFrame& frame, const Vec3& geocentric_j2000_au,
                             bool at_infinity) {
    double of_date[3];
    const double r = direction_of_date(frame, geocentric_j2000_au, of_date);
    if (!(r > 0)) {
        return {};
    }
    return place_of(of_date, at_infinity ? 0.0 : r);
}

ApparentPlace topocentric_apparent_place(const ApparentFrame& frame,
                                         const Vec3& geocentric_j2000_au, double utc_jd,
                                         const ObserverSite& place) {
    double of_date[3];
    const double r = direction_of_date(frame, geocentric_j2000_au, of_date);
    if (!(r > 0)) {
        return {};
    }
    const ApparentPlace topo = seen_from(frame, of_date, r, utc_jd, place);
    // A place that gives no position on the Earth leaves the geocentric place, as
    // topocentric_place does.
    return topo.distance_au > 0 ? topo : place_of(of_date, r);
}

ApparentPlace topocentric_place(const ApparentFrame& frame, const ApparentPlace& geocentric,
                                double utc_jd, const ObserverSite& place) {
    if (!(geocentric.distance_au > 0)) {
        return geocentric;
    }
    const Vec3 u = unit_vector_of(geocentric.ra_hours, geocentric.dec_deg);
    const double of_date[3] = {u.x, u.y, u.z};
    const ApparentPlace topo = seen_from(frame, of_date, geocentric.distance_au, utc_jd, place);
    return topo.distance_au > 0 ? topo : geocentric;
}

double hour_angle_deg(const ApparentFrame& frame, const ApparentPlace& p, double utc_jd,
                      const ObserverSite& place) {
    return wrap_deg_180(apparent_sidereal_time_deg(frame, utc_jd) + place.lon_deg -
                        p.ra_hours * 15.0);
}

Horizontal horizontal_of_hour_angle(double ha_deg, double dec_deg, double lat_deg) {
    const double h = deg2rad(ha_deg);
    const double dec = deg2rad(dec_deg);
    const double phi = deg2rad(lat_deg);
    const double sin_alt =
        std::sin(phi) * std::sin(dec) + std::cos(phi) * std::cos(dec) * std::cos(h);
    const double az =
        std::atan2(-std::cos(dec) * std::sin(h),
                   std::sin(dec) * std::cos(phi) - std::cos(dec) * std::sin(phi) * std::cos(h));
    Horizontal out;
    out.alt_deg = rad2deg(std::asin(std::fmax(-1.0, std::fmin(1.0, sin_alt))));
    out.az_deg = wrap_deg_360(rad2deg(az));
    return out;
}

Horizontal horizontal_of(const ApparentFrame& frame, const ApparentPlace& geocentric, double utc_jd,
                         const ObserverSite& place) {
    const ApparentPlace topo = topocentric_place(frame, geocentric, utc_jd, place);
    return horizontal_of_hour_angle(hour_angle_deg(frame, topo, utc_jd, place), topo.dec_deg,
                                    place.lat_deg);
}

double refraction_deg(double airless_alt_deg) {
    if (airless_alt_deg < -2.0) {
        return 0.0;
    }
    const double h = airless_alt_deg;
    const double arcmin = 1.02 / std::tan(deg2rad(h + 10.3 / (h + 5.11)));
    // The formula turns slightly negative at the zenith, where the refraction is nil.
    return std::fmax(0.0, arcmin / 60.0);
}

double observed_alt_deg(double airless_alt_deg) {
    return airless_alt_deg + refraction_deg(airless_alt_deg);
}

double plotted_alt_deg(double airless_alt_deg) {
    constexpr double formula_end_deg = -2.0;
    constexpr double fade_deg = 3.0;
    if (airless_alt_deg >= formula_end_deg) {
        return observed_alt_deg(airless_alt_deg);
    }
    const double weight = std::fmax(0.0, 1.0 + (airless_alt_deg - formula_end_deg) / fade_deg);
    return airless_alt_deg + weight * refraction_deg(formula_end_deg);
}

} // namespace astro
