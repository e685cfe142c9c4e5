// The catalogue upsert of an imported small body and the names already held, without a window.

#include "catalogue/small_body_store.hpp"
#include "database/database.hpp"
#include "store/photometry_store.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <string>

using catalogue::SaveOutcome;
using testing_support::SeededDb;

namespace {

sbdb::ObjectElements elements(const char* name, double a, bool comet = false) {
    sbdb::ObjectElements el;
    el.name = QString::fromUtf8(name);
    el.comet = comet;
    el.a_au = a;
    el.e = 0.2;
    el.i_deg = 10.0;
    el.om_deg = 30.0;
    el.w_deg = 40.0;
    el.ma_deg = 50.0;
    el.epoch_jd = 2460600.5;
    return el;
}

long long insert_row(const std::string& path, const char* name, const char* cls) {
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    SQLite::Statement ins(db, "INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,"
                              "arg_peri_deg,M0_deg,epoch_jd) VALUES(?,?,7,0.5,1,1,1,1,2451545)");
    ins.bind(1, name);
    ins.bind(2, cls);
    ins.exec();
    return db.getLastInsertRowid();
}

struct Row {
    std::string name;
    std::string cls;
    double a = 0;
    double ma = 0;
};

Row row_of(const std::string& path, long long id) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT name, class, a_au, M0_deg FROM catalog WHERE id = ?");
    q.bind(1, static_cast<int64_t>(id));
    if (!q.executeStep()) {
        return {};
    }
    return {q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getDouble(),
            q.getColumn(3).getDouble()};
}

int count_rows(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM catalog").getInt();
}

} // namespace

TEST(SmallBodyStore, AddsThenUpdatesTheSameRow) {
    SeededDb root;
    const int before = count_rows(root.db_path());
    const SaveOutcome added = catalogue::save_small_body(elements("433 Eros (A898 PA)", 1.46));
    ASSERT_EQ(added.kind, SaveOutcome::Kind::Added) << added.detail.toStdString();
    EXPECT_EQ(count_rows(root.db_path()), before + 1);
    const Row first = row_of(root.db_path(), added.id);
    EXPECT_EQ(first.name, "433 Eros (A898 PA)");
    EXPECT_EQ(first.cls, "asteroid");
    EXPECT_EQ(first.a, 1.46);
    EXPECT_EQ(first.ma, 50.0);

    const SaveOutcome updated = catalogue::save_small_body(elements("433 Eros (A898 PA)", 1.5));
    ASSERT_EQ(updated.kind, SaveOutcome::Kind::Updated);
    EXPECT_EQ(updated.id, added.id);
    EXPECT_EQ(updated.row_name, QStringLiteral("433 Eros (A898 PA)"));
    EXPECT_EQ(row_of(root.db_path(), added.id).a, 1.5);
    EXPECT_EQ(count_rows(root.db_path()), before + 1);
}

TEST(SmallBodyStore, PhotometryIsStoredAndAnOlderDatabaseGainsItsColumns) {
    SeededDb root;
    {
        // A database made before the photometry columns: catalog rebuilt without them.
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec(
            "CREATE TABLE old_catalog(id INTEGER PRIMARY KEY, name TEXT, class TEXT, a_au REAL, "
            "e REAL, i_deg REAL, Omega_deg REAL, arg_peri_deg REAL, M0_deg REAL, epoch_jd REAL); "
            "INSERT INTO old_catalog SELECT id, name, class, a_au, e, i_deg, Omega_deg, "
            "arg_peri_deg, M0_deg, epoch_jd FROM catalog; DROP TABLE catalog; "
            "ALTER TABLE old_catalog RENAME TO catalog");
        EXPECT_FALSE(db::has_photometry_columns(db));
    }
    EXPECT_TRUE(store::load_photometry(root.db_path()).empty()); // read, never changed
    sbdb::ObjectElements halley = elements("1P/Halley", 17.8, true);
    halley.photometry.m1_mag = 5.5;
    halley.photometry.k1 = 8.0;
    const auto added = catalogue::save_small_body(halley);
    ASSERT_EQ(added.kind, catalogue::SaveOutcome::Kind::Added) << added.detail.toStdString();
    auto stored = store::photometry_of(root.db_path(), "1P/Halley");
    EXPECT_EQ(stored.m1_mag, 5.5);
    EXPECT_EQ(stored.k1, 8.0);
    EXPECT_FALSE(stored.h_mag.has_value());

    // A later answer without K1 keeps the stored one and adds what it brings.
    halley.photometry = {};
    halley.photometry.m1_mag = 5.0;
    ASSERT_EQ(catalogue::save_small_body(halley).kind, catalogue::SaveOutcome::Kind::Updated);
    stored = store::photometry_of(root.db_path(), "1P/Halley");
    EXPECT_EQ(stored.m1_mag, 5.0);
    EXPECT_EQ(stored.k1, 8.0);
    EXPECT_EQ(store::load_photometry(root.db_path()).at("1P/Halley"), stored);
}

