#pragma once
// The simulated instant and the pace at which it runs. The main window owns one clock; everything
// that shows "now" of the simulation listens to its signals instead of reading shared state.

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

/// The last instant the clock can show: 9999-12-31 23:59:59 UTC.
double last_clock_jd();

class SimulationClock : public QObject {
    Q_OBJECT
public:
    /// A monotonic clock in nanoseconds: each advance counts the real time between two readings.
    using TimeSource = std::function<std::int64_t()>;

    /// The longest real time one advance counts, in seconds: a window stalled by a blocking call
    /// (or a suspended machine) resumes where it was instead of leaping ahead.
    static constexpr double MAX_TICK_SECONDS = 1.0;
    /// Simulated seconds per real second that a resume starts at when no speed was paused.
    static constexpr double DEFAULT_RESUME_SPEED = 86400;

    /// A paused clock at instant_jd (kept inside the representable range) reading real time from
    /// `source`.
    SimulationClock(double instant_jd, TimeSource source, QObject* parent = nullptr);

    double instant_jd() const { return instant_jd_; }
    /// Simulated seconds per real second; 0 while paused.
    double speed() const { return speed_; }
    bool running() const { return speed_ > 0; }
    /// Whether the clock stands on its last instant.
    bool at_end() const;

    /// Moves to jd, clamped to [MIN_JD, last_clock_jd()]: from the last second of year 9999 on,
    /// the last instant itself, which the nearest JD of that second may fall short of.
    void set_instant(double jd);
    /// Runs at `speed` simulated seconds per real second (0 pauses). Time spent paused is not made
    /// up on resume: the next advance counts only the real time since this call.
    void set_speed(double speed);
    /// Pauses, remembering the speed, or resumes at the speed last paused this way
    /// (DEFAULT_RESUME_SPEED when there is none).
    void toggle();
    /// The speed toggle resumes at while the clock is paused (a speed kept from an earlier run).
    void set_resume_speed(double speed);
    /// One step of the running clock: the instant moves by the speed times the real time since
    /// the previous advance (at most MAX_TICK_SECONDS). A move that would pass the last instant
    /// stops on it and pauses. Returns whether the clock was running; a paused clock only notes
    /// the real time.
    bool advance();

signals:
    void instant_changed(double jd);
    void speed_changed(double speed);
    void running_changed(bool running);

private:
    TimeSource source_;
    double instant_jd_ = 0.0;
    double speed_ = 0.0;
    std::optional<double> paused_speed_;
    // source_ at the previous advance (or at the last resume).
    std::int64_t last_ns_ = 0;
};
