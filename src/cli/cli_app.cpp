#include "cli/cli_app.hpp"

#include "astro/angles.hpp"
#include "astro/constellation.hpp"
#include "astro/delta_t.hpp"
#include "astro/time.hpp"
#include "cli/eclipses_command.hpp"
#include "database/data_folder.hpp"
#include "database/database.hpp"
#include "events/annual_events.hpp"
#include "events/lunar_seasons.hpp"
#include "events/magnitude.hpp"
#include "events/night_planner.hpp"
#include "events/oppositions.hpp"
#include "io/console.hpp"
#include "io/control_text.hpp"
#include "io/csv.hpp"
#include "io/number_text.hpp"
#include "io/place_bounds.hpp"
#include "io/save_file.hpp"
#include "observations/oal.hpp"
#include "planner/horizon_profile.hpp"
#include "planner/night.hpp"
#include "planner/places_store.hpp"
#include "planner/sky.hpp"
#include "planner/suggestions.hpp"
#include "planner/targets.hpp"
#include "simulation/body_names.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_file_check.hpp"
#include "store/model_store.hpp"
#include "store/photometry_store.hpp"

#include <CLI/CLI.hpp>
#include <QFile>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace cli {
namespace {

/// User input echoed in a message: in double quotes, with quotes, backslashes and control
/// characters escaped.
std::string quote_input(const std::string& text) {
    return "\"" + io::escape_controls(text, true) + "\"";
}

/// The database problem in a few words, with the missing table or the engine's message.
std::string problem_text(const db::FileCheck& c) {
    const std::string detail =
        c.detail.empty() ? "" : " (" + io::escape_controls(c.detail, false) + ")";
    switch (c.problem) {
    case db::FileProblem::Missing:
        return "no existe el archivo";
    case db::FileProblem::NotAFile:
        return "no es un archivo normal";
    case db::FileProblem::Unreadable:
        return "no se puede leer" + detail;
    case db::FileProblem::NotSqlite:
        return "no es una base de datos SQLite, o está vacía o cortada" + detail;
    case db::FileProblem::Damaged:
        return "el archivo está dañado" + detail;
    case db::FileProblem::Foreign:
        return "no es una base de datos de este programa, o es de una versión anterior: falta " +
               io::escape_controls(c.detail, false);
    case db::FileProblem::NoEarth:
        return "no hay una órbita utilizable de Tierra en system_orbits";
    case db::FileProblem::Locked:
        return "está bloqueada por otro programa";
    case db::FileProblem::None:
        break;
    }
    return "no se puede usar";
}

/// Why a command stops: its one-line message and its exit status (EXIT_REFUSED for bad input,
/// nothing written; EXIT_FAILED for a file that cannot be read or written).
class CliError : public std::runtime_error {
public:
    CliError(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

CliError refused(const std::string& message) {
    return {EXIT_REFUSED, message};
}

CliError failed(const std::string& message) {
    return {EXIT_FAILED, message};
}

/// A decimal integer: optional sign and digits, nothing else. Leading zeros do not make it octal
/// and "0x" does not make it hexadecimal.
int decimal_int(const std::string& text, const std::string& what) {
    static const std::regex form("[+-]?[0-9]+");
    int v = 0;
    const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    if (!std::regex_match(text, form) || std::from_chars(first, last, v).ec != std::errc()) {
        throw refused(what + " debe ser un número entero decimal: " + quote_input(text));
    }
    return v;
}

/// A finite decimal real: sign, digits with an optional point, optional exponent. No hexadecimal,
/// no "inf" or "nan", no comma, whatever the locale.
double decimal_real(const std::string& text, const std::string& what) {
    static const std::regex form("[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?");
    double v = 0.0;
    const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    const bool ok = std::regex_match(text, form) &&
                    std::from_chars(first, last, v).ec == std::errc() && std::isfinite(v);
    if (!ok) {
        throw refused(what + " debe ser un número decimal: " + quote_input(text));
    }
    return v;
}

std::optional<double> decimal_real(const std::optional<std::string>& text,
                                   const std::string& what) {
    if (!text) {
        return std::nullopt;
    }
    return decimal_real(*text, what);
}

struct Instant {
    std::optional<std::string> jd_text;
    std::optional<std::string> utc;

    void add_to(CLI::App* cmd) {
        cmd->add_option("--jd", jd_text, "día juliano (UTC), un número decimal");
        cmd->add_option("--utc", utc, "instante UTC \"AAAA-MM-DD HH:MM:SS\"");
    }

    double resolve() const {
        const std::optional<double> jd = decimal_real(jd_text, "--jd");
        if (jd && utc) {
            throw refused("indique --jd o --utc, no ambos");
        }
        if (utc) {
            const auto t = astro::parse_utc(*utc);
            if (!t) {
                throw refused("fecha ilegible " + quote_input(*utc) +
                              " (se espera AAAA-MM-DD HH:MM:SS)");
            }
            return astro::utc_to_jd(*t);
        }
        if (!jd) {
            throw refused("falta el instante: --jd JD o --utc \"AAAA-MM-DD HH:MM:SS\"");
        }
        if (!astro::jd_in_range(*jd)) {
            throw refused("día juliano fuera de rango (años 1 a 9999)");
        }
        return *jd;
    }
};

/// The longest run of years `eclipses` lists: two centuries.
constexpr int MAX_ECLIPSE_YEARS = 200;
/// The longest run of days riseset prints: ten years.
constexpr int MAX_RISESET_DAYS = 3660;

/// How long a write waits for another program's lock on the database before the companion gives
/// up (--lock-wait changes it).
constexpr std::chrono::seconds LOCK_WAIT_LIMIT(30);
/// The longest --lock-wait accepted: an hour.
constexpr int MAX_LOCK_WAIT_S = 3600;

std::string real(double v) {
    return csv::format_real(v);
}

void print(std::ostream& out, const std::vector<std::string>& fields) {
    out << csv::format_record(fields);
}

/// The program's own database in the data folder, created and seeded when absent as the program
/// does (an older version's copied there first, as the program does on its first start); what an
/// interrupted creation left there is moved aside first, said on notes.
std::string default_database(std::ostream& notes) {
    try {
        db::prepare_data_dir();
    } catch (const db::DataDirError& e) {
        throw failed(e.what());
    }
    const std::filesystem::path older = db::older_build_data_dir();
    if (const auto adopted = db::adopt_older_data(older, {older / "images"})) {
        notes << "astralda-cli: "
              << io::escape_controls("los datos están ahora en " + db::data_dir().string() +
                                         ": se ha copiado la base de datos anterior " +
                                         adopted->database_from.string() + " y " +
                                         std::to_string(adopted->pictures) +
                                         " imágenes (el original sigue en su sitio)",
                                     false)
              << "\n";
    }
    const std::string path = db::get_db_path();
    for (const auto& aside : db::set_aside_leftovers(path)) {
        notes << "astralda-cli: "
              << io::escape_controls("junto a la base de datos " + path +
                                         " había restos de una creación interrumpida; se han "
                                         "apartado como " +
                                         aside.string(),
                                     false)
              << "\n";
    }
    if (const auto aside = db::set_aside_unfinished(path)) {
        notes << "astralda-cli: "
              << io::escape_controls("la base de datos " + path +
                                         " estaba incompleta (su creación se interrumpió); se ha "
                                         "apartado como " +
                                         aside->string() + " y se crea una nueva",
                                     false)
              << "\n";
    }
    if (!std::filesystem::exists(path)) {
        try {
            db::create_prepared_database(path);
        } catch (const db::NoSpaceError& e) {
            throw failed(e.what());
        }
    }
    return path;
}

/// The database file: the one given, or the program's own (default_database). Either must be
/// readable as the program's database.
std::string database_path(const std::optional<std::string>& given, std::ostream& notes) {
    if (given && given->empty()) {
        throw refused("--db necesita un nombre de archivo");
    }
    const std::string path = given ? *given : default_database(notes);
    const db::FileCheck check =
        store::check_model_database(path, std::chrono::milliseconds(db::BUSY_TIMEOUT_MS));
    if (!check.ok()) {
        throw failed("no se puede usar la base de datos " + quote_input(path) + ": " +
                     problem_text(check));
    }
    return path;
}

// Where the Sun, the Moon and the planets come from for this run (--model).
sim::PositionModel position_model = sim::PositionModel::Precise;

sim::SolarSystem load_model(const std::string& path) {
    sim::SolarSystem model = store::load_model(path);
    model.set_position_model(position_model);
    return model;
}

void positions(std::ostream& out, const std::string& path, double jd, const std::string& center) {
    sim::SolarSystem model = load_model(path);
    if (center != sim::body::SUN && model.index_of(center) < 0) {
        throw refused("objeto desconocido: " + quote_input(center));
    }
    model.set_central(center);
    const sim::SystemState s = model.state_at(astro::tt_jd_from_utc(jd));
    print(out, {"name", "x_au", "y_au", "z_au"});
    for (std::size_t i = 0; i < model.bodies().size(); ++i) {
        const auto& p = s.positions[i];
        print(out, {model.bodies()[i].name, real(p.x), real(p.y), real(p.z)});
    }
    // The body "Luna" stands at moon_pos; a model without that body still shows its Moon.
    if (model.moon_index() < 0) {
        print(out, {sim::body::MOON, real(s.moon_pos.x), real(s.moon_pos.y), real(s.moon_pos.z)});
    }
    print(out, {sim::body::SUN, real(s.sun_pos.x), real(s.sun_pos.y), real(s.sun_pos.z)});
}

void moon(std::ostream& out, const std::string& path, double jd) {
    sim::SolarSystem model = load_model(path);
    model.update_positions_utc(jd);
    const events::MoonDetails d = events::get_moon_details(model);
    print(out, {"phase", "illumination_pct", "age_days"});
    print(out, {d.phase_name, real(d.illumination_pct), real(d.age_days)});
}

void check_year(int year) {
    if (year < 1 || year > 9999) {
        throw refused("año fuera de rango (1 a 9999): " + std::to_string(year));
    }
}

void seasons(std::ostream& out, int year) {
    check_year(year);
    print(out, {"name", "jd", "utc"});
    for (const auto& [name, jd] : events::compute_season_events(year)) {
        print(out, {name, real(jd), astro::format_utc(astro::jd_to_utc(jd))});
    }
}

/// A stored place's name as a message quotes it: its first 40 characters.
std::string quote_place(const std::string& name) {
    std::size_t end = 0;
    for (std::size_t chars = 0; end < name.size(); ++end) {
        if ((name[end] & 0xC0) != 0x80 && ++chars > 40) {
            return quote_input(name.substr(0, end)) + "...";
        }
    }
    return quote_input(name);
}

/// Refuses a stored place outside the bounds every place must meet, naming it and the value.
void require_computable(const planner::ObserverSite& place) {
    const auto fault = planner::place_fault(place);
    if (!fault) {
        return;
    }
    std::string why;
    if (fault->column == "name") {
        why = "nombre de más de " + std::to_string(io::MAX_LOCATION_NAME_CHARS) + " caracteres";
    } else if (fault->column == "tz" && fault->value_text.empty()) {
        why = "tz no es un número";
    } else if (fault->value_text.empty()) {
        why = "sin latitud y longitud numéricas";
    } else {
        const io::PlaceBound& b = *io::place_bound(fault->column);
        why = fault->column + " " + fault->value_text + " fuera de " + io::number_text(b.low) +
              ".." + io::number_text(b.high);
    }
    throw refused("el lugar " + quote_place(place.name) + " no se puede usar: " + why);
}

/// The place of the computation: a named observer location, explicit coordinates, or (as the
/// events window starts) the first location by name, or 0, 0 when there is none.
planner::ObserverSite resolve_place(const std::string& path, const std::optional<std::string>& name,
                                    const std::optional<double>& lat,
                                    const std::optional<double>& lon) {
    if (name && (lat || lon)) {
        throw refused("indique --place o bien --lat y --lon, no ambos");
    }
    if (lat.has_value() != lon.has_value()) {
        throw refused("--lat y --lon van juntos");
    }
    if (lat) {
        if (!io::within(*io::place_bound("lat"), *lat) ||
            !io::within(*io::place_bound("lon"), *lon)) {
            throw refused("la latitud debe estar en -90..90 y la longitud en -180..180");
        }
        planner::ObserverSite typed;
        typed.lat_deg = *lat;
        typed.lon_deg = *lon;
        return typed;
    }
    const std::vector<planner::ObserverSite> places = planner::PlacesStore(path).all();
    const auto it =
        name ? std::find_if(places.begin(), places.end(),
                            [&](const planner::ObserverSite& p) { return p.name == *name; })
             : places.begin();
    if (it == places.end()) {
        if (name) {
            throw refused("lugar desconocido: " + quote_input(*name));
        }
        return {};
    }
    require_computable(*it);
    return *it;
}

/// Astrometric places of every body seen from the Earth's centre: on the mean equator and
/// equinox of J2000.0, each body where it was when the light now arriving left it (the Moon
/// geometric), with no aberration, precession or nutation; then, for a place, the apparent
/// topocentric altitude (with the refraction of planner::observed_alt_deg) and azimuth.
void sky(std::ostream& out, const std::string& path, double jd,
         const std::optional<std::string>& place_name) {
    std::optional<planner::ObserverSite> place;
    if (place_name) {
        place = planner::PlacesStore(path).find(*place_name);
        if (!place) {
            throw refused("unknown place: " + quote_place(*place_name));
        }
        require_computable(*place);
    }
    const sim::SolarSystem model = load_model(path);
    const events::SkyEphemeris eph(model);
    const double tt = astro::tt_jd_from_utc(jd);
    const astro::ApparentFrame frame = astro::apparent_frame_at(jd);
    std::vector<std::string> header{"name", "ra_hours", "dec_deg", "distance_au", "constellation"};
    if (place) {
        header.insert(header.end(), {"alt_deg", "az_deg"});
    }
    header.push_back("mag"); // last, so that the columns before keep their places
    print(out, header);
    const auto photometry = store::load_photometry(path);
    auto row = [&](const std::string& name, const events::SkyTarget& target) {
        const astro::Vec3 d = eph.geocentric_j2000_au(target, tt);
        const double r = astro::norm(d);
        const double ra_hours = astro::wrap_deg_360(astro::rad2deg(std::atan2(d.y, d.x))) / 15.0;
        const double dec_deg = r > 0 ? astro::rad2deg(std::asin(d.z / r)) : 0.0;
        std::vector<std::string> fields{name, real(ra_hours), real(dec_deg), real(r),
                                        astro::constellation_es(ra_hours, dec_deg)};
        if (place) {
            const astro::Horizontal h = eph.horizontal(target, frame, jd, *place);
            fields.push_back(real(planner::observed_alt_deg(h.alt_deg)));
            fields.push_back(real(h.az_deg));
        }
        const auto p = photometry.find(target.name);
        const auto mag = events::apparent_magnitude(
            eph, target, jd, p == photometry.end() ? astro::Photometry{} : p->second);
        fields.push_back(mag ? real(*mag) : std::string());
        print(out, fields);
    };
    // The Earth is the observer, as on the sky map.
    for (const auto& body : model.bodies()) {
        if (body.name != sim::body::EARTH) {
            row(body.name, events::body_target(body.name));
        }
    }
    if (model.moon_index() < 0) {
        row(sim::body::MOON, events::moon_target());
    }
    row(sim::body::SUN, events::sun_target());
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

void check_events_year(int year) {
    if (!events::events_year_supported(year)) {
        throw refused("año fuera de rango (" + std::to_string(events::MIN_EVENTS_YEAR) + " a " +
                      std::to_string(events::MAX_EVENTS_YEAR) + "): " + std::to_string(year));
    }
}

void check_oppositions_year(int year) {
    if (!events::oppositions_year_supported(year)) {
        throw refused("año fuera de rango (" + std::to_string(events::MIN_OPPOSITIONS_YEAR) +
                      " a " + std::to_string(events::MAX_OPPOSITIONS_YEAR) +
                      "): " + std::to_string(year));
    }
}

/// Runs `write`, one transaction that commits whole or changes nothing, again while another
/// connection's lock refuses it: each attempt waits db::BUSY_TIMEOUT_MS for the lock, then the
/// companion pauses (a quarter of a second, doubling up to two) and tries again, until `limit`
/// has passed since the first attempt. Says on notes that it waits; gives up with status 1.
void write_when_free(const std::function<void()>& write, const std::string& path,
                     std::chrono::milliseconds limit, std::ostream& notes) {
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    std::chrono::milliseconds pause(250);
    for (bool told = false;; told = true) {
        try {
            write();
            return;
        } catch (const std::exception& e) {
            if (!db::is_busy(e)) {
                throw;
            }
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
        if (waited + pause > limit) {
            throw failed("la base de datos " + quote_input(path) +
                         " sigue bloqueada por otro programa tras esperar " +
                         std::to_string((waited.count() + 500) / 1000) +
                         " s; no se ha guardado nada");
        }
        if (!told) {
            notes << "astralda-cli: la base de datos está bloqueada por otro programa; "
                     "esperando a la base de datos…"
                  << std::endl;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(2000));
    }
}

/// Computes the events of the years first_year..last_year (one model, one transaction that stores
/// them all) and prints the rows of `table` in those years.
void events_years(std::ostream& out, const std::string& path, int first_year, int last_year,
                  const planner::ObserverSite& place, const std::string& table,
                  std::chrono::milliseconds lock_wait, std::ostream& notes) {
    const sim::SolarSystem model = load_model(path);
    // The same rows as "Calcular Eventos": exact phases, then the daily rows, the eclipses with
    // what is seen from the place on its clock.
    events::EclipsePlace local;
    local.site = place;
    local.site.name = sim::display_name(place.name);
    local.local_text = [zone = planner::local_zone_of(place)](double jd) {
        return zone.local_text(jd);
    };
    std::vector<events::YearEvents> years;
    for (int year = first_year; year <= last_year; ++year) {
        years.push_back(events::compute_year_events(
            year, place.lat_deg, place.lon_deg, model, events::PhaseRows::ExactAndDaily,
            events::Evaluation::Fast, place.name.empty() ? nullptr : &local));
    }
    write_when_free([&] { events::store_years_events(path, years); }, path, lock_wait, notes);

    // The table name comes from a fixed list, never from free text.
    const std::string jd_column = table == "sun_events" ? "date_jd" : "jd";
    SQLite::Database db = db::open_database(path, SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT * FROM " + table + " WHERE " + jd_column + " >= ? AND " +
                                jd_column + " < ? ORDER BY id");
    q.bind(1, years.front().start_jd);
    q.bind(2, years.back().end_jd);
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
    const sim::SolarSystem model = load_model(path);
    if (!events::has_line_ups(body)) {
        throw refused("no hay oposiciones de " + quote_input(body));
    }
    if (events::last_index_of(model, body) < 0) {
        throw refused("objeto desconocido: " + quote_input(body));
    }
    if (events::last_index_of(model, sim::body::EARTH) < 0) {
        throw refused("la base de datos no tiene ningún objeto llamado Tierra");
    }
    print(out, {"utc", "type", "distance_au"});
    for (const auto& e : events::find_line_ups(model, body, year)) {
        print(out, {events::line_up_time_text(e.jd), e.type,
                    io::number_text(e.distance_au, std::chars_format::fixed, 4)});
    }
}

/// A number with a fixed count of decimals and '.', whatever the locale.
std::string fixed(double v, int decimals) {
    return io::number_text(v, std::chars_format::fixed, decimals);
}

/// A calendar date typed as YYYY-MM-DD (month and day of one or two digits).
astro::CalendarTime parse_date(const std::string& text, const std::string& what) {
    static const std::regex form("([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})");
    std::smatch m;
    astro::CalendarTime t;
    if (std::regex_match(text, m, form)) {
        t.year = std::stoi(m[1].str());
        t.month = std::stoi(m[2].str());
        t.day = std::stoi(m[3].str());
        if (astro::is_valid_calendar_time(t)) {
            return t;
        }
    }
    throw refused(what + ": fecha ilegible " + quote_input(text) + " (se espera AAAA-MM-DD)");
}

using planner::Zone;

std::string utc_text(double jd) {
    return astro::format_utc(astro::jd_to_utc(jd));
}

/// UTC and local text of an instant, or two empty fields.
void add_time(std::vector<std::string>& fields, const std::optional<double>& jd, const Zone& zone) {
    fields.push_back(jd ? utc_text(*jd) : std::string());
    fields.push_back(jd ? zone.local_text(*jd) : std::string());
}

/// Rise, transit with altitude, set with azimuths, and the note of a row.
void add_events(std::vector<std::string>& fields, const events::RiseTransitSet& e,
                const Zone& zone) {
    auto jd_of = [](const auto& ev) {
        return ev ? std::optional<double>(ev->jd) : std::optional<double>();
    };
    add_time(fields, jd_of(e.rise), zone);
    fields.push_back(e.rise ? fixed(e.rise->az_deg, 1) : std::string());
    add_time(fields, jd_of(e.transit), zone);
    fields.push_back(e.transit ? fixed(e.transit->alt_deg, 1) : std::string());
    add_time(fields, jd_of(e.set), zone);
    fields.push_back(e.set ? fixed(e.set->az_deg, 1) : std::string());
    fields.push_back(e.circumpolar ? "circumpolar" : (e.never_rises ? "never rises" : ""));
}

const std::vector<std::string> EVENT_COLUMNS = {
    "rise_utc",        "rise_local", "rise_az_deg", "transit_utc", "transit_local",
    "transit_alt_deg", "set_utc",    "set_local",   "set_az_deg",  "note"};

/// The target a name means (planner::TargetNames::resolve), refusing the Earth the observer
/// stands on.
std::optional<events::SkyTarget> target_named(const planner::TargetNames& names,
                                              const std::string& name) {
    try {
        return names.resolve(name);
    } catch (const planner::ObserversBody&) {
        throw refused("la Tierra es el lugar del observador, no un objetivo: " + quote_input(name));
    }
}

/// The observing place by name, and the zone of the times: --tz, else the place's offset.
std::pair<planner::ObserverSite, Zone> place_and_zone(const std::string& path,
                                                      const std::string& place_name,
                                                      const std::optional<std::string>& tz) {
    auto place = planner::PlacesStore(path).find(place_name);
    if (!place) {
        throw refused("lugar desconocido: " + quote_input(place_name));
    }
    require_computable(*place);
    if (tz) {
        if (!Zone::named(*tz)) {
            std::string nearest;
            for (const std::string& name : Zone::suggestions(*tz)) {
                nearest += (nearest.empty() ? " (los más parecidos: " : ", ") + name;
            }
            throw refused("zona horaria desconocida: " + quote_place(*tz) +
                          (nearest.empty() ? std::string() : nearest + ")") +
                          "; indique un nombre IANA como Europe/Madrid, o UTC+hh:mm");
        }
        place->zone_id = *tz;
    }
    return {*place, Zone::of_site(*place)};
}

/// The stored place a skyline belongs to, by name (as place_and_zone finds it).
planner::ObserverSite place_named(const std::string& path, const std::string& name) {
    auto place = planner::PlacesStore(path).find(name);
    if (!place) {
        throw refused("lugar desconocido: " + quote_input(name));
    }
    return *place;
}

/// The place's skyline for --horizon; none, said on notes, when the place has none.
std::optional<events::LocalHorizon>
place_horizon(const std::string& path, const planner::ObserverSite& place, std::ostream& notes) {
    const planner::HorizonProfile profile = planner::PlacesStore(path).horizon(place.id);
    if (profile.empty()) {
        notes << "astralda-cli: el lugar " << quote_input(place.name)
              << " no tiene perfil del horizonte; se usa el horizonte astronómico\n";
        return std::nullopt;
    }
    return planner::local_horizon(profile);
}

void print_profile(std::ostream& out, const planner::HorizonProfile& profile) {
    print(out, {"azimuth_deg", "altitude_deg"});
    for (const planner::HorizonPoint& p : profile.points()) {
        print(out, {io::number_text(p.az_deg), io::number_text(p.alt_deg)});
    }
}

/// `horizon`: stores the skyline read from import_file, removes it (clear) or only prints it;
/// every form prints the place's skyline as it then stands.
void horizon(std::ostream& out, const std::string& path, const std::string& place_name,
             const std::optional<std::string>& import_file, bool clear,
             std::chrono::milliseconds lock_wait, std::ostream& notes) {
    const planner::ObserverSite place = place_named(path, place_name);
    const planner::PlacesStore store(path);
    if (import_file) {
        QFile in(QString::fromStdString(*import_file));
        if (!in.open(QIODevice::ReadOnly)) {
            throw failed("no se pudo leer " + quote_input(*import_file) + ": " +
                         in.errorString().toStdString());
        }
        const QByteArray bytes = in.readAll();
        planner::HorizonProfile profile;
        try {
            profile = planner::parse_horizon_profile(std::string_view(bytes.data(), bytes.size()));
        } catch (const planner::HorizonFileError& e) {
            std::string faults;
            for (const planner::HorizonLineFault& f : e.faults()) {
                faults += (faults.empty() ? "" : "; ") + std::string("línea ") +
                          std::to_string(f.line) + ": " + f.reason;
            }
            throw refused(quote_input(*import_file) + ": " +
                          (faults.empty() ? std::string(e.what()) : faults) +
                          "; no se ha guardado nada");
        }
        write_when_free([&] { store.store_horizon(place.id, profile); }, path, lock_wait, notes);
        notes << "astralda-cli: " << profile.points().size()
              << " puntos del horizonte guardados para " << quote_input(place.name) << "\n";
    } else if (clear) {
        write_when_free([&] { store.store_horizon(place.id, {}); }, path, lock_wait, notes);
        notes << "astralda-cli: perfil del horizonte de " << quote_input(place.name)
              << " borrado\n";
    }
    print_profile(out, store.horizon(place.id));
}

void tonight(std::ostream& out, const std::string& path, const std::string& place_name,
             const astro::CalendarTime& date, const std::optional<std::string>& tz,
             const std::vector<std::string>& object_names, bool use_horizon, std::ostream& notes) {
    const auto [place, zone] = place_and_zone(path, place_name, tz);
    const auto skyline =
        use_horizon ? place_horizon(path, place, notes) : std::optional<events::LocalHorizon>();
    const events::SkyEphemeris eph(load_model(path));
    std::vector<events::SkyTarget> extra;
    // The stars are read once, and only when a name is given.
    std::optional<planner::TargetNames> names;
    if (!object_names.empty()) {
        names.emplace(eph, path);
    }
    for (const auto& name : object_names) {
        const auto target = target_named(*names, name);
        if (!target) {
            throw refused("objeto desconocido: " + quote_input(name));
        }
        extra.push_back(*target);
    }
    // The night that starts on the evening of the date: from local noon to the next noon.
    const events::TimeInterval window = planner::night_window(date, zone);
    const events::NightTable table = skyline
                                         ? events::plan_night(eph, place, window, extra, *skyline)
                                         : events::plan_night(eph, place, window, extra);
    const events::NightSummary& s = table.summary;

    print(out, {"item", "value", "local"});
    print(out, {"place", place.name, ""});
    print(out, {"date", astro::format_date(date), ""});
    print(out, {"zone", zone.name(), ""});
    if (skyline) {
        print(out, {"horizon", "local", ""});
    }
    const std::pair<const char*, std::optional<double>> times[] = {
        {"sunset", s.sunset_jd},
        {"civil_dusk", s.civil_dusk_jd},
        {"nautical_dusk", s.nautical_dusk_jd},
        {"astronomical_dusk", s.astronomical_dusk_jd},
        {"astronomical_dawn", s.astronomical_dawn_jd},
        {"nautical_dawn", s.nautical_dawn_jd},
        {"civil_dawn", s.civil_dawn_jd},
        {"sunrise", s.sunrise_jd},
        {"moonrise", s.moonrise_jd},
        {"moonset", s.moonset_jd},
    };
    for (const auto& [item, jd] : times) {
        std::vector<std::string> fields{item};
        add_time(fields, jd, zone);
        print(out, fields);
    }
    print(out, {"moon_illumination_pct", fixed(s.moon_illumination * 100.0, 1), ""});
    print(out, {"dark_hours", fixed(s.dark_hours(), 2), ""});
    print(out, {"moonless_dark_hours", fixed(s.moonless_hours(), 2), ""});
    for (const auto& m : s.moonless) {
        print(out, {"moonless_from", utc_text(m.start_jd), zone.local_text(m.start_jd)});
        print(out, {"moonless_to", utc_text(m.end_jd), zone.local_text(m.end_jd)});
    }

    // The table follows after one empty line.
    out << "\r\n";
    std::vector<std::string> header{"object"};
    header.insert(header.end(), EVENT_COLUMNS.begin(), EVENT_COLUMNS.end());
    print(out, header);
    for (const auto& row : table.rows) {
        std::vector<std::string> fields{row.target.name};
        add_events(fields, row.events, zone);
        print(out, fields);
    }
}

/// The criteria of `suggest` as typed, read and checked.
struct SuggestOptions {
    std::string place;
    std::string date;
    std::optional<std::string> tz;
    std::optional<std::string> limit_mag;
    std::optional<std::string> min_alt;
    std::optional<std::string> min_minutes;
    std::optional<std::string> moon_sep;
    std::vector<std::string> kinds;
    bool never_observed = false;
    bool all_stars = false;
    std::optional<std::string> count;
};

/// A real option within [lo, hi], refused otherwise; `fallback` when not given.
double real_within(const std::optional<std::string>& text, const std::string& what, double lo,
                   double hi, double fallback) {
    if (!text) {
        return fallback;
    }
    const double v = decimal_real(*text, what);
    if (v < lo || v > hi) {
        throw refused(what + " debe estar en " + fixed(lo, 0) + ".." + fixed(hi, 0) + ": " +
                      quote_input(*text));
    }
    return v;
}

/// The night's suggestions (planner/suggestions.hpp), best first: one row each with its names,
/// kind, magnitude, best time with altitude and azimuth, the stretch above the minimum altitude,
/// the Moon's distance, the score and its parts, and the diary's last observation.
void suggest(std::ostream& out, const std::string& path, const SuggestOptions& o,
             std::ostream& notes) {
    const astro::CalendarTime date = parse_date(o.date, "--date");
    planner::SuggestionCriteria criteria;
    criteria.limit_mag = real_within(o.limit_mag, "--limit-mag", -30.0, 30.0, criteria.limit_mag);
    criteria.min_alt_deg = real_within(o.min_alt, "--min-alt", -2.0, 89.0, criteria.min_alt_deg);
    criteria.min_minutes =
        real_within(o.min_minutes, "--min-minutes", 0.0, 1440.0, criteria.min_minutes);
    criteria.moon_sep_deg =
        real_within(o.moon_sep, "--moon-sep", 0.0, 180.0, criteria.moon_sep_deg);
    if (!o.kinds.empty()) {
        criteria.kinds.clear();
        for (const std::string& k : o.kinds) {
            criteria.kinds.push_back(*planner::kind_of_key(k)); // the parser checked the word
        }
    }
    criteria.never_observed = o.never_observed;
    criteria.all_stars = o.all_stars;
    std::optional<int> count;
    if (o.count) {
        count = decimal_int(*o.count, "--count");
        if (*count < 1) {
            throw refused("--count debe ser 1 o más: " + quote_input(*o.count));
        }
    }
    const auto [place, zone] = place_and_zone(path, o.place, o.tz);
    const events::SkyEphemeris eph(load_model(path));
    const events::NightSummary night =
        events::plan_night(eph, place, planner::night_window(date, zone)).summary;
    const planner::SuggestionCatalogue catalogue(path, eph);
    const planner::SuggestionNight answer =
        planner::suggest(catalogue, eph, place, night, criteria, planner::logged_objects(path));
    if (!answer.has_dark) {
        notes << "astralda-cli: "
              << io::escape_controls("la noche del " + astro::format_date(date) +
                                         " no tiene "
                                         "oscuridad astronómica en " +
                                         place.name +
                                         " (el Sol no baja de -18°): no hay sugerencias",
                                     false)
              << "\n";
    }
    print(out, {"rank",
                "name",
                "other_names",
                "kind",
                "type",
                "mag",
                "surface_brightness",
                "best_utc",
                "best_local",
                "best_alt_deg",
                "best_az_deg",
                "start_utc",
                "start_local",
                "end_utc",
                "end_local",
                "minutes",
                "moon_sep_deg",
                "moon_up",
                "score",
                "score_altitude",
                "score_magnitude",
                "score_surface",
                "score_moon",
                "observed",
                "last_observed"});
    int rank = 0;
    for (const planner::Suggestion& s : answer.rows) {
        if (count && rank >= *count) {
            break;
        }
        std::string others;
        for (std::size_t i = 1; i < s.names.size(); ++i) {
            others += (others.empty() ? "" : "; ") + s.names[i];
        }
        print(out, {std::to_string(++rank),
                    s.name,
                    others,
                    planner::kind_key(s.kind),
                    s.type_es,
                    fixed(s.magnitude, 1),
                    s.surface_brightness ? fixed(*s.surface_brightness, 1) : std::string(),
                    utc_text(s.best_jd),
                    zone.local_text(s.best_jd),
                    fixed(s.best_alt_deg, 1),
                    fixed(s.best_az_deg, 1),
                    utc_text(s.start_jd),
                    zone.local_text(s.start_jd),
                    utc_text(s.end_jd),
                    zone.local_text(s.end_jd),
                    fixed(s.minutes, 0),
                    fixed(s.moon_sep_deg, 1),
                    s.moon_up ? "yes" : "no",
                    fixed(s.score.total(), 1),
                    fixed(s.score.altitude, 1),
                    fixed(s.score.magnitude, 1),
                    fixed(s.score.surface, 1),
                    fixed(s.score.moon, 1),
                    s.observed ? "yes" : "no",
                    s.last_observed_jd ? astro::format_date(astro::jd_to_utc(*s.last_observed_jd))
                                       : std::string()});
    }
}

void riseset(std::ostream& out, const std::string& path, const std::string& body,
             const std::string& place_name, const astro::CalendarTime& first, int days,
             const std::optional<std::string>& tz, bool use_horizon, std::ostream& notes) {
    if (days < 1 || days > MAX_RISESET_DAYS) {
        throw refused("--days debe estar en 1.." + std::to_string(MAX_RISESET_DAYS) + ": " +
                      std::to_string(days));
    }
    const auto [place, zone] = place_and_zone(path, place_name, tz);
    const events::SkyEphemeris eph(load_model(path));
    const auto target = target_named(planner::TargetNames(eph, path), body);
    if (!target) {
        throw refused("objeto desconocido: " + quote_input(body));
    }
    std::vector<std::string> header{"date"};
    header.insert(header.end(), EVENT_COLUMNS.begin(), EVENT_COLUMNS.end());
    print(out, header);
    // Each row is one local day, midnight to midnight in the zone (23 or 25 hours on the days the
    // clocks change).
    const double first_noon = astro::utc_to_jd([&] {
        astro::CalendarTime t = first;
        t.hour = 12;
        return t;
    }());
    // All the days are searched in one pass, so that an event near midnight belongs to exactly
    // one of them.
    std::vector<double> bounds;
    for (int k = 0; k <= days; ++k) {
        bounds.push_back(zone.jd_of_local(astro::jd_to_utc(first_noon + k), 0));
    }
    const auto skyline =
        use_horizon ? place_horizon(path, place, notes) : std::optional<events::LocalHorizon>();
    const auto by_day =
        skyline ? events::rise_transit_set_windows(eph, *target, place, bounds, *skyline)
                : events::rise_transit_set_windows(eph, *target, place, bounds);
    for (int k = 0; k < days; ++k) {
        const std::string date = astro::format_date(astro::jd_to_utc(first_noon + k));
        const events::RiseTransitSet& e = by_day[static_cast<std::size_t>(k)];
        std::vector<std::string> fields{date};
        add_events(fields, e, zone);
        print(out, fields);
        // A day with two rises or two sets (far north and south) gives a row with the same date
        // for each further one: its rise and set, no transit, no note.
        for (std::size_t i = 0; i < std::max(e.later_rises.size(), e.later_sets.size()); ++i) {
            events::RiseTransitSet more;
            if (i < e.later_rises.size()) {
                more.rise = e.later_rises[i];
            }
            if (i < e.later_sets.size()) {
                more.set = e.later_sets[i];
            }
            fields = {date};
            add_events(fields, more, zone);
            print(out, fields);
        }
    }
}
/// The values the options bind to, as typed: numbers are taken as text and read by the handlers
/// (decimal only, whatever the prefix or leading zeros).
struct Options {
    /// Where a handler says what it did besides its answer (the error stream).
    std::ostream* notes = nullptr;
    std::optional<std::string> db_file;
    std::optional<std::string> data_dir;
    std::optional<std::string> lock_wait_s;
    std::string model = "precise";

    /// --lock-wait in milliseconds, LOCK_WAIT_LIMIT when not given.
    std::chrono::milliseconds lock_wait() const {
        if (!lock_wait_s) {
            return LOCK_WAIT_LIMIT;
        }
        const double s = decimal_real(*lock_wait_s, "--lock-wait");
        if (s < 0 || s > MAX_LOCK_WAIT_S) {
            throw refused("--lock-wait debe estar en 0.." + std::to_string(MAX_LOCK_WAIT_S) +
                          " segundos: " + quote_input(*lock_wait_s));
        }
        return std::chrono::milliseconds(std::llround(s * 1000));
    }

    Instant positions_at;
    std::string center = sim::body::SUN;

    Instant sky_at;
    std::optional<std::string> sky_place;

    Instant moon_at;

    std::string season_year;

    std::string events_year;
    std::optional<std::string> events_from;
    std::optional<std::string> events_to;
    std::optional<std::string> place_name;
    std::optional<std::string> place_lat;
    std::optional<std::string> place_lon;
    std::string table = "lunar_phases";

    std::string opposition_body;
    std::string opposition_year;

    std::string tonight_place;
    std::string tonight_date;
    std::optional<std::string> tonight_tz;
    std::vector<std::string> tonight_objects;
    bool tonight_horizon = false;

    SuggestOptions suggest;

    std::string riseset_body;
    std::string riseset_place;
    std::string riseset_from;
    std::string riseset_days = "1";
    std::optional<std::string> riseset_tz;
    bool riseset_horizon = false;

    std::string horizon_place;
    std::optional<std::string> horizon_import;
    bool horizon_show = false;
    bool horizon_clear = false;

    std::string oal_out;
    std::vector<std::string> oal_sessions;
    std::string oal_in;
    std::string eclipses_place;
    std::string eclipses_from;
    std::optional<std::string> eclipses_to;
    std::optional<std::string> eclipses_tz;
};

/// Writes the observing log as an OAL 2.1 file; says on notes what it wrote.
void oal_export(const std::string& path, const std::string& file,
                const std::vector<std::string>& session_texts, std::ostream& notes) {
    observations::oal::ExportOptions options;
    for (const std::string& text : session_texts) {
        const int id = decimal_int(text, "--session");
        if (id <= 0) {
            throw refused("--session debe ser el número de una sesión: " + quote_input(text));
        }
        options.sessions.push_back(id);
    }
    observations::oal::ExportResult result;
    try {
        result = observations::oal::export_log(path, options);
    } catch (const std::invalid_argument& e) {
        throw refused(e.what());
    }
    if (const QString failed = io::save_file(QString::fromStdString(file), result.xml);
        !failed.isEmpty()) {
        throw CliError(EXIT_FAILED,
                       "no se pudo escribir " + quote_input(file) + ": " + failed.toStdString());
    }
    notes << "astralda-cli: " << result.sessions << " sesiones y " << result.observations
          << " observaciones escritas en " << file << "\n";
    if (result.undated > 0) {
        notes << "astralda-cli: " << result.undated
              << " observaciones sin fecha ni objeto no se han escrito\n";
    }
}

/// Imports an OAL file: what was added and what already existed, one CSV row per kind.
void oal_import(std::ostream& out, const std::string& path, const std::string& file,
                std::ostream& notes) {
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly)) {
        throw CliError(EXIT_FAILED, "no se pudo leer " + quote_input(file) + ": " +
                                        in.errorString().toStdString());
    }
    const QByteArray bytes = in.readAll();
    observations::oal::ImportSummary s;
    try {
        s = observations::oal::import_log(path, bytes);
    } catch (const observations::oal::ImportError& e) {
        throw refused(file + ": " + e.what());
    }
    print(out, {"kind", "added", "existing"});
    const std::pair<const char*, const observations::oal::ImportCount*> rows[] = {
        {"sites", &s.sites},       {"sessions", &s.sessions},
        {"targets", &s.targets},   {"observations", &s.observations},
        {"scopes", &s.telescopes}, {"eyepieces", &s.eyepieces},
        {"lenses", &s.lenses},     {"filters", &s.filters},
        {"imagers", &s.cameras},
    };
    for (const auto& [kind, count] : rows) {
        print(out, {kind, std::to_string(count->added), std::to_string(count->existing)});
    }
    // What was not read is said, so that nothing of the file goes unnoticed.
    for (const QString& skipped : s.skipped) {
        notes << "astralda-cli: elemento no leído: " << skipped.toStdString() << "\n";
    }
}

/// One subcommand: its name and description, the options it takes, and what it writes. A handler
/// stops with a CliError (or a core error, see run) when it cannot answer.
struct Subcommand {
    const char* name;
    const char* description;
    std::function<void(CLI::App&)> set_up;
    std::function<void(std::ostream&)> handle;
};

constexpr const char* HORIZON_FLAG_HELP =
    "salida y puesta sobre el perfil del horizonte local del lugar (astralda-cli horizon): "
    "cuando el objeto asoma sobre él y cuando se oculta tras él";

std::vector<Subcommand> subcommands(Options& o) {
    return {
        {"positions", "x, y, z en UA de cada cuerpo, la Luna y el Sol",
         [&o](CLI::App& cmd) {
             o.positions_at.add_to(&cmd);
             cmd.add_option("--center", o.center, "cuerpo en el origen (por omisión Sol)");
         },
         [&o](std::ostream& out) {
             const double jd = o.positions_at.resolve();
             positions(out, database_path(o.db_file, *o.notes), jd, o.center);
         }},
        {"sky", "ascensión recta, declinación y distancia de cada cuerpo visto desde la Tierra",
         [&o](CLI::App& cmd) {
             o.sky_at.add_to(&cmd);
             cmd.description(cmd.get_description() +
                             ". Lugares astrométricos J2000 geocéntricos: con el tiempo de luz, "
                             "sin aberración ni nutación. Con --place, además la altura y el "
                             "acimut aparentes topocéntricos en ese lugar, con la refracción "
                             "atmosférica (Saemundsson, 10 °C y 1010 hPa; ninguna por debajo de "
                             "-2°).");
             cmd.add_option("--place", o.sky_place,
                            "lugar de observación por su nombre: añade alt_deg y az_deg");
         },
         [&o](std::ostream& out) {
             const double jd = o.sky_at.resolve();
             sky(out, database_path(o.db_file, *o.notes), jd, o.sky_place);
         }},
        {"moon", "nombre de la fase, iluminación y edad de la Luna",
         [&o](CLI::App& cmd) { o.moon_at.add_to(&cmd); },
         [&o](std::ostream& out) {
             const double jd = o.moon_at.resolve();
             moon(out, database_path(o.db_file, *o.notes), jd);
         }},
        {"seasons", "equinoccios y solsticios de un año",
         [&o](CLI::App& cmd) {
             cmd.add_option("AÑO", o.season_year, "año del calendario, en decimal")->required();
         },
         [&o](std::ostream& out) { seasons(out, decimal_int(o.season_year, "AÑO")); }},
        {"events",
         "calcula los eventos de un año (o de los años de --from a --to) en la base de datos, como "
         "\"Calcular Eventos\", y escribe las filas de esos años de una tabla",
         [&o](CLI::App& cmd) {
             auto* opt_year =
                 cmd.add_option("AÑO", o.events_year, "año del calendario, en decimal");
             auto* opt_from = cmd.add_option("--from", o.events_from,
                                             "primer año de varios, en decimal (con --to)");
             auto* opt_to = cmd.add_option("--to", o.events_to,
                                           "último año de varios, en decimal (con --from)");
             opt_from->needs(opt_to)->excludes(opt_year)->type_name("AÑO");
             opt_to->needs(opt_from)->excludes(opt_year)->type_name("AÑO");
             auto* opt_place =
                 cmd.add_option("--place", o.place_name, "lugar del observador, por su nombre");
             auto* opt_lat = cmd.add_option("--lat", o.place_lat,
                                            "latitud, grados al norte, un número decimal");
             auto* opt_lon = cmd.add_option("--lon", o.place_lon,
                                            "longitud, grados al este, un número decimal");
             opt_place->excludes(opt_lat)->excludes(opt_lon);
             cmd.add_option("--table", o.table, "tabla que se escribe")
                 ->check(
                     CLI::IsMember({"lunar_phases", "sun_events", "eclipses_global", "seasons"}))
                 ->type_name("TEXTO");
         },
         [&o](std::ostream& out) {
             // CLI11 has made sure --from and --to come together and without AÑO.
             const bool span = o.events_from.has_value();
             if (!span && o.events_year.empty()) {
                 throw refused("falta el año: indique AÑO, o --from y --to");
             }
             const int first =
                 span ? decimal_int(*o.events_from, "--from") : decimal_int(o.events_year, "AÑO");
             const int last = span ? decimal_int(*o.events_to, "--to") : first;
             const std::optional<double> lat = decimal_real(o.place_lat, "--lat");
             const std::optional<double> lon = decimal_real(o.place_lon, "--lon");
             const std::chrono::milliseconds lock_wait = o.lock_wait();
             check_events_year(first);
             check_events_year(last);
             if (last < first) {
                 throw refused("--to (" + std::to_string(last) + ") es anterior a --from (" +
                               std::to_string(first) + ")");
             }
             const std::string path = database_path(o.db_file, *o.notes);
             const planner::ObserverSite place = resolve_place(path, o.place_name, lat, lon);
             events_years(out, path, first, last, place, o.table, lock_wait, *o.notes);
         }},
        {"oppositions", "oposiciones y conjunciones de un cuerpo con la Tierra en un año",
         [&o](CLI::App& cmd) {
             cmd.add_option("OBJETO", o.opposition_body,
                            "nombre del cuerpo, como en la base de datos")
                 ->required();
             cmd.add_option("AÑO", o.opposition_year, "año del calendario, en decimal")->required();
         },
         [&o](std::ostream& out) {
             const int year = decimal_int(o.opposition_year, "AÑO");
             check_oppositions_year(year);
             oppositions(out, database_path(o.db_file, *o.notes), o.opposition_body, year);
         }},
        {"tonight",
         "la noche que empieza la tarde de una fecha en un lugar: puesta de sol, crepúsculos, la "
         "Luna "
         "y las horas oscuras; después salida, tránsito y puesta del Sol, la Luna, los planetas y "
         "de cada --object",
         [&o](CLI::App& cmd) {
             cmd.add_option("--place", o.tonight_place, "lugar del observador, por su nombre")
                 ->required();
             cmd.add_option("--date", o.tonight_date, "fecha local AAAA-MM-DD")->required();
             cmd.add_option("--tz", o.tonight_tz,
                            "zona horaria de las horas locales, p. ej. Europe/Madrid (por omisión: "
                            "la diferencia guardada del lugar)");
             cmd.add_option("--object", o.tonight_objects,
                            "una estrella, un planeta, un cuerpo del catálogo o un objeto de cielo "
                            "profundo (M31, NGC 7000) que se añade a la tabla (se puede repetir)");
             cmd.add_flag("--horizon", o.tonight_horizon, HORIZON_FLAG_HELP);
         },
         [&o](std::ostream& out) {
             const astro::CalendarTime date = parse_date(o.tonight_date, "--date");
             tonight(out, database_path(o.db_file, *o.notes), o.tonight_place, date, o.tonight_tz,
                     o.tonight_objects, o.tonight_horizon, *o.notes);
         }},
        {"suggest",
         "qué observar una noche desde un lugar: cada objeto de cada catálogo que pasa los "
         "criterios en la oscuridad astronómica, del mejor al peor",
         [&o](CLI::App& cmd) {
             cmd.footer(
                 "Un objeto se sugiere cuando, dentro de la oscuridad astronómica (el Sol bajo "
                 "-18°), está por encima de --min-alt (altura aparente, con refracción) al menos "
                 "--min-minutes seguidos, su magnitud no pasa de --limit-mag y, mientras la Luna "
                 "está sobre el horizonte, está a --moon-sep grados de ella o más (salvo los "
                 "planetas, que la luz de la Luna no oculta). Sin "
                 "magnitud (nebulosas oscuras, cometas sin fotometría) no se sugiere. Estrellas, "
                 "solo con --kind star: las de nombre propio (--all-stars: todas). Columnas: "
                 "puesto, nombre, otros "
                 "nombres, tipo (planet, moon, deep-sky, star, asteroid, comet), clase en "
                 "español, magnitud, brillo superficial (mag/arcsec², objetos extensos), mejor "
                 "momento (UTC y local) con su altura y acimut, tramo por encima de la altura "
                 "mínima (inicio, fin, minutos), distancia a la Luna y si está sobre el "
                 "horizonte en el mejor momento, puntuación y sus partes (altura 0..40, "
                 "magnitud 0..40, brillo superficial -30..0, Luna -20..0), si el diario tiene "
                 "alguna observación y la fecha (UTC) de la última. Una noche sin oscuridad "
                 "astronómica da la cabecera sola y lo dice por la salida de errores.");
             cmd.add_option("--place", o.suggest.place, "lugar del observador, por su nombre")
                 ->required();
             cmd.add_option("--date", o.suggest.date, "fecha local AAAA-MM-DD de la tarde")
                 ->required();
             cmd.add_option("--tz", o.suggest.tz,
                            "zona horaria de las horas locales, p. ej. Europe/Madrid (por omisión: "
                            "la diferencia guardada del lugar)");
             cmd.add_option(
                 "--limit-mag", o.suggest.limit_mag,
                 "magnitud límite (por omisión 11, un telescopio pequeño; a simple vista "
                 "6)");
             cmd.add_option("--min-alt", o.suggest.min_alt,
                            "altura mínima en grados, -2..89 (por omisión 30)");
             cmd.add_option("--min-minutes", o.suggest.min_minutes,
                            "minutos seguidos por encima de la altura mínima (por omisión 45)");
             cmd.add_option("--moon-sep", o.suggest.moon_sep,
                            "distancia mínima a la Luna en grados mientras está sobre el "
                            "horizonte, 0..180 (por omisión 30)");
             cmd.add_option("--kind", o.suggest.kinds,
                            "solo esta clase de objeto (se puede repetir; por omisión todas menos "
                            "star)")
                 ->check(
                     CLI::IsMember({"planet", "moon", "deep-sky", "star", "asteroid", "comet"}));
             cmd.add_flag("--never-observed", o.suggest.never_observed,
                          "solo lo que el diario no tiene observado");
             cmd.add_flag("--all-stars", o.suggest.all_stars,
                          "todas las estrellas del catálogo, no solo las de nombre propio");
             cmd.add_option("--count", o.suggest.count, "como mucho N filas, las mejores");
         },
         [&o](std::ostream& out) {
             suggest(out, database_path(o.db_file, *o.notes), o.suggest, *o.notes);
         }},
        {"riseset", "salida, tránsito (con altura) y puesta de un cuerpo, una fila por día local",
         [&o](CLI::App& cmd) {
             cmd.add_option("OBJETO", o.riseset_body,
                            "Sol, Luna, un planeta, un cuerpo del catálogo, una estrella o un "
                            "objeto de cielo profundo (M31, NGC 7000)")
                 ->required();
             cmd.description(cmd.get_description() +
                             ". Un día con dos salidas o dos puestas (lejos del ecuador) tiene una "
                             "segunda fila con la misma fecha, sin tránsito.");
             cmd.add_option("--place", o.riseset_place, "lugar del observador, por su nombre")
                 ->required();
             cmd.add_option("--from", o.riseset_from, "primera fecha local AAAA-MM-DD")->required();
             cmd.add_option("--days", o.riseset_days, "número de días, en decimal (por omisión 1)");
             cmd.add_option("--tz", o.riseset_tz,
                            "zona horaria de las horas y los días locales, p. ej. Europe/Madrid "
                            "(por omisión: la diferencia guardada del lugar)");
             cmd.add_flag("--horizon", o.riseset_horizon, HORIZON_FLAG_HELP);
         },
         [&o](std::ostream& out) {
             const astro::CalendarTime first = parse_date(o.riseset_from, "--from");
             const int days = decimal_int(o.riseset_days, "--days");
             riseset(out, database_path(o.db_file, *o.notes), o.riseset_body, o.riseset_place,
                     first, days, o.riseset_tz, o.riseset_horizon, *o.notes);
         }},
        {"horizon",
         "el perfil del horizonte local de un lugar (árboles, tejados, montes): lo guarda desde "
         "un archivo, lo borra o lo muestra; escribe sus puntos, acimut y altura en grados",
         [&o](CLI::App& cmd) {
             cmd.add_option("--place", o.horizon_place, "lugar del observador, por su nombre")
                 ->required();
             auto* import = cmd.add_option(
                 "--import", o.horizon_import,
                 "archivo de texto con un punto por línea, \"acimut altura\" en grados "
                 "separados por espacios, tabuladores o una coma, con punto decimal; lo que sigue "
                 "a # o ; es comentario. Sustituye el perfil guardado");
             auto* show = cmd.add_flag("--show", o.horizon_show, "muestra el perfil guardado");
             auto* clear = cmd.add_flag("--clear", o.horizon_clear, "borra el perfil guardado");
             import->excludes(show)->excludes(clear);
             show->excludes(clear);
             cmd.footer("Columnas: azimuth_deg (acimut desde el norte por el este, 0…360), "
                        "altitude_deg (altura vista, -5…90). Entre dos puntos la altura varía "
                        "linealmente con el acimut, también a través del norte.");
         },
         [&o](std::ostream& out) {
             if (!o.horizon_import && !o.horizon_show && !o.horizon_clear) {
                 throw refused("indique --import ARCHIVO, --show o --clear");
             }
             const std::chrono::milliseconds lock_wait = o.lock_wait();
             horizon(out, database_path(o.db_file, *o.notes), o.horizon_place, o.horizon_import,
                     o.horizon_clear, lock_wait, *o.notes);
         }},
        {"oal-export",
         "escribe el diario de observación en un archivo Open Astronomy Log 2.1 (XML): sesiones, "
         "lugares, objetos, equipo y observaciones",
         [&o](CLI::App& cmd) {
             cmd.add_option("--out", o.oal_out, "archivo que se escribe")->required();
             cmd.add_option("--session", o.oal_sessions,
                            "número de una sesión que se escribe (se puede repetir; por omisión "
                            "todas)");
         },
         [&o](std::ostream&) {
             oal_export(database_path(o.db_file, *o.notes), o.oal_out, o.oal_sessions, *o.notes);
         }},
        {"oal-import",
         "lee un archivo Open Astronomy Log 2.0 o 2.1 y añade al diario lo que no tenga; escribe "
         "lo añadido y lo que ya existía",
         [&o](CLI::App& cmd) {
             cmd.add_option("ARCHIVO", o.oal_in, "archivo OAL que se lee")->required();
         },
         [&o](std::ostream& out) {
             oal_import(out, database_path(o.db_file, *o.notes), o.oal_in, *o.notes);
         }},
        {"eclipses",
         "eclipses de Sol y de Luna de unos años, una fila por eclipse con lo que se "
         "ve desde un lugar",
         [&o](CLI::App& cmd) {
             cmd.footer(
                 "Columnas: tipo, subtipo, máximo general (UTC), zona, lo que se ve desde el "
                 "lugar (Total, Anular, Parcial, Penumbral o No visible), contactos en hora "
                 "local (Sol: start/end primer y último contacto, central_start/central_end "
                 "comienzo y fin de la fase total o anular; Luna: start/end entrada y salida "
                 "de la penumbra, umbra_start/umbra_end de la sombra, central_start/"
                 "central_end de la totalidad), duración de la fase total o anular en "
                 "segundos, magnitud, fracción del Sol cubierta, altura y acimut del Sol o "
                 "de la Luna en el máximo y una frase en español. Un contacto con el Sol o "
                 "la Luna bajo el horizonte queda vacío, como todos los de un eclipse que "
                 "no se ve desde el lugar.");
             cmd.add_option("--place", o.eclipses_place, "lugar del observador, por su nombre")
                 ->required();
             cmd.add_option("--from", o.eclipses_from, "primer año, en decimal")->required();
             cmd.add_option("--to", o.eclipses_to,
                            "último año, en decimal (por omisión el primero; como mucho " +
                                std::to_string(MAX_ECLIPSE_YEARS) + " años)");
             cmd.add_option("--tz", o.eclipses_tz,
                            "zona horaria de las horas locales, p. ej. Europe/Madrid (por "
                            "omisión: la diferencia guardada del lugar)");
         },
         [&o](std::ostream& out) {
             const int from = decimal_int(o.eclipses_from, "--from");
             const int to = o.eclipses_to ? decimal_int(*o.eclipses_to, "--to") : from;
             check_events_year(from);
             check_events_year(to);
             if (to < from || to - from >= MAX_ECLIPSE_YEARS) {
                 throw refused("--to debe estar entre --from y " +
                               std::to_string(MAX_ECLIPSE_YEARS - 1) +
                               " años después: " + std::to_string(to));
             }
             const std::string path = database_path(o.db_file, *o.notes);
             const auto [place, zone] = place_and_zone(path, o.eclipses_place, o.eclipses_tz);
             write_eclipses(out, load_model(path), place, zone, from, to);
         }},
    };
}

/// The parser's own (English) refusal in Spanish. Each known form is rewritten with the names and
/// values it carries; an unknown one gives a general Spanish line.
std::string parse_error_text(const std::string& what) {
    struct Form {
        std::regex pattern;
        std::string spanish; // std::regex_replace format: $1, $2, ...
    };
    // The forms the parser raises for this program's options (CLI11, Error.hpp and
    // Validators.hpp); "[\s\S]" lets a typed value hold a line break.
    static const Form forms[] = {
        {std::regex(R"(A subcommand is required|Requires at least \d+ subcommands)"),
         "falta una orden válida (positions, sky, moon, seasons, events, oppositions, tonight, "
         "suggest, riseset, horizon, eclipses, oal-export u oal-import); vea astralda-cli --help"},
        {std::regex(R"(The following argument was not expected: (-[\s\S]*))"),
         "opción desconocida: $1; vea astralda-cli --help"},
        {std::regex(R"(The following arguments? (?:was|were) not expected: ([\s\S]*))"),
         "argumentos que no se esperaban: $1"},
        {std::regex(R"((\S+) is required)"), "falta $1, que es obligatorio"},
        {std::regex(R"((\S+): \d+ required \S+ missing)"), "$1 necesita un valor"},
        {std::regex(R"((\S+): At Most (\d+) required but received (\d+))"),
         "$1 admite como mucho $2 valor y ha recibido $3"},
        {std::regex(R"((\S+): ([\s\S]*) not in \{([\s\S]*)\})"),
         "$1: \"$2\" no es ninguno de {$3}"},
        {std::regex(R"((\S+) excludes (\S+))"), "$1 no puede ir junto con $2"},
        {std::regex(R"((\S+) requires (\S+))"), "$1 necesita también $2"},
        {std::regex(R"((\S+) not found)"), "no existe la opción $1"},
    };
    for (const Form& f : forms) {
        if (std::regex_match(what, f.pattern)) {
            return std::regex_replace(what, f.pattern, f.spanish,
                                      std::regex_constants::format_first_only);
        }
    }
    return "no se entienden los argumentos; vea astralda-cli --help";
}

/// A database engine failure in Spanish: the reason by its result code (sqlite3.h), then the
/// engine's own message as detail.
std::string sqlite_error_text(const SQLite::Exception& e) {
    const char* reason = "la base de datos ha devuelto un error";
    switch (e.getErrorCode() & 0xFF) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        reason = "la base de datos está bloqueada por otro programa";
        break;
    case 8: // SQLITE_READONLY
        reason = "la base de datos es de solo lectura; compruebe los permisos del archivo";
        break;
    case 10: // SQLITE_IOERR
        reason = "error de disco al leer o escribir la base de datos";
        break;
    case 11: // SQLITE_CORRUPT
        reason = "el archivo de la base de datos está dañado";
        break;
    case 13: // SQLITE_FULL
        reason = "no queda espacio en el disco para la base de datos";
        break;
    case 14: // SQLITE_CANTOPEN
        reason = "no se pudo abrir el archivo de la base de datos";
        break;
    case 19: // SQLITE_CONSTRAINT
        reason = "un valor no cumple las reglas de la base de datos";
        break;
    case 26: // SQLITE_NOTADB
        reason = "el archivo no es una base de datos válida";
        break;
    default:
        break;
    }
    return std::string(reason) + " (detalle: " + e.what() + ")";
}

/// A file system failure in Spanish: what failed on which file, with the system's error number.
std::string filesystem_error_text(const std::filesystem::filesystem_error& e) {
    std::string why;
    switch (e.code().value()) {
    case EACCES:
    case EPERM:
        why = "permiso denegado";
        break;
    case ENOENT:
        why = "no existe";
        break;
    case ENOSPC:
        why = "no queda espacio en el disco";
        break;
    case EROFS:
        why = "el sistema de archivos es de solo lectura";
        break;
    default:
        why = "error del sistema " + std::to_string(e.code().value());
        break;
    }
    std::string files = quote_input(e.path1().string());
    if (!e.path2().empty()) {
        files += " -> " + quote_input(e.path2().string());
    }
    return "no se pudo usar el archivo " + files + ": " + why;
}

/// The help in Spanish: the parser's labels, the help option, the groups.
void speak_spanish(CLI::App& app) {
    auto f = app.get_formatter();
    const std::pair<const char*, const char*> labels[] = {
        {"Usage", "Uso"},           {"OPTIONS", "OPCIONES"},       {"SUBCOMMAND", "ORDEN"},
        {"SUBCOMMANDS", "ÓRDENES"}, {"Positionals", "Argumentos"}, {"REQUIRED", "OBLIGATORIO"},
        {"TEXT", "TEXTO"},          {"Excludes", "Excluye"},       {"Needs", "Necesita"},
        {"Env", "Variable"},
    };
    for (const auto& [key, text] : labels) {
        f->label(key, text);
    }
    app.option_defaults()->group("Opciones");
    app.set_help_flag("-h,--help", "muestra esta ayuda y termina");
}

} // namespace

int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
    static const char* const exit_status =
        "Estado de salida: 0 hecho; 2 datos no válidos (no se escribe nada); 1 no se pudo leer o "
        "escribir un archivo (también una base de datos ausente, dañada, ajena o bloqueada).";
    CLI::App app{"Astralda: efemérides del modelo del Sistema Solar en CSV por la salida estándar",
                 "astralda-cli"};
    app.require_subcommand(1);
    speak_spanish(app);
    app.footer(exit_status);
    Options options;
    options.notes = &err;
    // The standard output holds the CSV alone: console lines (a refused orbit) go with the errors.
    struct ConsoleToErrors {
        explicit ConsoleToErrors(std::ostream& err) { console::redirect(&err); }
        ~ConsoleToErrors() { console::redirect(nullptr); }
        ConsoleToErrors(const ConsoleToErrors&) = delete;
        ConsoleToErrors& operator=(const ConsoleToErrors&) = delete;
    } console_to_errors(err);
    app.add_option("--db", options.db_file,
                   "archivo de la base de datos (por omisión: objects.db de la carpeta de datos)");
    app.add_option("--data-dir", options.data_dir,
                   "carpeta de datos del programa (por omisión: la de la variable " +
                       std::string(db::DATA_DIR_VARIABLE) + " o la carpeta de datos del usuario)");
    app.add_option("--lock-wait", options.lock_wait_s,
                   "segundos que una escritura espera a que otro programa libere la base de "
                   "datos antes de desistir (por omisión " +
                       std::to_string(LOCK_WAIT_LIMIT.count()) + ")");

