#include "events/night_planner.hpp"

#include "astro/delta_t.hpp"
#include "astro/time.hpp"
#include "events/root_search.hpp"
#include "events/sun_times.hpp"
#include "simulation/body_names.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace events {
namespace {

using astro::ApparentFrame;
using astro::ObserverSite;

// Root tolerance of every event: 0.09 s, far below the minute the tables show.
constexpr double TOL_DAYS = 1e-6;
// The frame's slowly changing quantities (precession, nutation, the Earth's velocity) are taken
// at the middle of fixed cells of this length, the same whatever the search, so that every
// search and every altitude track gives the same altitude for the same instant. Within a day of
// the middle they drift by under 0.4" (under 0.1 s at rise and set).
constexpr double FRAME_CELL_DAYS = 2.0;

// Instants a search may reach, as UTC Julian Dates (about 22,700 BC to AD 22,700): far beyond any
// date the program computes, and close enough that a step of 1e-5 days still moves the instant
// and the lunar nodes' indices stay small integers.
constexpr double MAX_ABS_JD = 1e7;
// Upper culminations come about once a day; a walk takes at most this many per day of its
// window, plus a few, so that a search that stops advancing ends instead of running on.
constexpr double MAX_CULMINATIONS_PER_DAY = 4.0;
// How many times the search for the next culmination moves past one it converged onto.
constexpr int MAX_CULMINATION_RESTARTS = 8;

void check_place(const ObserverSite& place) {
    if (!(std::fabs(place.lat_deg) <= 90.0) || !(std::fabs(place.lon_deg) <= 180.0)) {
        throw std::invalid_argument("the place lies outside latitude -90..90 and longitude "
                                    "-180..180: " +
                                    place.name);
    }
}

void check_instant(double jd) {
    if (!(std::fabs(jd) <= MAX_ABS_JD)) {
        throw std::invalid_argument("instant out of the planner's range");
    }
}

// The frame of one cell. A frame depends on its cell alone, and a night's table, its altitude
// curves and its visibility checks ask the same one or two cells for each of hundreds of targets:
// the frames are kept for the whole process (the last cells asked, a few years' worth).
ApparentFrame frame_of_cell(double cell) {
    constexpr std::size_t KEPT_CELLS = 1024;
    static std::mutex mutex;
    static std::unordered_map<double, ApparentFrame> frames;
    {
        const std::lock_guard lock(mutex);
        if (const auto it = frames.find(cell); it != frames.end()) {
            return it->second;
        }
    }
    const ApparentFrame frame = astro::apparent_frame_at((cell + 0.5) * FRAME_CELL_DAYS);
    const std::lock_guard lock(mutex);
    if (frames.size() >= KEPT_CELLS) {
        frames.clear();
    }
    frames.emplace(cell, frame);
    return frame;
}

struct Sample {
    double alt_deg = 0.0; // airless, topocentric, of the centre
    double az_deg = 0.0;
    double ha_deg = 0.0; // topocentric hour angle, (-180, 180]
    double distance_au = 0.0;
};

// One object seen from one place: samples of its altitude, and the frame they are taken in.
class Observer {
public:
    Observer(const SkyEphemeris& eph, const SkyTarget& target, const ObserverSite& place)
        : eph_(eph), target_(target), place_(place) {
        check_place(place);
    }

    Sample sample(double t) {
        check_instant(t);
        const double cell = std::floor(t / FRAME_CELL_DAYS);
        const bool new_frame = cell != frame_cell_;
        if (new_frame) {
            frame_ = frame_of_cell(cell);
            frame_cell_ = cell;
        }
        astro::ApparentPlace topo;
        if (target_.kind == TargetKind::Moon) {
            topo = astro::topocentric_apparent_place(
                frame_,
                moon_light_time_place([this](double tt) { return moon_at(tt); }, frame_,
                                      astro::tt_jd_from_utc(t)),
                t, place_);
        } else {
            // A fixed place's (a star's, a deep-sky object's) apparent place depends on the instant
            // only through the frame: taken once per frame, it is the same place (a night of curves
            // for hundreds of stars samples each many times).
            if (!is_fixed(target_) || new_frame || !last_place_) {
                last_place_ = eph_.apparent_place(target_, frame_, t);
            }
            topo = astro::topocentric_place(frame_, *last_place_, t, place_);
        }
        Sample s;
        s.ha_deg = astro::hour_angle_deg(frame_, topo, t, place_);
        const astro::Horizontal hz =
            astro::horizontal_of_hour_angle(s.ha_deg, topo.dec_deg, place_.lat_deg);
        s.alt_deg = hz.alt_deg;
        s.az_deg = hz.az_deg;
        s.distance_au = topo.distance_au;
        return s;
    }

