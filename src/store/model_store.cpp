#include "store/model_store.hpp"

#include "database/database.hpp"
#include "io/console.hpp"
#include "store/cells.hpp"

#include <SQLiteCpp/Statement.h>

namespace store {
namespace {

// Columns first..first+6 as a, e, i, Omega, arg_peri, M0, epoch.
void read_elements(const SQLite::Statement& q, int first, sim::ElementRow& row) {
    for (std::size_t k = 0; k < row.elements.size(); ++k) {
        row.elements[k] = finite_cell(q.getColumn(first + static_cast<int>(k)));
    }
}

void read_named_values(SQLite::Database& db, const char* sql, std::vector<sim::NamedValue>& out) {
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
        if (!q.getColumn(0).isNull()) {
            out.push_back({q.getColumn(0).getString(), finite_cell(q.getColumn(1))});
        }
    }
}

} // namespace

sim::SystemRows read_system_rows(const std::string& db_path) {
    sim::SystemRows rows;
    try {
        const std::string path = db_path.empty() ? db::get_db_path() : db_path;
        SQLite::Database db = db::open_database(path, SQLite::OPEN_READONLY);

        SQLite::Statement moon(
            db, "SELECT a,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,epoch_jd FROM moon_orbit LIMIT 1;");
        if (moon.executeStep()) {
            sim::ElementRow row;
            read_elements(moon, 0, row);
            rows.moon_orbit = std::move(row);
        }

        read_named_values(db, "SELECT name, radius_km FROM features;", rows.radii_km);
        try {
            read_named_values(db, "SELECT name, mass_kg FROM features;", rows.masses_kg);
        } catch (const std::exception&) {
            // Physical data without masses: only the planets' systems are known.
        }

        SQLite::Statement planets(db, "SELECT name,a,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,"
                                      "epoch_jd,precession_deg_per_century FROM system_orbits;");
        while (planets.executeStep()) {
            if (planets.getColumn(0).isNull()) {
                continue;
            }
            sim::ElementRow row;
            row.name = planets.getColumn(0).getString();
            read_elements(planets, 1, row);
            row.precession_deg_cent = finite_cell(planets.getColumn(8));
            rows.planets.push_back(std::move(row));
        }

        SQLite::Statement catalog(db, "SELECT name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,"
                                      "M0_deg,epoch_jd FROM catalog;");
        while (catalog.executeStep()) {
            if (catalog.getColumn(0).isNull()) {
                continue;
            }
            sim::ElementRow row;
            row.name = catalog.getColumn(0).getString();
            read_elements(catalog, 2, row);
            rows.catalogue.push_back(std::move(row));
        }

        SQLite::Statement sats(db, "SELECT name,parent,a_rel,e,i_deg,Omega_deg,arg_peri_deg,"
                                   "M0_deg,epoch_jd,period_days,color_r,color_g,color_b "
                                   "FROM satellites;");
        while (sats.executeStep()) {
            if (sats.getColumn(0).isNull() || sats.getColumn(1).isNull()) {
                continue;
            }
            sim::ElementRow row;
            row.name = sats.getColumn(0).getString();
            row.parent = sats.getColumn(1).getString();
            read_elements(sats, 2, row);
            row.period_days = finite_cell(sats.getColumn(9));
            row.color_r = finite_cell(sats.getColumn(10));
            row.color_g = finite_cell(sats.getColumn(11));
            row.color_b = finite_cell(sats.getColumn(12));
            rows.satellites.push_back(std::move(row));
        }
    } catch (const std::exception& e) {
        console::report("DB Error loading orbits", e);
    }
    return rows;
}

namespace {

// One console line for every row the model left out for its values.
void report_refused(const sim::SolarSystem& model) {
    for (const auto& row : model.refused()) {
        console::report("Órbita rechazada", row.table + " «" + row.name + "»: " + row.reason);
    }
}

} // namespace

sim::SolarSystem load_model(const std::string& db_path) {
    sim::SolarSystem model(read_system_rows(db_path));
    report_refused(model);
    return model;
}

void reload_model(sim::SolarSystem& model, const std::string& db_path) {
    model.load(read_system_rows(db_path));
    report_refused(model);
}

} // namespace store
