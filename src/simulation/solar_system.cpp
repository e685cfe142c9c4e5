#include "simulation/solar_system.hpp"

#include "astro/delta_t.hpp"
#include "astro/time.hpp"
#include "io/number_text.hpp"
#include "simulation/body_names.hpp"
#include "simulation/lunar_theory.hpp"
#include "simulation/orbit_bounds.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>

namespace sim {
namespace {

using astro::deg2rad;
using astro::normalize_deg;
using astro::PI;

struct Appearance {
    double r, g, b, radius_px;
};

Appearance planet_appearance(const std::string& name) {
    static const std::map<std::string, Appearance> table = {
        {body::MERCURY, {0.8, 0.8, 0.8, 2.0}}, {body::VENUS, {1.0, 0.9, 0.6, 3.0}},
        {body::EARTH, {0.5, 0.8, 1.0, 3.0}},   {body::MARS, {1.0, 0.5, 0.5, 2.5}},
        {body::JUPITER, {0.9, 0.8, 0.6, 6.0}}, {body::SATURN, {0.9, 0.8, 0.5, 5.5}},
        {body::URANUS, {0.6, 0.9, 0.9, 4.5}},  {body::NEPTUNE, {0.6, 0.7, 1.0, 4.5}},
        {body::PLUTO, {0.9, 0.9, 0.9, 2.0}},
    };
    const auto it = table.find(name);
    return it != table.end() ? it->second : Appearance{0.8, 0.8, 0.8, 1.5};
}

// The seven elements of a row. A row with any of them missing cannot be propagated and is left
// out; one outside the physical bounds of an orbit is left out too, with the reason in `problem`.
std::optional<OrbitalEl> read_elements(const ElementRow& row, OrbitCentre centre,
                                       std::string& problem) {
    OrbitalEl el;
    double* fields[] = {&el.a,         &el.e,      &el.i_deg,   &el.Omega_deg,
                        &el.omega_deg, &el.M0_deg, &el.epoch_jd};
    for (std::size_t k = 0; k < row.elements.size(); ++k) {
        if (!row.elements[k]) {
            return std::nullopt;
        }
        *fields[k] = *row.elements[k];
    }
    problem = orbit_problem(el, centre);
    if (!problem.empty()) {
        return std::nullopt;
    }
    el.has = true;
    return el;
}

// Newton's method on e sinh H - H = M, for an open orbit with e > 1.
double solve_hyperbolic(double M, double e) {
    double H = std::asinh(M / e);
    for (int step = 0; step < 50; ++step) {
        const double f = e * std::sinh(H) - H - M;
        const double d = e * std::cosh(H) - 1.0;
        const double next = H - f / d;
        if (!std::isfinite(next)) {
            break;
        }
        if (std::fabs(next - H) <= 1e-15 * std::max(1.0, std::fabs(H))) {
            H = next;
            break;
        }
        H = next;
    }
    return H;
}

// Runs work(begin, end) over [0, count) in one chunk per core, this thread taking the first;
// fewer than MIN_PER_THREAD items a core stay on this thread, where starting a thread would cost
// more than it saves.
template <class Work> void over_cores(std::size_t count, Work&& work) {
    constexpr std::size_t MIN_PER_THREAD = 4096;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min(cores, count / MIN_PER_THREAD);
    if (threads <= 1) {
        work(std::size_t{0}, count);
        return;
    }
    const std::size_t chunk = (count + threads - 1) / threads;
    std::vector<std::jthread> others;
    for (std::size_t t = 1; t < threads; ++t) {
        others.emplace_back(
            [&work, t, chunk, count] { work(t * chunk, std::min(count, (t + 1) * chunk)); });
    }
    work(std::size_t{0}, std::min(count, chunk));
}

} // namespace

// Everything of a body's propagation that does not depend on time, computed with the very same
// operations as position_at, so the positions stay identical to the last bit.
SolarSystem::Prepared::Prepared(const std::string& body_name, const OrbitalEl& elements)
    : el(elements), name(body_name) {
    precise = el.is_jpl ? PreciseBody::None : precise_body_of(name);
    open = el.e >= 1.0;
    precess = name == body::MERCURY && el.prec_deg_cent != 0;
    n = mean_motion(el);
    M0_rad = deg2rad(normalize_deg(el.M0_deg));
    sq1pe = std::sqrt(1 + el.e);
    sq1me = std::sqrt(1 - el.e);
    const double w = deg2rad(el.omega_deg);
    const double node = deg2rad(el.Omega_deg);
    const double i = deg2rad(el.i_deg);
    cw = std::cos(w);
    sw = std::sin(w);
    ci = std::cos(i);
    si = std::sin(i);
    cO = std::cos(node);
    sO = std::sin(node);
}

Vec3 SolarSystem::Prepared::position(double t) const {
    if (open || precess) {
        return position_at(name, el, t);
    }
    const double M = M0_rad + n * (t - el.epoch_jd);
    const double E = astro::solve_kepler(M, el.e);
    const double nu = 2 * std::atan2(sq1pe * std::sin(E / 2), sq1me * std::cos(E / 2));
    const double r = el.a * (1 - el.e * std::cos(E));
    const double x = r * std::cos(nu);
    const double y = r * std::sin(nu);
    // The rotation of rotate_orbit, term by term, with its sines and cosines precomputed.
    const double x1 = x * cw - y * sw;
    const double y1 = x * sw + y * cw;
    const double z1 = 0.0;
    const double y2 = y1 * ci - z1 * si;
    const double z2 = y1 * si + z1 * ci;
    return {x1 * cO - y2 * sO, x1 * sO + y2 * cO, z2};
}

namespace {

// sin d and cos d by their Taylor series, for |d| <= 0.5: the terms left out are below 1e-19.
std::pair<double, double> small_sincos(double d) {
    const double d2 = d * d;
    const double s =
        d *
        (1 -
         d2 / 6 *
             (1 - d2 / 20 *
                      (1 - d2 / 42 *
                               (1 - d2 / 72 * (1 - d2 / 110 * (1 - d2 / 156 * (1 - d2 / 210)))))));
    const double c =
        1 -
        d2 / 2 *
            (1 -
             d2 / 12 *
                 (1 -
                  d2 / 30 *
                      (1 - d2 / 56 *
                               (1 - d2 / 90 * (1 - d2 / 132 * (1 - d2 / 182 * (1 - d2 / 240)))))));
    return {s, c};
}

} // namespace

Vec3 SolarSystem::Prepared::sketch(double t, Warm& warm) const {
    // Above this eccentricity the fifteen steps of solve_kepler may stop short of the root, and
    // the sketch has to be the exact place itself (such orbits are few).
    constexpr double MAX_SKETCH_E = 0.8;
    // The error a Newton step leaves is below e d^2 / (2 (1 - e)) for a correction d: solving
    // stops once that, times the orbit's size, is a hundredth of the tolerance.
    constexpr double SOLVED_AU = SKETCH_TOLERANCE_AU / 100;
    // How far the previous solution is carried, in mean and in eccentric anomaly (small_sincos).
    constexpr double WARM_REACH_RAD = 0.5;
    // A sine and cosine turned this often are computed anew: each turn may add an ulp or two.
    constexpr int MAX_TURNS = 64;
    constexpr int MAX_STEPS = 50;
    const double e = el.e;
    if (open || precess || !(e <= MAX_SKETCH_E)) {
        return position(t);
    }
    const double M = M0_rad + n * (t - el.epoch_jd);
    const double d_max = std::sqrt(SOLVED_AU * 2 * (1 - e) / (e * el.a * (1 + e)));
    // Newton's method from E, whose sine and cosine are s and c when `known`; on success `warm`
    // holds the solution.
    auto solve = [&](double E, double s, double c, bool known, int turned) {
        for (int step = 0; step < MAX_STEPS; ++step) {
            if (!known || turned >= MAX_TURNS) {
                s = std::sin(E);
                c = std::cos(E);
                turned = 0;
            }
            const double d = (M - (E - e * s)) / (1 - e * c);
            E += d;
            known = std::fabs(d) <= WARM_REACH_RAD;
            if (known) {
                const auto [sd, cd] = small_sincos(d);
                const double s1 = s * cd + c * sd;
                c = c * cd - s * sd;
                s = s1;
                ++turned;
            }
            if (!(std::fabs(d) > d_max)) {
                if (!known) {
                    s = std::sin(E);
                    c = std::cos(E);
                    turned = 0;
                }
                warm = {true, M, E, s, c, turned};
                return true;
            }
        }
        return false;
    };
    bool solved = false;
    if (warm.set && std::fabs(M - warm.M) < WARM_REACH_RAD) {
        // The previous solution carried to M by the first two terms of E(M)'s Taylor series:
        // dE/dM = 1 / D and d2E/dM2 = -e sin E / D^3, with D = 1 - e cos E.
        const double dM = M - warm.M;
        const double D = 1 - e * warm.cos_E;
        const double dE = dM / D - 0.5 * e * warm.sin_E * dM * dM / (D * D * D);
        if (std::fabs(dE) <= WARM_REACH_RAD) {
            const auto [sd, cd] = small_sincos(dE);
            solved = solve(warm.E + dE, warm.sin_E * cd + warm.cos_E * sd,
                           warm.cos_E * cd - warm.sin_E * sd, true, warm.turned + 1);
        }
    }
    if (!solved) {
        solved = solve(M, 0.0, 1.0, false, 0);
    }
    if (!solved) {
        warm.set = false;
        return position(t);
    }
    const double sin_E = warm.sin_E;
    const double cos_E = warm.cos_E;
    // x = a (cos E - e), y = b sin E on the orbit's axes, then the rotation of position().
    const double x = el.a * (cos_E - e);
    const double y = el.a * sq1pe * sq1me * sin_E;
    const double x1 = x * cw - y * sw;
    const double y1 = x * sw + y * cw;
    const double y2 = y1 * ci;
    const double z2 = y1 * si;
    return {x1 * cO - y2 * sO, x1 * sO + y2 * cO, z2};
}

Vec3 SolarSystem::Prepared::velocity(double t) const {
    if (open || precess) {
        // Open orbits and Mercury's turning perihelion: a central difference over a minute and a
        // half, within a part in 1e9 of the derivative for any orbit of the catalogue.
        constexpr double h = 1e-3;
        return (position_at(name, el, t + h) - position_at(name, el, t - h)) * (0.5 / h);
    }
    const double M = M0_rad + n * (t - el.epoch_jd);
    const double E = astro::solve_kepler(M, el.e);
    // x = a (cos E - e), y = a sqrt(1 - e^2) sin E, with dE/dt = n / (1 - e cos E).
    const double E_dot = n / (1 - el.e * std::cos(E));
    const double x = -el.a * std::sin(E) * E_dot;
    const double y = el.a * sq1pe * sq1me * std::cos(E) * E_dot;
    const double x1 = x * cw - y * sw;
    const double y1 = x * sw + y * cw;
    const double y2 = y1 * ci;
    const double z2 = y1 * si;
    return {x1 * cO - y2 * sO, x1 * sO + y2 * cO, z2};
}

double mean_motion(const OrbitalEl& el) {
    if (el.period_days_custom > 0) {
        return 2 * PI / el.period_days_custom;
    }
    if (el.e >= 1.0) {
        return open_mean_motion(el.a, el.e);
    }
    return mean_motion(el.a, el.central_mass);
}

double orbit_period_days(const OrbitalEl& el) {
    return el.period_days_custom > 0 ? el.period_days_custom
                                     : orbit_period_days(el.a, el.central_mass);
}

namespace {

// position_at; `real`, when given, is cleared when an open orbit's solution is not finite (the
// body is then put at its centre).
Vec3 position_in_frame(const std::string& name, const OrbitalEl& el, double t, bool* real) {
    const double n = mean_motion(el);
    double x = 0.0;
    double y = 0.0;
    if (el.e < 1.0) {
        // M0_deg is the mean anomaly at the epoch for every source table.
        const double M = deg2rad(normalize_deg(el.M0_deg)) + n * (t - el.epoch_jd);
        const double E = astro::solve_kepler(M, el.e);
        const double nu = 2 * std::atan2(std::sqrt(1 + el.e) * std::sin(E / 2),
                                         std::sqrt(1 - el.e) * std::cos(E / 2));
        const double r = el.a * (1 - el.e * std::cos(E));
        x = r * std::cos(nu);
        y = r * std::sin(nu);
    } else {
        // An open orbit's mean anomaly is not periodic: it is not reduced to one turn.
        const double M = deg2rad(el.M0_deg) + n * (t - el.epoch_jd);
        const double q_or_a = std::fabs(el.a);
        double r = 0.0;
        double nu = 0.0;
        if (el.e > 1.0) {
            const double H = solve_hyperbolic(M, el.e);
            r = q_or_a * (el.e * std::cosh(H) - 1.0);
            nu = 2 * std::atan(std::sqrt((el.e + 1) / (el.e - 1)) * std::tanh(H / 2));
        } else {
            // Barker's equation s + s^3/3 = M with s = tan(nu/2), solved in closed form.
            const double W = 1.5 * M;
            const double Y = std::cbrt(W + std::sqrt(W * W + 1.0));
            const double s = Y - 1.0 / Y;
            nu = 2 * std::atan(s);
            r = q_or_a * (1 + s * s);
        }
        if (std::isfinite(r) && std::isfinite(nu)) {
            x = r * std::cos(nu);
            y = r * std::sin(nu);
        } else if (real) {
            *real = false;
        }
    }
    double w = el.omega_deg;
    if (name == body::MERCURY && el.prec_deg_cent != 0) {
        w = w + el.prec_deg_cent * (t - el.epoch_jd) / astro::DAYS_PER_JULIAN_CENTURY;
    }
    return astro::rotate_orbit(x, y, el.i_deg, el.Omega_deg, w);
}

} // namespace

Vec3 position_at(const std::string& name, const OrbitalEl& el, double t) {
    return position_in_frame(name, el, t, nullptr);
}

std::string position_problem(const std::string& name, const OrbitalEl& el) {
    for (const double t : {el.epoch_jd, astro::MIN_JD, astro::END_JD}) {
        bool real = true;
        const Vec3 p = position_in_frame(name, el, t, &real);
        // The distance too: a place so far that its distance overflows is no place either.
        if (!real || !std::isfinite(astro::norm(p))) {
            return "su posición no es un número finito en el día juliano " + io::number_text(t);
        }
    }
    return {};
}

OrbitalEl osculating_elements(const Vec3& r, const Vec3& v, double mass, double epoch_jd) {
    const double gm = K_GAUSS * K_GAUSS * mass;
    const double rn = std::sqrt(dot(r, r));
    const double v2 = dot(v, v);
    const Vec3 h = astro::cross(r, v);
    const double hn = std::sqrt(dot(h, h));
    // Eccentricity vector, towards perihelion.
    const double rv = dot(r, v);
    const Vec3 ev{((v2 - gm / rn) * r.x - rv * v.x) / gm, ((v2 - gm / rn) * r.y - rv * v.y) / gm,
                  ((v2 - gm / rn) * r.z - rv * v.z) / gm};
    OrbitalEl el;
    el.a = 1.0 / (2.0 / rn - v2 / gm);
    el.e = std::sqrt(dot(ev, ev));
    el.i_deg = astro::rad2deg(std::acos(std::clamp(h.z / hn, -1.0, 1.0)));
    // The ascending node, and in the orbit's plane the axes n (towards the node) and q (90
    // degrees on in the direction of motion); an orbit in the reference plane takes x as node.
    const double node = std::hypot(h.x, h.y) > 0 ? std::atan2(h.x, -h.y) : 0.0;
    const Vec3 n{std::cos(node), std::sin(node), 0.0};
    const Vec3 hxn = astro::cross(h, n);
    const Vec3 q{hxn.x / hn, hxn.y / hn, hxn.z / hn};
    const double w = el.e > 0 ? std::atan2(dot(ev, q), dot(ev, n)) : 0.0;
    const double u = std::atan2(dot(r, q), dot(r, n)); // argument of latitude
    const double nu = u - w;
    const double E = 2 * std::atan2(std::sqrt(1 - el.e) * std::sin(nu / 2),
                                    std::sqrt(1 + el.e) * std::cos(nu / 2));
    el.Omega_deg = normalize_deg(astro::rad2deg(node));
    el.omega_deg = normalize_deg(astro::rad2deg(w));
    el.M0_deg = normalize_deg(astro::rad2deg(E - el.e * std::sin(E)));
    el.epoch_jd = epoch_jd;
    el.central_mass = mass;
    el.has = true;
    return el;
}

SolarSystem::SolarSystem(const SystemRows& rows) {
    load(rows);
}

const SolarSystem::Prepared& SolarSystem::prepared(std::size_t index) const {
    prepare();
    return prepared_[index];
}

void SolarSystem::prepare() const {
    // Made for the whole list at once; set_body and set_elements remake a body's own.
    if (prepared_.size() != bodies_.size()) {
        prepared_.clear();
        prepared_.reserve(bodies_.size());
        for (std::size_t i = 0; i < bodies_.size(); ++i) {
            prepared_.emplace_back(bodies_[i].name, elements_[i]);
        }
    }
}

void SolarSystem::remake_prepared(std::size_t index) {
    if (prepared_.size() == bodies_.size()) {
        prepared_[index] = Prepared(bodies_[index].name, elements_[index]);
    }
}

void SolarSystem::two_body_positions(std::size_t first, std::size_t last, double jd,
                                     Vec3* out) const {
    for (std::size_t i = first; i < last; ++i) {
        out[i - first] = prepared_[i].position(jd);
    }
}

int SolarSystem::index_of(const std::string& name) const {
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        if (bodies_[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SolarSystem::find_earth_and_moon() const {
    // Bodies are only appended between edits of names and parents, which reset moon_index_:
    // the first Earth and its first Moon stay where they were found while the length holds.
    if (moon_index_ != -2 && moon_index_count_ == bodies_.size()) {
        return;
    }
    earth_index_ = index_of(body::EARTH);
    moon_index_ = -1;
    moon_index_count_ = bodies_.size();
    for (std::size_t i = 0; earth_index_ >= 0 && i < bodies_.size(); ++i) {
        if (bodies_[i].name == body::MOON && parent_of_[i] == earth_index_) {
            moon_index_ = static_cast<int>(i);
            break;
        }
    }
}

int SolarSystem::moon_index() const {
    find_earth_and_moon();
    return moon_index_;
}

int SolarSystem::earth_index() const {
    find_earth_and_moon();
    return earth_index_;
}

OrbitalEl SolarSystem::orbit_elements(int body_index) const {
    if (body_index < 0 || static_cast<std::size_t>(body_index) >= elements_.size()) {
        return {};
    }
    const auto idx = static_cast<std::size_t>(body_index);
    if (body_index != moon_index()) {
        if (std::isfinite(last_update_jd_)) {
            if (const auto s = theory_state(idx, last_update_jd_, true)) {
                return osculating_elements(s->pos_au, s->vel_au_per_day, 1.0, last_update_jd_);
            }
        }
        return elements_[idx];
    }
    if (moon_el_.has && position_model_ == PositionModel::Elements) {
        OrbitalEl el = moon_el_;
        el.central_mass = EARTH_MOON_MASS;
        return el;
    }
    if (!moon_from_theory_) {
        return elements_[idx]; // no position computed yet
    }
    return osculating_elements(moon_rel_pos_, moon_rel_vel_, EARTH_MOON_MASS,
                               moon_theory_epoch_jd_);
}

Vec3 SolarSystem::earth() const {
    const int i = earth_index();
    return i >= 0 ? positions_[static_cast<std::size_t>(i)] : Vec3{};
}

void SolarSystem::clear_bodies() {
    prepared_.clear();
    moon_index_ = -2;
    bodies_.clear();
    elements_.clear();
    parent_of_.clear();
    minor_.clear();
    positions_.clear();
    deferred_.clear();
    warm_.clear();
}

void SolarSystem::add_body(Body body, const OrbitalEl& el, int parent, const Vec3& at) {
    place_deferred();
    bodies_.push_back(std::move(body));
    elements_.push_back(el);
    parent_of_.push_back(parent);
    minor_.push_back(0);
    mark_minor(minor_.size() - 1);
    positions_.push_back(at);
}

void SolarSystem::set_body(std::size_t index, Body body) {
    place_deferred();
    bodies_.at(index) = std::move(body);
    remake_prepared(index);
    moon_index_ = -2; // a name may have made or unmade the Moon
}

void SolarSystem::set_elements(std::size_t index, const OrbitalEl& el) {
    // The places of the last update stay those of the elements they were solved with.
    place_deferred();
    elements_.at(index) = el;
    mark_minor(index);
    remake_prepared(index);
}

void SolarSystem::set_position(std::size_t index, const Vec3& at) {
    place_deferred();
    positions_.at(index) = at;
}

void SolarSystem::set_parent(std::size_t index, int parent) {
    place_deferred();
    parent_of_.at(index) = parent;
    mark_minor(index);
    moon_index_ = -2;
}

void SolarSystem::load(const SystemRows& rows) {
    clear_bodies();
    refused_.clear();
    std::string problem;
    // Elements outside the bounds, or that give no real place within the program's dates.
    auto refuse = [this, &problem](const char* table, const ElementRow& row) {
        if (!problem.empty()) {
            refused_.push_back({table, row.name, problem});
        }
    };
    auto placed = [this, &problem](const char* table, const ElementRow& row, const OrbitalEl& el) {
        problem = position_problem(row.name, el);
        if (!problem.empty()) {
            refused_.push_back({table, row.name, problem});
        }
        return problem.empty();
    };
    // First index of every name loaded so far: the catalogue and satellite steps look names up
    // once per row, and a scan of the list for each would make a large catalogue quadratic.
    std::unordered_map<std::string, int> first_index;
    auto find = [&first_index](const std::string& name) {
        const auto it = first_index.find(name);
        return it != first_index.end() ? it->second : -1;
    };
    auto append = [this, &first_index](Body body, const OrbitalEl& el, int parent) {
        first_index.try_emplace(body.name, static_cast<int>(bodies_.size()));
        add_body(std::move(body), el, parent);
    };

    if (rows.moon_orbit) {
        // A row that cannot be propagated (missing values, open orbit) keeps the current Moon.
        problem.clear();
        if (auto el = read_elements(*rows.moon_orbit, OrbitCentre::planet, problem);
            el && el->e < 1.0) {
            moon_el_ = *el;
        }
        refuse("moon_orbit", *rows.moon_orbit);
    }

    std::map<std::string, double> radius_au;
    for (const NamedValue& r : rows.radii_km) {
        if (r.value) {
            radius_au[r.name] = *r.value / astro::KM_PER_AU;
        }
    }
    auto radius_of = [&radius_au](const std::string& name, double fallback) {
        const auto it = radius_au.find(name);
        return it != radius_au.end() ? it->second : fallback;
    };

    // The mass a satellite without a period circles: the planet's system, else the parent's own
    // mass from the physical data, else none (it then keeps still about its parent).
    std::map<std::string, double> mass_kg;
    for (const NamedValue& m : rows.masses_kg) {
        if (m.value && *m.value > 0) {
            mass_kg[m.name] = *m.value;
        }
    }
    auto mass_of = [&mass_kg](const std::string& parent) {
        if (const auto m = planet_system_mass(parent)) {
            return *m;
        }
        const auto it = mass_kg.find(parent);
        return it != mass_kg.end() ? it->second / SUN_MASS_KG : 0.0;
    };

    for (const ElementRow& row : rows.planets) {
        problem.clear();
        auto el = read_elements(row, OrbitCentre::sun, problem);
        if (!el) {
            refuse("system_orbits", row);
            continue;
        }
        el->prec_deg_cent = row.precession_deg_cent.value_or(0.0);
        if (!placed("system_orbits", row, *el)) {
            continue;
        }
        const Appearance look = planet_appearance(row.name);
        append(Body{row.name, el->a, orbit_period_days(el->a), look.radius_px, look.r, look.g,
                    look.b, 0.0, radius_of(row.name, 1e-05)},
               *el, -1);
    }

    for (const ElementRow& row : rows.catalogue) {
        if (find(row.name) >= 0) {
            continue;
        }
        problem.clear();
        auto el = read_elements(row, OrbitCentre::sun, problem);
        if (!el) {
            refuse("catalog", row);
            continue;
        }
        el->is_jpl = true;
        if (!placed("catalog", row, *el)) {
            continue;
        }
        append(Body{row.name, el->a, orbit_period_days(el->a), 1.5, 0.9, 0.9, 0.9, 0.0,
                    radius_of(row.name, 1e-05)},
               *el, -1);
    }

    for (const ElementRow& row : rows.satellites) {
        const int parent = find(row.parent);
        if (parent < 0) {
            continue;
        }
        problem.clear();
        auto el = read_elements(row, OrbitCentre::planet, problem);
        if (!el) {
            refuse("satellites", row);
            continue;
        }
        const double period = row.period_days.value_or(0.0);
        el->period_days_custom = period;
        el->central_mass = mass_of(row.parent);
        if (!placed("satellites", row, *el)) {
            continue;
        }
        append(Body{row.name, el->a, period, 1.2, row.color_r.value_or(0.8),
                    row.color_g.value_or(0.8), row.color_b.value_or(0.8), 0.0,
                    radius_of(row.name, 5e-06)},
               *el, parent);
    }
}

std::optional<astro::StateVector> SolarSystem::theory_state(std::size_t index, double jd,
                                                            bool with_velocity) const {
    if (position_model_ != PositionModel::Precise || parent_of_[index] != -1) {
        return std::nullopt;
    }
    return precise_state(prepared(index).precise, jd, with_velocity);
}

SolarSystem::MoonRelative SolarSystem::moon_about_earth(double jd, bool with_velocity) const {
    if (position_model_ == PositionModel::Precise) {
        if (!with_velocity) {
            return {astro::moon_position_au(jd), {}, true};
        }
        const astro::StateVector moon = astro::moon_state(jd);
        return {moon.pos_au, moon.vel_au_per_day, true};
    }
    if (moon_el_.has) {
        // The Moon circles the Earth: the Earth's mass sets its motion, not the Sun's.
        auto at = [this](double t) {
            const double n = mean_motion(moon_el_.a, EARTH_MOON_MASS);
            const double M = deg2rad(normalize_deg(moon_el_.M0_deg)) + n * (t - moon_el_.epoch_jd);
            const double E = astro::solve_kepler(M, moon_el_.e);
            const double nu = 2 * std::atan2(std::sqrt(1 + moon_el_.e) * std::sin(E / 2),
                                             std::sqrt(1 - moon_el_.e) * std::cos(E / 2));
            const double r = moon_el_.a * (1 - moon_el_.e * std::cos(E));
            return astro::rotate_orbit(r * std::cos(nu), r * std::sin(nu), moon_el_.i_deg,
                                       moon_el_.Omega_deg, moon_el_.omega_deg);
        };
        MoonRelative out{at(jd), {}, false};
        if (with_velocity) {
            constexpr double h = 1e-3;
            out.vel_au_per_day = (at(jd + h) - at(jd - h)) * (0.5 / h);
        }
        return out;
    }
    const MoonState moon = lunar_theory_state(jd);
    return {moon.pos_au, moon.vel_au_per_day, true};
}

Vec3 SolarSystem::heliocentric_position(std::size_t index, double jd) const {
    if (index >= bodies_.size()) {
        throw std::out_of_range("no body at index " + std::to_string(index));
    }
    const int moon = moon_index();
    // Each body about its parent, up the chain, as state_at adds the offsets.
    Vec3 p{};
    for (int i = static_cast<int>(index); i >= 0; i = parent_of_[static_cast<std::size_t>(i)]) {
        const auto k = static_cast<std::size_t>(i);
        if (i == moon) {
            // The Moon's body stands where the Moon is: the Earth plus the Moon about it.
            const Vec3 earth = heliocentric_position(static_cast<std::size_t>(earth_index_), jd);
            return p + (earth + moon_about_earth(jd, false).pos_au);
        }
        if (const auto s = theory_state(k, jd, false)) {
            p = p + s->pos_au;
        } else {
            p = p + prepared(k).position(jd);
        }
    }
    return p;
}

SystemState SolarSystem::state_at(double jd, bool with_velocities) const {
    return state_at(jd, with_velocities, nullptr);
}

SystemState SolarSystem::state_at(double jd, bool with_velocities,
                                  const std::vector<char>* skip) const {
    SystemState st;
    st.tt_jd = jd;
    const std::size_t count = bodies_.size();
    st.positions.resize(count);
    if (with_velocities) {
        st.velocities.resize(count);
    }
    prepare();
    // The few bodies of the precise theories first; one the theory does not cover keeps its
    // elements.
    // A body skipped is left at the origin, as one the theories place: its run is not solved.
    std::vector<char> by_theory = skip != nullptr ? *skip : std::vector<char>(count, 0);
    for (std::size_t i = 0; position_model_ == PositionModel::Precise && i < count; ++i) {
        if (const auto s = theory_state(i, jd, with_velocities)) {
            by_theory[i] = 1;
            st.positions[i] = s->pos_au;
            if (with_velocities) {
                st.velocities[i] = s->vel_au_per_day;
            }
        }
    }
    // Every other body on its elements, the catalogue's thousands split over the cores: the
    // workers only read the propagation constants prepare() has made.
    auto solve = [&](std::size_t begin, std::size_t end) {
        std::size_t run_start = begin;
        for (std::size_t i = begin; i <= end; ++i) {
            if (i == end || by_theory[i] != 0) {
                two_body_positions(run_start, i, jd, st.positions.data() + run_start);
                run_start = i + 1;
            } else if (with_velocities) {
                st.velocities[i] = prepared_[i].velocity(jd);
            }
        }
    };
    if (skip != nullptr) {
        // The catalogue skipped, a few bodies are left: no worker to wait for.
        solve(0, count);
    } else {
        over_cores(count, solve);
    }
    st.earth_index = earth_index();
    const int moon_idx = with_moon_ ? moon_index() : -1;

    if (with_moon_) {
        // With its velocity always: the Moon's line (orbit_elements) is the osculating ellipse
        // of the last update's state.
        const MoonRelative moon = moon_about_earth(jd, true);
        st.moon_rel_pos = moon.pos_au;
        st.moon_rel_vel = moon.vel_au_per_day;
        st.moon_from_theory = moon.from_theory;
        st.has_moon = true;
        // The Moon's body moves with the Moon, and its own satellites with it.
        if (moon_idx >= 0) {
            st.positions[static_cast<std::size_t>(moon_idx)] = st.moon_rel_pos;
            if (with_velocities) {
                st.velocities[static_cast<std::size_t>(moon_idx)] = st.moon_rel_vel;
            }
        }
    }

    // Parents always precede their children, so one pass adds whole chains of offsets.
    for (std::size_t i = 0; i < count; ++i) {
        const int p = parent_of_[i];
        if (p >= 0 && static_cast<std::size_t>(p) < count) {
            const Vec3 pp = st.positions[static_cast<std::size_t>(p)];
            st.positions[i].x += pp.x;
            st.positions[i].y += pp.y;
            st.positions[i].z += pp.z;
            if (with_velocities) {
                st.velocities[i] = st.velocities[i] + st.velocities[static_cast<std::size_t>(p)];
            }
        }
    }

    if (!central_.empty() && central_ != body::SUN) {
        const int c_idx = index_of(central_);
        const Vec3 c = c_idx >= 0 ? st.positions[static_cast<std::size_t>(c_idx)] : Vec3{};
        for (auto& p : st.positions) {
            p.x -= c.x;
            p.y -= c.y;
            p.z -= c.z;
        }
        st.sun_pos = {-c.x, -c.y, -c.z};
        if (with_velocities && c_idx >= 0) {
            const Vec3 cv = st.velocities[static_cast<std::size_t>(c_idx)];
            for (auto& v : st.velocities) {
                v = v - cv;
            }
            st.sun_vel = Vec3{} - cv;
        }
    }

    if (with_moon_) {
        // The Earth where it now stands in this frame (the Sun's place without an Earth) plus the
        // Moon about it: from the Earth the Moon is the theory's vector to the last bit, whatever
        // the centre.
        const Vec3 e_now = st.earth();
        st.moon_pos = e_now + st.moon_rel_pos;
        if (with_velocities) {
            const Vec3 e_vel = st.earth_index >= 0
                                   ? st.velocities[static_cast<std::size_t>(st.earth_index)]
                                   : st.sun_vel;
            st.moon_vel = e_vel + st.moon_rel_vel;
        }
        if (moon_idx >= 0) {
            st.positions[static_cast<std::size_t>(moon_idx)] = st.moon_pos;
            if (with_velocities) {
                st.velocities[static_cast<std::size_t>(moon_idx)] = st.moon_vel;
            }
        }
    }
    return st;
}

void SolarSystem::update_positions(double jd) {
    // A new instant: the places still waiting for the last one are not needed any more.
    deferred_.clear();
    const std::size_t count = bodies_.size();
    const int central = central_.empty() || central_ == body::SUN ? -1 : index_of(central_);
    std::vector<char> defer(count, 0);
    std::size_t n_deferred = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (is_minor(i) && static_cast<int>(i) != central) {
            defer[i] = 1;
            ++n_deferred;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        // A parent's place is needed at once for its satellites' places.
        const int p = parent_of_[i];
        if (p >= 0 && static_cast<std::size_t>(p) < count && defer[static_cast<std::size_t>(p)]) {
            defer[static_cast<std::size_t>(p)] = 0;
            --n_deferred;
        }
    }
    const bool deferring = n_deferred >= defer_from_ && n_deferred > 0;
    SystemState st = state_at(jd, false, deferring ? &defer : nullptr);
    positions_jd_ = jd;
    last_update_jd_ = jd;
    positions_ = std::move(st.positions);
    if (deferring) {
        // The frame's origin, subtracted from every two-body place as state_at subtracts it.
        deferred_origin_ =
            central >= 0 ? Vec3{-st.sun_pos.x, -st.sun_pos.y, -st.sun_pos.z} : Vec3{};
        deferred_jd_ = jd;
        deferred_.reserve(n_deferred);
        for (std::size_t i = 0; i < count; ++i) {
            if (defer[i] != 0) {
                deferred_.push_back(i);
            }
        }
        if (warm_.size() != count) {
            warm_.assign(count, Prepared::Warm{});
        }
        // On this thread alone: cheap enough, where a worker on a busy machine may start late
        // and the frame wait for it.
        for (const std::size_t i : deferred_) {
            const Vec3 p = prepared_[i].sketch(jd, warm_[i]);
            positions_[i] = {p.x - deferred_origin_.x, p.y - deferred_origin_.y,
                             p.z - deferred_origin_.z};
        }
    }
    sun_pos_ = st.sun_pos;
    if (st.has_moon) {
        moon_pos_ = st.moon_pos;
        moon_from_theory_ = st.moon_from_theory;
        if (st.moon_from_theory) {
            moon_rel_pos_ = st.moon_rel_pos;
            moon_rel_vel_ = st.moon_rel_vel;
            moon_theory_epoch_jd_ = jd;
        }
    }
}

const std::vector<Vec3>& SolarSystem::positions() const {
    place_deferred();
    return positions_;
}

Vec3 SolarSystem::position(std::size_t i) const {
    if (std::binary_search(deferred_.begin(), deferred_.end(), i)) {
        const Vec3 p = prepared_[i].position(deferred_jd_);
        return {p.x - deferred_origin_.x, p.y - deferred_origin_.y, p.z - deferred_origin_.z};
    }
    return positions_.at(i);
}

void SolarSystem::place_deferred() const {
    if (deferred_.empty()) {
        return;
    }
    // The very operations of state_at: the two-body place less the origin.
    std::vector<Vec3>& out = positions_;
    over_cores(deferred_.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const std::size_t i = deferred_[k];
            Vec3 p = prepared_[i].position(deferred_jd_);
            p.x -= deferred_origin_.x;
            p.y -= deferred_origin_.y;
            p.z -= deferred_origin_.z;
            out[i] = p;
        }
    });
    deferred_.clear();
}

void SolarSystem::update_positions_utc(double utc_jd) {
    update_positions(astro::tt_jd_from_utc(utc_jd));
}

std::vector<Point2> SolarSystem::get_orbit_path(int body_index, int num_points) const {
    std::vector<Point2> path;
    if (body_index < 0 || static_cast<std::size_t>(body_index) >= bodies_.size() ||
        num_points <= 0) {
        return path;
    }
    const auto idx = static_cast<std::size_t>(body_index);
    const OrbitalEl el = orbit_elements(body_index);
    const double period = orbit_period_days(el);
    // An open orbit has no period to sample.
    if (period <= 0 || el.e >= 1.0) {
        return path;
    }
    const int parent = parent_of_[idx];
    Point2 shift;
    if (parent >= 0 && static_cast<std::size_t>(parent) < positions_.size()) {
        const Vec3 at = position(static_cast<std::size_t>(parent));
        shift = {at.x, at.y};
    } else if (!central_.empty() && central_ != body::SUN) {
        const int sun = index_of(body::SUN);
        if (sun >= 0) {
            const Vec3 at = position(static_cast<std::size_t>(sun));
            shift = {at.x, at.y};
        }
    }
    path.reserve(static_cast<std::size_t>(num_points));
    // The Moon's line, and a planet's under the precise theories, change with every position:
    // their constants are made for this call.
    std::optional<Prepared> moon_orbit;
    if (body_index == moon_index() || !(el == elements_[idx])) {
        moon_orbit.emplace(bodies_[idx].name, el);
    }
    const Prepared& orbit = moon_orbit ? *moon_orbit : prepared(idx);
    for (int step = 0; step < num_points; ++step) {
        const double t = el.epoch_jd + (static_cast<double>(step) / num_points) * period;
        const Vec3 p = orbit.position(t);
        path.push_back({p.x + shift.x, p.y + shift.y});
    }
    return path;
}

} // namespace sim
