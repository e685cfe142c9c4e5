#include "planner/suggestions.hpp"

#include "astro/angles.hpp"
#include "astro/apparent.hpp"
#include "astro/delta_t.hpp"
#include "catalogue/deep_sky.hpp"
#include "database/database.hpp"
#include "io/name_text.hpp"
#include "observations/observation_log.hpp"
#include "planner/magnitudes.hpp"
#include "simulation/body_names.hpp"
#include "store/deep_sky_store.hpp"
#include "store/name_index.hpp"
#include "store/photometry_store.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace planner {

namespace {

using events::TimeInterval;
using Intervals = std::vector<TimeInterval>;

// The Earth rotation angle's rate, revolutions per UT1 day (IAU 2000, as in ERFA's eraEra00): the
// sidereal time of one frame runs linearly at this rate.
constexpr double ERA_DEG_PER_DAY = 360.0 * 1.00273781191135448;
constexpr double SECOND_DAYS = 1.0 / 86400.0;

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

astro::Vec3 unit_of(double ra_hours, double dec_deg) {
    return astro::unit_vector_of(ra_hours, dec_deg);
}

// The airless altitude whose observed altitude (astro::observed_alt_deg) is `observed_deg`: the
// refraction changes by far less than the altitude, so the fixed point converges at once.
double airless_threshold_deg(double observed_deg) {
    double h = observed_deg;
    for (int i = 0; i < 20; ++i) {
        h = observed_deg - astro::refraction_deg(h);
    }
    return h;
}

// Intervals common to two sorted lists of disjoint intervals.
Intervals intersect(const Intervals& a, const Intervals& b) {
    Intervals out;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const double lo = std::max(a[i].start_jd, b[j].start_jd);
        const double hi = std::min(a[i].end_jd, b[j].end_jd);
        if (hi > lo) {
            out.push_back({lo, hi});
        }
        (a[i].end_jd < b[j].end_jd) ? ++i : ++j;
    }
    return out;
}

// A list of intervals sorted and merged where they touch.
Intervals merged(Intervals v) {
    std::sort(v.begin(), v.end(),
              [](const TimeInterval& x, const TimeInterval& y) { return x.start_jd < y.start_jd; });
    Intervals out;
    for (const TimeInterval& iv : v) {
        if (iv.end_jd <= iv.start_jd) {
            continue;
        }
        if (!out.empty() && iv.start_jd <= out.back().end_jd) {
            out.back().end_jd = std::max(out.back().end_jd, iv.end_jd);
        } else {
            out.push_back(iv);
        }
    }
    return out;
}

// Where a function sampled on a grid (values[i] at grid[i]) is at or above zero. Each change of
// sign between two samples is placed by `crossing(lo, hi, rising)`.
template <typename Crossing>
Intervals where_non_negative(const std::vector<double>& grid, const std::vector<double>& values,
                             Crossing crossing) {
    Intervals out;
    bool is_open = false;
    double open = 0.0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const bool ok = values[i] >= 0.0;
        if (i > 0 && ok != (values[i - 1] >= 0.0)) {
            const double t = crossing(i, ok);
            if (ok) {
                open = t;
            } else {
                out.push_back({open, t});
            }
        } else if (i == 0 && ok) {
            open = grid[0];
        }
        is_open = ok;
    }
    if (is_open) {
        out.push_back({open, grid.back()});
    }
    return out;
}

// The same with crossings by linear interpolation.
Intervals where_non_negative(const std::vector<double>& grid, const std::vector<double>& values) {
    return where_non_negative(grid, values, [&](std::size_t i, bool) {
        const double f = values[i - 1] / (values[i - 1] - values[i]);
        return grid[i - 1] + f * (grid[i] - grid[i - 1]);
    });
}

const TimeInterval* longest(const Intervals& v) {
    const TimeInterval* best = nullptr;
    for (const TimeInterval& iv : v) {
        if (!best || iv.end_jd - iv.start_jd > best->end_jd - best->start_jd) {
            best = &iv;
        }
    }
    return best;
}

bool inside(const Intervals& v, double t) {
    return std::any_of(v.begin(), v.end(),
                       [t](const TimeInterval& iv) { return t >= iv.start_jd && t <= iv.end_jd; });
}