    // Height above the event altitude: the horizon altitude of the target, or a fixed one.
    double height(const Sample& s, const std::optional<double>& fixed_alt_deg) const {
        return s.alt_deg -
               (fixed_alt_deg ? *fixed_alt_deg : horizon_altitude_deg(target_, s.distance_au));
    }

    // The next upper culmination strictly after `from` and the altitude there: the zero of the
    // hour angle, by Newton's method on the nominal rate (the altitude is the last sample's, a
    // hundredth of a second off).
    Transit next_upper_culmination(double from) {
        const double rate = target_.kind == TargetKind::Moon ? 348.0 : 360.9856;
        for (int attempt = 0; attempt < MAX_CULMINATION_RESTARTS; ++attempt) {
            double to_upper = astro::wrap_deg_360(-sample(from).ha_deg);
            if (to_upper < 1e-9) {
                to_upper = 360.0;
            }
            double t = from + to_upper / rate;
            double alt_deg = 0.0;
            for (int iter = 0; iter < 12; ++iter) {
                const Sample s = sample(t);
                alt_deg = s.alt_deg;
                const double step = astro::wrap_deg_180(s.ha_deg) / rate;
                t -= step;
                if (std::fabs(step) < 1e-7) {
                    break;
                }
            }
            if (t > from) {
                return Transit{t, alt_deg};
            }
            // Converged onto the culmination at `from` itself: look again a little later, by a
            // step that always changes the instant.
            from = std::fmax(from + 1e-5, std::nextafter(from, std::numeric_limits<double>::max()));
        }
        throw std::runtime_error("no culmination found after the instant");
    }

private:
    // The lunar theory is most of the cost of a search: the Moon is taken from its positions
    // once a day by eight-point Lagrange interpolation, which stays within some tens of metres of
    // the theory (0.02"; the eighth derivative of its motion, whose fastest large terms turn by
    // under 0.45 radians a day, is that small over a day).
    static constexpr double MOON_NODE_DAYS = 1.0;
    static constexpr int MOON_NODES = 8;
    static constexpr int MOON_NODES_BEFORE = MOON_NODES / 2 - 1;

    astro::Vec3 moon_node(long long k) {
        // Kept for the whole search: the walk over the crossings and the one over the
        // culminations go over the same span.
        const auto it = moon_nodes_.find(k);
        if (it != moon_nodes_.end()) {
            return it->second;
        }
        const astro::Vec3 p =
            eph_.geocentric_j2000_au(target_, static_cast<double>(k) * MOON_NODE_DAYS);
        moon_nodes_.emplace(k, p);
        return p;
    }

    astro::Vec3 moon_at(double tt_jd) {
        const double x = tt_jd / MOON_NODE_DAYS;
        const double k0 = std::floor(x);
        const double u = x - k0;
        const auto k = static_cast<long long>(k0);
        // Nodes at k - 3 ... k + 4, so that u in [0, 1) lies in the middle interval; a search
        // stays in one interval for many samples.
        if (k != nodes_of_) {
            for (int i = 0; i < MOON_NODES; ++i) {
                nodes_[i] = moon_node(k - MOON_NODES_BEFORE + i);
            }
            nodes_of_ = k;
        }
        // Lagrange's weights: the products of u's distances from the other nodes over the
        // node's own (a constant of the nodes).
        static const std::array<double, MOON_NODES> inverse_denominators = [] {
            std::array<double, MOON_NODES> out{};
            for (int i = 0; i < MOON_NODES; ++i) {
                double d = 1.0;
                for (int j = 0; j < MOON_NODES; ++j) {
                    if (j != i) {
                        d *= static_cast<double>(i - j);
                    }
                }
                out[static_cast<std::size_t>(i)] = 1.0 / d;
            }
            return out;
        }();
        double from_node[MOON_NODES];
        for (int j = 0; j < MOON_NODES; ++j) {
            from_node[j] = u - static_cast<double>(j - MOON_NODES_BEFORE);
        }
        astro::Vec3 out{};
        for (int i = 0; i < MOON_NODES; ++i) {
            double w = inverse_denominators[static_cast<std::size_t>(i)];
            for (int j = 0; j < MOON_NODES; ++j) {
                if (j != i) {
                    w *= from_node[j];
                }
            }
            const astro::Vec3& p = nodes_[i];
            out.x += w * p.x;
            out.y += w * p.y;
            out.z += w * p.z;
        }
        return out;
    }

