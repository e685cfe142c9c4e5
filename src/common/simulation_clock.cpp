#include "common/simulation_clock.hpp"

#include "astro/time.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// One simulated second in days.
constexpr double DAYS_PER_SECOND = 1.0 / 86400.0;
} // namespace

double last_clock_jd() {
    static const double jd = [] {
        double v = astro::utc_to_jd({9999, 12, 31, 23, 59, 59, 0, std::nullopt});
        // The nearest double may lie a few microseconds before the second: step up onto it.
        while (astro::jd_to_utc(v).second != 59) {
            v = std::nextafter(v, astro::END_JD);
        }
        return v;
    }();
    return jd;
}

SimulationClock::SimulationClock(double instant_jd, TimeSource source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
    set_instant(instant_jd);
    last_ns_ = source_();
}

bool SimulationClock::at_end() const {
    return !(instant_jd_ < last_clock_jd());
}

void SimulationClock::set_instant(double jd) {
    static const double last_second = astro::utc_to_jd({9999, 12, 31, 23, 59, 59, 0, std::nullopt});
    const double next = jd >= last_second ? last_clock_jd() : std::max(jd, astro::MIN_JD);
    const bool changed = next != instant_jd_;
    instant_jd_ = next;
    if (changed) {
        emit instant_changed(instant_jd_);
    }
}

void SimulationClock::set_speed(double speed) {
    speed = std::max(speed, 0.0);
    if (speed == speed_) {
        return;
    }
    const bool was_running = running();
    if (!was_running && speed > 0) {
        last_ns_ = source_();
    }
    speed_ = speed;
    emit speed_changed(speed_);
    if (was_running != running()) {
        emit running_changed(running());
    }
}

void SimulationClock::toggle() {
    if (running()) {
        paused_speed_ = speed_;
        set_speed(0);
    } else {
        set_speed(paused_speed_.value_or(DEFAULT_RESUME_SPEED));
    }
}

void SimulationClock::set_resume_speed(double speed) {
    if (speed > 0) {
        paused_speed_ = speed;
    }
}

bool SimulationClock::advance() {
    // Real time, not the count of advances: a slow frame or a late timer still gives the speed.
    const std::int64_t now = source_();
    const double elapsed_s =
        std::clamp(static_cast<double>(now - last_ns_) / 1e9, 0.0, MAX_TICK_SECONDS);
    last_ns_ = now;
    if (!running()) {
        return false;
    }
    double next = instant_jd_ + DAYS_PER_SECOND * speed_ * elapsed_s;
    const bool end = !(next < last_clock_jd());
    if (end) {
        next = last_clock_jd();
    }
    const bool changed = next != instant_jd_;
    instant_jd_ = next;
    if (changed) {
        emit instant_changed(instant_jd_);
    }
    if (end) {
        set_speed(0);
    }
    return true;
}
