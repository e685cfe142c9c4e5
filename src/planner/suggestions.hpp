#pragma once
// "Qué observar": every object of every catalogue that a place sees well in one night, ranked.
//
// The night is the planner's own (planner/night.hpp) and the dark window is its astronomical
// night (events::NightSummary::dark, the Sun below -18 degrees). A night without one (summer far
// north) suggests nothing: the answer says so through `has_dark`, and a caller that wants the
// twilight hours must choose another date or place.
//
// An object is suggested when, inside the dark window, it stands at or above the minimum observed
// altitude (refracted as the "Esta Noche" curve is, astro::observed_alt_deg) for at least the
// minimum time in one stretch, its V magnitude is at or brighter than the limit, and during that
// stretch it lies at least the chosen distance from the Moon whenever the Moon is up (the
// planner's moonrise and moonset, events::NightSummary::moonless). The planets are spared that
// distance (moonlight does not hide them: Jupiter three degrees from the full Moon is plain to
// see); the score's Moon part still weighs the Moon against them. An object without a magnitude
// (dark nebulae, comets without photometry, stars without one) is never suggested: its brightness
// cannot be weighed against the limit.
//
// Method: the fixed objects (stars, deep-sky objects) share one apparent frame for the night and
// are solved in closed form: the sidereal time runs linearly, so the hour angles at which an
// object crosses the threshold altitude follow from one arccosine per object, around each of its
// transits. The moving bodies (planets, the Moon, asteroids, comets) are weighed first by their
// magnitude at the middle of the night (an asteroid that can never reach the limit costs nothing),
// and those that pass are placed by the ephemeris at hourly knots, interpolated on a shared grid of
// GRID_MINUTES, their crossings refined by bisection to a second. The Moon's place is sampled on
// the same grid for the distances.

#include "astro/magnitude.hpp"
#include "events/night_planner.hpp"
#include "events/sky_position.hpp"
#include "planner/observer_site.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace planner {

class TargetMagnitudes;

/// The kinds the suggestions tell apart, and filter by.
enum class SuggestionKind { Planet, Moon, DeepSky, Star, Asteroid, Comet };

/// Every kind, in the order tables and options list them.
const std::vector<SuggestionKind>& suggestion_kinds();
/// The kind's word in the companion's options and CSV ("planet", "moon", "deep-sky", "star",
/// "asteroid", "comet").
std::string kind_key(SuggestionKind kind);
/// The kind of a word kind_key gives; none for any other.
std::optional<SuggestionKind> kind_of_key(const std::string& key);
/// The kinds suggested unless others are asked for: all but the stars.
const std::vector<SuggestionKind>& default_kinds();
/// The kind in Spanish, as the window's filters name it ("Planetas", "Cielo profundo"…).
std::string kind_label_es(SuggestionKind kind);

/// What the observer asks for. The defaults suit a small telescope under a dark sky.
struct SuggestionCriteria {
    double min_alt_deg = 30.0;  ///< observed altitude, degrees
    double min_minutes = 45.0;  ///< one continuous stretch inside the dark window
    double limit_mag = 11.0;    ///< V magnitude; naked eye is about 6
    double moon_sep_deg = 30.0; ///< applied while the Moon is up
    /// Every kind but the stars by default: the five hundred named stars, bright and high, would
    /// otherwise fill the top of the ranking ahead of every planet and deep-sky object.
    std::vector<SuggestionKind> kinds = default_kinds();
    /// Stars (when asked for): only those with a proper name (the catalogue writes them
    /// "Vega (α Lyr)"); the catalogue marks neither doubles nor variables. True takes every star.
    bool all_stars = false;
    /// Only objects the observation log holds no observation of.
    bool never_observed = false;
};

/// The score of a suggestion, as parts that add up to its total. Each part says why an object
/// ranks where it does.
struct ScoreParts {
    /// 0…40: the best altitude in the window, from the minimum altitude (0) to the zenith (40).
    double altitude = 0.0;
    /// 0…40: how much brighter than the limit, 40 at MAG_FULL_SCORE magnitudes or more.
    double magnitude = 0.0;
    /// -30…0: extended objects only, a penalty for a faint surface brightness: nothing at
    /// SB_FREE_MAG_ARCSEC2 or brighter, SB_PENALTY_PER_MAG points per magnitude fainter.
    double surface = 0.0;
    /// -20…0: the Moon up at the best time: its lit fraction times its nearness,
    /// -20 × lit × (180° − separation) / 180°. Nothing for the Moon itself or when it is down.
    double moon = 0.0;
    double total() const { return altitude + magnitude + surface + moon; }
};

