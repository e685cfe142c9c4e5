#include "app/info_panel.hpp"

#include "astro/angles.hpp"
#include "astro/constellation.hpp"
#include "astro/coordinate_text.hpp"
#include "database/database.hpp"
#include "events/lunar_seasons.hpp"
#include "io/copy_file.hpp"
#include "io/number_text.hpp"
#include "io/regular_file.hpp"
#include "simulation/body_names.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace info {
namespace {

using astro::KM_PER_AU;
using sim::Vec3;

// The Earth's mean orbital speed, km/s, scaled by the vis-viva ratio for other orbits.
constexpr double EARTH_SPEED_KMS = 29.78;

// Numbers as the panel shows them: '.' as the decimal point whatever the process locale, which
// Qt sets from the environment (the printf family would write "2461391,193252" under Spanish).
std::string chars_text(double value, std::chars_format format, int decimals) {
    return io::number_text(value, format, decimals);
}

struct Phase {
    bool known = false;
    double angle_deg = 0.0;
    double percent = 0.0;
};
// Phase angle at the body between the directions to the Earth and to the Sun.
Phase phase_of(const Vec3& body, const Vec3& earth, const Vec3& sun) {
    const Vec3 u = earth - body;
    const Vec3 w = sun - body;
    const double lu = astro::norm(u);
    const double lw = astro::norm(w);
    if (lu == 0.0 || lw == 0.0) {
        return {};
    }
    const double c = std::clamp(astro::dot(u, w) / (lu * lw), -1.0, 1.0);
    const double angle = astro::rad2deg(std::acos(c));
    return {true, angle, (1 + std::cos(astro::deg2rad(angle))) / 2 * 100};
}

class Lines {
public:
    void add(const std::string& line) {
        text_ += line;
        text_ += '\n';
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A physical value as stored: NULL or a text cannot be formatted and ends the section.
double stored_number(const SQLite::Column& c) {
    if (c.isNull() || c.isText() || c.isBlob()) {
        throw std::runtime_error("valor no numérico");
    }
    return c.getDouble();
}

void add_physical_data(Lines& out, const std::string& name, const std::string& db_path) {
    try {
        SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY);
        SQLite::Statement q(
            db, "SELECT mass_kg, radius_km, gravity, rot_hours FROM features WHERE name = ?");
        q.bind(1, name);
        if (!q.executeStep()) {
            return;
        }
        out.add("");
        out.add("--- Características Físicas ---");
        out.add("Masa: " + scientific(stored_number(q.getColumn(0))) + " kg");
        out.add("Radio: " + fixed(stored_number(q.getColumn(1)), 1) + " km");
        out.add("Gravedad: " + fixed(stored_number(q.getColumn(2)), 2) + " m/s²");
        out.add("Rotación: " + fixed(stored_number(q.getColumn(3)), 2) + " h");
    } catch (const std::exception&) {
        // The section ends where it failed; the rest of the panel is still shown.
    }
}

// The position as an observer reads it, the same in decimal units, and the constellation that
// holds it.
void add_position(Lines& out, const astro::Equatorial& eq) {
    out.add(astro::observer_coordinates(eq.ra_hours, eq.dec_deg));
    out.add("A.R.: " + fixed(eq.ra_hours, 4) + " h, Dec.: " + fixed(eq.dec_deg, 4) + "°");
    out.add("Constelación: " + astro::constellation_es(eq.ra_hours, eq.dec_deg));
}

} // namespace

std::string fixed(double value, int decimals) {
    return chars_text(value, std::chars_format::fixed, decimals);
}

std::string grouped(double value) {
    std::string digits = chars_text(value, std::chars_format::fixed, 0);
    std::string sign;
    if (!digits.empty() && digits[0] == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return sign + digits; // inf or nan: nothing to group
    }
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            out += '.';
        }
        out += digits[i];
    }
    return sign + out;
}

std::string scientific(double value) {
    return chars_text(value, std::chars_format::scientific, 2);
}