    const SkyEphemeris& eph_;
    const SkyTarget& target_;
    const ObserverSite& place_;
    ApparentFrame frame_;
    double frame_cell_ = std::numeric_limits<double>::quiet_NaN();
    std::optional<astro::ApparentPlace> last_place_; ///< the last place taken (reused for a star)
    std::unordered_map<long long, astro::Vec3> moon_nodes_;
    astro::Vec3 nodes_[MOON_NODES];
    long long nodes_of_ = std::numeric_limits<long long>::min();
};

struct Crossing {
    double jd = 0.0;
    double az_deg = 0.0;
    bool rising = false;
};

// The altitude is sampled every two hours: between two samples it runs one way,
// but near an extreme (where its rate changes sign) it turns. Each sample that is higher or
// lower than both its neighbours marks such an extreme; when the extreme may lie on the other
// side of the event altitude than the sample (the extreme lies within an hour of the sample,
// where the curvature of the altitude, under 2300 degrees a day squared at any place, takes it
// at most 2 degrees further), it is
// found by golden-section search and takes the sample's place. Between two consecutive such
// points the altitude runs one way, so the event altitude is crossed at most once there: the
// crossing is the bracketed zero. So grazing passes (a minimum a hundredth of a degree below
// the horizon, wherever it falls off the meridian) give their pair of events, and a minimum just
// above gives none. Two extremes less than two hours apart (the Moon within a degree of the
// pole) can hide a dip of a hundredth of a degree.
constexpr double GRID_DAYS = 1.0 / 12.0;
// Beyond this distance from the event altitude a sampled extreme cannot reach across it.
constexpr double EXTREME_REACH_DEG = 4.0;
// Golden-section steps: the extreme's instant to a second or so (its value to far better).
constexpr int EXTREME_STEPS = 22;

// The instant of the extreme of f in [a, b] (a maximum when `highest`), and f there.
template <class F> std::pair<double, double> extreme_in(F&& f, double a, double b, bool highest) {
    const double sign = highest ? -1.0 : 1.0;
    const double r = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - r * (b - a);
    double d = a + r * (b - a);
    double fc = sign * f(c);
    double fd = sign * f(d);
    for (int k = 0; k < EXTREME_STEPS; ++k) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - r * (b - a);
            fc = sign * f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + r * (b - a);
            fd = sign * f(d);
        }
    }
    return fc < fd ? std::pair{c, sign * fc} : std::pair{d, sign * fd};
}

