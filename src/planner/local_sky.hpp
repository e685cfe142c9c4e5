#pragma once
// The sky over one place at one instant, as the local sky view draws it: fixed directions (the
// stars, the deep-sky objects, the figures' label points) turned onto the observer's horizon by
// one rotation per instant, the bodies of the ephemeris placed one by one, and the stereographic
// projection of the horizon sphere onto the screen, centred on any direction.
//
// Directions in the horizon frame are unit vectors with x to the north, y to the east and z to
// the zenith; their altitude is the observed one, lifted by the refraction rule of
// astro/apparent.hpp, so that a star's drawn place is where planner::Sky::position_of puts it.

#include "astro/apparent.hpp"
#include "astro/vec3.hpp"
#include "events/sky_position.hpp"
#include "planner/observer_site.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace planner {

/// The horizon-frame unit vector of an altitude and azimuth (degrees, azimuth from the north
/// through the east).
astro::Vec3 horizon_vector(const astro::Horizontal& h);
/// Altitude and azimuth (degrees, azimuth in [0, 360)) of a horizon-frame vector of any length;
/// azimuth 0 at the zenith and the nadir.
astro::Horizontal horizontal_of_vector(const astro::Vec3& v);
/// The vector with its altitude lifted by the refraction (astro::observed_alt_deg), azimuth kept.
astro::Vec3 refracted(const astro::Vec3& airless_unit);

/// The turn of one instant and place: from the J2000.0 axes (taken as the GCRS) and from the
/// true equator and equinox of date to the horizon frame.
class HorizonTurn {
public:
    /// The turn at the UTC instant utc_jd for `site`, on the apparent frame of that instant.
    HorizonTurn(double utc_jd, const ObserverSite& site);
    HorizonTurn(const astro::ApparentFrame& frame, double utc_jd, const ObserverSite& site);

    const astro::ApparentFrame& frame() const { return frame_; }
    double utc_jd() const { return utc_jd_; }
    /// Local apparent sidereal time, degrees [0, 360).
    double local_sidereal_deg() const { return local_sidereal_deg_; }

    /// A direction of the true equator and equinox of date in the horizon frame (airless).
    astro::Vec3 of_date(const astro::Vec3& v) const;
    /// A direction of J2000.0 in the horizon frame, turned only (no aberration, airless): for
    /// drawn lines and outlines, where 20" do not show.
    astro::Vec3 of_j2000(const astro::Vec3& v) const;
    /// A star's J2000.0 unit vector as the observer sees it: annual aberration (as
    /// astro::apparent_place applies it), the turn, the refraction.
    astro::Vec3 of_star(const astro::Vec3& j2000_unit) const;
    /// The inverse of of_j2000: a horizon-frame direction on the J2000.0 axes.
    astro::Vec3 to_j2000(const astro::Vec3& horizon) const;

private:
    astro::ApparentFrame frame_;
    double utc_jd_ = 0.0;
    double local_sidereal_deg_ = 0.0;
    double local_[3][3] = {}; ///< of date → horizon
    double full_[3][3] = {};  ///< J2000.0 → horizon (local_ times the frame's npb)
};

/// Many fixed J2000.0 directions (stars, deep-sky objects) and where they stand for the observer
/// at the last instant given: one rotation for all, in arrays the compiler can vectorise.
class FixedDirections {
public:
    FixedDirections() = default;
    /// Directions from right ascensions (hours) and declinations (degrees) of J2000.0.
    FixedDirections(const std::vector<double>& ra_hours, const std::vector<double>& dec_deg);

    std::size_t size() const { return x_.size(); }
    /// Turns the first `count` directions (all by default) onto the horizon of `turn`
    /// (aberration, turn, refraction as HorizonTurn::of_star does for one); the others keep
    /// what they had.
    void update(const HorizonTurn& turn, std::size_t count = static_cast<std::size_t>(-1));
    /// The horizon-frame vector of direction i after the last update.
    astro::Vec3 horizon(std::size_t i) const { return {north_[i], east_[i], up_[i]}; }
    const std::vector<double>& north() const { return north_; }
    const std::vector<double>& east() const { return east_; }
    const std::vector<double>& up() const { return up_; }

private:
    std::vector<double> x_, y_, z_;
    std::vector<double> north_, east_, up_;
    // Work arrays of the apparent directions of date, kept to avoid an allocation per update.
    std::vector<double> ax_, ay_, az_;
};

/// A body of the ephemeris as the observer sees it at the turn's instant: the horizon vector of
/// its topocentric centre, refracted, exactly as planner::Sky::position_of gives it.
astro::Vec3 body_horizon(const events::SkyEphemeris& eph, const events::SkyTarget& target,
                         const HorizonTurn& turn, const ObserverSite& site);

/// The point `step_rad` from `from` along the great circle toward `to` (both unit vectors);
/// `from` itself when the two coincide or are opposite. The Moon's bright limb faces the Sun
/// along that circle.
astro::Vec3 toward(const astro::Vec3& from, const astro::Vec3& to, double step_rad);

/// A point on the screen, pixels, x to the right and y down.
struct ScreenPoint {
    double x = 0.0;
    double y = 0.0;
};

/// The stereographic projection of the horizon sphere seen from inside, centred on a direction
/// (altitude and azimuth, degrees): up on the screen toward the zenith (for the zenith itself,
/// away from the centre's azimuth), azimuth growing to the right, so that with the zenith in the
/// middle and azimuth 180 the north is at the top and the east on the left, as on a chart held
/// overhead. `field_deg` is the angle across the shorter side of the screen (180: the whole sky
/// above the horizon just fits).
class StereoProjection {
public:
    StereoProjection(double centre_alt_deg, double centre_az_deg, double field_deg, double width_px,
                     double height_px);

    double centre_alt_deg() const { return centre_alt_deg_; }
    double centre_az_deg() const { return centre_az_deg_; }
    double field_deg() const { return field_deg_; }
    double width_px() const { return width_; }
    double height_px() const { return height_; }
    /// Pixels per radian at the centre of the screen.
    double px_per_rad() const { return scale_; }

    /// The screen point of a horizon-frame unit vector; none for the direction opposite the
    /// centre (or within a hundred-millionth of a radian of it), which has no image.
    std::optional<ScreenPoint> to_screen(const astro::Vec3& v) const;
    std::optional<ScreenPoint> to_screen(const astro::Horizontal& h) const;
    /// The same, with a point farther than max_radius_px from the screen's centre brought back
    /// to that distance along its own direction: lines to far points keep their direction
    /// without coordinates the painter cannot take. The opposite direction gives the centre.
    ScreenPoint to_screen_clamped(const astro::Vec3& v, double max_radius_px) const;
    /// The cosine of the angle between a direction and the centre.
    double cos_from_centre(const astro::Vec3& v) const { return dot(v, forward_); }

    /// The horizon-frame unit vector at a screen point (defined everywhere).
    astro::Vec3 to_vector(double x_px, double y_px) const;
    /// Altitude and azimuth at a screen point.
    astro::Horizontal to_horizontal(double x_px, double y_px) const;

private:
    double centre_alt_deg_;
    double centre_az_deg_;
    double field_deg_;
    double width_;
    double height_;
    double scale_ = 1.0; ///< pixels per unit of the projection plane (radius 2 tan(c/2))
    astro::Vec3 forward_, right_, up_;
};

} // namespace planner