inline constexpr double GRID_MINUTES = 10.0;
inline constexpr double MAG_FULL_SCORE = 10.0;
inline constexpr double SB_FREE_MAG_ARCSEC2 = 20.0;
inline constexpr double SB_PENALTY_PER_MAG = 10.0;

/// One suggested object.
struct Suggestion {
    /// What the list and the chart call it: "M 31", "NGC 7000", "Vega (α Lyr)", the model's name
    /// of a body ("Jupiter", "1 Ceres").
    std::string name;
    /// Every name it goes by, `name` first (designations, common names in Spanish and English).
    std::vector<std::string> names;
    SuggestionKind kind = SuggestionKind::Star;
    std::string type_es; ///< "galaxia espiral", "planeta", "estrella"…
    events::SkyTarget target;
    double magnitude = 0.0;                   ///< V, at the best time for a moving body
    std::optional<double> surface_brightness; ///< mag/arcsec², extended objects of known size
    std::optional<double> size_arcmin;        ///< major axis
    double ra_hours = 0.0;                    ///< J2000.0, at the best time for a moving body
    double dec_deg = 0.0;
    double best_jd = 0.0;      ///< the highest instant of the window (UTC)
    double best_alt_deg = 0.0; ///< observed
    double best_az_deg = 0.0;
    double start_jd = 0.0; ///< the stretch at or above the minimum altitude (UTC)
    double end_jd = 0.0;
    double minutes = 0.0;
    double moon_sep_deg = 0.0; ///< topocentric, at the best time
    bool moon_up = false;      ///< the Moon above the horizon at the best time
    ScoreParts score;
    bool observed = false;                  ///< the log holds an observation of it
    std::optional<double> last_observed_jd; ///< its latest dated observation (UTC)
};

/// The answer for one night.
struct SuggestionNight {
    bool has_dark = false; ///< false: no astronomical night, no suggestions
    events::TimeInterval dark;
    std::vector<Suggestion> rows; ///< by total score, highest first; ties by name
};

/// A last observation of an object as the log holds it (observations::ObservationLog).
struct LoggedObject {
    std::string name;
    std::optional<double> last_jd; ///< none for an observation without a date
};

/// Every object the observation log of the database at db_path holds, with its latest date
/// (observations::ObservationLog::last_observations). Throws the database error.
std::vector<LoggedObject> logged_objects(const std::string& db_path);

/// The key names are matched by: case and the Spanish accents ignored, blanks dropped ("M31",
/// "m 31" and "M 31" meet).
std::string name_key(const std::string& name);

/// The catalogues the suggestions run over, read once from a database.
class SuggestionCatalogue {
public:
    struct Fixed {
        std::vector<std::string> names;
        SuggestionKind kind = SuggestionKind::Star;
        std::string type_es;
        double ra_hours = 0.0;
        double dec_deg = 0.0;
        double magnitude = 0.0;
        std::optional<double> surface_brightness;
        std::optional<double> size_arcmin;
        bool proper_name = false; ///< a star written "Name (designation)"
    };
    struct Moving {
        std::vector<std::string> names;
        SuggestionKind kind = SuggestionKind::Planet;
        std::string type_es;
        events::SkyTarget target;
        astro::Photometry photometry;        ///< asteroids and comets
        std::optional<double> perihelion_au; ///< asteroids and comets, from their elements
    };

    /// The deep-sky objects (store::read_deep_sky), the stars with a magnitude, and the planets,
    /// the Moon and the catalogue's asteroids and comets that `eph` holds, with their photometry,
    /// from the database at db_path. Throws the database error.
    SuggestionCatalogue(const std::string& db_path, const events::SkyEphemeris& eph);
    ~SuggestionCatalogue();
    SuggestionCatalogue(const SuggestionCatalogue&) = delete;
    SuggestionCatalogue& operator=(const SuggestionCatalogue&) = delete;

    const std::vector<Fixed>& fixed() const { return fixed_; }
    const std::vector<Moving>& moving() const { return moving_; }
    const TargetMagnitudes& magnitudes() const { return *magnitudes_; }

private:
    std::vector<Fixed> fixed_;
    std::vector<Moving> moving_;
    std::unique_ptr<TargetMagnitudes> magnitudes_;
};

/// The suggestions for `night` (events::night_summary of the planner's night window) at `site`.
/// `log` marks what has been observed (by any of an object's names, see name_key). Throws
/// std::invalid_argument for criteria out of range: a minimum altitude outside -2…89 degrees, a
/// negative time or distance, a distance over 180 degrees, or a limit that is not a number.
SuggestionNight suggest(const SuggestionCatalogue& catalogue, const events::SkyEphemeris& eph,
                        const ObserverSite& site, const events::NightSummary& night,
                        const SuggestionCriteria& criteria,
                        const std::vector<LoggedObject>& log = {});

} // namespace planner
