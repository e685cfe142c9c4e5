#include "planner/local_sky.hpp"

#include "astro/angles.hpp"

#include <erfa.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace planner {

using astro::Vec3;

Vec3 horizon_vector(const astro::Horizontal& h) {
    const double alt = astro::deg2rad(h.alt_deg);
    const double az = astro::deg2rad(h.az_deg);
    return {std::cos(alt) * std::cos(az), std::cos(alt) * std::sin(az), std::sin(alt)};
}

astro::Horizontal horizontal_of_vector(const Vec3& v) {
    const double across = std::hypot(v.x, v.y);
    astro::Horizontal h;
    h.alt_deg = astro::rad2deg(std::atan2(v.z, across));
    h.az_deg = across > 0 ? astro::wrap_deg_360(astro::rad2deg(std::atan2(v.y, v.x))) : 0.0;
    return h;
}

namespace {

// Lifts the altitude of (n, e, u), a unit vector, by the refraction rule, in place.
inline void refract_in_place(double& n, double& e, double& u) {
    const double across = std::sqrt(n * n + e * e);
    if (!(across > 1e-12)) {
        return; // the zenith and the nadir: no refraction to apply, no azimuth to keep
    }
    const double alt_deg = astro::rad2deg(std::asin(std::clamp(u, -1.0, 1.0)));
    const double lift_deg = astro::refraction_deg(alt_deg);
    if (lift_deg == 0.0) {
        return;
    }
    // Turned up by the lift d (under 0.6°) in the vertical plane: the cosine and sine of d by
    // their series to the fifth power, exact to 1e-15 there, instead of two calls.
    const double d = astro::deg2rad(lift_deg);
    const double d2 = d * d;
    const double cos_d = 1.0 - d2 / 2.0 * (1.0 - d2 / 12.0);
    const double sin_d = d * (1.0 - d2 / 6.0 * (1.0 - d2 / 20.0));
    const double new_across = across * cos_d - u * sin_d;
    const double k = new_across / across;
    u = u * cos_d + across * sin_d;
    n *= k;
    e *= k;
}

// Annual aberration of a unit vector, by ERFA's eraAb with the frame's Earth velocity: the same
// call astro::apparent_place makes.
inline void aberrate(const astro::ApparentFrame& frame, const double in[3], double out[3]) {
    double v[3] = {frame.earth_velocity_c[0], frame.earth_velocity_c[1], frame.earth_velocity_c[2]};
    double u[3] = {in[0], in[1], in[2]};
    eraAb(u, v, frame.sun_distance_au, frame.lorentz_inverse, out);
}

Vec3 times(const double m[3][3], const Vec3& v) {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

} // namespace

Vec3 refracted(const Vec3& airless_unit) {
    Vec3 v = airless_unit;
    refract_in_place(v.x, v.y, v.z);
    return v;
}

HorizonTurn::HorizonTurn(double utc_jd, const ObserverSite& site)
    : HorizonTurn(astro::apparent_frame_at(utc_jd), utc_jd, site) {}

HorizonTurn::HorizonTurn(const astro::ApparentFrame& frame, double utc_jd, const ObserverSite& site)
    : frame_(frame), utc_jd_(utc_jd) {
    local_sidereal_deg_ =
        astro::wrap_deg_360(astro::apparent_sidereal_time_deg(frame, utc_jd) + site.lon_deg);
    // A direction of date (x to the equinox, z to the pole) turned by the local sidereal time
    // has the hour angle H in (cos δ cos H, −cos δ sin H, sin δ); the latitude φ then tilts it
    // onto north, east and up: the altitude formula of astro::horizontal_of_hour_angle written
    // as a matrix.
    const double theta = astro::deg2rad(local_sidereal_deg_);
    const double phi = astro::deg2rad(site.lat_deg);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double sp = std::sin(phi);
    const double cp = std::cos(phi);
    const double local[3][3] = {{-sp * c, -sp * s, cp}, {-s, c, 0.0}, {cp * c, cp * s, sp}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            local_[i][j] = local[i][j];
            full_[i][j] = local[i][0] * frame.npb[0][j] + local[i][1] * frame.npb[1][j] +
                          local[i][2] * frame.npb[2][j];
        }
    }
}

Vec3 HorizonTurn::of_date(const Vec3& v) const {
    return times(local_, v);
}

Vec3 HorizonTurn::of_j2000(const Vec3& v) const {
    return times(full_, v);
}

Vec3 HorizonTurn::of_star(const Vec3& j2000_unit) const {
    const double in[3] = {j2000_unit.x, j2000_unit.y, j2000_unit.z};
    double ab[3];
    aberrate(frame_, in, ab);
    return refracted(of_j2000({ab[0], ab[1], ab[2]}));
}

Vec3 HorizonTurn::to_j2000(const Vec3& h) const {
    return {full_[0][0] * h.x + full_[1][0] * h.y + full_[2][0] * h.z,
            full_[0][1] * h.x + full_[1][1] * h.y + full_[2][1] * h.z,
            full_[0][2] * h.x + full_[1][2] * h.y + full_[2][2] * h.z};
}

FixedDirections::FixedDirections(const std::vector<double>& ra_hours,
                                 const std::vector<double>& dec_deg) {
    if (ra_hours.size() != dec_deg.size()) {
        throw std::invalid_argument("FixedDirections: as many declinations as right ascensions");
    }
    const std::size_t n = ra_hours.size();
    x_.resize(n);
    y_.resize(n);
    z_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 u = astro::unit_vector_of(ra_hours[i], dec_deg[i]);
        x_[i] = u.x;
        y_[i] = u.y;
        z_[i] = u.z;
    }
    north_.resize(n);
    east_.resize(n);
    up_.resize(n);
    ax_.resize(n);
    ay_.resize(n);
    az_.resize(n);
}

