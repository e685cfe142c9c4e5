#pragma once
// What an observer can point at and where it stands in the sky: the Sun, the Moon and the
// model's bodies (planets, satellites, catalogue bodies) from the body model, stars from their
// J2000.0 right ascension and declination.
// Times are UTC Julian Dates throughout; the model is evaluated at the matching TT.

#include "astro/apparent.hpp"
#include "simulation/solar_system.hpp"

#include <string>
#include <vector>

namespace events {

enum class TargetKind {
    Sun,       ///< the Sun: the model's Earth, reversed
    Moon,      ///< the model's Moon (lunar theory or a moon_orbit row)
    ModelBody, ///< a body of the model by its exact name (planets, catalogue bodies)
    Star,      ///< a fixed direction: right ascension and declination of J2000.0
    DeepSky,   ///< a galaxy, nebula or cluster: a fixed direction of J2000.0, like a star
};

/// Something to plan for. `name` is what tables show; for ModelBody it is the model's name.
struct SkyTarget {
    TargetKind kind = TargetKind::Star;
    std::string name;
    double ra_hours = 0.0; ///< Star and DeepSky only, J2000.0 (no proper motion applied)
    double dec_deg = 0.0;  ///< Star and DeepSky only, J2000.0

    bool operator==(const SkyTarget&) const = default;
};

SkyTarget sun_target();  ///< named "Sol"
SkyTarget moon_target(); ///< named "Luna"
SkyTarget body_target(const std::string& model_name);
SkyTarget star_target(const std::string& name, double ra_hours, double dec_deg);
SkyTarget deep_sky_target(const std::string& name, double ra_hours, double dec_deg);

/// Whether the target is a fixed direction of J2000.0 (a star or a deep-sky object).
bool is_fixed(const SkyTarget& target);

/// Positions of targets seen from the Earth's centre, from a copy of a body model taken at
/// construction (later changes to the model are not seen), placed by the model itself
/// (sim::SolarSystem::heliocentric_position and moon_about_earth, the placement of its
/// state_at) under its position model (the precise theories or the elements). Every call is
/// independent: no hidden state changes, so one ephemeris may be shared by const reference.
class SkyEphemeris {
public:
    explicit SkyEphemeris(const sim::SolarSystem& model);

    /// True for the Sun, the Moon and stars; for ModelBody, when the model holds that name.
    bool knows(const SkyTarget& target) const;

    /// Geocentric position on the mean equator and equinox of J2000.0 at tt_jd, AU (a unit
    /// vector for a star). A model body is taken where it was one light time earlier (iterated
    /// twice), seen from where the Earth is at tt_jd; the Sun likewise; the Moon geometric (at
    /// tt_jd itself: apparent_place applies its light time, see moon_light_time_place).
    /// Throws std::invalid_argument for a ModelBody the model does not hold.
    astro::Vec3 geocentric_j2000_au(const SkyTarget& target, double tt_jd) const;

    /// The apparent geocentric place of date at utc_jd within `frame` (see astro/apparent.hpp);
    /// the Moon's from moon_light_time_place.
    astro::ApparentPlace apparent_place(const SkyTarget& target, const astro::ApparentFrame& frame,
                                        double utc_jd) const;

    /// Airless topocentric altitude and azimuth of the target's centre at utc_jd.
    astro::Horizontal horizontal(const SkyTarget& target, const astro::ApparentFrame& frame,
                                 double utc_jd, const astro::ObserverSite& place) const;

    /// Names of the model's bodies, in model order.
    std::vector<std::string> body_names() const;

private:
    bool is_moon(const SkyTarget& target) const;
    astro::Vec3 moon_geocentric_au(double tt_jd) const;
    astro::Vec3 earth_au(double tt_jd) const;

    /// The model as it was given, asked for one body at a time: its own placement, so that the
    /// sky and the model's snapshots (sim::SolarSystem::state_at) never disagree.
    sim::SolarSystem model_;
    int earth_index_ = -1;
    int moon_index_ = -1;
};

/// The Moon's place as astro::apparent_place wants it at tt_jd (the place the light left,
/// seen from where the Earth is now), from `geometric_at(tt)`, its geometric geocentric place on
/// the mean equator and equinox of J2000.0 (AU): the place one light time earlier less the
/// Earth's displacement in that time at the frame's velocity. The annual aberration that
/// apparent_place adds (at the same velocity) nearly cancels that displacement, leaving the
/// Moon's own geocentric motion during its 1.3 s of light time; the aberration added to the
/// geometric place instead would put the Moon some 20" off. The one rule of the Moon's apparent
/// place, for every search that interpolates the Moon its own way.
template <class GeometricAt>
astro::Vec3 moon_light_time_place(GeometricAt&& geometric_at, const astro::ApparentFrame& frame,
                                  double tt_jd) {
    const double tau = norm(geometric_at(tt_jd)) / astro::C_AU_PER_DAY;
    const astro::Vec3 earth_velocity{frame.earth_velocity_c[0] * astro::C_AU_PER_DAY,
                                     frame.earth_velocity_c[1] * astro::C_AU_PER_DAY,
                                     frame.earth_velocity_c[2] * astro::C_AU_PER_DAY};
    return geometric_at(tt_jd - tau) - earth_velocity * tau;
}

/// Fraction of the Moon's disc lit by the Sun at utc_jd, [0, 1]: illuminated_fraction
/// (events/lunar_seasons.hpp) of this ephemeris's Sun and Moon.
double moon_illuminated_fraction(const SkyEphemeris& eph, double utc_jd);

} // namespace events
