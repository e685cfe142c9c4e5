#pragma once
// The in-memory model of the Solar System: bodies with their elements and parents, built from the
// stored rows a store reads (store/model_store.hpp), and their positions at any instant on two-body
// Keplerian orbits; the Moon from a lunar theory.

#include "astro/angles.hpp"
#include "simulation/body_names.hpp"
#include "simulation/kepler.hpp"
#include "simulation/precise_theory.hpp"
#include "simulation/system_rows.hpp"

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

using astro::Vec3;

/// Orbital elements of one body. M0_deg is the mean anomaly at epoch_jd and omega_deg the argument
/// of perihelion, for every source table.
struct OrbitalEl {
    bool operator==(const OrbitalEl&) const = default;
    double a = 0.0;
    double e = 0.0;
    double i_deg = 0.0;
    double Omega_deg = 0.0;
    double omega_deg = 0.0;
    double M0_deg = 0.0;
    double epoch_jd = 0.0;
    double prec_deg_cent = 0.0;
    double period_days_custom = 0.0;
    /// Mass of the body this one circles, in solar masses: 1 about the Sun, the planet's about a
    /// planet. Sets the mean motion when no custom period is given.
    double central_mass = 1.0;
    bool has = false;
    bool is_jpl = false;
};

/// One drawable body.
struct Body {
    std::string name;
    double a_au = 0.0;
    double period_days = 0.0;
    double radius_px = 0.0;
    double color_r = 0.0;
    double color_g = 0.0;
    double color_b = 0.0;
    double phase_deg0 = 0.0;
    double true_radius_au = 1e-05;
};

struct Point2 {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point2&) const = default;
};

/// Where every body of a model stands at one TT instant (SolarSystem::state_at): a value, computed
/// without changing the model. Positions in AU and velocities in AU/day, in the frame of the
/// model's central() body, on the ecliptic and equinox of J2000.0.
struct SystemState {
    double tt_jd = 0.0;
    /// By body index.
    std::vector<Vec3> positions;
    /// By body index; empty unless asked for.
    std::vector<Vec3> velocities;
    Vec3 sun_pos;
    Vec3 sun_vel;
    /// Whether the Moon was placed (SolarSystem::with_moon); moon_pos and moon_vel are only
    /// meaningful then.
    bool has_moon = false;
    Vec3 moon_pos;
    Vec3 moon_vel;
    /// The Moon about the Earth, and whether a theory gave it (else the moon_orbit row's elements).
    Vec3 moon_rel_pos;
    Vec3 moon_rel_vel;
    bool moon_from_theory = false;
    /// Index of the first body named "Tierra", -1 when there is none.
    int earth_index = -1;

    /// The Earth's position: positions[earth_index], else the Sun's place.
    Vec3 earth() const {
        return earth_index >= 0 ? positions[static_cast<std::size_t>(earth_index)] : sun_pos;
    }
    /// A body's position seen from the Sun.
    Vec3 heliocentric(std::size_t index) const { return positions[index] - sun_pos; }
};

/// The bodies, their elements and parents, and where everything stands after the last
/// update_positions. The state is the model's own: it changes only through update_positions, the
/// loader and the few edits below, and readers see it through const accessors.
class SolarSystem {
public:
    /// An empty model: no bodies.
    SolarSystem() = default;
    /// The model of these rows (see load).
    explicit SolarSystem(const SystemRows& rows);

