#pragma once
// What the information panel says about one body at the model's current positions: its orbit,
// its distances, how it stands from the Earth, the Moon's phase and the stored physical data.
// Numbers only; the panel writes them out.

#include "astro/angles.hpp"
#include "database/physical_data.hpp"
#include "events/lunar_seasons.hpp"
#include "simulation/solar_system.hpp"

#include <optional>
#include <string>

namespace events {

/// Phase angle at a body between the directions to the Earth and to the Sun, and the lit
/// fraction of its disc, (1 + cos angle) / 2.
struct Phase {
    double angle_deg = 0.0;
    double lit_percent = 0.0;
};

/// The phase at `body` seen from `earth` with the Sun at `sun`; none when the body stands on
/// either of them.
std::optional<Phase> phase_at(const astro::Vec3& body, const astro::Vec3& earth,
                              const astro::Vec3& sun);

struct BodyReport {
    enum class Kind {
        sun,     ///< "Sol": the whole Solar System
        unknown, ///< no body of that name
        body,    ///< a planet, satellite or minor body
        moon,    ///< "Luna"
    };
    Kind kind = Kind::unknown;
    std::string name;

    /// The orbit: for the Moon the elements that move it in the model (a moon_orbit row when
    /// there is one, else its own body row); for any other body its own elements.
    sim::OrbitalEl elements;
    double a_au = 0.0;
    double period_days = 0.0;

    double sun_distance_au = 0.0;
    /// Seen from the Earth (none without a body "Tierra", and for the Earth itself): distance,
    /// the direction as right ascension and declination of the ecliptic vector, and for a body
    /// other than the Moon its phase.
    struct FromEarth {
        double distance_au = 0.0;
        astro::Equatorial direction;
        std::optional<Phase> phase;
    };
    std::optional<FromEarth> from_earth;
    /// Vis-viva speed, km/s, of a body about the Sun seen from the Earth.
    std::optional<double> orbital_speed_km_s;
    /// The Moon's phase from its elongation.
    std::optional<MoonDetails> moon_phase;
    std::optional<db::PhysicalData> physical;
    /// The apparent V magnitude seen from the Earth (events/magnitude.hpp): the Moon, the planets,
    /// and catalogue bodies with stored photometry; none for the rest.
    std::optional<double> magnitude;
};

/// The Earth's mean orbital speed, km/s, scaled by the vis-viva ratio for other orbits.
inline constexpr double EARTH_SPEED_KM_S = 29.78;

/// The report of the body `name` at the model's current positions, with its physical data read
/// from the database at db_path.
BodyReport body_report(const sim::SolarSystem& model, const std::string& name,
                       const std::string& db_path);

} // namespace events
