#include "events/annual_events.hpp"

#include "astro/angles.hpp"
#include "astro/time.hpp"
#include "database/database.hpp"
#include "events/grid_search.hpp"
#include "events/lunar_seasons.hpp"
#include "events/model_subset.hpp"
#include "events/sun_times.hpp"
#include "simulation/body_names.hpp"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace events {
namespace {

using astro::PI;

constexpr double TWO_PI = 2 * PI;

std::string utc_text(double jd) {
    return astro::format_utc(astro::jd_to_utc(jd));
}

// Fixed notation with one decimal, independent of the process locale.
std::string one_decimal(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, res.ptr);
}

struct Phase {
    const char* name;
    double target_rad;
    double fraction;
};
constexpr Phase PRINCIPAL_PHASES[] = {
    {"Nueva", 0.0, 0.0},
    {"Cuarto Creciente", PI / 2, 0.25},
    {"Llena", PI, 0.5},
    {"Cuarto Menguante", 3 * PI / 2, 0.75},
};

double year_start_jd(int year) {
    astro::CalendarTime t;
    t.year = year;
    return astro::utc_to_jd(t);
}

// One principal phase to search: its mean instant and target angle.
struct PhaseJob {
    const Phase* phase;
    double mean_jd;
};

// The mean instants of the principal phases from the last mean new moon at or before the
// start of the year up to 5 days past its end, by lunation and within one in phase order.
std::vector<PhaseJob> phase_jobs(double start_jd, double end_jd) {
    double d0 = std::fmod(start_jd - REFERENCE_NEW_MOON, SYNODIC_MONTH);
    if (d0 < 0) {
        d0 += SYNODIC_MONTH;
    }
    double n = start_jd - d0;
    const double search_end = end_jd + 5.0;
    std::vector<PhaseJob> jobs;
    while (n < search_end) {
        for (const Phase& p : PRINCIPAL_PHASES) {
            const double a = n + p.fraction * SYNODIC_MONTH;
            if (a < start_jd || a > search_end) {
                continue;
            }
            jobs.push_back({&p, a});
        }
        n += SYNODIC_MONTH;
    }
    return jobs;
}

