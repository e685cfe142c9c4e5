#include "cli/cli_app.hpp"

#include "astro/angles.hpp"
#include "astro/time.hpp"
#include "common/csv.hpp"
#include "database/database.hpp"
#include "events/annual_events.hpp"
#include "events/lunar_seasons.hpp"
#include "events/oppositions.hpp"
#include "simulation/solar_system.hpp"

#include <CLI/CLI.hpp>
#include <SQLiteCpp/Statement.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {
namespace {

/// A refusal: reported on one line with exit status 2.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Instant {
    std::optional<double> jd;
    std::optional<std::string> utc;

    void add_to(CLI::App* cmd) {
        cmd->add_option("--jd", jd, "Julian Date (UTC)");
        cmd->add_option("--utc", utc, "UTC instant \"YYYY-MM-DD HH:MM:SS\"");
    }

    double resolve() const {
        if (jd && utc) {
            throw Refused("give either --jd or --utc, not both");
        }
        if (utc) {
            const auto t = astro::parse_utc(*utc);
            if (!t) {
                throw Refused("unparseable date '" + *utc + "' (expected YYYY-MM-DD HH:MM:SS)");
            }
            return astro::utc_to_jd(*t);
        }
        if (!jd) {
            throw Refused("an instant is required: --jd JD or --utc \"YYYY-MM-DD HH:MM:SS\"");
        }
        if (!astro::jd_in_range(*jd)) {
            throw Refused("Julian Date out of range (years 1 to 9999)");
        }
        return *jd;
    }
};

std::string real(double v) {
    return csv::format_real(v);
}

void print(std::ostream& out, const std::vector<std::string>& fields) {
    out << csv::format_record(fields);
}

/// The database file: the one given, which must exist, or the program's own, created and seeded
/// when absent as the program does.
std::string database_path(const std::string& given) {
    if (given.empty()) {
        db::ensure_database();
        return db::get_db_path();
    }
    if (!std::filesystem::is_regular_file(given)) {
        throw Refused("unreadable database: " + given);
    }
    return given;
}

/// A model loaded from the file; a file the model cannot read is refused.
sim::SolarSystem load_model(const std::string& path) {
    try {
        SQLite::Database probe = db::open_database(path, SQLite::OPEN_READONLY);
        probe.execAndGet("SELECT COUNT(*) FROM system_orbits");
    } catch (const std::exception& e) {
        throw Refused("unreadable database: " + std::string(e.what()));
    }
    return sim::SolarSystem(path);
}

void positions(std::ostream& out, const std::string& path, double jd, const std::string& center) {
    sim::SolarSystem model = load_model(path);
    if (center != "Sol" && model.index_of(center) < 0) {
        throw Refused("unknown body: " + center);
    }
    model.central = center;
    model.update_positions(jd);
    print(out, {"name", "x_au", "y_au", "z_au"});
    for (std::size_t i = 0; i < model.bodies.size(); ++i) {
        const auto& p = model.positions[i];
        print(out, {model.bodies[i].name, real(p.x), real(p.y), real(p.z)});
    }
    print(out, {"Luna", real(model.moon_pos.x), real(model.moon_pos.y), real(model.moon_pos.z)});
    print(out, {"Sol", real(model.sun_pos.x), real(model.sun_pos.y), real(model.sun_pos.z)});
}

void sky(std::ostream& out, const std::string& path, double jd) {
    sim::SolarSystem model = load_model(path);
    model.update_positions(jd);
    const astro::Vec3 e = model.earth();
    print(out, {"name", "ra_hours", "dec_deg", "distance_au"});
    auto row = [&](const std::string& name, const astro::Vec3& p) {
        const double dx = p.x - e.x;
        const double dy = p.y - e.y;
        const double dz = p.z - e.z;
        const astro::Equatorial q = astro::cartesian_to_equatorial(dx, dy, dz);
        print(out, {name, real(q.ra_hours), real(q.dec_deg),
                    real(std::sqrt(dx * dx + dy * dy + dz * dz))});
    };
    // The Earth is the observer, as on the sky map.
    for (std::size_t i = 0; i < model.bodies.size(); ++i) {
        if (model.bodies[i].name != "Tierra") {
            row(model.bodies[i].name, model.positions[i]);
        }
    }
    row("Luna", model.moon_pos);
    row("Sol", model.sun_pos);
}

void moon(std::ostream& out, double jd) {
    const events::MoonDetails d = events::get_moon_details(jd);
    print(out, {"phase", "illumination_pct", "age_days"});
    print(out, {d.phase_name, real(d.illumination_pct), real(d.age_days)});
}

