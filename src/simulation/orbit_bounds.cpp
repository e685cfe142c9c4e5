#include "simulation/orbit_bounds.hpp"

#include "io/number_text.hpp"

#include <cmath>

namespace sim {

namespace {

std::string quoted(double v) {
    return "«" + io::number_text(v) + "»";
}

} // namespace

std::string orbit_problem(const OrbitalEl& el, OrbitCentre centre) {
    const struct {
        const char* label;
        double value;
    } angles[] = {{"la inclinación", el.i_deg},
                  {"la longitud del nodo", el.Omega_deg},
                  {"el argumento del perihelio", el.omega_deg},
                  {"la anomalía media", el.M0_deg},
                  {"la época", el.epoch_jd},
                  {"la precesión", el.prec_deg_cent}};
    if (!std::isfinite(el.e) || el.e < 0) {
        return "la excentricidad " + quoted(el.e) + " no es un número mayor o igual que 0";
    }
    const double low = centre == OrbitCentre::sun ? MIN_A_AU : MIN_SATELLITE_A_AU;
    const double size = std::fabs(el.a);
    if (!std::isfinite(el.a) || size < low || size > MAX_A_AU) {
        return "el semieje mayor " + quoted(el.a) + " UA está fuera de los límites (" +
               io::number_text(low) + " a " + io::number_text(MAX_A_AU) + " UA)";
    }
    const double q = el.e < 1.0 ? el.a * (1.0 - el.e) : el.e == 1.0 ? size : size * (el.e - 1.0);
    if (!(q > 0) || !std::isfinite(q)) {
        return "la distancia del perihelio " + quoted(q) + " UA no es positiva";
    }
    for (const auto& [label, value] : angles) {
        if (!std::isfinite(value)) {
            return std::string(label) + " " + quoted(value) + " no es un número finito";
        }
    }
    if (std::fabs(el.M0_deg) > MAX_ABS_M0_DEG) {
        return "la anomalía media " + quoted(el.M0_deg) + "° está fuera de los límites (" +
               io::number_text(-MAX_ABS_M0_DEG) + " a " + io::number_text(MAX_ABS_M0_DEG) + "°)";
    }
    if (!std::isfinite(el.period_days_custom) || el.period_days_custom < 0) {
        return "el periodo " + quoted(el.period_days_custom) + " días no es válido";
    }
    return {};
}

} // namespace sim