// The instant nearest to the phase, every 4 hours over +-2 days around the mean instant,
// then every minute over +-4 hours; the mean instant when no sample comes within 1 radian.
double solve_phase(sim::SolarSystem& model, const PhaseJob& job) {
    auto distance = [&](double t) {
        return phase_distance(moon_sun_angles(model, t).phase_rad, job.phase->target_rad);
    };
    return coarse_then_fine(distance, job.mean_jd, {-12, 11, 4.0, 24.0}, {-240, 239, 1.0, 1440.0},
                            {job.mean_jd, 1.0})
        .t;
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
                worker_ = std::thread([this, copy = model]() mutable { run(copy); });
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
    void run(sim::SolarSystem& model) {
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

// The instant of a principal phase near a day's noon: hourly over +-1 day, then every minute over
// +-1 hour; noon itself when no sample comes within 1 radian.
double refine_day_phase(sim::SolarSystem& model, double noon_jd, double target_rad) {
    auto distance = [&](double t) {
        return phase_distance(moon_sun_angles(model, t).phase_rad, target_rad);
    };
    return coarse_then_fine(distance, noon_jd, {-24, 23, 1.0, 24.0}, {-60, 59, 1.0, 1440.0},
                            {noon_jd, 1.0})
        .t;
}

// One lunar_phases row and one sun_events row per day, always 365 days.
void daily_rows(sim::SolarSystem& model, PhaseRows rows, double lat, double lon, YearEvents& out) {
    for (int day = 0; day < 365; ++day) {
        const double jd = out.start_jd + day + 0.5;
        const MoonDetails moon = get_moon_details(jd);
        const std::string description = "Iluminación: " + one_decimal(moon.illumination_pct) +
                                        "%, Día Lunar: " + one_decimal(moon.age_days);
        double phase_jd = jd;
        if (rows == PhaseRows::RefinedDaily) {
            for (const Phase& p : PRINCIPAL_PHASES) {
                if (moon.phase_name == p.name) {
                    const double refined = refine_day_phase(model, jd, p.target_rad);
                    // An instant across the year's bounds would escape the next recomputation's
                    // deletes and be stored twice: such a day keeps its noon.
                    if (out.start_jd <= refined && refined < out.end_jd) {
                        phase_jd = refined;
                    }
                }
            }
        }
        out.lunar_phases.push_back({moon.phase_name, phase_jd, utc_text(phase_jd), description});

        const SolarDay sun = solar_day(jd, lat, lon);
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

// One row per Sun-Moon alignment whose instant lies in the year.
void alignments(sim::SolarSystem& model, YearEvents& out) {
    constexpr double THRESHOLD = 0.15;
    double t = out.start_jd + 0.25;
    while (t < out.end_jd - 0.25) {
        const double sigma = moon_sun_angles(model, t).separation_rad;
        const bool solar = sigma < THRESHOLD;
        const bool lunar = std::fabs(sigma - PI) < THRESHOLD;
        if (!solar && !lunar) {
            t += 0.25;
            continue;
        }
        auto test = [&](double u) {
            const double s = moon_sun_angles(model, u).separation_rad;
            return solar ? s : std::fabs(s - PI);
        };
        // The threshold is crossed 14 to 19 hours ahead of the alignment: the coarse stage
        // searches a whole day each side, every half hour, the fine one every minute.
        const double best_t =
            coarse_then_fine(test, t, {-48, 47, 0.5, 24.0}, {-60, 59, 1.0, 1440.0},
                             {t, solar ? sigma : std::fabs(sigma - PI)})
                .t;
        // An alignment of the neighbouring year belongs to that year's rows, else recomputing
        // either year would store it twice.
        if (out.start_jd <= best_t && best_t < out.end_jd) {
            AlignmentRow row;
            row.type = solar ? "Eclipse Solar" : "Eclipse Lunar";
            row.jd = best_t;
            row.start_jd = best_t - 0.06;
            row.max_jd = best_t;
            row.end_jd = best_t + 0.06;
            row.start_utc = utc_text(row.start_jd);
            row.max_utc = utc_text(row.max_jd);
            row.end_utc = utc_text(row.end_jd);
            row.subtype = "geométrico";
            row.magnitude = 0.0;
            row.description =
                std::string("Alineación Geocéntrica Global") +
                (solar ? " (Eclipse Solar / Novilunio)" : " (Eclipse Lunar / Plenilunio)");
            out.eclipses.push_back(std::move(row));
        }
        // From the alignment itself, so that the next one (14.77 days on) is never jumped over.
        t = best_t + 14.0;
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
constexpr const char* INSERT_ALIGNMENT =
    "INSERT INTO eclipses_global(type, jd, start_jd, max_jd, end_jd, start_utc, max_utc, "
    "end_utc, subtype, magnitude, description) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

void bind_value(SQLite::Statement& st, int i, double v) {
    st.bind(i, v);
}
void bind_value(SQLite::Statement& st, int i, const std::string& v) {
    st.bind(i, v);
}
// An absent value is stored as NULL.
template <class T> void bind_value(SQLite::Statement& st, int i, const std::optional<T>& v) {
    if (v) {
        bind_value(st, i, *v);
    } else {
        st.bind(i);
    }
}

// Binds the values to the statement's parameters 1, 2, ... in turn.
template <class... T> void bind_values(SQLite::Statement& st, const T&... v) {
    int i = 0;
    (bind_value(st, ++i, v), ...);
}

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
void bind_row(SQLite::Statement& st, const AlignmentRow& r) {
    bind_values(st, r.type, r.jd, r.start_jd, r.max_jd, r.end_jd, r.start_utc, r.max_utc, r.end_utc,
                r.subtype, r.magnitude, r.description);
}

} // namespace

// The write lock is taken up front, so a reader elsewhere makes this wait instead of failing
// midway; any failure before the commit rolls the deletes back with the inserts.
void store_year_events(const std::string& path, const YearEvents& ev) {
    SQLite::Database db = db::open_database(path, SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    for (const char* sql : DELETES) {
        SQLite::Statement del(db, sql);
        bind_values(del, ev.start_jd, ev.end_jd);
        del.exec();
    }
    auto insert_all = [&db](const char* sql, const auto& rows) {
        SQLite::Statement ins(db, sql);
        for (const auto& r : rows) {
            bind_row(ins, r);
            ins.exec();
            ins.reset();
        }
    };
    insert_all(INSERT_PHASE, ev.lunar_phases);
    insert_all(INSERT_SUN, ev.sun_events);
    insert_all(INSERT_SEASON, ev.seasons);
    insert_all(INSERT_ALIGNMENT, ev.eclipses);
    tx.commit();
}

bool events_year_supported(int year) {
    return year >= MIN_EVENTS_YEAR && year <= MAX_EVENTS_YEAR;
}

MoonSunAngles moon_sun_angles(sim::SolarSystem& model, double jd) {
    model.update_positions(jd);
    // The Moon is always the model's own Moon (moon_pos): a satellite row named after it keeps
    // fixed elements and drifts far from the real Moon.
    const astro::Vec3 e = model.earth();
    const astro::Vec3 m = model.moon_pos;
    const double s = std::atan2(-e.y, -e.x); // the Sun is at the origin of a Sun-centred model
    const double moon = std::atan2(m.y - e.y, m.x - e.x);
    double phase = moon - s;
    while (phase < 0) {
        phase += TWO_PI;
    }
    while (phase >= TWO_PI) {
        phase -= TWO_PI;
    }
    double sep = std::fabs(s - moon);
    while (sep > PI) {
        sep = std::fabs(sep - TWO_PI);
    }
    return {phase, sep};
}

double phase_distance(double phase_rad, double target_rad) {
    if (target_rad == 0.0 && phase_rad > PI) {
        return std::fabs(phase_rad - TWO_PI);
    }
    return std::fabs(phase_rad - target_rad);
}

YearEvents compute_year_events(int year, double lat_deg, double lon_deg,
                               const sim::SolarSystem& model, PhaseRows rows,
                               Evaluation evaluation) {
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
    work.central = sim::body::SUN;

    if (rows == PhaseRows::ExactAndDaily) {
        const std::vector<PhaseJob> jobs = phase_jobs(out.start_jd, out.end_jd);
        // The phase searches are most of the work: in the fast form a worker starts on them at
        // once while this thread makes the daily rows and finds the alignments.
        PhaseSolver solver(work, jobs, !in_turn);
        YearEvents rest;
        rest.start_jd = out.start_jd;
        rest.end_jd = out.end_jd;
        daily_rows(work, rows, lat_deg, lon_deg, rest);
        alignments(work, rest);
        exact_phase_rows(jobs, solver.finish(), out);
        // The exact-phase rows come first in lunar_phases, then the daily rows.
        out.lunar_phases.insert(out.lunar_phases.end(), rest.lunar_phases.begin(),
                                rest.lunar_phases.end());
        out.sun_events = std::move(rest.sun_events);
        out.eclipses = std::move(rest.eclipses);
    } else {
        daily_rows(work, rows, lat_deg, lon_deg, out);
        alignments(work, out);
    }
    for (const auto& [name, t] : compute_season_events(year)) {
        out.seasons.push_back({name, t, utc_text(t)});
    }
    return out;
}

} // namespace events