void check_year(int year) {
    if (year < 1 || year > 9999) {
        throw Refused("year out of range (1 to 9999): " + std::to_string(year));
    }
}

void seasons(std::ostream& out, int year) {
    check_year(year);
    print(out, {"name", "jd", "utc"});
    for (const auto& [name, jd] : events::compute_season_events(year)) {
        print(out, {name, real(jd), astro::format_utc(astro::jd_to_utc(jd))});
    }
}

struct Place {
    double lat = 0.0;
    double lon = 0.0;
};

/// The place of the computation: a named observer location, explicit coordinates, or (as the
/// events window starts) the first location by name, or 0, 0 when there is none.
Place resolve_place(const std::string& path, const std::optional<std::string>& name,
                    const std::optional<double>& lat, const std::optional<double>& lon) {
    if (name && (lat || lon)) {
        throw Refused("give either --place or --lat and --lon, not both");
    }
    if (lat.has_value() != lon.has_value()) {
        throw Refused("--lat and --lon go together");
    }
    if (lat) {
        if (!std::isfinite(*lat) || *lat < -90.0 || *lat > 90.0 || !std::isfinite(*lon)) {
            throw Refused("latitude must lie in -90..90 and longitude be a number");
        }
        return {*lat, *lon};
    }
    SQLite::Database db = db::open_database(path, SQLite::OPEN_READONLY);
    SQLite::Statement q(db, name ? "SELECT lat, lon FROM observer_locations WHERE name = ? "
                                   "ORDER BY name LIMIT 1"
                                 : "SELECT lat, lon FROM observer_locations ORDER BY name LIMIT 1");
    if (name) {
        q.bind(1, *name);
    }
    if (!q.executeStep()) {
        if (name) {
            throw Refused("unknown place: " + *name);
        }
        return {};
    }
    if (q.getColumn(0).isNull() || q.getColumn(1).isNull()) {
        throw Refused("the place has no latitude or longitude");
    }
    return {q.getColumn(0).getDouble(), q.getColumn(1).getDouble()};
}

std::string column_text(const SQLite::Column& c) {
    if (c.isNull()) {
        return {};
    }
    if (c.isInteger()) {
        return std::to_string(c.getInt64());
    }
    if (c.isFloat()) {
        return real(c.getDouble());
    }
    return c.getString();
}

void events_year(std::ostream& out, const std::string& path, int year, const Place& place,
                 const std::string& table) {
    if (!events::events_year_supported(year)) {
        throw Refused("year out of range (" + std::to_string(events::MIN_EVENTS_YEAR) + " to " +
                      std::to_string(events::MAX_EVENTS_YEAR) + "): " + std::to_string(year));
    }
    const sim::SolarSystem model = load_model(path);
    // The same rows as "Calcular Eventos": exact phases, then the daily rows.
    const events::YearEvents ev = events::compute_year_events(year, place.lat, place.lon, model,
                                                              events::PhaseRows::ExactAndDaily);
    events::store_year_events(path, ev);

    // The table name comes from a fixed list, never from free text.
    const std::string jd_column = table == "sun_events" ? "date_jd" : "jd";
    SQLite::Database db = db::open_database(path, SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT * FROM " + table + " WHERE " + jd_column + " >= ? AND " +
                                jd_column + " < ? ORDER BY id");
    q.bind(1, ev.start_jd);
    q.bind(2, ev.end_jd);
    std::vector<std::string> fields;
    for (int c = 0; c < q.getColumnCount(); ++c) {
        fields.emplace_back(q.getColumnName(c));
    }
    print(out, fields);
    while (q.executeStep()) {
        fields.clear();
        for (int c = 0; c < q.getColumnCount(); ++c) {
            fields.push_back(column_text(q.getColumn(c)));
        }
        print(out, fields);
    }
}

void oppositions(std::ostream& out, const std::string& path, const std::string& body, int year) {
    if (!events::oppositions_year_supported(year)) {
        throw Refused("year out of range (" + std::to_string(events::MIN_OPPOSITIONS_YEAR) +
                      " to " + std::to_string(events::MAX_OPPOSITIONS_YEAR) +
                      "): " + std::to_string(year));
    }
    const sim::SolarSystem model = load_model(path);
    // The bodies the oppositions window offers: not the Sun, the Earth or the Moon.
    static const char* excluded[] = {"Sol", "Tierra", "Moon", "Luna", "Luna (Tierra)"};
    for (const char* name : excluded) {
        if (body == name) {
            throw Refused("no oppositions for " + body);
        }
    }
    if (events::last_index_of(model, body) < 0) {
        throw Refused("unknown body: " + body);
    }
    if (events::last_index_of(model, "Tierra") < 0) {
        throw Refused("the database has no body named Tierra");
    }
    print(out, {"utc", "type", "distance_au"});
    char distance[64];
    for (const auto& e : events::find_line_ups(model, body, year)) {
        // Four decimals with '.', whatever the locale of the process that embeds this.
        const auto res = std::to_chars(distance, distance + sizeof distance, e.distance_au,
                                       std::chars_format::fixed, 4);
        print(out, {events::line_up_time_text(e.jd), e.type, std::string(distance, res.ptr)});
    }
}

} // namespace

