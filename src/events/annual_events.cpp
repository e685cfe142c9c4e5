#include "events/annual_events.hpp"

#include "astro/angles.hpp"
#include "astro/delta_t.hpp"
#include "astro/ephemeris.hpp"
#include "astro/time.hpp"
#include "database/bind.hpp"
#include "database/database.hpp"
#include "events/eclipses.hpp"
#include "events/local_eclipses.hpp"
#include "events/lunar_seasons.hpp"
#include "events/model_subset.hpp"
#include "events/sun_times.hpp"
#include "io/number_text.hpp"
#include "simulation/body_names.hpp"
#include "simulation/lunar_theory.hpp"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace events {
namespace {

std::string utc_text(double jd) {
    return astro::format_utc(astro::jd_to_utc(jd));
}

std::string one_decimal(double v) {
    return io::number_text(v, std::chars_format::fixed, 1);
}

struct Phase {
    const char* name;
    double target_deg;
    double fraction;
};
constexpr Phase PRINCIPAL_PHASES[] = {
    {"Nueva", 0.0, 0.0},
    {"Cuarto Creciente", 90.0, 0.25},
    {"Llena", 180.0, 0.5},
    {"Cuarto Menguante", 270.0, 0.75},
};

double year_start_jd(int year) {
    astro::CalendarTime t;
    t.year = year;
    return astro::utc_to_jd(t);
}

// One principal phase to search: its mean instant and target elongation.
struct PhaseJob {
    const Phase* phase;
    double mean_jd;
};

// The true phase lies within a day of the mean one: the mean instants from two days before the
// year to two days after it, by lunation and within one in phase order, find every phase of the
// year and the syzygies of the eclipses that straddle its bounds.
constexpr double PHASE_SEARCH_MARGIN_DAYS = 2.0;

std::vector<PhaseJob> phase_jobs(double start_jd, double end_jd) {
    const double from = start_jd - PHASE_SEARCH_MARGIN_DAYS;
    const double to = end_jd + PHASE_SEARCH_MARGIN_DAYS;
    double d0 = std::fmod(from - REFERENCE_NEW_MOON, SYNODIC_MONTH);
    if (d0 < 0) {
        d0 += SYNODIC_MONTH;
    }
    std::vector<PhaseJob> jobs;
    for (double n = from - d0; n < to; n += SYNODIC_MONTH) {
        for (const Phase& p : PRINCIPAL_PHASES) {
            const double a = n + p.fraction * SYNODIC_MONTH;
            if (a >= from && a < to) {
                jobs.push_back({&p, a});
            }
        }
    }
    return jobs;
}

// The instant near guess_jd at which the Moon's elongation reaches target_deg: secant steps on
// the elongation, which grows by 10 to 15 degrees a day, to a millisecond. The mean rate starts
// the steps and stands in for a secant slope that is not a plausible rate.
double solve_elongation_jd(const sim::SolarSystem& model, double target_deg, double guess_jd) {
    auto offset = [&](double t) {
        const double d = astro::normalize_deg(moon_elongation_deg(model, t) - target_deg);
        return d > 180.0 ? d - 360.0 : d;
    };
    constexpr double MEAN_RATE = 360.0 / SYNODIC_MONTH;
    double t0 = guess_jd;
    double f0 = offset(t0);
    double rate = MEAN_RATE;
    for (int iter = 0; iter < 30 && f0 != 0.0; ++iter) {
        const double dt = std::clamp(-f0 / rate, -3.0, 3.0);
        const double t1 = t0 + dt;
        if (std::fabs(dt) < 1e-8) {
            return t1;
        }
        const double f1 = offset(t1);
        const double slope = (f1 - f0) / (t1 - t0);
        rate = slope > 0.5 * MEAN_RATE && slope < 2.0 * MEAN_RATE ? slope : MEAN_RATE;
        t0 = t1;
        f0 = f1;
    }
    return t0;
}

// The last new moon at or before jd on the model, given the
// elongation at jd: from the mean rate back, then the root; a root past jd (the elongation a hair
// under 360 at jd) means the new moon before it.
double last_new_moon_jd(const sim::SolarSystem& model, double jd, double elongation_deg) {
    constexpr double MEAN_RATE = 360.0 / SYNODIC_MONTH;
    double guess = jd - elongation_deg / MEAN_RATE;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double t = solve_elongation_jd(model, 0.0, guess);
        if (t <= jd) {
            return t;
        }
        guess = t - SYNODIC_MONTH;
    }
    return jd - elongation_deg / MEAN_RATE;
}

