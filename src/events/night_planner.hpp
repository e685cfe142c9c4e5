#pragma once
// Rise, transit and set of anything in the sky for a place, the twilights, the dark hours with
// and without the Moon, and the table of one observing night. Every instant is a UTC Julian
// Date; time zones are the caller's business.
//
// Method: rises and sets are the zeros of altitude minus the horizon altitude between the
// altitude's own extremes (where its rate changes sign, which near the poles and for the Moon
// may lie far off the meridian), so every crossing is found, grazing ones included, and none is
// invented; culminations are the zeros of the hour angle. A day may hold no rise or set (the
// Moon skips one about once a month) or two of one kind (far north and south).
// Rise and set are those of the upper limb at the apparent horizon with 34' of refraction:
// the Sun's centre at -0.833 degrees, the Moon's topocentric centre at -34' minus its
// topocentric semidiameter, every other object's centre at -34'. No allowance for the
// observer's height (the dip of the horizon) or the local weather.
//
// Every search is bounded: a place outside latitude -90..90 or longitude -180..180 (or not a
// number), or an instant beyond 1e7 days from JD 0, throws std::invalid_argument before anything
// is computed, and a search that stops advancing throws std::runtime_error instead of running on.

#include "events/sky_position.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace events {

/// Altitude of the Sun's centre at the end of civil, nautical and astronomical twilight.
inline constexpr double CIVIL_TWILIGHT_DEG = -6.0;
inline constexpr double NAUTICAL_TWILIGHT_DEG = -12.0;
inline constexpr double ASTRONOMICAL_TWILIGHT_DEG = -18.0;

/// One crossing of the horizon: when, and where on it (azimuth from the north through the east,
/// degrees [0, 360)).
struct HorizonEvent {
    double jd = 0.0;
    double az_deg = 0.0;
};

/// An upper culmination: when, and the airless topocentric altitude of the centre then.
struct Transit {
    double jd = 0.0;
    double alt_deg = 0.0;
};

/// The events of one object in a window of time.
struct RiseTransitSet {
    std::optional<HorizonEvent> rise;      ///< the first rise in the window
    std::optional<Transit> transit;        ///< the first upper culmination in the window
    std::optional<HorizonEvent> set;       ///< the first set in the window
    std::vector<HorizonEvent> later_rises; ///< the second and later rises in the window, in order
    std::vector<HorizonEvent> later_sets;  ///< the second and later sets in the window, in order
    /// No rise and no set in the window and above the horizon altitude all through it.
    bool circumpolar = false;
    /// No rise and no set in the window and below the horizon altitude all through it ("no sale").
    bool never_rises = false;
};

/// The altitude of the target's centre at which it rises and sets, degrees (see above), for a
/// topocentric distance in AU (used for the Moon only).
double horizon_altitude_deg(const SkyTarget& target, double distance_au);

/// The first rise of the target after from_jd (strictly) and no later than from_jd + max_days.
std::optional<HorizonEvent> next_rise(const SkyEphemeris& eph, const SkyTarget& target,
                                      const astro::ObserverSite& place, double from_jd,
                                      double max_days = 2.0);
/// The first set of the target after from_jd (strictly) and no later than from_jd + max_days.
std::optional<HorizonEvent> next_set(const SkyEphemeris& eph, const SkyTarget& target,
                                     const astro::ObserverSite& place, double from_jd,
                                     double max_days = 2.0);
/// The first upper culmination (meridian passage) after from_jd (strictly); always exists
/// within about a day and a half.
Transit next_transit(const SkyEphemeris& eph, const SkyTarget& target,
                     const astro::ObserverSite& place, double from_jd);

/// The first instant after from_jd and before to_jd where the centre of the target (airless,
/// topocentric) crosses alt_deg going up (rising true) or down; for the twilights with the Sun.
std::optional<double> next_altitude_crossing(const SkyEphemeris& eph, const SkyTarget& target,
                                             const astro::ObserverSite& place, double from_jd,
                                             double to_jd, double alt_deg, bool rising);

/// Rise, transit and set in [from_jd, to_jd), each the first of its kind there (so a set may
/// come before the rise), with the flags circumpolar and never_rises.
RiseTransitSet rise_transit_set(const SkyEphemeris& eph, const SkyTarget& target,
                                const astro::ObserverSite& place, double from_jd, double to_jd);

/// Rise, transit and set of each of `days` consecutive windows of one day, the first starting at
/// start_jd: element k holds what rise_transit_set gives for [start_jd + k, start_jd + k + 1),
/// found in one pass over the whole span.
std::vector<RiseTransitSet> daily_rise_transit_set(const SkyEphemeris& eph, const SkyTarget& target,
                                                   const astro::ObserverSite& place,
                                                   double start_jd, int days);

/// Rise, transit and set of each window between consecutive instants of bounds_jd (strictly
/// ascending; windows of any length, such as local days of 23 or 25 hours), found in one pass:
/// every event belongs to exactly one window, the one whose [start, end) holds its instant.
/// Throws std::invalid_argument for bounds that do not ascend.
std::vector<RiseTransitSet> rise_transit_set_windows(const SkyEphemeris& eph,
                                                     const SkyTarget& target,
                                                     const astro::ObserverSite& place,
                                                     const std::vector<double>& bounds_jd);