int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"Astralda: ephemerides of the Solar System model as CSV on standard output",
                 "astralda-cli"};
    app.require_subcommand(1);
    std::string db_file;
    app.add_option("--db", db_file, "database file (default: the program's data/objects.db)");

    Instant positions_at;
    std::string center = "Sol";
    CLI::App* cmd_positions =
        app.add_subcommand("positions", "x, y, z in AU of every body, the Moon and the Sun");
    positions_at.add_to(cmd_positions);
    cmd_positions->add_option("--center", center, "body at the origin (default Sol)");

    Instant sky_at;
    CLI::App* cmd_sky = app.add_subcommand(
        "sky", "right ascension, declination and distance of every body seen from the Earth");
    sky_at.add_to(cmd_sky);

    Instant moon_at;
    CLI::App* cmd_moon = app.add_subcommand("moon", "the Moon's phase name, illumination and age");
    moon_at.add_to(cmd_moon);

    int season_year = 0;
    CLI::App* cmd_seasons = app.add_subcommand("seasons", "equinoxes and solstices of a year");
    cmd_seasons->add_option("YEAR", season_year, "calendar year")->required();

    int events_year_arg = 0;
    std::optional<std::string> place_name;
    std::optional<double> place_lat;
    std::optional<double> place_lon;
    std::string table = "lunar_phases";
    CLI::App* cmd_events = app.add_subcommand(
        "events", "compute a year's events into the database, as \"Calcular Eventos\" does, and "
                  "print one table's rows of that year");
    cmd_events->add_option("YEAR", events_year_arg, "calendar year")->required();
    auto* opt_place = cmd_events->add_option("--place", place_name, "observer location by name");
    auto* opt_lat = cmd_events->add_option("--lat", place_lat, "latitude, degrees north");
    auto* opt_lon = cmd_events->add_option("--lon", place_lon, "longitude, degrees east");
    opt_place->excludes(opt_lat)->excludes(opt_lon);
    cmd_events->add_option("--table", table, "table to print")
        ->check(CLI::IsMember({"lunar_phases", "sun_events", "eclipses_global", "seasons"}));

    std::string opposition_body;
    int opposition_year = 0;
    CLI::App* cmd_oppositions = app.add_subcommand(
        "oppositions", "oppositions and conjunctions of a body with the Earth in a year");
    cmd_oppositions->add_option("BODY", opposition_body, "body name, as in the database")
        ->required();
    cmd_oppositions->add_option("YEAR", opposition_year, "calendar year")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        err << "astralda-cli: " << e.what() << "\n";
        return EXIT_REFUSED;
    }

    try {
        if (cmd_positions->parsed()) {
            const double jd = positions_at.resolve();
            positions(out, database_path(db_file), jd, center);
        } else if (cmd_sky->parsed()) {
            const double jd = sky_at.resolve();
            sky(out, database_path(db_file), jd);
        } else if (cmd_moon->parsed()) {
            moon(out, moon_at.resolve());
        } else if (cmd_seasons->parsed()) {
            seasons(out, season_year);
        } else if (cmd_events->parsed()) {
            const std::string path = database_path(db_file);
            const Place place = resolve_place(path, place_name, place_lat, place_lon);
            events_year(out, path, events_year_arg, place, table);
        } else if (cmd_oppositions->parsed()) {
            oppositions(out, database_path(db_file), opposition_body, opposition_year);
        }
    } catch (const Refused& e) {
        err << "astralda-cli: " << e.what() << "\n";
        return EXIT_REFUSED;
    } catch (const events::EventsError& e) {
        err << "astralda-cli: " << e.what() << "\n";
        return EXIT_REFUSED;
    } catch (const events::OppositionsError& e) {
        err << "astralda-cli: " << e.what() << "\n";
        return EXIT_REFUSED;
    } catch (const SQLite::Exception& e) {
        err << "astralda-cli: database error: " << e.what() << "\n";
        return EXIT_REFUSED;
    } catch (const astro::TimeRangeError& e) {
        err << "astralda-cli: " << e.what() << "\n";
        return EXIT_REFUSED;
    } catch (const std::exception& e) {
        err << "astralda-cli: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace cli