// A moving body's apparent geocentric place over the night, from the ephemeris at hourly knots
// and interpolated between them (cubic Lagrange on the position vector): the body moves smoothly,
// so the interpolation is far within an arcsecond, and the ephemeris runs a dozen times instead of
// at every sample.
class Track {
public:
    static constexpr double KNOT_DAYS = 1.0 / 24.0;

    Track(const events::SkyEphemeris& eph, const events::SkyTarget& target,
          const astro::ApparentFrame& frame, const TimeInterval& span)
        : t0_(span.start_jd - KNOT_DAYS) {
        const auto knots =
            static_cast<std::size_t>(std::ceil((span.end_jd - span.start_jd) / KNOT_DAYS)) + 3;
        for (std::size_t k = 0; k < knots; ++k) {
            const double t = t0_ + static_cast<double>(k) * KNOT_DAYS;
            const astro::ApparentPlace p = eph.apparent_place(target, frame, t);
            xyz_.push_back(astro::unit_vector_of(p.ra_hours, p.dec_deg) * p.distance_au);
        }
    }

    astro::ApparentPlace at(double t) const {
        const double x = (t - t0_) / KNOT_DAYS;
        const auto last = static_cast<long>(xyz_.size()) - 4;
        const long k = std::clamp(static_cast<long>(std::floor(x)) - 1, 0L, last);
        const double u = x - static_cast<double>(k); // in [1, 2) between the middle knots
        const double w[4] = {-(u - 1) * (u - 2) * (u - 3) / 6.0, u * (u - 2) * (u - 3) / 2.0,
                             -u * (u - 1) * (u - 3) / 2.0, u * (u - 1) * (u - 2) / 6.0};
        astro::Vec3 v;
        for (int i = 0; i < 4; ++i) {
            v = v + xyz_[static_cast<std::size_t>(k + i)] * w[i];
        }
        astro::ApparentPlace p;
        p.distance_au = astro::norm(v);
        p.ra_hours = astro::wrap_deg_360(astro::rad2deg(std::atan2(v.y, v.x))) / 15.0;
        p.dec_deg = astro::rad2deg(std::atan2(v.z, std::hypot(v.x, v.y)));
        return p;
    }

private:
    double t0_;
    std::vector<astro::Vec3> xyz_;
};

// What the night shares between objects: one apparent frame, the grid, the Moon on it.
struct NightFrame {
    astro::ApparentFrame frame;
    TimeInterval dark;
    std::vector<double> grid;
    std::vector<astro::Vec3> moon_dir; ///< topocentric, of date, at each grid instant
    Intervals moonless;                ///< within the dark window
    Intervals moon_up;                 ///< the rest of the dark window
    double moon_lit = 0.0;
    double threshold_deg = 0.0; ///< airless altitude of the minimum observed one
    double cos_moon_sep = 1.0;
};

// The separation from the Moon, degrees, of a direction of date at instant t (interpolated on
// the grid).
double moon_separation_deg(const NightFrame& n, const astro::Vec3& dir, double t) {
    const double step = n.grid.size() > 1 ? n.grid[1] - n.grid[0] : 1.0;
    const double pos =
        std::clamp((t - n.grid.front()) / step, 0.0, static_cast<double>(n.grid.size() - 1));
    const auto i = std::min(static_cast<std::size_t>(pos), n.grid.size() - 1);
    const std::size_t j = std::min(i + 1, n.grid.size() - 1);
    const double f = std::clamp((t - n.grid[i]) / std::max(n.grid[j] - n.grid[i], 1e-12), 0.0, 1.0);
    const double d =
        astro::dot(dir, n.moon_dir[i]) * (1.0 - f) + astro::dot(dir, n.moon_dir[j]) * f;
    return astro::rad2deg(std::acos(std::clamp(d, -1.0, 1.0)));
}

// The parts of the dark window the Moon allows: down, or at least the chosen distance away.
// dirs holds the object's direction at each grid instant (one entry for a fixed object).
Intervals moon_allows(const NightFrame& n, const std::vector<astro::Vec3>& dirs) {
    if (n.moon_up.empty()) {
        return {n.dark};
    }
    std::vector<double> margin(n.grid.size());
    for (std::size_t i = 0; i < n.grid.size(); ++i) {
        const astro::Vec3& d = dirs.size() == 1 ? dirs[0] : dirs[i];
        margin[i] = n.cos_moon_sep - astro::dot(d, n.moon_dir[i]);
    }
    Intervals ok = n.moonless;
    for (const TimeInterval& iv : where_non_negative(n.grid, margin)) {
        ok.push_back(iv);
    }
    return merged(std::move(ok));
}

