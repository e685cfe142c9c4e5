#include "cli/eclipses_command.hpp"

#include "astro/constants.hpp"
#include "astro/time.hpp"
#include "events/annual_events.hpp"
#include "events/local_eclipses.hpp"
#include "io/csv.hpp"
#include "io/number_text.hpp"
#include "simulation/body_names.hpp"

#include <optional>
#include <ostream>

namespace cli {
namespace {

std::string fixed(double v, int decimals) {
    return io::number_text(v, std::chars_format::fixed, decimals);
}

double year_start_jd(int year) {
    astro::CalendarTime t;
    t.year = year;
    return astro::utc_to_jd(t);
}

} // namespace

const std::vector<std::string>& eclipse_columns() {
    static const std::vector<std::string> columns{
        "type",          "subtype",   "greatest_utc", "zone",         "seen",        "start",
        "central_start", "max",       "central_end",  "end",          "umbra_start", "umbra_end",
        "duration_s",    "magnitude", "obscuration",  "altitude_deg", "azimuth_deg", "summary"};
    return columns;
}

void write_eclipses(std::ostream& out, const sim::SolarSystem& model,
                    const planner::ObserverSite& place, const planner::Zone& zone, int from_year,
                    int to_year) {
    out << csv::format_record(eclipse_columns());
    const events::SkyEphemeris eph(model);
    const std::string name = sim::display_name(place.name);
    for (const events::Eclipse& e :
         events::eclipses_between(model, year_start_jd(from_year), year_start_jd(to_year + 1))) {
        std::vector<std::string> row(eclipse_columns().size());
        row[0] = e.solar ? "Eclipse Solar" : "Eclipse Lunar";
        row[1] = e.subtype;
        row[2] = astro::format_utc(astro::jd_to_utc(e.max_jd));
        row[3] = zone.name();
        auto when = [&zone](bool up, double jd) {
            return up ? zone.local_text(jd) : std::string();
        };
        if (e.solar) {
            const events::LocalSolarEclipse l = events::local_solar_eclipse(eph, e, place);
            static const char* const KINDS[] = {"No visible", "Parcial", "Anular", "Total"};
            const events::LocalKind seen = l.seen_kind();
            row[4] = KINDS[static_cast<int>(seen)];
            if (seen != events::LocalKind::None) {
                auto contact = [&when](const std::optional<events::SolarContact>& c) {
                    return c ? when(c->sun_up, c->jd) : std::string();
                };
                row[5] = contact(l.c1);
                row[6] = contact(l.c2);
                row[7] = when(l.maximum.sun_up, l.maximum.jd);
                row[8] = contact(l.c3);
                row[9] = contact(l.c4);
                if (seen == events::LocalKind::Total || seen == events::LocalKind::Annular) {
                    row[12] = fixed(l.central_duration_s, 1);
                }
                row[13] = fixed(l.magnitude, 4);
                row[14] = fixed(l.obscuration, 4);
                row[15] = fixed(l.maximum.sun.alt_deg, 1);
                row[16] = fixed(l.maximum.sun.az_deg, 1);
            }
            row[17] = events::local_solar_sentence(l, name);
        } else {
            const events::LocalLunarEclipse l = events::local_lunar_eclipse(eph, e, place);
            row[4] = l.visible() ? e.subtype : "No visible";
            if (l.visible()) {
                for (const events::LunarContact& c : l.contacts) {
                    const std::string text = when(c.moon_up, c.jd);
                    const std::pair<const char*, int> columns[] = {
                        {"P1", 5}, {"U2", 6},  {"Máx", 7}, {"U3", 8},
                        {"P4", 9}, {"U1", 10}, {"U4", 11},
                    };
                    for (const auto& [contact, column] : columns) {
                        if (c.name == contact) {
                            row[static_cast<std::size_t>(column)] = text;
                        }
                    }
                }
                if (e.total_start_jd > 0 && e.total_end_jd > 0) {
                    row[12] =
                        fixed((e.total_end_jd - e.total_start_jd) * astro::SECONDS_PER_DAY, 1);
                }
                row[13] = fixed(e.magnitude, 4);
                row[15] = fixed(l.maximum.moon.alt_deg, 1);
                row[16] = fixed(l.maximum.moon.az_deg, 1);
            }
            row[17] = events::local_lunar_sentence(e, l, name);
        }
        out << csv::format_record(row);
    }
}

} // namespace cli