    const std::vector<Body>& bodies() const { return bodies_; }
    /// Each body's own elements, by body index.
    const std::vector<OrbitalEl>& elements() const { return elements_; }
    /// Each body's parent index, -1 for a body about the Sun; parents precede their children.
    const std::vector<int>& parent_of() const { return parent_of_; }
    /// Where each body stands after the last update_positions, in the frame of central(). The
    /// first reading after an update of a large catalogue solves the places that wait (see
    /// DEFER_FROM): like state_at, not to be called on one model from two threads at once.
    const std::vector<Vec3>& positions() const;
    /// positions()[i], without placing any other body that waits (see DEFER_FROM).
    Vec3 position(std::size_t i) const;
    /// positions() as a drawing needs them: every body exactly where positions() has it, except
    /// that a large catalogue's bodies still waiting for their exact place (see DEFER_FROM) stand
    /// within SKETCH_TOLERANCE_AU of it. Reading this places nobody.
    const std::vector<Vec3>& sketched_positions() const { return positions_; }
    /// From this many catalogue bodies on, update_positions gives the catalogue's bodies (other
    /// than the centre and any parent) only a sketched place at once, within SKETCH_TOLERANCE_AU,
    /// and solves their exact places when positions() is first read: a running clock whose view
    /// only draws them does not wait for 100,000 exact solutions a tick.
    static constexpr std::size_t DEFER_FROM = 5000;
    void set_defer_from(std::size_t count) { defer_from_ = count; }
    /// How far a sketched place may lie from the exact one: a ten-thousandth of a pixel at a
    /// million pixels per AU.
    static constexpr double SKETCH_TOLERANCE_AU = 1e-10;
    /// The Moon's elements about the Earth from a moon_orbit row; while `has` is false the Moon
    /// follows the lunar theory of simulation/lunar_theory.hpp.
    const OrbitalEl& moon_el() const { return moon_el_; }
    /// Where the Moon stands; the body moon_index() stands there too.
    const Vec3& moon_pos() const { return moon_pos_; }
    const Vec3& sun_pos() const { return sun_pos_; }
    /// The body at the origin of the positions ("Sol" by default); an unknown name leaves the Sun
    /// there.
    const std::string& central() const { return central_; }
    void set_central(std::string name) { central_ = std::move(name); }
    /// Whether update_positions places the Moon. A calculation that never looks at it (the
    /// oppositions) turns it off: the lunar theory is most of the cost of an update. moon_pos
    /// then keeps its last value and a body "Luna" follows its own elements.
    bool with_moon() const { return with_moon_; }
    void set_with_moon(bool on) { with_moon_ = on; }
    /// Where the Sun, the planets, Pluto and the Moon come from (simulation/precise_theory.hpp):
    /// the precise theories by default; the database's elements on request. Satellites and
    /// catalogue bodies follow their elements either way.
    PositionModel position_model() const { return position_model_; }
    void set_position_model(PositionModel m) { position_model_ = m; }

    /// Edits of the body list, for copies and tests; the loader builds it the same way.
    void clear_bodies();
    /// Appends a body about `parent` (-1: the Sun), standing at `at` until the next update.
    void add_body(Body body, const OrbitalEl& el, int parent, const Vec3& at = {});
    void set_body(std::size_t index, Body body);
    void set_elements(std::size_t index, const OrbitalEl& el);
    void set_parent(std::size_t index, int parent);
    /// Places a body, the Moon or the Sun by hand until the next update_positions.
    void set_position(std::size_t index, const Vec3& at);
    void set_moon_pos(const Vec3& at) { moon_pos_ = at; }
    void set_sun_pos(const Vec3& at) { sun_pos_ = at; }

    /// Rebuilds the body list from the rows: the planets, then the catalogue's small bodies
    /// (a name already loaded is skipped), then the satellites of bodies already loaded. A row
    /// whose elements are missing or outside the physical bounds of an orbit is left out. A
    /// propagatable moon_orbit row with e < 1 replaces the Moon's elements; otherwise they stay.
    void load(const SystemRows& rows);

    /// A row the last load left out for its values: outside the bounds of an orbit
    /// (orbit_problem) or without a real place within the program's dates (position_problem).
    /// Rows with a value missing are left out without one.
    struct RefusedRow {
        std::string table; ///< system_orbits, catalog, satellites or moon_orbit
        std::string name;
        std::string reason; ///< in Spanish, as orbit_problem words it
    };
    const std::vector<RefusedRow>& refused() const { return refused_; }

    /// Positions (and, when asked, velocities) of every body, the Moon and the Sun at the TT
    /// Julian Date jd, in the frame of `central`, leaving the model as it is: every search and
    /// every window computes places through this one function. The Moon is the Earth's position
    /// in that frame plus the Moon about the Earth, so that seen from the Earth it is exactly the
    /// lunar theory's (or the moon_orbit row's) vector. Not to be called on one model from two
    /// threads at once (it refreshes the propagation constants after an edit); copies may.
    SystemState state_at(double jd, bool with_velocities = false) const;

    /// Where body `index` stands at the TT Julian Date jd relative to the Sun, on the model's
    /// ecliptic axes (AU): the very placement state_at gives it (its theory or its elements plus
    /// its parents' offsets; the Moon's body where the Moon is, as with with_moon() on), for one
    /// body at the cost of its own chain. Reads only, like state_at: a model that is not edited
    /// may be asked from several threads once prepare() and moon_index() have run since its last
    /// edit. Throws std::out_of_range for an index outside the list.
    Vec3 heliocentric_position(std::size_t index, double jd) const;