// Every crossing of the event altitude in (from, to), in order, to on_crossing(Crossing), which
// returns true to stop the walk. Returns the sign of the height at `from` (true: at or above).
template <class OnCrossing>
bool walk(Observer& obs, const std::optional<double>& fixed_alt_deg, double from, double to,
          OnCrossing&& on_crossing) {
    auto height_at = [&](double t) { return obs.height(obs.sample(t), fixed_alt_deg); };
    check_instant(from);
    check_instant(to);
    const bool above_at_start = height_at(from) >= 0;
    bool above = above_at_start;
    if (!(to > from)) {
        return above_at_start;
    }
    // The grid is fixed in time (even hours of the Julian Date), not laid from the window's
    // start: every search then brackets a crossing between the same two points and gives the
    // very same instant for it, whatever its window. It starts a step before the window, so
    // that an extreme just inside is seen, and ends two steps after it: the point that closes
    // the last segment is settled one sample later.
    const double first = std::floor(from / GRID_DAYS) - 1.0;
    const double last = std::ceil(to / GRID_DAYS) + 2.0;
    auto grid = [](double k) { return k * GRID_DAYS; };
    double t_prev = grid(first);
    double f_prev = height_at(t_prev);
    double t_mid = grid(first + 1.0);
    double f_mid = height_at(t_mid);
    // The last point where the altitude turns or a sample stands: the crossings before it are
    // reported.
    double t_last = t_prev;
    double f_last = f_prev;
    for (double k = first + 2.0; k <= last; k += 1.0) {
        const double t_next = grid(k);
        if (!(t_next > t_mid)) {
            throw std::runtime_error("the search for rise and set stopped advancing");
        }
        const double f_next = height_at(t_next);
        double t_point = t_mid;
        double f_point = f_mid;
        const bool lowest = f_mid < f_prev && f_mid <= f_next;
        const bool highest = f_mid > f_prev && f_mid >= f_next;
        if ((lowest && f_mid >= 0 && f_mid < EXTREME_REACH_DEG) ||
            (highest && f_mid < 0 && f_mid > -EXTREME_REACH_DEG)) {
            const auto [t_ext, f_ext] = extreme_in(height_at, t_prev, t_next, highest);
            if (t_ext > t_last) {
                t_point = t_ext;
                f_point = f_ext;
            }
        }
        if ((f_last < 0) != (f_point < 0)) {
            double root = bracketed_root_jd(height_at, t_last, t_point, f_last, f_point, TOL_DAYS);
            Sample at_root = obs.sample(root);
            // The instant given stands on the side the crossing leads to, so that a search
            // started from it does not meet the same crossing again.
            for (int k = 0; k < 4 && (obs.height(at_root, fixed_alt_deg) >= 0) != (f_point >= 0);
                 ++k) {
                root = std::fmin(root + TOL_DAYS, t_point);
                at_root = obs.sample(root);
            }
            // A crossing must change the side the walk stands on: one that leaves the side the
            // walk is already on is the crossing at `from` itself, met again within the root's
            // tolerance.
            const bool rising = f_point >= 0;
            if (root > from && root < to && rising != above) {
                above = rising;
                if (on_crossing(Crossing{root, at_root.az_deg, rising})) {
                    return above_at_start;
                }
            }
        }
        t_last = t_point;
        f_last = f_point;
        t_prev = t_mid;
        f_prev = f_mid;
        t_mid = t_next;
        f_mid = f_next;
    }
    return above_at_start;
}

// Every upper culmination in (from, to), in order, to on_transit(Transit), which returns true
// to stop the walk.
template <class OnTransit>
void walk_transits(Observer& obs, double from, double to, OnTransit&& on_transit) {
    check_instant(from);
    check_instant(to);
    const auto max_steps =
        static_cast<long>(std::ceil(std::fmax(to - from, 0.0) * MAX_CULMINATIONS_PER_DAY)) + 8;
    double t = from;
    for (long steps = 0; t < to; ++steps) {
        if (steps == max_steps) {
            throw std::runtime_error("the search for culminations stopped advancing");
        }
        const Transit tr = obs.next_upper_culmination(t);
        t = tr.jd;
        if (t < to && on_transit(tr)) {
            return;
        }
    }
}

// The skyline is followed in steps of a minute while the object stands within its reach (the
// height over the horizon between the least and the greatest lift); farther off, each step is as
// long as the object needs to reach that band, its altitude changing by at most this many degrees
// a day (the Earth turns 361 degrees a day; the Moon's own motion and parallax stay well within
// the margin), and at most a few hours.
constexpr double SKYLINE_STEP_DAYS = 1.0 / 1440.0;
constexpr double MAX_ALTITUDE_RATE_DEG_PER_DAY = 400.0;
constexpr double MAX_SKYLINE_STEP_DAYS = 0.125;

