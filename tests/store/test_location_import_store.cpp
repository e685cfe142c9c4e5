// Storing imported observer locations: every row or none, whether the database refuses a row or
// the user cancels, and the write lock released either way.
#include "store/location_import_store.hpp"

#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Row = std::vector<csv::Cell>;

class LocationImportStore : public testing::Test {
protected:
    long long count() const {
        SQLite::Database db(root.db_path());
        return db.execAndGet("SELECT COUNT(*) FROM observer_locations").getInt64();
    }
    std::vector<std::string> added() const {
        SQLite::Database db(root.db_path());
        SQLite::Statement q(db, "SELECT quote(name)||'|'||quote(country)||'|'||quote(lat)||'|'||"
                                "quote(lon)||'|'||quote(tz) FROM observer_locations "
                                "WHERE id > 10 ORDER BY id");
        std::vector<std::string> out;
        while (q.executeStep()) {
            out.push_back(q.getColumn(0).getString());
        }
        return out;
    }
    // Another connection can take the write lock at once: no transaction was left open.
    void expect_unlocked() const {
        SQLite::Database other(root.db_path(), SQLite::OPEN_READWRITE);
        EXPECT_NO_THROW(other.exec("BEGIN IMMEDIATE; ROLLBACK;"));
    }
    static std::vector<Row> places(int n) {
        std::vector<Row> rows;
        for (int k = 0; k < n; ++k) {
            rows.push_back({std::monostate{}, "Lugar " + std::to_string(k), std::string("ES"), 40.5,
                            -3.5, std::monostate{}});
        }
        return rows;
    }
    testing_support::SeededDb root;
};

TEST_F(LocationImportStore, ColumnsInTableOrder) {
    EXPECT_EQ(store::location_columns(root.db_path()),
              std::vector<std::string>({"id", "name", "country", "lat", "lon", "tz"}));
}

TEST_F(LocationImportStore, StoresEveryRowWithItsCellTypes) {
    const std::vector<Row> rows = {
        {42LL, "Uno", std::monostate{}, 1.5, -2.25, 1LL},
        {std::monostate{}, "Dos", "PT", 0.0, 0.0, std::monostate{}},
    };
    EXPECT_EQ(store::insert_locations(root.db_path(), rows), store::ImportOutcome::stored);
    // The id is left to the database.
    EXPECT_EQ(added(),
              std::vector<std::string>({"'Uno'|NULL|1.5|-2.25|1.0", "'Dos'|'PT'|0.0|0.0|NULL"}));
    expect_unlocked();
}

TEST_F(LocationImportStore, ARefusedRowLeavesNothing) {
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER no_boom BEFORE INSERT ON observer_locations "
                "WHEN NEW.name = 'Lugar 300' BEGIN SELECT RAISE(ABORT, 'fila rechazada'); END");
    }
    try {
        store::insert_locations(root.db_path(), places(400));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("fila rechazada"), std::string::npos) << e.what();
    }
    EXPECT_EQ(count(), 10);
    expect_unlocked();
}

TEST_F(LocationImportStore, CancellingLeavesNothingAndAsksEvery256Rows) {
    const struct Case {
        int rows;
        std::size_t stop_at; // 0: never stop
        std::vector<std::size_t> asked;
        store::ImportOutcome outcome;
    } cases[] = {
        {600, 512, {256, 512}, store::ImportOutcome::cancelled},
        {600, 600, {256, 512, 600}, store::ImportOutcome::cancelled},
        {600, 0, {256, 512, 600}, store::ImportOutcome::stored},
        {10, 0, {10}, store::ImportOutcome::stored},
    };
    for (const Case& c : cases) {
        {
            SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
            db.exec("DELETE FROM observer_locations WHERE id > 10");
        }
        std::vector<std::size_t> asked;
        const auto outcome =
            store::insert_locations(root.db_path(), places(c.rows), [&](std::size_t done) {
                asked.push_back(done);
                return done != c.stop_at;
            });
        EXPECT_EQ(outcome, c.outcome) << c.rows << " " << c.stop_at;
        EXPECT_EQ(asked, c.asked) << c.rows << " " << c.stop_at;
        EXPECT_EQ(count(), outcome == store::ImportOutcome::stored ? 10 + c.rows : 10);
        expect_unlocked();
    }
}

TEST_F(LocationImportStore, ARowOfTheWrongWidthWritesNothing) {
    std::vector<Row> rows = places(3);
    rows[2].pop_back();
    EXPECT_THROW(store::insert_locations(root.db_path(), rows), std::invalid_argument);
    EXPECT_EQ(count(), 10);
}

} // namespace
