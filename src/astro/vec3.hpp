#pragma once
// Rectangular vectors of the model and the events, with their arithmetic written once. The order
// of operations of each operation is fixed: positions pinned by the tests depend on it to the
// last bit.

#include <cmath>

namespace astro {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const Vec3&) const = default;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(const Vec3& a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
inline Vec3 operator*(double k, const Vec3& a) {
    return a * k;
}
/// a.x * b.x + a.y * b.y + a.z * b.z, summed left to right.
inline double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
/// The length: sqrt(dot(a, a)).
inline double norm(const Vec3& a) {
    return std::sqrt(dot(a, a));
}
/// The direction of a non-zero vector: a * (1 / norm(a)), a product rather than three quotients.
inline Vec3 unit(const Vec3& a) {
    return a * (1.0 / norm(a));
}

} // namespace astro
