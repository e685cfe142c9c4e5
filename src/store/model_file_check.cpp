#include "store/model_file_check.hpp"

#include "simulation/body_names.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace store {

db::FileCheck check_model_database(const std::string& path, std::chrono::milliseconds lock_wait) {
    db::FileCheck check = db::check_database_file(path, lock_wait);
    if (!check.ok()) {
        return check;
    }
    try {
        SQLite::Database file(path, SQLite::OPEN_READONLY, static_cast<int>(lock_wait.count()));
        // The orbit every "seen from the Earth" computation starts from, complete and elliptic.
        SQLite::Statement earth_row(file, "SELECT COUNT(*) FROM system_orbits WHERE name = ? AND "
                                          "typeof(a) IN ('integer','real') AND "
                                          "typeof(e) IN ('integer','real') AND "
                                          "typeof(i_deg) IN ('integer','real') AND "
                                          "typeof(Omega_deg) IN ('integer','real') AND "
                                          "typeof(arg_peri_deg) IN ('integer','real') AND "
                                          "typeof(M0_deg) IN ('integer','real') AND "
                                          "typeof(epoch_jd) IN ('integer','real') AND "
                                          "a > 0 AND e >= 0 AND e < 1");
        earth_row.bind(1, sim::body::EARTH);
        const int earth = earth_row.executeStep() ? earth_row.getColumn(0).getInt() : 0;
        if (earth == 0) {
            return {db::FileProblem::NoEarth,
                    std::string("no tiene una órbita válida de «") + sim::body::EARTH +
                        "» en «system_orbits»",
                    sim::body::EARTH, true};
        }
    } catch (const SQLite::Exception& e) {
        // The file passed the check a moment ago: its model tables are whole.
        return db::engine_problem(e, true);
    }
    return check;
}

} // namespace store
