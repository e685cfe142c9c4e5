#pragma once
// An eclipse as one observer sees it: the local circumstances of a solar eclipse (the contacts,
// the maximum, the magnitude and the fraction of the Sun covered, where the Sun stands) and of a
// lunar eclipse (which of its contacts happen with the Moon above the horizon).
//
// Method for the Sun: the apparent topocentric places of the Sun and the Moon (the ephemeris of
// events/sky_position.hpp, the apparent chain of astro/apparent.hpp, the parallax from the
// observer's geocentric position on WGS 84 with his height) and root-finding on their angular
// separation: the outer contacts C1 and C4 where it equals the sum of the semidiameters, the
// inner contacts C2 and C3 where it equals their difference, the maximum where it is least. The
// Moon's semidiameter is MOON_K_OUTER Earth radii for the outer contacts, the magnitude and the
// fraction covered, and MOON_K_INNER for the inner contacts, as the published canons take them.
// Every instant is a UTC Julian Date; time zones are the caller's business.

#include "astro/apparent.hpp"
#include "astro/observer_site.hpp"
#include "events/eclipses.hpp"
#include "events/sky_position.hpp"

#include <optional>
#include <string>
#include <vector>

namespace events {

/// What an observer sees of a solar eclipse.
enum class LocalKind {
    None,    ///< nothing: the Moon's penumbra misses the place, or the Sun is down throughout
    Partial, ///< part of the Sun covered
    Annular, ///< the Moon wholly within the Sun's disc
    Total,   ///< the Sun wholly covered
};

/// One contact (or the maximum) of a solar eclipse for a place.
struct SolarContact {
    double jd = 0.0;
    /// The Sun's centre, airless topocentric altitude and azimuth (from the north through the
    /// east), degrees.
    astro::Horizontal sun{};
    /// Position angle of the point of contact on the Sun's limb, degrees [0, 360), from the north
    /// point of the disc through the east (for the maximum, of the Moon's centre).
    double position_angle_deg = 0.0;
    /// The Sun's upper limb above the horizon then (the rise and set rule of
    /// events/night_planner.hpp: its centre above sunrise_altitude_deg).
    bool sun_up = false;
};

struct LocalSolarEclipse {
    /// What the geometry gives at the place, the horizon aside: None when the penumbra misses it.
    LocalKind geometric_kind = LocalKind::None;
    /// Partial phase: first and fourth contact (none when the penumbra misses the place).
    std::optional<SolarContact> c1;
    std::optional<SolarContact> c4;
    /// Total or annular phase: second and third contact (none when not central there).
    std::optional<SolarContact> c2;
    std::optional<SolarContact> c3;
    /// Least separation of the centres (only meaningful with c1).
    SolarContact maximum{};
    /// At the maximum: the fraction of the Sun's diameter covered ((s_sun + s_moon - d) /
    /// 2 s_sun, above 1 for a total eclipse) and of its area covered, [0, 1].
    double magnitude = 0.0;
    double obscuration = 0.0;
    /// C3 - C2, seconds; 0 when not central.
    double central_duration_s = 0.0;
    /// The Sun's rise or set between C1 and C4 (the rule of sun_up), when one happens.
    std::optional<double> sunrise_jd;
    std::optional<double> sunset_jd;

    /// Some part of the eclipse happens with the Sun up.
    bool visible() const;
    /// What the observer sees: geometric_kind, None when nothing is seen, Partial when the total
    /// or annular phase is wholly below the horizon.
    LocalKind seen_kind() const;
    /// The Sun rises already eclipsed (C1 below the horizon, later phases above it).
    bool rises_eclipsed() const;
    /// The Sun sets still eclipsed (C4 below the horizon, earlier phases above it).
    bool sets_eclipsed() const;
};

/// The local circumstances of the solar eclipse `e` (solar_eclipse_near) for `place`. Throws
/// std::invalid_argument for an eclipse that is not solar or a place out of range.
LocalSolarEclipse local_solar_eclipse(const SkyEphemeris& eph, const Eclipse& e,
                                      const astro::ObserverSite& place);

/// One contact (or the maximum) of a lunar eclipse for a place.
struct LunarContact {
    /// "P1" (into the penumbra), "U1" (into the umbra), "U2" (totality begins), "Máx", "U3",
    /// "U4", "P4".
    std::string name;
    double jd = 0.0;
    /// The Moon's centre, airless topocentric altitude and azimuth, degrees.
    astro::Horizontal moon{};
    /// The Moon's upper limb above the horizon then (the rise and set rule of
    /// events/night_planner.hpp).
    bool moon_up = false;
};

struct LocalLunarEclipse {
    /// The global contacts in time order, the maximum among them.
    std::vector<LunarContact> contacts;
    LunarContact maximum{};
    /// The Moon's rise or set between P1 and P4, when one happens.
    std::optional<double> moonrise_jd;
    std::optional<double> moonset_jd;

    /// Some part of the eclipse happens with the Moon up.
    bool visible() const;
    /// The Moon rises already eclipsed (P1 below the horizon, a later contact above it).
    bool rises_eclipsed() const;
    /// The Moon sets still eclipsed.
    bool sets_eclipsed() const;
};

/// The local circumstances of the lunar eclipse `e` (lunar_eclipse_near) for `place`. Throws
/// std::invalid_argument for an eclipse that is not lunar or a place out of range.
LocalLunarEclipse local_lunar_eclipse(const SkyEphemeris& eph, const Eclipse& e,
                                      const astro::ObserverSite& place);

/// The angular separation of the Sun's and the Moon's centres seen from `place` at the UTC
/// instant jd less the sum of their semidiameters (outer, MOON_K_OUTER: negative while the Moon
/// covers part of the Sun) and less the difference (inner, MOON_K_INNER: negative while the
/// eclipse is total or annular), radians. Computed straight from the ephemeris, without the fit
/// the search uses: for checks and scans.
struct ContactFunctions {
    double outer_rad = 0.0;
    double inner_rad = 0.0;
};
ContactFunctions solar_contact_functions(const SkyEphemeris& eph, const astro::ObserverSite& place,
                                         double jd);

/// "Total en Málaga: 1 min 50 s, Sol a 39° de altura al SE": what the observer at `place_name`
/// sees, in Spanish.
std::string local_solar_sentence(const LocalSolarEclipse& local, const std::string& place_name);
/// "Total en Madrid: Luna a 25° de altura al SE en el máximo".
std::string local_lunar_sentence(const Eclipse& e, const LocalLunarEclipse& local,
                                 const std::string& place_name);

/// "N", "NE", "E", "SE", "S", "SO", "O" or "NO" for an azimuth from the north through the east.
std::string compass_point(double az_deg);

/// "1 min 50 s", "58 s", "7 min 4 s" for a duration rounded to whole seconds.
std::string duration_text(double seconds);

} // namespace events