ScoreParts score_of(const SuggestionCriteria& c, const NightFrame& n, double best_alt_deg,
                    double magnitude, const std::optional<double>& sb, bool moon_up,
                    double moon_sep_deg, bool is_moon) {
    ScoreParts s;
    s.altitude = 40.0 * clamp01((best_alt_deg - c.min_alt_deg) / (90.0 - c.min_alt_deg));
    s.magnitude = 40.0 * clamp01((c.limit_mag - magnitude) / MAG_FULL_SCORE);
    if (sb) {
        const double penalty = SB_PENALTY_PER_MAG * (*sb - SB_FREE_MAG_ARCSEC2);
        s.surface = penalty > 0.0 ? -std::min(30.0, penalty) : 0.0;
    }
    if (moon_up && !is_moon) {
        s.moon = -20.0 * n.moon_lit * (180.0 - moon_sep_deg) / 180.0;
    }
    return s;
}

// A name's part after its catalogue number: "1 Ceres" → "Ceres", "1P/Halley" → "Halley".
std::optional<std::string> short_body_name(const std::string& name) {
    if (const auto slash = name.find('/'); slash != std::string::npos && slash + 1 < name.size()) {
        return name.substr(slash + 1);
    }
    if (const auto blank = name.find(' '); blank != std::string::npos && blank > 0 &&
                                           std::isdigit(static_cast<unsigned char>(name[0]))) {
        return name.substr(blank + 1);
    }
    return std::nullopt;
}

// The Earth's greatest distance from the Sun, AU (its aphelion, a(1 + e) of its mean elements).
constexpr double EARTH_APHELION_AU = 1.0167;

// Whether an asteroid can never reach `limit`: without a law, or with H alone and a perihelion
// beyond the Earth's orbit, its magnitude is at least H + 5 log10(q (q - Q_earth)) (the nearest
// it comes to the Sun and to the Earth; the phase only dims it).
bool fainter_than_ever(const SuggestionCatalogue::Moving& m, double limit) {
    if (m.kind != SuggestionKind::Asteroid && m.kind != SuggestionKind::Comet) {
        return false;
    }
    const astro::Photometry& p = m.photometry;
    if (!p.h_mag && !(p.m1_mag && p.k1)) {
        return true;
    }
    if (p.m1_mag || !p.h_mag || !m.perihelion_au || *m.perihelion_au <= EARTH_APHELION_AU) {
        return false;
    }
    const double q = *m.perihelion_au;
    return *p.h_mag + 5.0 * std::log10(q * (q - EARTH_APHELION_AU)) > limit;
}

void validate(const SuggestionCriteria& c) {
    if (!(c.min_alt_deg >= -2.0 && c.min_alt_deg <= 89.0)) {
        throw std::invalid_argument("minimum altitude out of -2..89 degrees");
    }
    if (!(c.min_minutes >= 0.0 && c.min_minutes <= 1440.0)) {
        throw std::invalid_argument("minimum time out of 0..1440 minutes");
    }
    if (!(c.moon_sep_deg >= 0.0 && c.moon_sep_deg <= 180.0)) {
        throw std::invalid_argument("distance to the Moon out of 0..180 degrees");
    }
    if (!std::isfinite(c.limit_mag)) {
        throw std::invalid_argument("limiting magnitude is not a number");
    }
}

} // namespace

const std::vector<SuggestionKind>& suggestion_kinds() {
    static const std::vector<SuggestionKind> all = {
        SuggestionKind::Planet, SuggestionKind::Moon,     SuggestionKind::DeepSky,
        SuggestionKind::Star,   SuggestionKind::Asteroid, SuggestionKind::Comet};
    return all;
}

const std::vector<SuggestionKind>& default_kinds() {
    static const std::vector<SuggestionKind> kinds = {
        SuggestionKind::Planet, SuggestionKind::Moon, SuggestionKind::DeepSky,
        SuggestionKind::Asteroid, SuggestionKind::Comet};
    return kinds;
}