// Every crossing of the skyline in (from, to), in order, as walk gives those of the horizon.
template <class OnCrossing>
bool walk_skyline(Observer& obs, const LocalHorizon& horizon, double from, double to,
                  OnCrossing&& on_crossing) {
    auto height = [&](const Sample& s) {
        return obs.height(s, std::nullopt) - horizon.lift_deg(s.az_deg);
    };
    auto height_at = [&](double t) { return height(obs.sample(t)); };
    check_instant(from);
    check_instant(to);
    Sample s_prev = obs.sample(from);
    double f_prev = height(s_prev);
    const bool above_at_start = f_prev >= 0;
    bool above = above_at_start;
    double t_prev = from;
    while (t_prev < to) {
        const double base = obs.height(s_prev, std::nullopt);
        const double margin =
            std::fmax(base - horizon.highest_lift_deg, horizon.lowest_lift_deg - base);
        const double step =
            std::fmin(MAX_SKYLINE_STEP_DAYS,
                      std::fmax(SKYLINE_STEP_DAYS, margin / MAX_ALTITUDE_RATE_DEG_PER_DAY));
        const double t = std::fmin(to, t_prev + step);
        if (!(t > t_prev)) {
            throw std::runtime_error("the search for rise and set stopped advancing");
        }
        const Sample s = obs.sample(t);
        const double f = height(s);
        if ((f_prev < 0) != (f < 0)) {
            double root = bracketed_root_jd(height_at, t_prev, t, f_prev, f, TOL_DAYS);
            Sample at_root = obs.sample(root);
            // As in walk: the instant given stands on the side the crossing leads to.
            for (int k = 0; k < 4 && (height(at_root) >= 0) != (f >= 0); ++k) {
                root = std::fmin(root + TOL_DAYS, t);
                at_root = obs.sample(root);
            }
            const bool rising = f >= 0;
            if (root > from && root < to && rising != above) {
                above = rising;
                if (on_crossing(Crossing{root, at_root.az_deg, rising})) {
                    return above_at_start;
                }
            }
        }
        t_prev = t;
        s_prev = s;
        f_prev = f;
    }
    return above_at_start;
}

// A search's window, checked before anything is computed.
void check_window(double from_jd, double to_jd) {
    check_instant(from_jd);
    check_instant(to_jd);
}

std::optional<double> first_crossing(Observer& obs, const std::optional<double>& fixed_alt_deg,
                                     double from, double to, bool rising,
                                     double* az_deg = nullptr) {
    std::optional<double> found;
    walk(obs, fixed_alt_deg, from, to, [&](const Crossing& c) {
        if (c.rising == rising) {
            found = c.jd;
            if (az_deg) {
                *az_deg = c.az_deg;
            }
            return true;
        }
        return false;
    });
    return found;
}

// The events of each window between consecutive bounds (ascending), found in one pass over the
// whole span so that an event belongs to exactly one window, the one its instant falls in.
// Over the skyline when `horizon` is given, else over the horizon.
std::vector<RiseTransitSet> events_in_windows(Observer& obs, const std::vector<double>& bounds,
                                              const LocalHorizon* horizon = nullptr) {
    std::vector<RiseTransitSet> out(bounds.size() < 2 ? 0 : bounds.size() - 1);
    if (out.empty()) {
        return out;
    }
    for (std::size_t k = 1; k < bounds.size(); ++k) {
        if (!(bounds[k] > bounds[k - 1])) {
            throw std::invalid_argument("the windows of a search must follow one another");
        }
    }
    auto window_of = [&](double t) {
        const auto it = std::upper_bound(bounds.begin(), bounds.end(), t);
        const auto k = static_cast<std::size_t>(
            std::max<std::ptrdiff_t>(std::distance(bounds.begin(), it) - 1, 0));
        return std::min(k, out.size() - 1);
    };
    // Which side of the horizon each window begins on: the side at the start, changed by every
    // crossing before the window.
    std::vector<bool> crossed(out.size(), false);
    std::vector<bool> side_after_last(out.size(), false);
    auto on_crossing = [&](const Crossing& c) {
        const std::size_t k = window_of(c.jd);
        auto& first = c.rising ? out[k].rise : out[k].set;
        const HorizonEvent e{c.jd, c.az_deg};
        if (!first) {
            first = e;
        } else {
            (c.rising ? out[k].later_rises : out[k].later_sets).push_back(e);
        }
        crossed[k] = true;
        side_after_last[k] = c.rising;
        return false;
    };
    const bool above_at_start =
        horizon ? walk_skyline(obs, *horizon, bounds.front(), bounds.back(), on_crossing)
                : walk(obs, std::nullopt, bounds.front(), bounds.back(), on_crossing);
    walk_transits(obs, bounds.front(), bounds.back(), [&](const Transit& tr) {
        const std::size_t k = window_of(tr.jd);
        if (!out[k].transit) {
            out[k].transit = tr;
        }
        return false;
    });
    bool above = above_at_start;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (!crossed[k]) {
            out[k].circumpolar = above;
            out[k].never_rises = !above;
        } else {
            above = side_after_last[k];
        }
    }
    return out;
}

