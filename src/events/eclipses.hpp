#pragma once
// Eclipses of the Sun and the Moon from the model's Sun and the lunar theory's Moon: the Earth's
// shadow at the Moon's distance for lunar eclipses, the Moon's shadow against the Earth on the
// fundamental plane (Besselian elements) for solar ones. The conventions are those of the
// Explanatory Supplement to the Astronomical Almanac and of Espenak and Meeus, Five Millennium
// Canon of Solar Eclipses (NASA TP-2006-214141).

#include "simulation/solar_system.hpp"

#include <optional>
#include <string>

namespace events {

/// The Moon's radius in the Earth's equatorial radii (Espenak and Meeus, Five Millennium Canon):
/// 0.2725076 for the Moon's disc and the outer contacts, 0.272281 for the umbra and the inner
/// contacts, a mean radius below the highest limb mountains.
inline constexpr double MOON_K_OUTER = 0.2725076;
inline constexpr double MOON_K_INNER = 0.272281;

/// One eclipse, for the whole Earth.
struct Eclipse {
    bool solar = false;
    /// "Total", "Anular", "Híbrido" or "Parcial" (solar); "Total", "Parcial" or "Penumbral"
    /// (lunar).
    std::string subtype;
    /// Solar: the fraction of the Sun's diameter covered at greatest eclipse, or for a central
    /// eclipse the ratio of the Moon's apparent diameter to the Sun's. Lunar: the umbral
    /// magnitude (the fraction of the Moon's diameter in the umbra), or the penumbral one for
    /// a penumbral eclipse.
    double magnitude = 0.0;
    /// Greatest eclipse: the Moon's shadow axis closest to the Earth's centre (solar), the Moon
    /// closest to the axis of the Earth's shadow (lunar).
    double max_jd = 0.0;
    /// First and last contact: of the penumbra with the Earth anywhere (solar), of the Moon with
    /// the penumbra (lunar).
    double start_jd = 0.0;
    double end_jd = 0.0;
    /// Where the eclipse is best seen at greatest eclipse, geodetic degrees, east positive: the
    /// point of greatest eclipse on the Earth (solar), the place with the Moon overhead (lunar).
    double lat_deg = 0.0;
    double lon_deg = 0.0;
    /// Solar: the Sun's altitude at that point, degrees (0 on the Earth's edge).
    double sun_altitude_deg = 0.0;
    /// Lunar: the Moon's first and last contact with the umbra (0 for a penumbral eclipse) and
    /// the beginning and end of totality (0 when not total).
    double umbra_start_jd = 0.0;
    double umbra_end_jd = 0.0;
    double total_start_jd = 0.0;
    double total_end_jd = 0.0;
};

/// The lunar eclipse about the full moon at full_moon_jd, or none; every instant in and out is
/// UTC (the model's snapshots at the matching TT; the model is left as it is).
std::optional<Eclipse> lunar_eclipse_near(const sim::SolarSystem& model, double full_moon_jd);

/// The solar eclipse about the new moon at new_moon_jd, or none.
std::optional<Eclipse> solar_eclipse_near(const sim::SolarSystem& model, double new_moon_jd);

/// Where and how to look, in plain Spanish.
std::string eclipse_description(const Eclipse& e);

} // namespace events