namespace {

// Each kind's key on the companion's command line and its label in the window.
struct KindNames {
    SuggestionKind kind;
    const char* key;
    const char* label_es;
};
constexpr KindNames KIND_NAMES[] = {
    {SuggestionKind::Planet, "planet", "Planetas"},
    {SuggestionKind::Moon, "moon", "Luna"},
    {SuggestionKind::DeepSky, "deep-sky", "Cielo profundo"},
    {SuggestionKind::Star, "star", "Estrellas"},
    {SuggestionKind::Asteroid, "asteroid", "Asteroides"},
    {SuggestionKind::Comet, "comet", "Cometas"},
};

const KindNames& names_of(SuggestionKind kind) {
    for (const KindNames& n : KIND_NAMES) {
        if (n.kind == kind) {
            return n;
        }
    }
    throw std::logic_error("a suggestion kind without its names");
}

} // namespace

std::string kind_key(SuggestionKind kind) {
    return names_of(kind).key;
}

std::optional<SuggestionKind> kind_of_key(const std::string& key) {
    for (const KindNames& n : KIND_NAMES) {
        if (key == n.key) {
            return n.kind;
        }
    }
    return std::nullopt;
}

std::string kind_label_es(SuggestionKind kind) {
    return names_of(kind).label_es;
}

std::vector<LoggedObject> logged_objects(const std::string& db_path) {
    std::vector<LoggedObject> out;
    for (const observations::LastObservation& l :
         observations::ObservationLog(db_path).last_observations()) {
        out.push_back({l.object_name.toStdString(), l.jd});
    }
    return out;
}

std::string name_key(const std::string& name) {
    std::string folded = io::folded_name(name);
    folded.erase(
        std::remove_if(folded.begin(), folded.end(), [](char c) { return c == ' ' || c == '\t'; }),
        folded.end());
    return folded;
}

SuggestionCatalogue::SuggestionCatalogue(const std::string& db_path,
                                         const events::SkyEphemeris& eph)
    : magnitudes_(std::make_unique<TargetMagnitudes>(db_path)) {
    for (const store::DeepSkyObject& o : store::read_deep_sky(db_path)) {
        if (!o.magnitude) {
            continue; // dark nebulae and objects without a brightness are never suggested
        }
        Fixed f;
        f.kind = SuggestionKind::DeepSky;
        // First the name the index and the chart give it ("M 31", else "NGC 7000").
        if (std::string shown = store::deep_sky_name(o); !shown.empty()) {
            f.names.push_back(std::move(shown));
        }
        for (const std::string* n : {&o.designation, &o.other, &o.name_es, &o.name_en}) {
            if (!n->empty() && std::find(f.names.begin(), f.names.end(), *n) == f.names.end()) {
                f.names.push_back(*n);
            }
        }
        if (f.names.empty()) {
            continue;
        }
        f.type_es = catalogue::deep_sky_type_es(o.type);
        f.ra_hours = o.ra_hours;
        f.dec_deg = o.dec_deg;
        f.magnitude = *o.magnitude;
        f.size_arcmin = o.major_arcmin;
        if (o.major_arcmin && catalogue::is_extended(catalogue::deep_sky_family(o.type))) {
            // Surface brightness over the ellipse of the catalogue's axes, in arcseconds.
            const double major = *o.major_arcmin * 60.0;
            const double minor = o.minor_arcmin.value_or(*o.major_arcmin) * 60.0;
            const double area = astro::PI / 4.0 * major * minor;
            if (area > 0.0) {
                f.surface_brightness = *o.magnitude + 2.5 * std::log10(area);
            }
        }
        fixed_.push_back(std::move(f));
    }
    {
        SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY);
        SQLite::Statement q(db, "SELECT name, ra_hours, dec_deg, magnitude FROM stars WHERE name "
                                "IS NOT NULL AND magnitude IS NOT NULL ORDER BY id");
        while (q.executeStep()) {
            Fixed f;
            f.kind = SuggestionKind::Star;
            const std::string name = q.getColumn(0).getString();
            f.names.push_back(name);
            // "Vega (α Lyr)": a proper name with its designation.
            const auto open = name.find(" (");
            if (open != std::string::npos && name.back() == ')') {
                f.proper_name = true;
                f.names.push_back(name.substr(0, open));
                f.names.push_back(name.substr(open + 2, name.size() - open - 3));
            }
            f.type_es = "estrella";
            f.ra_hours = q.getColumn(1).getDouble();
            f.dec_deg = q.getColumn(2).getDouble();
            f.magnitude = q.getColumn(3).getDouble();
            fixed_.push_back(std::move(f));
        }
        for (const events::SkyTarget& p : events::planet_targets(eph)) {
            Moving m;
            m.kind = SuggestionKind::Planet;
            m.type_es = p.name == sim::body::PLUTO ? "planeta enano" : "planeta";
            m.names = {p.name};
            if (const std::string shown = sim::display_name(p.name); shown != p.name) {
                m.names.push_back(shown);
            }
            m.target = p;
            moving_.push_back(std::move(m));
        }
        Moving moon;
        moon.names = {sim::body::MOON, "Moon"};
        moon.kind = SuggestionKind::Moon;
        moon.type_es = "satélite natural";
        moon.target = events::moon_target();
        moving_.push_back(std::move(moon));
        const auto photometry = store::load_photometry(db_path);
        SQLite::Statement c(db, "SELECT name, class, a_au, e FROM catalog WHERE name IS NOT NULL "
                                "ORDER BY id");
        while (c.executeStep()) {
            const std::string name = c.getColumn(0).getString();
            const events::SkyTarget t = events::body_target(name);
            if (!eph.knows(t)) {
                continue;
            }
            const std::string cls = c.getColumn(1).isNull() ? "" : c.getColumn(1).getString();
            Moving m;
            const bool comet =
                cls == "comet" || (cls.empty() && name.find('/') != std::string::npos);
            m.kind = comet ? SuggestionKind::Comet : SuggestionKind::Asteroid;
            m.type_es = comet ? "cometa" : "asteroide";
            m.names = {name};
            if (const auto short_name = short_body_name(name)) {
                m.names.push_back(*short_name);
            }
            m.target = t;
            if (const auto it = photometry.find(name); it != photometry.end()) {
                m.photometry = it->second;
            }
            if (!c.getColumn(2).isNull() && !c.getColumn(3).isNull()) {
                m.perihelion_au = c.getColumn(2).getDouble() * (1.0 - c.getColumn(3).getDouble());
            }
            moving_.push_back(std::move(m));
        }
    }
}