    app.add_option("--model", options.model,
                   "posiciones de Sol, Luna y planetas: precise (teoría precisa: VSOP87, "
                   "ELP/MPP02, Plutón de Meeus; por omisión) o elements (elementos de la base de "
                   "datos)")
        ->check(CLI::IsMember({"precise", "elements"}));

    const std::vector<Subcommand> table = subcommands(options);
    std::vector<CLI::App*> commands;
    for (const Subcommand& sub : table) {
        CLI::App* cmd = app.add_subcommand(sub.name, sub.description);
        cmd->group("Órdenes");
        // A subcommand takes neither the group nor the help text its parent was given.
        cmd->option_defaults()->group("Opciones");
        cmd->set_help_flag("-h,--help", "muestra esta ayuda y termina");
        sub.set_up(*cmd);
        // A footer of the command's own (what its columns mean) comes before the exit status.
        cmd->footer(cmd->get_footer().empty() ? std::string(exit_status)
                                              : cmd->get_footer() + "\n\n" + exit_status);
        commands.push_back(cmd);
    }

    // Every error is one line: whatever the user typed is echoed with its control characters
    // escaped.
    auto fail = [&err](const std::string& message, int status) {
        err << "astralda-cli: " << io::escape_controls(message, false) << "\n";
        return status;
    };

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        // A word where the command should be is named: the parser only says one is missing.
        const std::vector<std::string> unknown = app.remaining();
        if (app.get_subcommands().empty() && !unknown.empty() &&
            unknown.front().rfind('-', 0) != 0) {
            return fail("orden desconocida: " + quote_input(unknown.front()) +
                            "; vea astralda-cli --help",
                        EXIT_REFUSED);
        }
        return fail(parse_error_text(e.what()), EXIT_REFUSED);
    }

    // The data folder given holds for this run only.
    struct DataDirForRun {
        explicit DataDirForRun(const std::optional<std::string>& dir) : set(dir && !dir->empty()) {
            if (set) {
                db::set_data_dir(*dir);
            }
        }
        ~DataDirForRun() {
            if (set) {
                db::set_data_dir({});
            }
        }
        bool set;
        DataDirForRun(const DataDirForRun&) = delete;
        DataDirForRun& operator=(const DataDirForRun&) = delete;
    } data_dir_for_run(options.data_dir);

    // The CSV is gathered first and printed whole, so a failure half way prints no partial table.
    std::ostringstream csv_out;
    try {
        if (options.db_file && options.db_file->empty()) {
            throw refused("--db necesita un nombre de archivo");
        }
        if (options.data_dir && options.data_dir->empty()) {
            throw refused("--data-dir necesita el nombre de una carpeta");
        }
        options.lock_wait(); // refused whatever the command, as --db is
        position_model = options.model == "elements" ? sim::PositionModel::Elements
                                                     : sim::PositionModel::Precise;
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (commands[i]->parsed()) {
                table[i].handle(csv_out);
            }
        }
    } catch (const CliError& e) {
        return fail(e.what(), e.status());
    } catch (const events::EventsError& e) {
        return fail(e.what(), EXIT_REFUSED);
    } catch (const events::OppositionsError& e) {
        return fail(e.what(), EXIT_REFUSED);
    } catch (const astro::TimeRangeError& e) {
        return fail(e.what(), EXIT_REFUSED);
    } catch (const SQLite::Exception& e) {
        return fail(sqlite_error_text(e), EXIT_FAILED);
    } catch (const std::filesystem::filesystem_error& e) {
        return fail(filesystem_error_text(e), EXIT_FAILED);
    } catch (const std::exception& e) {
        return fail(e.what(), EXIT_FAILED);
    }
    out << csv_out.str();
    out.flush();
    if (!out) {
        return fail("no se pudo escribir la salida", EXIT_FAILED);
    }
    return 0;
}

} // namespace cli