RiseTransitSet events_in(Observer& obs, double from_jd, double to_jd) {
    check_instant(from_jd);
    check_instant(to_jd);
    if (!(to_jd > from_jd)) {
        RiseTransitSet r;
        const bool above = obs.height(obs.sample(from_jd), std::nullopt) >= 0;
        r.circumpolar = above;
        r.never_rises = !above;
        return r;
    }
    return events_in_windows(obs, {from_jd, to_jd}).front();
}

std::optional<HorizonEvent> next_horizon_event(const SkyEphemeris& eph, const SkyTarget& target,
                                               const ObserverSite& place, double from_jd,
                                               double max_days, bool rising) {
    check_window(from_jd, from_jd + max_days);
    Observer obs(eph, target, place);
    double az = 0.0;
    const auto t = first_crossing(obs, std::nullopt, from_jd, from_jd + max_days, rising, &az);
    if (!t) {
        return std::nullopt;
    }
    return HorizonEvent{*t, az};
}

} // namespace

double horizon_altitude_deg(const SkyTarget& target, double distance_au) {
    switch (target.kind) {
    case TargetKind::Sun:
        // At 1 AU where the distance is not known.
        return sunrise_altitude_deg(distance_au > 0 ? distance_au : 1.0);
    case TargetKind::Moon:
        if (distance_au > 0) {
            return -astro::HORIZON_REFRACTION_DEG -
                   astro::rad2deg(
                       std::asin(astro::MOON_RADIUS_KM / (distance_au * astro::KM_PER_AU)));
        }
        break;
    case TargetKind::ModelBody:
    case TargetKind::Star:
    case TargetKind::DeepSky:
        break;
    }
    return -astro::HORIZON_REFRACTION_DEG;
}

std::optional<HorizonEvent> next_rise(const SkyEphemeris& eph, const SkyTarget& target,
                                      const ObserverSite& place, double from_jd, double max_days) {
    return next_horizon_event(eph, target, place, from_jd, max_days, true);
}

std::optional<HorizonEvent> next_set(const SkyEphemeris& eph, const SkyTarget& target,
                                     const ObserverSite& place, double from_jd, double max_days) {
    return next_horizon_event(eph, target, place, from_jd, max_days, false);
}

Transit next_transit(const SkyEphemeris& eph, const SkyTarget& target, const ObserverSite& place,
                     double from_jd) {
    check_window(from_jd, from_jd + 1.0);
    Observer obs(eph, target, place);
    return obs.next_upper_culmination(from_jd);
}

std::optional<double> next_altitude_crossing(const SkyEphemeris& eph, const SkyTarget& target,
                                             const ObserverSite& place, double from_jd,
                                             double to_jd, double alt_deg, bool rising) {
    check_window(from_jd, to_jd);
    Observer obs(eph, target, place);
    return first_crossing(obs, alt_deg, from_jd, to_jd, rising);
}

RiseTransitSet rise_transit_set(const SkyEphemeris& eph, const SkyTarget& target,
                                const ObserverSite& place, double from_jd, double to_jd) {
    check_window(from_jd, to_jd);
    Observer obs(eph, target, place);
    return events_in(obs, from_jd, to_jd);
}

std::vector<RiseTransitSet> daily_rise_transit_set(const SkyEphemeris& eph, const SkyTarget& target,
                                                   const ObserverSite& place, double start_jd,
                                                   int days) {
    if (days <= 0) {
        return {};
    }
    std::vector<double> bounds;
    bounds.reserve(static_cast<std::size_t>(days) + 1);
    for (int k = 0; k <= days; ++k) {
        bounds.push_back(start_jd + k);
    }
    return rise_transit_set_windows(eph, target, place, bounds);
}