    /// The Moon about the Earth at TT jd (AU, and AU/day when asked for): the precise theory, the
    /// moon_orbit row under the elements, else the lunar theory; the rule of state_at.
    struct MoonRelative {
        Vec3 pos_au;
        Vec3 vel_au_per_day;
        bool from_theory = false; ///< false: the moon_orbit row's elements
    };
    MoonRelative moon_about_earth(double jd, bool with_velocity) const;

    /// The model's current snapshot for the clock and the views: state_at(jd), kept as
    /// positions(), moon_pos(), sun_pos() and the instant of orbit_elements.
    void update_positions(double jd);
    /// The instant of the last update_positions (0 before the first).
    double positions_jd() const { return positions_jd_; }
    /// update_positions at the TT of a UTC instant (astro/delta_t.hpp): what a clock or a date
    /// typed by a user asks for.
    void update_positions_utc(double utc_jd);

    /// num_points samples of one orbit (the elements of orbit_elements) from its epoch over one
    /// period, shifted by the parent's current x and y; empty for a body without a period or on
    /// an open orbit.
    std::vector<Point2> get_orbit_path(int body_index, int num_points = 100) const;

    /// The elements whose orbit get_orbit_path samples for a body: its own, except for the Moon
    /// (moon_index), whose line is the osculating ellipse of the lunar theory's position and
    /// velocity at the last update_positions (or the moon_orbit row), so that it passes through
    /// the Moon, and, under the precise theories, a planet or Pluto, whose line is the osculating
    /// ellipse of the theory's state at the last update_positions. A default record (`has` false)
    /// for an index outside the list.
    OrbitalEl orbit_elements(int body_index) const;

    /// Index of the Moon among the bodies: the first body named "Luna" whose parent is the first
    /// "Tierra"; -1 when there is none.
    int moon_index() const;

    /// Current position of the first body named "Tierra", or (0, 0, 0).
    Vec3 earth() const;

    /// Whether body i is a minor body: an asteroid or comet of the catalogue, about the Sun.
    bool is_minor(std::size_t i) const { return i < minor_.size() && minor_[i] != 0; }

    /// Index of the first body with this name, or -1.
    int index_of(const std::string& name) const;
    /// index_of("Tierra"), kept with moon_index() for the body list it was found in.
    int earth_index() const;

    /// Two-body positions at jd of the bodies [first, last) about their parents (parents' offsets
    /// not added), each on its own elements, into out[0 .. last - first): the propagation of the
    /// catalogue bodies and satellites that state_at uses. Reads only: several threads may run
    /// disjoint ranges at once after prepare() (or state_at) has run since the model's last edit.
    void two_body_positions(std::size_t first, std::size_t last, double jd, Vec3* out) const;
    /// Brings the propagation constants up to date with the elements (see two_body_positions).
    void prepare() const;

    /// Per-body constants of the propagation (mean motion, square roots, rotation sines and
    /// cosines), derived from the elements: made for the whole list, and again for a body whose
    /// name or elements set_body or set_elements change.
    struct Prepared {
        Prepared(const std::string& body_name, const OrbitalEl& elements);
        Vec3 position(double t) const;
        /// Where the previous sketch of a body left its Kepler solution.
        struct Warm {
            bool set = false;
            double M = 0.0;
            double E = 0.0;
            double sin_E = 0.0;
            double cos_E = 1.0;
            int turned = 0; // how often sin_E and cos_E were turned on since last computed
        };
        /// position(t) within SKETCH_TOLERANCE_AU at a fraction of its cost: Newton's method
        /// started from `warm`'s solution carried to t, its sine and cosine turned along with it
        /// instead of computed anew, and stopped once converged; `warm` then holds this solution.
        Vec3 sketch(double t, Warm& warm) const;
        /// Velocity in AU/day at t: the derivative of position.
        Vec3 velocity(double t) const;

        OrbitalEl el;
        std::string name;
        /// The theory that may place the body (precise_body_of its name; None for a catalogue
        /// body); whether it does depends on the model's position model and the parent too.
        PreciseBody precise = PreciseBody::None;
        bool open = false;    // e >= 1: solved by position_at itself
        bool precess = false; // the rotation angle changes with time
        double n = 0.0;
        double M0_rad = 0.0;
        double sq1pe = 0.0;
        double sq1me = 0.0;
        double cw = 0.0, sw = 0.0, ci = 0.0, si = 0.0, cO = 0.0, sO = 0.0;
    };

private:
    const Prepared& prepared(std::size_t index) const;
    void remake_prepared(std::size_t index);

