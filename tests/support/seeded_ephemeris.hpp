#pragma once
// A test suite over one ephemeris of the seeded database, built once for the whole suite (loading
// the model is the slow part of these tests).

#include "events/sky_position.hpp"
#include "store/model_store.hpp"
#include "support/temp_root.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testing_support {

class SeededEphemerisTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = std::make_unique<SeededDb>();
        eph_ = std::make_unique<events::SkyEphemeris>(store::load_model(db_->db_path()));
    }
    static void TearDownTestSuite() {
        eph_.reset();
        db_.reset();
    }
    static const events::SkyEphemeris& eph() { return *eph_; }
    static std::string db_path() { return db_->db_path(); }

private:
    static inline std::unique_ptr<SeededDb> db_;
    static inline std::unique_ptr<events::SkyEphemeris> eph_;
};

} // namespace testing_support