void FixedDirections::update(const HorizonTurn& turn, std::size_t count) {
    const std::size_t n = std::min(count, x_.size());
    const astro::ApparentFrame& frame = turn.frame();
    for (std::size_t i = 0; i < n; ++i) {
        const double in[3] = {x_[i], y_[i], z_[i]};
        double out[3];
        aberrate(frame, in, out);
        ax_[i] = out[0];
        ay_[i] = out[1];
        az_[i] = out[2];
    }
    // One matrix for every direction: the loop has no branch and no call, so it vectorises.
    const Vec3 r0 = turn.of_j2000({1, 0, 0});
    const Vec3 r1 = turn.of_j2000({0, 1, 0});
    const Vec3 r2 = turn.of_j2000({0, 0, 1});
    const double* ax = ax_.data();
    const double* ay = ay_.data();
    const double* az = az_.data();
    double* no = north_.data();
    double* ea = east_.data();
    double* up = up_.data();
    for (std::size_t i = 0; i < n; ++i) {
        no[i] = r0.x * ax[i] + r1.x * ay[i] + r2.x * az[i];
        ea[i] = r0.y * ax[i] + r1.y * ay[i] + r2.y * az[i];
        up[i] = r0.z * ax[i] + r1.z * ay[i] + r2.z * az[i];
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Below −2° the rule lifts nothing: most of the sky under the horizon costs no trig.
        if (up[i] > -0.035) {
            refract_in_place(no[i], ea[i], up[i]);
        }
    }
}

Vec3 body_horizon(const events::SkyEphemeris& eph, const events::SkyTarget& target,
                  const HorizonTurn& turn, const ObserverSite& site) {
    const astro::Horizontal h = eph.horizontal(target, turn.frame(), turn.utc_jd(), site);
    return horizon_vector({astro::observed_alt_deg(h.alt_deg), h.az_deg});
}

Vec3 toward(const Vec3& from, const Vec3& to, double step_rad) {
    // The part of `to` square to `from` points along the great circle.
    const Vec3 side = to - from * dot(from, to);
    const double length = astro::norm(side);
    if (!(length > 1e-15)) {
        return from;
    }
    return from * std::cos(step_rad) + side * (std::sin(step_rad) / length);
}

StereoProjection::StereoProjection(double centre_alt_deg, double centre_az_deg, double field_deg,
                                   double width_px, double height_px)
    : centre_alt_deg_(std::clamp(centre_alt_deg, -90.0, 90.0)),
      centre_az_deg_(astro::wrap_deg_360(centre_az_deg)), field_deg_(field_deg), width_(width_px),
      height_(height_px) {
    if (!(field_deg > 0.0 && field_deg < 360.0) || !(width_px > 0.0) || !(height_px > 0.0)) {
        throw std::invalid_argument(
            "StereoProjection: field in (0, 360) and a screen of some size");
    }
    // The shorter side spans the field: its half is the radius 2 tan(c / 2) of half the field.
    scale_ =
        std::min(width_px, height_px) / 2.0 / (2.0 * std::tan(astro::deg2rad(field_deg) / 4.0));
    const double alt = astro::deg2rad(centre_alt_deg_);
    const double az = astro::deg2rad(centre_az_deg_);
    forward_ = {std::cos(alt) * std::cos(az), std::cos(alt) * std::sin(az), std::sin(alt)};
    // Up: the direction of growing altitude at the centre; right: of growing azimuth. Both stay
    // defined at the zenith and the nadir, where the centre's azimuth still turns the screen.
    up_ = {-std::sin(alt) * std::cos(az), -std::sin(alt) * std::sin(az), std::cos(alt)};
    right_ = {-std::sin(az), std::cos(az), 0.0};
}

std::optional<ScreenPoint> StereoProjection::to_screen(const Vec3& v) const {
    const double denom = 1.0 + dot(v, forward_);
    if (!(denom > 1e-16)) {
        return std::nullopt;
    }
    const double k = 2.0 * scale_ / denom;
    return ScreenPoint{width_ / 2.0 + k * dot(v, right_), height_ / 2.0 - k * dot(v, up_)};
}

std::optional<ScreenPoint> StereoProjection::to_screen(const astro::Horizontal& h) const {
    return to_screen(horizon_vector(h));
}

ScreenPoint StereoProjection::to_screen_clamped(const Vec3& v, double max_radius_px) const {
    const double px = dot(v, right_);
    const double py = dot(v, up_);
    const double denom = 1.0 + dot(v, forward_);
    // Distance from the centre in pixels: 2 scale |p| / denom, compared without dividing.
    const double across = std::sqrt(px * px + py * py);
    if (2.0 * scale_ * across <= max_radius_px * denom) {
        const double k = 2.0 * scale_ / denom;
        return {width_ / 2.0 + k * px, height_ / 2.0 - k * py};
    }
    if (!(across > 1e-12)) {
        return {width_ / 2.0, height_ / 2.0}; // the point opposite the centre: no direction
    }
    const double k = max_radius_px / across;
    return {width_ / 2.0 + k * px, height_ / 2.0 - k * py};
}

Vec3 StereoProjection::to_vector(double x_px, double y_px) const {
    const double X = (x_px - width_ / 2.0) / scale_;
    const double Y = (height_ / 2.0 - y_px) / scale_;
    const double rho2 = X * X + Y * Y;
    const double d = 4.0 + rho2;
    return forward_ * ((4.0 - rho2) / d) + right_ * (4.0 * X / d) + up_ * (4.0 * Y / d);
}

astro::Horizontal StereoProjection::to_horizontal(double x_px, double y_px) const {
    return horizontal_of_vector(to_vector(x_px, y_px));
}

} // namespace planner