    std::vector<Body> bodies_;
    std::vector<OrbitalEl> elements_;
    std::vector<int> parent_of_;
    // is_minor by body, kept with the parents and elements: read for every body in each frame.
    std::vector<char> minor_;
    void mark_minor(std::size_t index) {
        minor_[index] = parent_of_[index] == -1 && elements_[index].is_jpl ? 1 : 0;
    }
    // Mutable: the places that wait (deferred_) are solved on the first reading.
    mutable std::vector<Vec3> positions_;
    OrbitalEl moon_el_;
    Vec3 moon_pos_;
    Vec3 sun_pos_;
    std::string central_ = body::SUN;
    bool with_moon_ = true;
    PositionModel position_model_ = PositionModel::Precise;
    // The TT of the last update_positions (NaN before the first).
    double last_update_jd_ = std::numeric_limits<double>::quiet_NaN();
    std::vector<RefusedRow> refused_;

    /// The state of body `index` about its parent by a precise theory, or none when the body
    /// follows its elements: the one rule of which bodies the theories place.
    std::optional<astro::StateVector> theory_state(std::size_t index, double jd,
                                                   bool with_velocity) const;
    /// Finds the Earth and the Moon in the body list when it changed (moon_index_ == -2 or a
    /// different length).
    void find_earth_and_moon() const;

    mutable std::vector<Prepared> prepared_;
    // Bodies whose exact place at deferred_jd_ (less deferred_origin_, the centre's) is still to
    // be solved, in ascending order; positions_ holds their sketches until then.
    mutable std::vector<std::size_t> deferred_;
    double deferred_jd_ = 0.0;
    Vec3 deferred_origin_;
    std::size_t defer_from_ = DEFER_FROM;
    std::vector<Prepared::Warm> warm_;
    void place_deferred() const;
    SystemState state_at(double jd, bool with_velocities, const std::vector<char>* skip) const;
    // The Moon about the Earth at the last update_positions, and whether a theory gave it.
    Vec3 moon_rel_pos_;
    Vec3 moon_rel_vel_;
    double positions_jd_ = 0.0;
    double moon_theory_epoch_jd_ = 0.0;
    bool moon_from_theory_ = false;
    // moon_index() and earth_index() of the body list they were found in (-2: not looked for
    // since the last edit of names or parents).
    mutable int moon_index_ = -2;
    mutable int earth_index_ = -1;
    mutable std::size_t moon_index_count_ = 0;
};

/// Mean motion in rad/day: 2 pi / period when a custom period is above 0, else that of an open
/// orbit for e >= 1, else k sqrt(central mass) / a^1.5 when a > 0, else 0.
double mean_motion(const OrbitalEl& el);

/// Days of one orbit as the paths sample it: the custom period when above 0, else
/// 365.25 a^1.5 / sqrt(central mass) when a > 0, else 0.
double orbit_period_days(const OrbitalEl& el);

/// Osculating elements of the orbit through position r_au and velocity v_au_per_day, relative to
/// a central mass of `mass` solar masses, at epoch_jd: the two-body orbit with G M = k^2 mass
/// that has this position and velocity at that instant (M0_deg the mean anomaly, omega_deg the
/// argument of perihelion). Meant for closed orbits (e < 1).
OrbitalEl osculating_elements(const Vec3& r_au, const Vec3& v_au_per_day, double mass,
                              double epoch_jd);

/// Position of a body with these elements at jd in its own frame (about its parent), rotated by
/// the argument of perihelion plus, for "Mercurio", its perihelion precession. Bodies on open
/// orbits (e >= 1) are placed with the hyperbolic Kepler equation or Barker's equation.
Vec3 position_at(const std::string& name, const OrbitalEl& el, double t);

/// Why position_at gives no real place for these elements, in Spanish, or an empty text when it
/// does: at the epoch and at both ends of the program's dates (astro::MIN_JD, astro::END_JD) the
/// orbit's solution must be finite (an open orbit's that is not would be put at its centre) and so
/// must the position's distance.
std::string position_problem(const std::string& name, const OrbitalEl& el);

} // namespace sim
