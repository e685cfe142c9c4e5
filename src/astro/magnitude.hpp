#pragma once
// Apparent visual magnitudes (Johnson V) from the geometry of the Sun, the body and the observer:
// the planets by the phase laws of Mallama and Hilton, "Computing apparent planetary magnitudes
// for The Astronomical Almanac", Astronomy and Computing 25, 10-24 (2018); the Moon by the phase
// law JPL Horizons uses; asteroids by the IAU H,G system (Bowell et al., "Application of
// photometric models to asteroids", in Asteroids II, 1989, 524-556); comets by the total-magnitude
// law of the Small-Body Database and Horizons.

#include "astro/ephemeris.hpp"
#include "astro/vec3.hpp"

#include <optional>

namespace astro {

/// Where the Sun, the body and the observer stand: r the body's distance from the Sun and delta
/// its distance from the observer, both in AU (> 0); phase_deg the angle Sun-body-observer in
/// degrees, [0, 180].
struct PhaseGeometry {
    double r_au = 1.0;
    double delta_au = 1.0;
    double phase_deg = 0.0;
};

/// The geometry of a body at `body_geo_au` seen from the Earth's centre while the Sun stands at
/// `sun_geo_au` (both geocentric, any one frame, AU).
PhaseGeometry phase_geometry(const Vec3& body_geo_au, const Vec3& sun_geo_au);

/// Planetographic latitudes of the sub-solar and sub-observer points, degrees: what the ring
/// tilt (Saturn) and the aspect (Uranus) depend on. sub_latitudes computes them.
struct SubLatitudes {
    double sun_deg = 0.0;
    double observer_deg = 0.0;
};

/// The sub-solar and sub-observer latitudes of Saturn or Uranus (others: zero) from geocentric
/// J2000 equatorial vectors, AU. The north poles are the IAU's of J2000.0 (Archinal et al., "Report
/// of the IAU Working Group on Cartographic Coordinates and Rotational Elements: 2015", Celestial
/// Mechanics and Dynamical Astronomy 130, 22 (2018)), whose slow drift (under 0.04° a century) is
/// ignored.
SubLatitudes sub_latitudes(Planet planet, const Vec3& body_geo_au, const Vec3& sun_geo_au);

/// The apparent V magnitude of a planet (Mallama and Hilton 2018, equations 2 to 17). `year` is
/// the Julian year of the instant (Neptune brightened until 2000). None where the paper gives no
/// law: the Earth (no observer's planet), Saturn with its rings beyond a phase angle of 6.5° or a
/// ring tilt of 27° (never reached from the Earth). Mars without its small rotation and season
/// terms (within 0.06 mag).
std::optional<double> planet_magnitude(Planet planet, const PhaseGeometry& g,
                                       const SubLatitudes& lat = {}, double year = 2000.0);

/// The Moon's V magnitude: -12.717 + 1.49 |a| + 0.0431 a^4 (a the phase angle in radians) at its
/// mean distance of 385,000.6 km and 1 AU from the Sun, scaled by 5 log10(r delta) (JPL Horizons'
/// lunar law).
double moon_magnitude(const PhaseGeometry& g);

/// An asteroid's V magnitude in the IAU H,G system: H + 5 log10(r delta)
/// - 2.5 log10((1 - G) phi1 + G phi2), with the two-term approximations of phi1 and phi2
/// (Bowell et al. 1989). G is 0.15 when the body has none.
double hg_magnitude(double h_mag, double g_slope, const PhaseGeometry& g);

/// A comet's total magnitude M1 + 5 log10(delta) + K1 log10(r). K1 is the coefficient of log10(r)
/// itself, as the Small-Body Database publishes it and Horizons applies it ("T-mag= M1 +
/// 5*log10(delta) + k1*log10(r)"), not the activity index n of the form 2.5 n log10(r).
double comet_magnitude(double m1_mag, double k1, const PhaseGeometry& g);

/// The Julian year of a Julian Date (2000.0 at JD 2451545.0), as the Neptune law takes it.
inline double julian_year(double jd) {
    return 2000.0 + (jd - 2451545.0) / 365.25;
}

/// The G of the IAU H,G system for a body whose slope is not known.
inline constexpr double DEFAULT_G_SLOPE = 0.15;

/// What a small body's magnitude is computed from, as the catalogue stores it; each value may be
/// unknown.
struct Photometry {
    std::optional<double> h_mag;   ///< absolute magnitude H (asteroids)
    std::optional<double> g_slope; ///< slope parameter G (asteroids)
    std::optional<double> m1_mag;  ///< total absolute magnitude M1 (comets)
    std::optional<double> k1;      ///< total magnitude slope K1 (comets), multiplies log10(r)

    bool operator==(const Photometry&) const = default;
};

/// A small body's V magnitude: the comet law when M1 and K1 are known, else the H,G system when H
/// is (G defaulting to DEFAULT_G_SLOPE); none when neither is.
std::optional<double> small_body_magnitude(const Photometry& p, const PhaseGeometry& g);

} // namespace astro