std::vector<RiseTransitSet> rise_transit_set_windows(const SkyEphemeris& eph,
                                                     const SkyTarget& target,
                                                     const ObserverSite& place,
                                                     const std::vector<double>& bounds_jd) {
    if (bounds_jd.size() < 2) {
        return {};
    }
    check_window(bounds_jd.front(), bounds_jd.back());
    Observer obs(eph, target, place);
    return events_in_windows(obs, bounds_jd);
}

std::vector<RiseTransitSet> rise_transit_set_windows(const SkyEphemeris& eph,
                                                     const SkyTarget& target,
                                                     const ObserverSite& place,
                                                     const std::vector<double>& bounds_jd,
                                                     const LocalHorizon& horizon) {
    if (bounds_jd.size() < 2) {
        return {};
    }
    check_window(bounds_jd.front(), bounds_jd.back());
    Observer obs(eph, target, place);
    return events_in_windows(obs, bounds_jd, &horizon);
}

double NightSummary::dark_hours() const {
    return dark ? dark->hours() : 0.0;
}

double NightSummary::moonless_hours() const {
    double h = 0.0;
    for (const auto& i : moonless) {
        h += i.hours();
    }
    return h;
}

namespace {

NightSummary summary_in(const SkyEphemeris& eph, const ObserverSite& place, double from_jd,
                        double to_jd) {
    NightSummary n;
    n.from_jd = from_jd;
    n.to_jd = to_jd;
    const SkyTarget sun = sun_target();
    const SkyTarget moon = moon_target();
    Observer sun_obs(eph, sun, place);
    Observer moon_obs(eph, moon, place);

    n.sunset_jd = first_crossing(sun_obs, std::nullopt, n.from_jd, n.to_jd, false);
    n.sunrise_jd =
        first_crossing(sun_obs, std::nullopt, n.sunset_jd.value_or(n.from_jd), n.to_jd, true);
    const std::pair<double, std::pair<std::optional<double>*, std::optional<double>*>> twilights[] =
        {{CIVIL_TWILIGHT_DEG, {&n.civil_dusk_jd, &n.civil_dawn_jd}},
         {NAUTICAL_TWILIGHT_DEG, {&n.nautical_dusk_jd, &n.nautical_dawn_jd}},
         {ASTRONOMICAL_TWILIGHT_DEG, {&n.astronomical_dusk_jd, &n.astronomical_dawn_jd}}};
    for (const auto& [alt, slots] : twilights) {
        *slots.first = first_crossing(sun_obs, alt, n.from_jd, n.to_jd, false);
        *slots.second =
            first_crossing(sun_obs, alt, slots.first->value_or(n.from_jd), n.to_jd, true);
    }

    const bool dark_at_start =
        sun_obs.height(sun_obs.sample(n.from_jd), ASTRONOMICAL_TWILIGHT_DEG) < 0;
    const std::optional<double> dark_start =
        dark_at_start ? std::optional<double>(n.from_jd) : n.astronomical_dusk_jd;
    if (dark_start) {
        const auto dark_end =
            first_crossing(sun_obs, ASTRONOMICAL_TWILIGHT_DEG, *dark_start, n.to_jd, true);
        n.dark = TimeInterval{*dark_start, dark_end.value_or(n.to_jd)};
    }

    const RiseTransitSet m = events_in(moon_obs, n.from_jd, n.to_jd);
    if (m.rise) {
        n.moonrise_jd = m.rise->jd;
    }
    if (m.set) {
        n.moonset_jd = m.set->jd;
    }
    if (n.dark) {
        // The Moon's crossings inside the dark window cut it into moonlit and moonless parts.
        double start = n.dark->start_jd;
        bool moon_up = moon_obs.height(moon_obs.sample(start), std::nullopt) >= 0;
        walk(moon_obs, std::nullopt, n.dark->start_jd, n.dark->end_jd, [&](const Crossing& c) {
            if (c.rising && !moon_up) {
                n.moonless.push_back({start, c.jd});
            }
            moon_up = c.rising;
            start = c.jd;
            return false;
        });
        if (!moon_up && n.dark->end_jd > start) {
            n.moonless.push_back({start, n.dark->end_jd});
        }
    }
    const double mid = n.dark ? (n.dark->start_jd + n.dark->end_jd) / 2 : n.from_jd + 0.5;
    n.moon_illumination = moon_illuminated_fraction(eph, mid);
    return n;
}

} // namespace

