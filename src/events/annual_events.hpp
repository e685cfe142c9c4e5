#pragma once
// The annual events: a year's exact lunar phases, one row a day of the Moon's phase and of the
// Sun's rise, transit and set, the equinoxes and solstices, and one row per eclipse of the Sun or
// the Moon, computed from a body model and written into the four event tables.

#include "astro/observer_site.hpp"
#include "simulation/solar_system.hpp"

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace events {

struct Eclipse;
class SkyEphemeris;

/// A computation refused before it starts: a year or a place it cannot compute.
class EventsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Years whose searches stay inside the calendar's years 1 to 9999.
inline constexpr int MIN_EVENTS_YEAR = 2;
inline constexpr int MAX_EVENTS_YEAR = 9998;
bool events_year_supported(int year);

struct PhaseRow {
    std::string type;
    double jd = 0.0;
    std::string utc;
    std::string description;
    bool operator==(const PhaseRow&) const = default;
};

struct SunRow {
    double date_jd = 0.0;
    std::optional<double> sunrise_jd; ///< none (NULL) on a day of midnight sun or polar night
    std::optional<std::string> sunrise_utc;
    std::optional<double> sunset_jd;
    std::optional<std::string> sunset_utc;
    double solar_noon_jd = 0.0;
    std::string solar_noon_utc;
    double lat_deg = 0.0;
    double lon_deg = 0.0;
    std::string description;
    bool operator==(const SunRow&) const = default;
};

struct SeasonRow {
    std::string name;
    double jd = 0.0;
    std::string utc;
    bool operator==(const SeasonRow&) const = default;
};

/// One eclipse (events/eclipses.hpp): type "Eclipse Solar" or "Eclipse Lunar", jd the greatest
/// eclipse, start and end the first and last contact, the subtype, magnitude and a description
/// of where to look.
struct EclipseRow {
    std::string type;
    double jd = 0.0;
    double start_jd = 0.0;
    double max_jd = 0.0;
    double end_jd = 0.0;
    std::string start_utc;
    std::string max_utc;
    std::string end_utc;
    std::string subtype;
    double magnitude = 0.0;
    std::string description;
    /// From the place of EclipsePlace (events/local_eclipses.hpp), all empty without one: its
    /// name; what is seen there ("Total", "Anular", "Parcial", "Penumbral" or "No visible"); the
    /// contacts on the place's clock, each only when it happens with the Sun or the Moon up
    /// (solar: C1, C2, maximum, C3, C4; lunar: P1, U2, maximum, U3, P4); the total or annular
    /// phase's duration; the magnitude and the fraction of the Sun covered (solar); the Sun's or
    /// the Moon's altitude at the maximum; the sentence of what the observer sees.
    std::string local_place;
    std::string local_kind;
    std::optional<std::string> local_start;
    std::optional<std::string> local_central_start;
    std::optional<std::string> local_max;
    std::optional<std::string> local_central_end;
    std::optional<std::string> local_end;
    std::optional<double> local_duration_s;
    std::optional<double> local_magnitude;
    std::optional<double> local_obscuration;
    std::optional<double> local_altitude_deg;
    std::string local_summary;
    bool operator==(const EclipseRow&) const = default;
};

/// The place whose local circumstances the eclipse rows carry, and how its clock reads a UTC
/// instant ("YYYY-MM-DD HH:MM:SS" in its zone: the caller knows the zone).
struct EclipsePlace {
    astro::ObserverSite site;
    std::function<std::string(double)> local_text;
};

/// Every row of one year, in insertion order.
struct YearEvents {
    double start_jd = 0.0; ///< 1 January of the year, 00:00 UTC
    double end_jd = 0.0;   ///< 1 January of the next year, 00:00 UTC
    std::vector<PhaseRow> lunar_phases;
    std::vector<SunRow> sun_events;
    std::vector<SeasonRow> seasons;
    std::vector<EclipseRow> eclipses;
};

/// How the lunar_phases rows of a year are made.
enum class PhaseRows {
    /// "Exacta: <phase>" rows at the instants of the principal phases, then one daily row per day
    /// of the year at 12:00 UT (the form the events window and the command-line companion store).
    ExactAndDaily,
    /// Only the daily rows; a day named after a principal phase carries the instant of that phase
    /// when it falls inside the year.
    RefinedDaily,
};

/// How the Moon's elongation is evaluated. Both give the same rows to the last bit: every body is
/// propagated on its own and every search is independent of the others.
enum class Evaluation {
    /// The whole model at every instant, every search in turn on the caller's thread.
    WholeModelInTurn,
    /// Only the Earth, which the Moon's place needs; the phase searches on a second thread while
    /// the caller makes the daily rows.
    Fast,
};

/// The Moon's geocentric ecliptic elongation from the apparent Sun at the UTC instant jd,
/// degrees in [0, 360): the model's state_at the matching TT (astro/delta_t.hpp), its Earth, Moon
/// and Sun, the Sun moved back by its annual aberration.
double moon_elongation_deg(const sim::SolarSystem& model, double jd);
/// The same from a snapshot that holds the Moon.
double moon_elongation_deg(const sim::SystemState& state);

/// What a day of the sun table without a sunrise or a sunset is at latitude lat_deg: "Sol de
/// medianoche" when the Sun's centre stands above the rise and set altitude at the day's solar
/// noon solar_noon_jd (it does not set), else "Noche polar" (it does not rise).
std::string sun_day_note(double lat_deg, double solar_noon_jd);

/// The Moon's age at jd: the days since the last new moon (elongation 0) at or before jd, found
/// by root search on a reduced copy of the model (the model itself is not changed).
double moon_age_days(const sim::SolarSystem& model, double jd);

/// Computes every row of a year for a place (lat_deg in [-90, 90], lon_deg east positive) from
/// the elements of `model` (copied; its positions and centre do not matter). Throws EventsError
/// for a year outside MIN_EVENTS_YEAR..MAX_EVENTS_YEAR or a coordinate that is not a number.
/// With `place`, each eclipse row also carries its local circumstances from there.
YearEvents compute_year_events(int year, double lat_deg, double lon_deg,
                               const sim::SolarSystem& model, PhaseRows rows,
                               Evaluation evaluation = Evaluation::Fast,
                               const EclipsePlace* place = nullptr);

/// Every eclipse of the Sun or the Moon whose greatest instant lies in [from_jd, to_jd) (UTC),
/// in time order, searched about each new and full moon as the year's rows are (the model is
/// copied, not changed).
std::vector<Eclipse> eclipses_between(const sim::SolarSystem& model, double from_jd, double to_jd);

/// Fills the local columns of an eclipse row (see EclipseRow) for `place` from the global
/// eclipse `e`, with `eph` for the Sun and the Moon.
void add_local_circumstances(EclipseRow& row, const Eclipse& e, const SkyEphemeris& eph,
                             const EclipsePlace& place);

/// Replaces the year's rows of lunar_phases, sun_events, seasons and eclipses_global in the
/// database file at path with `ev`: the deletes and inserts in one transaction that takes the
/// write lock up front, through a connection of its own. On failure nothing changes and the
/// database's error (an std::exception) is thrown.
void store_year_events(const std::string& path, const YearEvents& ev);

/// The same for several years in one transaction: every year's rows replaced, or nothing.
void store_years_events(const std::string& path, std::span<const YearEvents> years);

/// Deletes every row of lunar_phases, sun_events, eclipses_global and seasons in the database file
/// at path, all years at once, in one transaction that takes the write lock up front. On failure
/// nothing changes and the database's error (an std::exception) is thrown.
void clear_all_events(const std::string& path);

} // namespace events
