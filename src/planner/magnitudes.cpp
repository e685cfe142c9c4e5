/*
 * Finds a target's magnitude in one of three ways. Named stars come from the database and are read
 * at construction. Deep-sky objects come from a table that is read only on the first deep-sky
 * query. Any other target's magnitude is computed at the instant by events::apparent_magnitude
 * from its photometry.
 */
#include "planner/magnitudes.hpp"

#include "database/database.hpp"
#include "events/magnitude.hpp"
#include "store/deep_sky_store.hpp"
#include "store/photometry_store.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace planner {

TargetMagnitudes::TargetMagnitudes(const std::string& db_path)
    : db_path_(db_path), photometry_(store::load_photometry(db_path)) {
    SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY);
    // Rows without a name or a magnitude are skipped, so those stars get no value from of().
    SQLite::Statement q(db, "SELECT name, magnitude FROM stars WHERE name IS NOT NULL AND "
                            "magnitude IS NOT NULL");
    while (q.executeStep()) {
        stars_.emplace(q.getColumn(0).getString(), q.getColumn(1).getDouble());
    }
}

std::optional<double> TargetMagnitudes::of(const events::SkyEphemeris& eph,
                                           const events::SkyTarget& target, double utc_jd) const {
    if (target.kind == events::TargetKind::Star) {
        const auto it = stars_.find(target.name);
        return it == stars_.end() ? std::nullopt : std::optional<double>(it->second);
    }
    if (target.kind == events::TargetKind::DeepSky) {
        // std::call_once reads the table just once, even with concurrent callers, and later
        // queries reuse deep_sky_.
        std::call_once(deep_sky_read_, [this] {
            const auto objects = store::read_deep_sky(db_path_);
            // A name two rows share keeps the Messier object's magnitude, as its lookup finds
            // that one (store::add_deep_sky).
            for (const bool messier : {true, false}) {
                for (const store::DeepSkyObject& o : objects) {
                    if (o.magnitude && o.messier.has_value() == messier) {
                        deep_sky_.emplace(store::deep_sky_name(o), *o.magnitude);
                    }
                }
            }
        });
        const auto it = deep_sky_.find(target.name);
        return it == deep_sky_.end() ? std::nullopt : std::optional<double>(it->second);
    }
    const auto p = photometry_.find(target.name);
    // A target with no photometry entry still gets a value, from a default astro::Photometry.
    return events::apparent_magnitude(eph, target, utc_jd,
                                      p == photometry_.end() ? astro::Photometry{} : p->second);
}

} // namespace planner
