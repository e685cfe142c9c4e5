#include "catalogue/small_body_store.hpp"

#include "database/database.hpp"
#include "simulation/orbit_bounds.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <optional>
#include <stdexcept>
#include <utility>

namespace catalogue {

SaveOutcome save_small_body(const sbdb::ObjectElements& el) {
    SaveOutcome out;
    if (const std::string problem = sim::orbit_problem(el.orbit()); !problem.empty()) {
        // Nothing outside the physical bounds of an orbit is ever stored.
        out.kind = SaveOutcome::Kind::Refused;
        out.detail = QString::fromStdString(problem);
        return out;
    }
    std::optional<SQLite::Database> db;
    bool in_transaction = false;
    try {
        db.emplace(db::open_database(db::get_db_path()));
        // Look-up and write as one unit, holding the write lock from the start.
        db->exec("BEGIN IMMEDIATE");
        in_transaction = true;

        // Candidates by the same full name, number or designation; each is then checked whole,
        // so that a shared word or a longer number never picks another body.
        const std::string name = el.name.toStdString();
        const sbdb::BodyKeys keys = sbdb::body_keys(el.name);
        const std::string number = keys.number.toStdString();
        const std::string designation = keys.designation.toStdString();
        SQLite::Statement find(
            *db, "SELECT id, name, class FROM catalog WHERE name = ? "
                 "OR (? <> '' AND (name = ? OR name LIKE ? || ' %' OR name LIKE '(' || ? || ')%' "
                 "OR name LIKE ? || '/%')) OR (? <> '' AND instr(name, ?) > 0) ORDER BY id");
        int at = 1;
        find.bind(at++, name);
        for (int k = 0; k < 5; ++k) {
            find.bind(at++, number);
        }
        find.bind(at++, designation);
        find.bind(at++, designation);
        std::optional<long long> id;
        QString row_name;
        QString cls;
        while (find.executeStep()) {
            const QString found = QString::fromStdString(find.getColumn(1).getString());
            const bool exact = found == el.name;
            if (exact || (!id && sbdb::same_body(found, el.name))) {
                id = find.getColumn(0).getInt64();
                row_name = found;
                cls = QString::fromStdString(find.getColumn(2).getString());
                if (exact) {
                    break; // the same full name wins over a number or designation
                }
            }
        }
        find.reset();

        const double values[] = {el.a_au,  el.e,      el.i_deg,   el.om_deg,
                                 el.w_deg, el.ma_deg, el.epoch_jd};
        if (id) {
            SQLite::Statement update(*db,
                                     "UPDATE catalog SET a_au = ?, e = ?, i_deg = ?, Omega_deg = "
                                     "?, arg_peri_deg = ?, M0_deg = ?, epoch_jd = ? WHERE id = ?");
            int k = 1;
            for (const double v : values) {
                update.bind(k++, v);
            }
            update.bind(k, static_cast<int64_t>(*id));
            update.exec();
            if (el.comet && cls == QLatin1String("asteroid")) {
                // A comet filed as an asteroid by an earlier import is put right.
                SQLite::Statement fix(*db, "UPDATE catalog SET class = 'comet' WHERE id = ?");
                fix.bind(1, static_cast<int64_t>(*id));
                fix.exec();
            }
            out.kind = SaveOutcome::Kind::Updated;
            out.row_name = row_name;
        } else {
            SQLite::Statement insert(
                *db, "INSERT INTO catalog(name, class, a_au, e, i_deg, Omega_deg, arg_peri_deg, "
                     "M0_deg, epoch_jd) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
            insert.bind(1, name);
            insert.bind(2, el.comet ? "comet" : "asteroid");
            int k = 3;
            for (const double v : values) {
                insert.bind(k++, v);
            }
            insert.exec();
            id = db->getLastInsertRowid();
            out.kind = SaveOutcome::Kind::Added;
        }
        // An older database gains the photometry columns; a value the answer lacks leaves the
        // stored one as it was.
        db::add_photometry_columns(*db);
        const std::pair<const char*, std::optional<double>> photometry[] = {
            {"UPDATE catalog SET h_mag = ? WHERE id = ?", el.photometry.h_mag},
            {"UPDATE catalog SET g_slope = ? WHERE id = ?", el.photometry.g_slope},
            {"UPDATE catalog SET m1_mag = ? WHERE id = ?", el.photometry.m1_mag},
            {"UPDATE catalog SET k1 = ? WHERE id = ?", el.photometry.k1},
        };
        for (const auto& [statement, value] : photometry) {
            if (value) {
                SQLite::Statement set(*db, statement);
                set.bind(1, *value);
                set.bind(2, static_cast<int64_t>(*id));
                set.exec();
            }
        }
        db->exec("COMMIT");
        in_transaction = false;
        out.id = *id;
        return out;
    } catch (const std::exception& e) {
        if (in_transaction) {
            try {
                db->exec("ROLLBACK");
            } catch (const std::exception&) {
                // The engine has already ended the transaction.
            }
        }
        out = SaveOutcome{};
        out.kind = SaveOutcome::Kind::Failed;
        out.detail = QString::fromStdString(e.what());
        return out;
    }
}

sbdb::LocalNames catalogue_names() {
    sbdb::LocalNames local;
    SQLite::Database conn = db::open_database(db::get_db_path(), SQLite::OPEN_READONLY);
    SQLite::Statement names(conn, "SELECT name FROM catalog");
    while (names.executeStep()) {
        if (!names.getColumn(0).isNull()) {
            local.add(QString::fromStdString(names.getColumn(0).getString()));
        }
    }
    return local;
}

} // namespace catalogue