double solve_phase(const sim::SolarSystem& model, const PhaseJob& job) {
    return solve_elongation_jd(model, job.phase->target_deg, job.mean_jd);
}

// Solves the phase jobs in the background, each on its own copy of the model, while the caller
// goes on with the other rows. The jobs are independent and each is solved exactly as in order,
// so the instants do not depend on which thread solved them. With no worker (the whole model in
// turn) finish() solves them all in order on the caller's thread.
class PhaseSolver {
public:
    PhaseSolver(const sim::SolarSystem& model, std::vector<PhaseJob> jobs, bool background)
        : jobs_(std::move(jobs)), results_(jobs_.size()), model_(model) {
        if (background && !jobs_.empty()) {
            try {
                // The worker's own copy: the model's propagation constants are refreshed on use.
                worker_ = std::thread([this, copy = model]() { run(copy); });
            } catch (const std::system_error&) {
                // No thread to be had: finish() solves every job on the caller's thread.
            }
        }
    }
    ~PhaseSolver() {
        next_ = jobs_.size(); // leaving early: the worker takes no further job
        if (worker_.joinable()) {
            worker_.join();
        }
    }
    PhaseSolver(const PhaseSolver&) = delete;
    PhaseSolver& operator=(const PhaseSolver&) = delete;

    /// Joins in on the remaining jobs, waits for the worker and returns the instants in job order.
    std::vector<double> finish() {
        run(model_);
        if (worker_.joinable()) {
            worker_.join();
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return results_;
    }

private:
    void run(const sim::SolarSystem& model) {
        try {
            for (std::size_t i = next_++; i < jobs_.size(); i = next_++) {
                results_[i] = solve_phase(model, jobs_[i]);
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failure_mutex_);
            failure_ = std::current_exception();
            next_ = jobs_.size();
        }
    }

    std::vector<PhaseJob> jobs_;
    std::vector<double> results_;
    sim::SolarSystem model_;
    std::atomic<std::size_t> next_{0};
    std::mutex failure_mutex_;
    std::exception_ptr failure_;
    std::thread worker_;
};

// The "Exacta: " rows of the instants that fall inside the year.
void exact_phase_rows(const std::vector<PhaseJob>& jobs, const std::vector<double>& instants,
                      YearEvents& out) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const double result = instants[i];
        if (out.start_jd <= result && result < out.end_jd) {
            out.lunar_phases.push_back({std::string("Exacta: ") + jobs[i].phase->name, result,
                                        utc_text(result), "Fase principal exacta"});
        }
    }
}

} // namespace

std::string sun_day_note(double lat_deg, double solar_noon_jd) {
    // The noon altitude of a body on the meridian: 90° less the distance of the latitude from its
    // declination.
    // The Sun's geocentric declination from the precise theory's Earth, the model's own (a stored
    // row carries no model): the day's decision lies far from the threshold, so neither
    // precession nor the TT-UTC difference matters here.
    const astro::Vec3 sun = sim::ecliptic_to_equatorial(
        astro::planet_position_au(astro::Planet::Earth, solar_noon_jd) * -1.0);
    const double sun_dec_deg = astro::rad2deg(std::atan2(sun.z, std::hypot(sun.x, sun.y)));
    const double noon_altitude_deg = 90.0 - std::fabs(lat_deg - sun_dec_deg);
    const double sun_au = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
    return noon_altitude_deg > sunrise_altitude_deg(sun_au) ? "Sol de medianoche" : "Noche polar";
}