SuggestionCatalogue::~SuggestionCatalogue() = default;

SuggestionNight suggest(const SuggestionCatalogue& catalogue, const events::SkyEphemeris& eph,
                        const ObserverSite& site, const events::NightSummary& night,
                        const SuggestionCriteria& criteria, const std::vector<LoggedObject>& log) {
    validate(criteria);
    SuggestionNight out;
    if (!night.dark || night.dark->end_jd <= night.dark->start_jd) {
        return out;
    }
    out.has_dark = true;
    out.dark = *night.dark;
    auto wanted = [&criteria](SuggestionKind k) {
        return std::find(criteria.kinds.begin(), criteria.kinds.end(), k) != criteria.kinds.end();
    };

    NightFrame n;
    n.dark = *night.dark;
    n.frame = astro::apparent_frame_at(0.5 * (n.dark.start_jd + n.dark.end_jd));
    n.threshold_deg = airless_threshold_deg(criteria.min_alt_deg);
    n.cos_moon_sep = std::cos(astro::deg2rad(criteria.moon_sep_deg));
    const double step = GRID_MINUTES / 1440.0;
    const auto steps =
        static_cast<std::size_t>(std::ceil((n.dark.end_jd - n.dark.start_jd) / step));
    for (std::size_t i = 0; i < steps; ++i) {
        n.grid.push_back(n.dark.start_jd + static_cast<double>(i) * step);
    }
    n.grid.push_back(n.dark.end_jd);
    auto topocentric = [&](const Track& track, double jd) {
        return astro::topocentric_place(n.frame, track.at(jd), jd, site);
    };
    const Track moon(eph, events::moon_target(), n.frame, n.dark);
    for (double t : n.grid) {
        const astro::ApparentPlace p = topocentric(moon, t);
        n.moon_dir.push_back(unit_of(p.ra_hours, p.dec_deg));
    }
    n.moonless = intersect(merged(night.moonless), {n.dark});
    {
        double from = n.dark.start_jd;
        for (const TimeInterval& iv : n.moonless) {
            if (iv.start_jd > from) {
                n.moon_up.push_back({from, iv.start_jd});
            }
            from = std::max(from, iv.end_jd);
        }
        if (from < n.dark.end_jd) {
            n.moon_up.push_back({from, n.dark.end_jd});
        }
    }
    n.moon_lit = events::moon_illuminated_fraction(eph, 0.5 * (n.dark.start_jd + n.dark.end_jd));

    // The log by name key: whether observed, and the latest date.
    std::unordered_map<std::string, std::optional<double>> logged;
    for (const LoggedObject& l : log) {
        auto [it, added] = logged.try_emplace(name_key(l.name), l.last_jd);
        if (!added && l.last_jd && (!it->second || *l.last_jd > *it->second)) {
            it->second = l.last_jd;
        }
    }
    auto mark_log = [&logged](Suggestion& s) {
        for (const std::string& name : s.names) {
            const auto it = logged.find(name_key(name));
            if (it == logged.end()) {
                continue;
            }
            s.observed = true;
            if (it->second && (!s.last_observed_jd || *it->second > *s.last_observed_jd)) {
                s.last_observed_jd = it->second;
            }
        }
    };
    const double min_days = criteria.min_minutes / 1440.0;
    // A stretch a hair shorter than asked, from rounding, still counts.
    const double min_days_rounded = min_days - 1e-3 * SECOND_DAYS;
    auto keep = [&](Suggestion&& s) {
        mark_log(s);
        if (criteria.never_observed && s.observed) {
            return;
        }
        out.rows.push_back(std::move(s));
    };

    // Fixed objects in closed form: sin(alt) = sin φ sin δ + cos φ cos δ cos H, with the hour
    // angle H growing linearly over the night.
    const double lat = astro::deg2rad(site.lat_deg);
    const double sin_lat = std::sin(lat);
    const double cos_lat = std::cos(lat);
    const double sin_threshold = std::sin(astro::deg2rad(n.threshold_deg));
    const double t0 = n.dark.start_jd;
    const double lst0 = astro::apparent_sidereal_time_deg(n.frame, t0) + site.lon_deg;
    const bool want_stars = wanted(SuggestionKind::Star);
    const bool want_dso = wanted(SuggestionKind::DeepSky);
    for (const SuggestionCatalogue::Fixed& f : catalogue.fixed()) {
        if ((f.kind == SuggestionKind::Star &&
             (!want_stars || (!f.proper_name && !criteria.all_stars))) ||
            (f.kind == SuggestionKind::DeepSky && !want_dso) || f.magnitude > criteria.limit_mag) {
            continue;
        }
        const astro::ApparentPlace p =
            astro::apparent_place(n.frame, unit_of(f.ra_hours, f.dec_deg), true);
        const double dec = astro::deg2rad(p.dec_deg);
        const double a = sin_lat * std::sin(dec);
        const double b = cos_lat * std::cos(dec);
        const double c0 = b > 0.0 ? (sin_threshold - a) / b : (a >= sin_threshold ? -2.0 : 2.0);
        if (c0 > 1.0) {
            continue; // never that high
        }
        const double half_days = c0 <= -1.0 ? 1.0 : astro::rad2deg(std::acos(c0)) / ERA_DEG_PER_DAY;
        // Transits around the window: the hour angle is zero there.
        const double first_transit =
            t0 + astro::wrap_deg_360(p.ra_hours * 15.0 - lst0) / ERA_DEG_PER_DAY;
        const double sidereal_day = 360.0 / ERA_DEG_PER_DAY;
        Intervals high;
        std::vector<double> transits;
        for (int k = -1;; ++k) {
            const double tk = first_transit + k * sidereal_day;
            if (tk - half_days > n.dark.end_jd) {
                break;
            }
            transits.push_back(tk);
            high.push_back({std::max(tk - half_days, n.dark.start_jd),
                            std::min(tk + half_days, n.dark.end_jd)});
        }
        high = merged(std::move(high));
        const astro::Vec3 dir = unit_of(p.ra_hours, p.dec_deg);
        // The Moon's distance matters only where the Moon is up while the object is high.
        const Intervals ok =
            intersect(high, n.moon_up).empty() ? high : intersect(high, moon_allows(n, {dir}));
        const TimeInterval* w = longest(ok);
        if (!w || w->end_jd - w->start_jd < min_days_rounded) {
            continue;
        }
        auto alt_at = [&](double t) {
            const double ha =
                astro::wrap_deg_180(lst0 + (t - t0) * ERA_DEG_PER_DAY - p.ra_hours * 15.0);
            return astro::horizontal_of_hour_angle(ha, p.dec_deg, site.lat_deg);
        };
        double best =
            alt_at(w->start_jd).alt_deg >= alt_at(w->end_jd).alt_deg ? w->start_jd : w->end_jd;
        for (double tk : transits) {
            if (tk >= w->start_jd && tk <= w->end_jd) {
                best = tk;
            }
        }
        const astro::Horizontal hz = alt_at(best);
        Suggestion s;
        s.name = f.names.front();
        s.names = f.names;
        s.kind = f.kind;
        s.type_es = f.type_es;
        s.target = f.kind == SuggestionKind::DeepSky
                       ? events::deep_sky_target(s.name, f.ra_hours, f.dec_deg)
                       : events::star_target(s.name, f.ra_hours, f.dec_deg);
        s.magnitude = f.magnitude;
        s.surface_brightness = f.surface_brightness;
        s.size_arcmin = f.size_arcmin;
        s.ra_hours = f.ra_hours;
        s.dec_deg = f.dec_deg;
        s.best_jd = best;
        s.best_alt_deg = astro::observed_alt_deg(hz.alt_deg);
        s.best_az_deg = hz.az_deg;
        s.start_jd = w->start_jd;
        s.end_jd = w->end_jd;
        s.minutes = (w->end_jd - w->start_jd) * 1440.0;
        s.moon_up = inside(n.moon_up, best);
        s.moon_sep_deg = moon_separation_deg(n, dir, best);
        s.score = score_of(criteria, n, s.best_alt_deg, s.magnitude, s.surface_brightness,
                           s.moon_up, s.moon_sep_deg, false);
        keep(std::move(s));
    }

    // Moving bodies through the ephemeris: the magnitude first (at the middle of the dark
    // window), so that the faint majority of the small bodies costs one evaluation each.
    const double mid = 0.5 * (n.dark.start_jd + n.dark.end_jd);
    const double mid_tt = astro::tt_jd_from_utc(mid);
    const astro::Vec3 sun_mid = eph.geocentric_j2000_au(events::sun_target(), mid_tt);
    auto magnitude_at = [&](const SuggestionCatalogue::Moving& m,
                            double jd) -> std::optional<double> {
        if (m.kind != SuggestionKind::Asteroid && m.kind != SuggestionKind::Comet) {
            return catalogue.magnitudes().of(eph, m.target, jd);
        }
        // A small body's law (astro::small_body_magnitude), with the Sun's place shared by all
        // of them at the middle of the night.
        const double tt = astro::tt_jd_from_utc(jd);
        const astro::Vec3 sun =
            jd == mid ? sun_mid : eph.geocentric_j2000_au(events::sun_target(), tt);
        return astro::small_body_magnitude(
            m.photometry, astro::phase_geometry(eph.geocentric_j2000_au(m.target, tt), sun));
    };
    for (const SuggestionCatalogue::Moving& m : catalogue.moving()) {
        if (!wanted(m.kind) || fainter_than_ever(m, criteria.limit_mag)) {
            continue;
        }
        const auto mag_mid = magnitude_at(m, mid);
        // A body may brighten by a few tenths over a night; the exact test is at the best time.
        if (!mag_mid || *mag_mid > criteria.limit_mag + 0.5) {
            continue;
        }
        const Track track(eph, m.target, n.frame, n.dark);
        auto airless = [&](double t) {
            const astro::ApparentPlace p = topocentric(track, t);
            return astro::horizontal_of_hour_angle(astro::hour_angle_deg(n.frame, p, t, site),
                                                   p.dec_deg, site.lat_deg);
        };
        std::vector<double> height(n.grid.size());
        std::vector<astro::Vec3> dirs(n.grid.size());
        for (std::size_t i = 0; i < n.grid.size(); ++i) {
            const astro::ApparentPlace p = topocentric(track, n.grid[i]);
            dirs[i] = unit_of(p.ra_hours, p.dec_deg);
            height[i] =
                astro::horizontal_of_hour_angle(astro::hour_angle_deg(n.frame, p, n.grid[i], site),
                                                p.dec_deg, site.lat_deg)
                    .alt_deg -
                n.threshold_deg;
        }
        // The stretches above the threshold, each crossing refined by bisection to a second.
        const Intervals high = where_non_negative(n.grid, height, [&](std::size_t i, bool rising) {
            double lo = n.grid[i - 1];
            double hi = n.grid[i];
            while (hi - lo > SECOND_DAYS) {
                const double midt = 0.5 * (lo + hi);
                const bool above = airless(midt).alt_deg >= n.threshold_deg;
                (above == rising ? hi : lo) = midt;
            }
            return 0.5 * (lo + hi);
        });
        const bool is_moon = m.kind == SuggestionKind::Moon;
        // Moonlight hides faint things, not the planets: the Moon's distance is not asked of them.
        const bool moon_rule = !is_moon && m.kind != SuggestionKind::Planet;
        const Intervals ok = moon_rule ? intersect(high, moon_allows(n, dirs)) : high;
        const TimeInterval* w = longest(ok);
        if (!w || w->end_jd - w->start_jd < min_days_rounded) {
            continue;
        }
        // The highest instant: the best grid instant in the stretch, then a golden-section search
        // around it.
        double best = w->start_jd;
        double best_alt = airless(best).alt_deg;
        if (const double h = airless(w->end_jd).alt_deg; h > best_alt) {
            best = w->end_jd;
            best_alt = h;
        }
        for (std::size_t i = 0; i < n.grid.size(); ++i) {
            if (n.grid[i] > w->start_jd && n.grid[i] < w->end_jd &&
                height[i] + n.threshold_deg > best_alt) {
                best = n.grid[i];
                best_alt = height[i] + n.threshold_deg;
            }
        }
        {
            double lo = std::max(w->start_jd, best - step);
            double hi = std::min(w->end_jd, best + step);
            const double g = (std::sqrt(5.0) - 1.0) / 2.0;
            while (hi - lo > 10.0 * SECOND_DAYS) {
                const double x1 = hi - g * (hi - lo);
                const double x2 = lo + g * (hi - lo);
                if (airless(x1).alt_deg >= airless(x2).alt_deg) {
                    hi = x2;
                } else {
                    lo = x1;
                }
            }
            const double t = 0.5 * (lo + hi);
            if (airless(t).alt_deg > best_alt) {
                best = t;
            }
        }
        const auto mag = magnitude_at(m, best);
        if (!mag || *mag > criteria.limit_mag) {
            continue;
        }
        const astro::Horizontal hz = airless(best);
        const astro::ApparentPlace at_best = topocentric(track, best);
        const astro::Vec3 j2000 = eph.geocentric_j2000_au(m.target, astro::tt_jd_from_utc(best));
        Suggestion s;
        s.name = m.names.front();
        s.names = m.names;
        s.kind = m.kind;
        s.type_es = m.type_es;
        s.target = m.target;
        s.magnitude = *mag;
        s.ra_hours = astro::wrap_deg_360(astro::rad2deg(std::atan2(j2000.y, j2000.x))) / 15.0;
        s.dec_deg =
            astro::rad2deg(std::atan2(j2000.z, std::sqrt(j2000.x * j2000.x + j2000.y * j2000.y)));
        s.best_jd = best;
        s.best_alt_deg = astro::observed_alt_deg(hz.alt_deg);
        s.best_az_deg = hz.az_deg;
        s.start_jd = w->start_jd;
        s.end_jd = w->end_jd;
        s.minutes = (w->end_jd - w->start_jd) * 1440.0;
        s.moon_up = !is_moon && inside(n.moon_up, best);
        s.moon_sep_deg =
            is_moon ? 0.0
                    : moon_separation_deg(n, unit_of(at_best.ra_hours, at_best.dec_deg), best);
        s.score = score_of(criteria, n, s.best_alt_deg, s.magnitude, std::nullopt, s.moon_up,
                           s.moon_sep_deg, is_moon);
        keep(std::move(s));
    }

    std::stable_sort(out.rows.begin(), out.rows.end(),
                     [](const Suggestion& a, const Suggestion& b) {
                         const double ta = a.score.total();
                         const double tb = b.score.total();
                         return ta != tb ? ta > tb : a.name < b.name;
                     });
    return out;
}

} // namespace planner
