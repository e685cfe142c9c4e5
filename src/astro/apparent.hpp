#pragma once
// From a geocentric direction on the mean equator and equinox of J2000.0 to the apparent place of
// date and to altitude and azimuth for a place on the Earth, with ERFA (the IAU SOFA lineage):
// frame bias, precession and nutation IAU 2000B (eraPnm00b, within a milliarcsecond of
// the full IAU 2006/2000A model at a tenth of its cost), annual aberration (eraAb with
// the Earth's barycentric velocity of earth_motion), the Earth rotation angle
// (eraEra00) and
// the equation of the origins (eraEors with eraS06) for the apparent sidereal time, geodetic to
// geocentric on WGS84 (eraGd2gc) for the topocentric parallax.
//
// Approximations, all well below a second of time at rise and set: UT1 − UTC (astro/delta_t.hpp)
// taken at one instant per frame (so a frame used across a leap second is a second off after
// it); no polar motion;
// no gravitational light deflection; the model's J2000.0 axes are taken as the ICRS; the
// precession-nutation matrix, the equation of the origins and the Earth's velocity are taken at
// one instant per frame (ApparentFrame) and reused for a day or two around it (they change by
// less than 0.4" a day).

#include "astro/angles.hpp"
#include "astro/observer_site.hpp"

namespace astro {

/// Altitude above the horizon and azimuth, degrees. Azimuth from the north through the east,
/// in [0, 360).
struct Horizontal {
    double alt_deg = 0.0;
    double az_deg = 0.0;
};

/// A place on the true equator and equinox of date: right ascension in hours [0, 24),
/// declination in degrees, and distance in AU (0 for a star: no parallax).
struct ApparentPlace {
    double ra_hours = 0.0;
    double dec_deg = 0.0;
    double distance_au = 0.0;
};

/// The slowly changing quantities of the apparent place, computed once for an instant.
struct ApparentFrame {
    double utc_jd = 0.0;             ///< the instant they were computed for, UTC
    double tt_jd = 0.0;              ///< the same instant in TT (astro/delta_t.hpp)
    double ut1_minus_utc_days = 0.0; ///< UT1 − UTC at that instant (astro/delta_t.hpp)
    double npb[3][3] = {};           ///< GCRS to true equator and equinox of date
    double eo_rad = 0.0;             ///< equation of the origins, radians
    double earth_velocity_c[3] = {}; ///< Earth's barycentric velocity in units of c
    double sun_distance_au = 1.0;    ///< Sun–Earth distance, AU
    double lorentz_inverse = 1.0;    ///< sqrt(1 - |v|^2), as eraAb wants it
};

/// The Earth's barycentric velocity on the mean equator and equinox of J2000.0 (AU/day) and its
/// distance from the Sun (AU) at tt_jd: the velocity of the VSOP87B Earth (astro/ephemeris.hpp)
/// plus the Sun's about the barycentre, from the giant planets' velocities and masses. Within
/// 0.003" of the aberration of ERFA's eraEpv00 (tested), at a fraction of its cost: the planner
/// computes one every two days of a search.
struct EarthMotion {
    double velocity_au_per_day[3] = {};
    double sun_distance_au = 1.0;
};
EarthMotion earth_motion(double tt_jd);

/// The Sun's apparent geocentric ecliptic longitude in degrees, [0, 360), on the true ecliptic
/// and equinox of date at tt_jd: the Earth of VSOP87B (astro/ephemeris.hpp) one light time
/// earlier (light time and annual aberration together), turned onto the mean ecliptic of date
/// (ERFA's eraEcm06, IAU 2006) plus the nutation in longitude (eraNut00b). The seasons are its
/// multiples of 90 degrees.
double sun_apparent_longitude_deg(double tt_jd);

/// The frame at a UTC instant (eraPnm00b, eraS06/eraEors and earth_motion at the TT of utc_jd).
ApparentFrame apparent_frame_at(double utc_jd);

/// Earth rotation angle in degrees [0, 360) at a UTC instant (its UT1 from astro/delta_t.hpp),
/// IAU 2000 (eraEra00).
double earth_rotation_angle_deg(double utc_jd);

/// Greenwich apparent sidereal time in degrees [0, 360): the Earth rotation angle minus the
/// frame's equation of the origins.
double apparent_sidereal_time_deg(const ApparentFrame& frame, double utc_jd);

/// The unit vector of a right ascension (hours) and declination (degrees).
Vec3 unit_vector_of(double ra_hours, double dec_deg);

/// The apparent place of date of a geocentric position (AU) on the mean equator and equinox of
/// J2000.0: annual aberration, then bias-precession-nutation. at_infinity marks a star's
/// direction (any length): its distance comes out 0. Light time is the caller's business (the
/// position given is the one the light left from).
ApparentPlace apparent_place(const ApparentFrame& frame, const Vec3& geocentric_j2000_au,
                             bool at_infinity = false);

/// The place as seen from `place` at utc_jd: the observer's geocentric position (WGS84, height
/// included) subtracted when the distance is known (above 0). Right ascension and declination
/// of date, topocentric.
ApparentPlace topocentric_place(const ApparentFrame& frame, const ApparentPlace& geocentric,
                                double utc_jd, const ObserverSite& place);

/// apparent_place then topocentric_place in one step for a body at a finite distance (not a
/// star's direction), without the geocentric right ascension and declination between them (the
/// same place to rounding): what a search asks thousands of times.
ApparentPlace topocentric_apparent_place(const ApparentFrame& frame,
                                         const Vec3& geocentric_j2000_au, double utc_jd,
                                         const ObserverSite& place);

/// Local apparent hour angle of a place of date, degrees in (-180, 180]: sidereal time plus
/// longitude minus right ascension.
double hour_angle_deg(const ApparentFrame& frame, const ApparentPlace& p, double utc_jd,
                      const ObserverSite& place);

/// Altitude (airless: no refraction) and azimuth (from the north through the east, [0, 360)) of
/// a direction of hour angle ha_deg and declination dec_deg seen at latitude lat_deg: the one
/// altitude formula of the program.
Horizontal horizontal_of_hour_angle(double ha_deg, double dec_deg, double lat_deg);

/// Altitude (airless: no refraction) and azimuth of a place of date at utc_jd for `place`,
/// after topocentric_place.
Horizontal horizontal_of(const ApparentFrame& frame, const ApparentPlace& geocentric, double utc_jd,
                         const ObserverSite& place);

// The program's one refraction rule, for 10 °C and 1010 hPa: an apparent altitude is the airless
// one plus Saemundsson's refraction (Meeus, Astronomical Algorithms, eq. 16.4), which lifts a body
// 34.4' at the apparent horizon (29' at the airless one). Rise and set keep the convention of
// published tables, the upper limb at the horizon with a fixed 34' (HORIZON_REFRACTION_DEG): the
// same horizon within half an arcminute. Nothing else in the program refracts.

/// Atmospheric refraction in degrees to add to an airless altitude (degrees) to get the
/// observed one: Saemundsson's formula, 0 below -2 degrees.
double refraction_deg(double airless_alt_deg);

/// The altitude an observer sees, degrees: airless_alt_deg plus refraction_deg.
double observed_alt_deg(double airless_alt_deg);

/// The same for altitude curves, which also run below the horizon: under -2 degrees, where the
/// formula stops, the refraction fades out over the next three degrees so the curve has no step.
double plotted_alt_deg(double airless_alt_deg);

/// Standard refraction at the horizon (34'), degrees, as rise and set tables use it.
inline constexpr double HORIZON_REFRACTION_DEG = 34.0 / 60.0;

} // namespace astro
