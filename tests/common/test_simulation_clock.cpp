// The simulation clock driven by a fake monotonic clock: speed times real time, the one-second
// cap, pause and resume, and the stop at the last representable instant.
#include "astro/time.hpp"
#include "common/simulation_clock.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// 2023-02-25 00:00:00 UTC.
constexpr double START_JD = 2460000.5;

class SimulationClockTest : public testing::Test {
protected:
    /// Lets `ms` milliseconds of real time pass on the fake clock.
    void wait(double ms) { now_ns += static_cast<std::int64_t>(ms * 1e6); }

    std::int64_t now_ns = 5'000'000'000;
    SimulationClock clock{START_JD, [this] { return now_ns; }};
};

TEST_F(SimulationClockTest, EachAdvanceMovesBySpeedTimesRealTimeUpToOneSecond) {
    EXPECT_FALSE(clock.running());
    wait(500);
    EXPECT_FALSE(clock.advance()); // paused: the instant stays
    EXPECT_EQ(clock.instant_jd(), START_JD);

    struct Case {
        double speed;
        double ms; // real time before the advance
        double days;
    } cases[] = {
        {1, 1000, 1.0 / 86400},                          // real time: one second
        {60, 500, 30.0 / 86400}, {3600, 33, 0.033 / 24}, // a timer-paced frame
        {86400, 180, 0.18},                              // a slow frame still counts in full
        {2592000, 250, 7.5},                             // a month per second
        {2592000, 5000, 30.0},                           // a stall counts one second at most
        {2592000, 0, 0.0},                               // no real time, no simulated time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        SCOPED_TRACE(c.ms);
        clock.set_speed(c.speed);
        const double before = clock.instant_jd();
        wait(c.ms);
        EXPECT_TRUE(clock.advance());
        // Real time is counted in whole nanoseconds.
        EXPECT_NEAR(clock.instant_jd() - before, c.days, 1e-7);
    }
}

TEST_F(SimulationClockTest, TimeSpentPausedIsNotMadeUpOnResume) {
    clock.set_speed(2592000);
    wait(100);
    clock.advance();
    clock.toggle();
    ASSERT_FALSE(clock.running());
    wait(30'000);
    EXPECT_FALSE(clock.advance());
    const double paused_at = clock.instant_jd();
    clock.toggle();
    wait(100);
    clock.advance();
    EXPECT_NEAR(clock.instant_jd() - paused_at, 3.0, 1e-9);

    // The same through set_speed, without an advance while paused.
    clock.set_speed(0);
    wait(45'000);
    clock.set_speed(86400);
    const double resumed_at = clock.instant_jd();
    wait(250);
    clock.advance();
    EXPECT_NEAR(clock.instant_jd() - resumed_at, 0.25, 1e-9);
}

TEST_F(SimulationClockTest, ToggleResumesAtTheSpeedItPausedFrom) {
    struct Case {
        const char* name;
        std::vector<double> set; // speeds set before the toggles, in order
        int toggles;
        double speed;
    } cases[] = {
        {"a first resume runs at one day per second", {}, 1, 86400},
        {"paused from 60 resumes at 60", {60}, 2, 60},
        {"a speed of 0 set directly is not remembered", {3600, 0}, 1, 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationClock fresh(START_JD, [this] { return now_ns; });
        for (double s : c.set) {
            fresh.set_speed(s);
        }
        for (int k = 0; k < c.toggles; ++k) {
            fresh.toggle();
        }
        EXPECT_EQ(fresh.speed(), c.speed);
    }
}

TEST_F(SimulationClockTest, SignalsFollowTheInstantAndTheSpeed) {
    QSignalSpy instants(&clock, &SimulationClock::instant_changed);
    QSignalSpy speeds(&clock, &SimulationClock::speed_changed);
    QSignalSpy running(&clock, &SimulationClock::running_changed);
    clock.set_instant(START_JD); // no change, no signal
    clock.set_instant(2451545.0);
    clock.set_speed(60);
    clock.set_speed(3600);
    wait(1000);
    clock.advance();
    clock.toggle();
    ASSERT_EQ(instants.size(), 2);
    EXPECT_EQ(instants[0][0].toDouble(), 2451545.0);
    EXPECT_EQ(instants[1][0].toDouble(), clock.instant_jd());
    ASSERT_EQ(speeds.size(), 3);
    EXPECT_EQ(speeds[2][0].toDouble(), 0.0);
    ASSERT_EQ(running.size(), 2);
    EXPECT_TRUE(running[0][0].toBool());
    EXPECT_FALSE(running[1][0].toBool());
}

TEST_F(SimulationClockTest, StopsOnTheLastInstantOfYear9999) {
    EXPECT_EQ(astro::format_utc(astro::jd_to_utc(last_clock_jd())), "9999-12-31 23:59:59");
    // The last second itself, and anything past it, is the last instant.
    clock.set_instant(astro::utc_to_jd({9999, 12, 31, 23, 59, 59, 0, std::nullopt}));
    EXPECT_EQ(clock.instant_jd(), last_clock_jd());
    clock.set_instant(astro::END_JD + 10);
    EXPECT_EQ(clock.instant_jd(), last_clock_jd());
    clock.set_instant(astro::MIN_JD - 1);
    EXPECT_EQ(clock.instant_jd(), astro::MIN_JD);

    clock.set_instant(astro::utc_to_jd({9999, 12, 31, 23, 0, 0, 0, std::nullopt}));
    EXPECT_FALSE(clock.at_end());
    clock.set_speed(2592000);
    wait(1000.0 / 30);
    EXPECT_TRUE(clock.advance()); // a whole day would leave the range
    EXPECT_EQ(clock.instant_jd(), last_clock_jd());
    EXPECT_TRUE(clock.at_end());
    EXPECT_FALSE(clock.running());

    // The stop remembers no speed: a resume at the end runs at the default speed for one step
    // and stops there again.
    clock.toggle();
    EXPECT_EQ(clock.speed(), SimulationClock::DEFAULT_RESUME_SPEED);
    wait(1000.0 / 30);
    EXPECT_TRUE(clock.advance());
    EXPECT_EQ(clock.instant_jd(), last_clock_jd());
    EXPECT_FALSE(clock.running());
}

} // namespace