TEST(SmallBodyStore, TheSameNumberUpdatesAShorterNameAndTheExactNameWins) {
    SeededDb root;
    const long long by_number = insert_row(root.db_path(), "433", "asteroid");
    const SaveOutcome first = catalogue::save_small_body(elements("433 Eros (A898 PA)", 1.46));
    ASSERT_EQ(first.kind, SaveOutcome::Kind::Updated);
    EXPECT_EQ(first.id, by_number);
    EXPECT_EQ(first.row_name, QStringLiteral("433"));

    // A later row with the full name is preferred to the earlier one found by number.
    const long long exact = insert_row(root.db_path(), "433 Eros (A898 PA)", "asteroid");
    const SaveOutcome second = catalogue::save_small_body(elements("433 Eros (A898 PA)", 1.47));
    ASSERT_EQ(second.kind, SaveOutcome::Kind::Updated);
    EXPECT_EQ(second.id, exact);
    EXPECT_EQ(row_of(root.db_path(), by_number).a, 1.46);
}

TEST(SmallBodyStore, ACometFiledAsAnAsteroidIsPutRight) {
    SeededDb root;
    const long long id = insert_row(root.db_path(), "1P/Halley", "asteroid");
    const SaveOutcome out = catalogue::save_small_body(elements("1P/Halley", 17.8, true));
    ASSERT_EQ(out.kind, SaveOutcome::Kind::Updated);
    EXPECT_EQ(row_of(root.db_path(), id).cls, "comet");
}

TEST(SmallBodyStore, RefusedOrbitsAndEngineFailuresWriteNothing) {
    SeededDb root;
    const int before = count_rows(root.db_path());
    sbdb::ObjectElements bad = elements("X/2020 A1", 2.0);
    bad.e = -0.1; // no eccentricity is below 0
    const SaveOutcome refused = catalogue::save_small_body(bad);
    EXPECT_EQ(refused.kind, SaveOutcome::Kind::Refused);
    EXPECT_FALSE(refused.detail.isEmpty());
    EXPECT_EQ(count_rows(root.db_path()), before);

    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("ALTER TABLE catalog RENAME TO catalog_old");
    }
    const SaveOutcome failed = catalogue::save_small_body(elements("433 Eros", 1.46));
    EXPECT_EQ(failed.kind, SaveOutcome::Kind::Failed);
    EXPECT_TRUE(failed.detail.contains(QStringLiteral("no such table")))
        << failed.detail.toStdString();
    EXPECT_THROW(catalogue::catalogue_names(), std::exception);
}

TEST(SmallBodyStore, NamesAlreadyHeldMatchListRecords) {
    SeededDb root;
    insert_row(root.db_path(), "(2004 MN4) Apophis", "asteroid");
    insert_row(root.db_path(), "1P/Halley", "comet");
    const sbdb::LocalNames names = catalogue::catalogue_names();
    EXPECT_TRUE(names.contains(QStringLiteral("1P/Halley"), QStringLiteral("1P")));
    EXPECT_TRUE(
        names.contains(QStringLiteral("99942 Apophis (2004 MN4)"), QStringLiteral("2004 MN4")));
    EXPECT_FALSE(names.contains(QStringLiteral("433 Eros (A898 PA)"), QStringLiteral("433")));
}