std::string panel_text(const sim::SolarSystem& model, const std::string& name,
                       const std::string& db_path) {
    if (name == sim::body::SUN) {
        return "Centro: Sol\n(Sistema Solar Completo)";
    }
    const int k = model.index_of(name);
    if (k < 0 || static_cast<std::size_t>(k) >= model.positions.size()) {
        return "Objeto no encontrado.";
    }
    const auto idx = static_cast<std::size_t>(k);
    const bool is_moon = name == sim::body::MOON;
    const Vec3 p = is_moon ? model.moon_pos : model.positions[idx];
    const sim::Body& body = model.bodies[idx];
    Lines out;

    if (is_moon) {
        out.add("Nombre: " + name);
        out.add("Cuerpo Central: Tierra");
        out.add("Inclinación (i): 5.145°");
        out.add("Excentricidad (e): 0.0549");
        out.add("Semieje mayor (a): 0.00257 UA");
        out.add("Periodo Orbital: 27.32 días");
        const double d = astro::norm(model.moon_pos - model.sun_pos);
        out.add("");
        out.add("[ POSICIÓN ACTUAL ]");
        out.add("Distancia al Sol:");
        out.add("  - " + fixed(d, 4) + " UA");
        out.add("  - " + grouped(d * KM_PER_AU) + " km");
        const events::MoonDetails moon = events::get_moon_details(model);
        out.add("");
        out.add("[ FASE LUNAR ]");
        out.add("Fase Actual: " + moon.phase_name);
        out.add("Iluminación: " + fixed(moon.illumination_pct, 4) + "%");
        out.add("Edad Lunar: " + fixed(moon.age_days, 4) + " días");
    }

    double d_sun = 0.0;
    if (!is_moon) {
        const sim::OrbitalEl& el = model.elements[idx];
        out.add("Nombre: " + name);
        out.add("Inclinación (i): " + fixed(el.i_deg, 4) + "°");
        out.add("Excentricidad (e): " + fixed(el.e, 4));
        out.add("Semieje mayor (a): " + fixed(body.a_au, 4) + " UA");
        if (body.period_days > 365.25) {
            out.add("Periodo Orbital: " + fixed(body.period_days / 365.25, 2) + " años (" +
                    fixed(body.period_days, 1) + " d)");
        } else {
            out.add("Periodo Orbital: " + fixed(body.period_days, 2) + " días");
        }
        d_sun = astro::norm(p - model.sun_pos);
        const double km = d_sun * KM_PER_AU;
        out.add("");
        out.add("[ POSICIÓN ACTUAL ]");
        out.add("Distancia al Sol:");
        out.add("  - " + fixed(d_sun, 4) + " UA");
        out.add("  - " + grouped(km) + " km");
        out.add("  - " + grouped(km * 1000) + " m");
    }

    const int earth_idx = model.index_of(sim::body::EARTH);
    const bool has_earth =
        earth_idx >= 0 && static_cast<std::size_t>(earth_idx) < model.positions.size();
    const Vec3 earth = has_earth ? model.positions[static_cast<std::size_t>(earth_idx)] : Vec3{};
    const bool earth_block = has_earth && name != sim::body::EARTH && !is_moon;
    Phase phase;
    if (earth_block) {
        const Vec3 d = p - earth;
        const double d_earth = astro::norm(d);
        const double km = d_earth * KM_PER_AU;
        out.add("Distancia a la Tierra:");
        out.add("  - " + fixed(d_earth, 4) + " UA");
        out.add("  - " + grouped(km) + " km");
        out.add("  - " + grouped(km * 1000) + " m");
        // A satellite's distance is about its planet, not the Sun: the Sun-based formula would
        // give it a meaningless speed.
        const bool orbits_sun = model.parent_of[idx] < 0;
        if (orbits_sun && body.a_au != 0 && d_sun != 0) {
            const double v = EARTH_SPEED_KMS * std::sqrt(std::fabs(2 / d_sun - 1 / body.a_au));
            out.add("");
            out.add("Velocidad Orbital:");
            out.add("  - " + fixed(v, 2) + " km/s");
            out.add("  - " + grouped(v * 3600) + " km/h");
        }
        out.add("");
        out.add("--- Datos de Observación ---");
        const astro::Equatorial eq = astro::cartesian_to_equatorial(d.x, d.y, d.z);
        add_position(out, eq);
        phase = phase_of(p, earth, model.sun_pos);
        if (phase.known) {
            out.add("Iluminación: " + fixed(phase.percent, 1) + "%");
        }
    }

    add_physical_data(out, name, db_path);

    if (earth_block && phase.known) {
        out.add("Fase: " + fixed(phase.percent, 4) + "% iluminado");
        out.add("Ángulo de Fase: " + fixed(phase.angle_deg, 4) + "°");
    }

    if (is_moon && has_earth) {
        const Vec3 d = model.moon_pos - earth;
        out.add("");
        out.add("[ DATOS DE LA LUNA ]");
        out.add("Distancia a la Tierra:");
        out.add("  - " + grouped(astro::norm(d) * KM_PER_AU) + " km");
        const astro::Equatorial eq = astro::cartesian_to_equatorial(d.x, d.y, d.z);
        add_position(out, eq);
    }
    return out.text();
}

QString picture_stem(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u == u':' || u == u'%' || u < 0x20 || u == 0x7f) {
            out +=
                QStringLiteral("%%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

QString picture_path(const QString& name, const QString& ext) {
    return QStringLiteral("%1/%2%3").arg(QLatin1String(IMAGES_DIR), picture_stem(name), ext);
}

QString find_picture(const QString& name) {
    for (const char* ext : PICTURE_EXTENSIONS) {
        const QString path = picture_path(name, QLatin1String(ext));
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return {};
}

QString store_picture(const QString& name, const QString& source, const QString& ext) {
    if (!QDir().mkpath(QLatin1String(IMAGES_DIR))) {
        return QStringLiteral("no se pudo crear la carpeta %1").arg(QLatin1String(IMAGES_DIR));
    }
    if (!io::is_regular_file(source)) {
        return QStringLiteral("%1 %2").arg(source, io::NOT_A_REGULAR_FILE);
    }
    const QString target = picture_path(name, ext);
    try {
        // The stored picture stays until the copy is complete, and comes back if the pictures of
        // the other kinds cannot go.
        io::FileCopy copy;
        copy.copy(source, target);
        for (const char* old_ext : PICTURE_EXTENSIONS) {
            const QString old = picture_path(name, QLatin1String(old_ext));
            if (old != target && QFileInfo::exists(old) && !QFile::remove(old)) {
                return QStringLiteral("no se pudo borrar %1").arg(old);
            }
        }
        copy.keep();
    } catch (const io::CopyError& e) {
        if (e.kind() == io::CopyError::Kind::target_in_the_way) {
            return QStringLiteral("no se pudo borrar %1").arg(target);
        }
        return e.reason();
    }
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::ReadOther);
    return {};
}

} // namespace info