NightSummary night_summary(const SkyEphemeris& eph, const ObserverSite& place, double from_jd) {
    check_instant(from_jd);
    return summary_in(eph, place, from_jd, from_jd + 1.0);
}

std::vector<SkyTarget> planet_targets(const SkyEphemeris& eph) {
    static const char* const PLANETS[] = {sim::body::MERCURY, sim::body::VENUS,  sim::body::MARS,
                                          sim::body::JUPITER, sim::body::SATURN, sim::body::URANUS,
                                          sim::body::NEPTUNE, sim::body::PLUTO};
    std::vector<SkyTarget> out;
    for (const char* name : PLANETS) {
        SkyTarget t = body_target(name);
        if (eph.knows(t)) {
            out.push_back(std::move(t));
        }
    }
    return out;
}

NightTable plan_night(const SkyEphemeris& eph, const ObserverSite& place, double from_jd,
                      const std::vector<SkyTarget>& extra) {
    return plan_night(eph, place, TimeInterval{from_jd, from_jd + 1.0}, extra);
}

namespace {

NightTable plan_night_over(const SkyEphemeris& eph, const ObserverSite& place,
                           const TimeInterval& window, const std::vector<SkyTarget>& extra,
                           const LocalHorizon* horizon) {
    const double from_jd = window.start_jd;
    const double to_jd = window.end_jd;
    check_instant(from_jd);
    check_instant(to_jd);
    NightTable table;
    table.summary = summary_in(eph, place, from_jd, to_jd);
    std::vector<SkyTarget> targets{sun_target(), moon_target()};
    for (auto& p : planet_targets(eph)) {
        targets.push_back(std::move(p));
    }
    for (const auto& t : extra) {
        // A listed planet (or the Sun, the Moon, a star listed twice) is the row it already has.
        if (eph.knows(t) && std::find(targets.begin(), targets.end(), t) == targets.end()) {
            targets.push_back(t);
        }
    }
    table.rows.reserve(targets.size());
    for (const auto& t : targets) {
        Observer obs(eph, t, place);
        table.rows.push_back({t, horizon && to_jd > from_jd
                                     ? events_in_windows(obs, {from_jd, to_jd}, horizon).front()
                                     : events_in(obs, from_jd, to_jd)});
    }
    return table;
}

} // namespace

NightTable plan_night(const SkyEphemeris& eph, const ObserverSite& place,
                      const TimeInterval& window, const std::vector<SkyTarget>& extra) {
    return plan_night_over(eph, place, window, extra, nullptr);
}

NightTable plan_night(const SkyEphemeris& eph, const ObserverSite& place,
                      const TimeInterval& window, const std::vector<SkyTarget>& extra,
                      const LocalHorizon& horizon) {
    return plan_night_over(eph, place, window, extra, &horizon);
}

double local_noon_jd(int year, int month, int day, double utc_offset_hours) {
    astro::CalendarTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = 12;
    return astro::utc_to_jd(t) - utc_offset_hours / 24.0;
}

std::vector<AltAzSample> altitude_track(const SkyEphemeris& eph, const SkyTarget& target,
                                        const ObserverSite& place, double from_jd, double to_jd,
                                        double step_minutes) {
    std::vector<AltAzSample> out;
    check_instant(from_jd);
    check_instant(to_jd);
    if (!(step_minutes > 0) || !(to_jd >= from_jd)) {
        return out;
    }
    check_window(from_jd, to_jd);
    Observer obs(eph, target, place);
    const double step = step_minutes / 1440.0;
    // A window of whole steps ends on a sample despite the rounding of the JDs.
    const auto n = static_cast<long>(std::floor((to_jd - from_jd) / step + 1e-6));
    out.reserve(static_cast<std::size_t>(n + 1));
    for (long k = 0; k <= n; ++k) {
        const double t = from_jd + static_cast<double>(k) * step;
        const Sample s = obs.sample(t);
        out.push_back({t, s.alt_deg, s.az_deg, s.alt_deg - obs.height(s, std::nullopt)});
    }
    return out;
}

} // namespace events