namespace {

// One lunar_phases row and one sun_events row per day of the year, at 12:00 UT.
void daily_rows(const sim::SolarSystem& model, PhaseRows rows, double lat, double lon,
                YearEvents& out) {
    const auto days = static_cast<int>(std::lround(out.end_jd - out.start_jd));
    // The Sun's days from the night planner's search, in one pass over the year; a longitude
    // given beyond -180..180 is the same meridian.
    const astro::ObserverSite place{
        .lat_deg = lat, .lon_deg = std::fabs(lon) <= 180.0 ? lon : astro::wrap_deg_180(lon)};
    const std::vector<SolarDay> sun_days =
        solar_days(SkyEphemeris(model), place, out.start_jd + 0.5, days);
    for (int day = 0; day < days; ++day) {
        const double jd = out.start_jd + day + 0.5;
        const sim::SystemState state = model.state_at(astro::tt_jd_from_utc(jd));
        const double elongation = moon_elongation_deg(state);
        const MoonDetails moon = moon_details(state.earth(), state.moon_pos, state.sun_pos,
                                              jd - last_new_moon_jd(model, jd, elongation));
        const std::string description = "Iluminación: " + one_decimal(moon.illumination_pct) +
                                        "%, Día Lunar: " + one_decimal(moon.age_days);
        double phase_jd = jd;
        if (rows == PhaseRows::RefinedDaily) {
            for (const Phase& p : PRINCIPAL_PHASES) {
                if (moon.phase_name == p.name) {
                    const double refined = solve_elongation_jd(model, p.target_deg, jd);
                    // An instant across the year's bounds would escape the next recomputation's
                    // deletes and be stored twice: such a day keeps its noon.
                    if (out.start_jd <= refined && refined < out.end_jd) {
                        phase_jd = refined;
                    }
                }
            }
        }
        out.lunar_phases.push_back({moon.phase_name, phase_jd, utc_text(phase_jd), description});

        const SolarDay& sun = sun_days[static_cast<std::size_t>(day)];
        SunRow row;
        row.date_jd = jd;
        if (sun.sunrise_jd) {
            row.sunrise_jd = sun.sunrise_jd;
            row.sunrise_utc = utc_text(*sun.sunrise_jd);
        }
        if (sun.sunset_jd) {
            row.sunset_jd = sun.sunset_jd;
            row.sunset_utc = utc_text(*sun.sunset_jd);
        }
        row.solar_noon_jd = sun.transit_jd;
        row.solar_noon_utc = utc_text(sun.transit_jd);
        row.lat_deg = lat;
        row.lon_deg = lon;
        row.description = "Eventos Solares del " + astro::format_date(astro::jd_to_utc(jd));
        out.sun_events.push_back(std::move(row));
    }
}

// One row per eclipse whose greatest instant lies in the year, searched about each new and full
// moon found.
void eclipse_rows(const sim::SolarSystem& model, const std::vector<PhaseJob>& jobs,
                  const std::vector<double>& instants, const EclipsePlace* place, YearEvents& out) {
    std::optional<SkyEphemeris> eph;
    if (place != nullptr) {
        eph.emplace(model);
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const double target = jobs[i].phase->target_deg;
        if (target != 0.0 && target != 180.0) {
            continue;
        }
        const std::optional<Eclipse> e = target == 0.0 ? solar_eclipse_near(model, instants[i])
                                                       : lunar_eclipse_near(model, instants[i]);
        // An eclipse of the neighbouring year belongs to that year's rows, else recomputing
        // either year would store it twice.
        if (!e || e->max_jd < out.start_jd || e->max_jd >= out.end_jd) {
            continue;
        }
        EclipseRow row;
        row.type = e->solar ? "Eclipse Solar" : "Eclipse Lunar";
        row.jd = e->max_jd;
        row.start_jd = e->start_jd;
        row.max_jd = e->max_jd;
        row.end_jd = e->end_jd;
        row.start_utc = utc_text(row.start_jd);
        row.max_utc = utc_text(row.max_jd);
        row.end_utc = utc_text(row.end_jd);
        row.subtype = e->subtype;
        row.magnitude = e->magnitude;
        row.description = eclipse_description(*e);
        if (place != nullptr) {
            add_local_circumstances(row, *e, *eph, *place);
        }
        out.eclipses.push_back(std::move(row));
    }
}

// ---- Writing -------------------------------------------------------------------------------

constexpr const char* DELETES[] = {
    "DELETE FROM lunar_phases WHERE jd >= ? AND jd < ?",
    "DELETE FROM sun_events WHERE date_jd >= ? AND date_jd < ?",
    "DELETE FROM seasons WHERE jd >= ? AND jd < ?",
    "DELETE FROM eclipses_global WHERE jd >= ? AND jd < ?",
};
constexpr const char* INSERT_PHASE =
    "INSERT INTO lunar_phases(type, jd, utc, description) VALUES(?, ?, ?, ?)";
constexpr const char* INSERT_SUN =
    "INSERT INTO sun_events(date_jd, sunrise_jd, sunrise_utc, sunset_jd, sunset_utc, "
    "solar_noon_jd, solar_noon_utc, lat_deg, lon_deg, description) "
    "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* INSERT_SEASON = "INSERT INTO seasons(name, jd, utc) VALUES(?, ?, ?)";
constexpr const char* INSERT_ECLIPSE =
    "INSERT INTO eclipses_global(type, jd, start_jd, max_jd, end_jd, start_utc, max_utc, "
    "end_utc, subtype, magnitude, description, local_place, local_kind, local_start, "
    "local_central_start, local_max, local_central_end, local_end, local_duration_s, "
    "local_magnitude, local_obscuration, local_altitude_deg, local_summary) "
    "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

using db::bind_values;

// One row's values in the order of its insert statement.
void bind_row(SQLite::Statement& st, const PhaseRow& r) {
    bind_values(st, r.type, r.jd, r.utc, r.description);
}
void bind_row(SQLite::Statement& st, const SunRow& r) {
    bind_values(st, r.date_jd, r.sunrise_jd, r.sunrise_utc, r.sunset_jd, r.sunset_utc,
                r.solar_noon_jd, r.solar_noon_utc, r.lat_deg, r.lon_deg, r.description);
}
void bind_row(SQLite::Statement& st, const SeasonRow& r) {
    bind_values(st, r.name, r.jd, r.utc);
}
void bind_row(SQLite::Statement& st, const EclipseRow& r) {
    // An empty place name or kind is stored as NULL: the rows of a year computed without a place.
    auto text_or_null = [](const std::string& v) {
        return v.empty() ? std::optional<std::string>() : std::optional<std::string>(v);
    };
    bind_values(st, r.type, r.jd, r.start_jd, r.max_jd, r.end_jd, r.start_utc, r.max_utc, r.end_utc,
                r.subtype, r.magnitude, r.description, text_or_null(r.local_place),
                text_or_null(r.local_kind), r.local_start, r.local_central_start, r.local_max,
                r.local_central_end, r.local_end, r.local_duration_s, r.local_magnitude,
                r.local_obscuration, r.local_altitude_deg, text_or_null(r.local_summary));
}

} // namespace