/// A skyline that hides part of the sky (trees, roofs, hills): at an azimuth (degrees from the
/// north through the east), how much higher than its rising altitude (horizon_altitude_deg) an
/// object's centre must stand to clear it, in airless degrees (negative where the skyline lies
/// below the astronomical horizon), and the least and greatest of that lift over all azimuths.
struct LocalHorizon {
    std::function<double(double az_deg)> lift_deg;
    double lowest_lift_deg = 0.0;
    double highest_lift_deg = 0.0;
};

/// rise_transit_set_windows over a skyline: a rise is an instant the object comes out above the
/// skyline, a set one where it goes behind it (an object that passes behind a tree and comes out
/// again sets and rises again: later_sets and later_rises), circumpolar and never_rises say it
/// stayed above or behind the skyline all through a window; transits are as without it. The
/// skyline is followed minute by minute where the object stands within its reach, so a gap in it
/// narrower than about a quarter of a degree along the object's path may be missed.
std::vector<RiseTransitSet> rise_transit_set_windows(const SkyEphemeris& eph,
                                                     const SkyTarget& target,
                                                     const astro::ObserverSite& place,
                                                     const std::vector<double>& bounds_jd,
                                                     const LocalHorizon& horizon);

/// An interval of time [start_jd, end_jd].
struct TimeInterval {
    double start_jd = 0.0;
    double end_jd = 0.0;
    double hours() const { return (end_jd - start_jd) * 24.0; }
};

/// The Sun and the Moon over one night, from the window's start (the caller's local noon) to 24
/// hours later. Dusk events are the first downward crossings after the start, dawn events the
/// first upward crossings after the matching dusk, all within the window.
struct NightSummary {
    double from_jd = 0.0;
    double to_jd = 0.0;
    std::optional<double> sunset_jd;
    std::optional<double> civil_dusk_jd;
    std::optional<double> nautical_dusk_jd;
    std::optional<double> astronomical_dusk_jd;
    std::optional<double> astronomical_dawn_jd;
    std::optional<double> nautical_dawn_jd;
    std::optional<double> civil_dawn_jd;
    std::optional<double> sunrise_jd;
    std::optional<double> moonrise_jd; ///< first moonrise in the window
    std::optional<double> moonset_jd;  ///< first moonset in the window
    /// Lit fraction of the Moon, [0, 1], at the middle of the dark window (else of the window).
    double moon_illumination = 0.0;
    /// Astronomical night: the Sun below -18 degrees. None when the Sun never gets so low in the
    /// window; the whole window when it never rises above.
    std::optional<TimeInterval> dark;
    /// The parts of `dark` with the Moon's upper limb below the horizon, in order (none, one or
    /// two intervals).
    std::vector<TimeInterval> moonless;
    double dark_hours() const;
    double moonless_hours() const;
};

/// The summary of the night in [from_jd, from_jd + 1).
NightSummary night_summary(const SkyEphemeris& eph, const astro::ObserverSite& place,
                           double from_jd);

/// One row of the night table.
struct NightRow {
    SkyTarget target;
    RiseTransitSet events;
};

struct NightTable {
    NightSummary summary;
    std::vector<NightRow> rows; ///< the Sun, the Moon, the planets, then the extra objects
};

/// The planets of the model in the order Mercurio, Venus, Marte, Jupiter, Saturno, Urano,
/// Neptuno, Pluton (those present).
std::vector<SkyTarget> planet_targets(const SkyEphemeris& eph);

/// The night table for [from_jd, from_jd + 1): summary, then rows for the Sun, the Moon, the
/// planets and `extra` in the order given. Extra model bodies the ephemeris does not know, and
/// extra targets that already have a row, are left out.
NightTable plan_night(const SkyEphemeris& eph, const astro::ObserverSite& place, double from_jd,
                      const std::vector<SkyTarget>& extra = {});
/// The same for the night in [window.start_jd, window.end_jd) (a day long but for the nights
/// the clocks change; see planner/night.hpp).
NightTable plan_night(const SkyEphemeris& eph, const astro::ObserverSite& place,
                      const TimeInterval& window, const std::vector<SkyTarget>& extra = {});

/// The same over a skyline: the rows' rises and sets are those over it
/// (rise_transit_set_windows with the horizon); the summary (the Sun's and the Moon's times, the
/// dark hours) stays that of the astronomical horizon, for the sky darkens and the Moon lights it
/// whatever hides them.
NightTable plan_night(const SkyEphemeris& eph, const astro::ObserverSite& place,
                      const TimeInterval& window, const std::vector<SkyTarget>& extra,
                      const LocalHorizon& horizon);

/// UTC JD of 12:00 local time on a calendar date in a zone utc_offset_hours east of UTC: the
/// start of the night table of that date.
double local_noon_jd(int year, int month, int day, double utc_offset_hours);

/// One point of an altitude curve.
struct AltAzSample {
    double jd = 0.0;
    double alt_deg = 0.0; ///< airless topocentric altitude of the centre
    double az_deg = 0.0;
    double horizon_deg = 0.0; ///< the altitude of the centre at which it rises and sets then
};

/// The target's altitude and azimuth from from_jd to to_jd (both included) every step_minutes
/// (> 0), for plots.
std::vector<AltAzSample> altitude_track(const SkyEphemeris& eph, const SkyTarget& target,
                                        const astro::ObserverSite& place, double from_jd,
                                        double to_jd, double step_minutes);

} // namespace events