// The write lock is taken up front, so a reader elsewhere makes this wait instead of failing
// midway; any failure before the commit rolls the deletes back with the inserts.
void store_year_events(const std::string& path, const YearEvents& ev) {
    store_years_events(path, std::span(&ev, 1));
}

void store_years_events(const std::string& path, std::span<const YearEvents> years) {
    SQLite::Database db = db::open_database(path, SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    // A database written before the eclipse rows' local columns gains them here.
    db::add_later_columns(db);
    for (const YearEvents& ev : years) {
        for (const char* sql : DELETES) {
            SQLite::Statement del(db, sql);
            bind_values(del, ev.start_jd, ev.end_jd);
            del.exec();
        }
    }
    auto insert_all = [&db](const char* sql, const auto& rows) {
        SQLite::Statement ins(db, sql);
        for (const auto& r : rows) {
            bind_row(ins, r);
            ins.exec();
            ins.reset();
        }
    };
    for (const YearEvents& ev : years) {
        insert_all(INSERT_PHASE, ev.lunar_phases);
        insert_all(INSERT_SUN, ev.sun_events);
        insert_all(INSERT_SEASON, ev.seasons);
        insert_all(INSERT_ECLIPSE, ev.eclipses);
    }
    tx.commit();
}

void clear_all_events(const std::string& path) {
    SQLite::Database db = db::open_database(path, SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    for (const char* sql : {"DELETE FROM lunar_phases", "DELETE FROM sun_events",
                            "DELETE FROM eclipses_global", "DELETE FROM seasons"}) {
        db.exec(sql);
    }
    tx.commit();
}

bool events_year_supported(int year) {
    return year >= MIN_EVENTS_YEAR && year <= MAX_EVENTS_YEAR;
}

double moon_elongation_deg(const sim::SystemState& state) {
    const double geometric = moon_elongation_deg(state.earth(), state.moon_pos, state.sun_pos);
    // Phases are defined on the apparent places: the annual aberration puts the Sun
    // k / (c R) behind its geometric longitude (k the Earth's mean orbital speed, GAUSS_K AU a
    // day), about 20.5" or 40 s of a phase.
    const double sun_au = norm(state.sun_pos - state.earth());
    const double lag_deg =
        sun_au > 0.0 ? astro::rad2deg(astro::GAUSS_K / (astro::C_AU_PER_DAY * sun_au)) : 0.0;
    const double e = astro::normalize_deg(geometric + lag_deg);
    return e >= 360.0 ? 0.0 : e;
}

double moon_elongation_deg(const sim::SolarSystem& model, double jd) {
    return moon_elongation_deg(model.state_at(astro::tt_jd_from_utc(jd)));
}

double moon_age_days(const sim::SolarSystem& model, double jd) {
    const sim::SolarSystem work = subset_model(model, {}).model;
    return jd - last_new_moon_jd(work, jd, moon_elongation_deg(work, jd));
}

YearEvents compute_year_events(int year, double lat_deg, double lon_deg,
                               const sim::SolarSystem& model, PhaseRows rows, Evaluation evaluation,
                               const EclipsePlace* place) {
    if (!events_year_supported(year)) {
        throw EventsError("El año " + std::to_string(year) +
                          " está fuera del intervalo admitido (" + std::to_string(MIN_EVENTS_YEAR) +
                          " a " + std::to_string(MAX_EVENTS_YEAR) + ").");
    }
    if (!std::isfinite(lat_deg) || !std::isfinite(lon_deg) || std::fabs(lat_deg) > 90.0) {
        throw EventsError("Coordenadas no válidas: la latitud debe estar entre -90 y 90 grados y "
                          "la longitud debe ser un número.");
    }
    YearEvents out;
    out.start_jd = year_start_jd(year);
    out.end_jd = year_start_jd(year + 1);

    const bool in_turn = evaluation == Evaluation::WholeModelInTurn;
    sim::SolarSystem work = in_turn ? model : subset_model(model, {}).model;
    work.set_central(sim::body::SUN);

    const std::vector<PhaseJob> jobs = phase_jobs(out.start_jd, out.end_jd);
    // In the fast form a worker solves the principal phases while this thread makes the daily
    // rows; the eclipses are then searched about the new and full moons found.
    PhaseSolver solver(work, jobs, !in_turn);
    YearEvents daily;
    daily.start_jd = out.start_jd;
    daily.end_jd = out.end_jd;
    daily_rows(work, rows, lat_deg, lon_deg, daily);
    const std::vector<double> instants = solver.finish();
    if (rows == PhaseRows::ExactAndDaily) {
        // The exact-phase rows come first in lunar_phases, then the daily rows.
        exact_phase_rows(jobs, instants, out);
    }
    out.lunar_phases.insert(out.lunar_phases.end(), daily.lunar_phases.begin(),
                            daily.lunar_phases.end());
    out.sun_events = std::move(daily.sun_events);
    eclipse_rows(work, jobs, instants, place, out);
    for (const auto& [name, t] : compute_season_events(year)) {
        out.seasons.push_back({name, t, utc_text(t)});
    }
    return out;
}

std::vector<Eclipse> eclipses_between(const sim::SolarSystem& model, double from_jd, double to_jd) {
    sim::SolarSystem work = subset_model(model, {}).model;
    work.set_central(sim::body::SUN);
    std::vector<Eclipse> out;
    for (const PhaseJob& job : phase_jobs(from_jd, to_jd)) {
        const double target = job.phase->target_deg;
        if (target != 0.0 && target != 180.0) {
            continue;
        }
        const double syzygy = solve_phase(work, job);
        const std::optional<Eclipse> e =
            target == 0.0 ? solar_eclipse_near(work, syzygy) : lunar_eclipse_near(work, syzygy);
        if (e && e->max_jd >= from_jd && e->max_jd < to_jd) {
            out.push_back(*e);
        }
    }
    return out;
}

void add_local_circumstances(EclipseRow& row, const Eclipse& e, const SkyEphemeris& eph,
                             const EclipsePlace& place) {
    const std::string& name = place.site.name;
    row.local_place = name;
    auto text_if = [&place](bool up, double jd) {
        return up && place.local_text ? std::optional<std::string>(place.local_text(jd))
                                      : std::nullopt;
    };
    if (e.solar) {
        const LocalSolarEclipse l = local_solar_eclipse(eph, e, place.site);
        static const char* const KINDS[] = {"No visible", "Parcial", "Anular", "Total"};
        const LocalKind seen = l.seen_kind();
        row.local_kind = KINDS[static_cast<int>(seen)];
        row.local_summary = local_solar_sentence(l, name);
        if (seen == LocalKind::None) {
            return;
        }
        auto contact_text = [&](const std::optional<SolarContact>& c) {
            return c ? text_if(c->sun_up, c->jd) : std::nullopt;
        };
        row.local_start = contact_text(l.c1);
        row.local_central_start = contact_text(l.c2);
        row.local_max = text_if(l.maximum.sun_up, l.maximum.jd);
        row.local_central_end = contact_text(l.c3);
        row.local_end = contact_text(l.c4);
        if (seen == LocalKind::Total || seen == LocalKind::Annular) {
            row.local_duration_s = l.central_duration_s;
        }
        row.local_magnitude = l.magnitude;
        row.local_obscuration = l.obscuration;
        row.local_altitude_deg = l.maximum.sun.alt_deg;
        return;
    }
    const LocalLunarEclipse l = local_lunar_eclipse(eph, e, place.site);
    row.local_kind = l.visible() ? e.subtype : "No visible";
    row.local_summary = local_lunar_sentence(e, l, name);
    if (!l.visible()) {
        return;
    }
    for (const LunarContact& c : l.contacts) {
        const std::optional<std::string> text = text_if(c.moon_up, c.jd);
        if (c.name == "P1") {
            row.local_start = text;
        } else if (c.name == "U2") {
            row.local_central_start = text;
        } else if (c.name == "U3") {
            row.local_central_end = text;
        } else if (c.name == "P4") {
            row.local_end = text;
        }
    }
    row.local_max = text_if(l.maximum.moon_up, l.maximum.jd);
    if (e.total_start_jd > 0 && e.total_end_jd > 0) {
        row.local_duration_s = (e.total_end_jd - e.total_start_jd) * astro::SECONDS_PER_DAY;
    }
    row.local_altitude_deg = l.maximum.moon.alt_deg;
}

} // namespace events
