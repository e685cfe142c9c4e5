#include "app/info_panel.hpp"

#include "astro/angles.hpp"
#include "astro/constellation.hpp"
#include "astro/coordinate_text.hpp"
#include "database/data_folder.hpp"
#include "events/body_report.hpp"
#include "io/copy_file.hpp"
#include "io/number_text.hpp"
#include "io/regular_file.hpp"
#include "simulation/body_names.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>

namespace info {
namespace {

using astro::KM_PER_AU;

// Numbers as the panel shows them: '.' as the decimal point whatever the process locale, which
// Qt sets from the environment (the printf family would write "2461391,193252" under Spanish).
std::string chars_text(double value, std::chars_format format, int decimals) {
    return io::number_text(value, format, decimals);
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

// The stored physical data; the list ends at the first value that is missing.
void add_physical_data(Lines& out, const db::PhysicalData& data) {
    out.add("");
    out.add("--- Características Físicas ---");
    if (!data.mass_kg) {
        return;
    }
    out.add("Masa: " + scientific(*data.mass_kg) + " kg");
    if (!data.radius_km) {
        return;
    }
    out.add("Radio: " + fixed(*data.radius_km, 1) + " km");
    if (!data.gravity_m_s2) {
        return;
    }
    out.add("Gravedad: " + fixed(*data.gravity_m_s2, 2) + " m/s²");
    if (!data.rotation_hours) {
        return;
    }
    out.add("Rotación: " + fixed(*data.rotation_hours, 2) + " h");
}

// A distance as the panel lists it: AU to four decimals, and km to the nearest km up to a
// million km, beyond to the nearest thousand (the AU figure carries no more than that).
void add_distance(Lines& out, const std::string& title, double au) {
    out.add(title);
    out.add("  - " + fixed(au, 4) + " UA");
    out.add("  - " + distance_km(au * KM_PER_AU) + " km");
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

std::string distance_km(double km) {
    return grouped(std::fabs(km) < 1e6 ? km : std::round(km / 1000) * 1000);
}

std::string scientific(double value) {
    return chars_text(value, std::chars_format::scientific, 2);
}

std::string panel_text(const sim::SolarSystem& model, const std::string& name,
                       const std::string& db_path) {
    return panel_text(events::body_report(model, name, db_path));
}

std::string panel_text(const events::BodyReport& r) {
    using Kind = events::BodyReport::Kind;
    if (r.kind == Kind::sun) {
        return "Centro: Sol\n(Sistema Solar Completo)";
    }
    if (r.kind == Kind::unknown) {
        return "Objeto no encontrado.";
    }
    const bool is_moon = r.kind == Kind::moon;
    Lines out;
    out.add("Nombre: " + sim::display_name(r.name));
    if (is_moon) {
        out.add("Cuerpo Central: Tierra");
        out.add("Inclinación (i): " + fixed(r.elements.i_deg, 3) + "°");
        out.add("Excentricidad (e): " + fixed(r.elements.e, 4));
        out.add("Semieje mayor (a): " + fixed(r.a_au, 5) + " UA");
        out.add("Periodo Orbital: " + fixed(r.period_days, 2) + " días");
    } else {
        out.add("Inclinación (i): " + fixed(r.elements.i_deg, 4) + "°");
        out.add("Excentricidad (e): " + fixed(r.elements.e, 4));
        out.add("Semieje mayor (a): " + fixed(r.a_au, 4) + " UA");
        if (r.period_days > 365.25) {
            out.add("Periodo Orbital: " + fixed(r.period_days / 365.25, 2) + " años (" +
                    fixed(r.period_days, 1) + " d)");
        } else {
            out.add("Periodo Orbital: " + fixed(r.period_days, 2) + " días");
        }
    }
    out.add("");
    out.add("[ POSICIÓN ACTUAL ]");
    add_distance(out, "Distancia al Sol:", r.sun_distance_au);
    if (r.moon_phase) {
        out.add("");
        out.add("[ FASE LUNAR ]");
        out.add("Fase Actual: " + r.moon_phase->phase_name);
        out.add("Iluminación: " + fixed(r.moon_phase->illumination_pct, 1) + "%");
        out.add("Edad Lunar: " + fixed(r.moon_phase->age_days, 4) + " días");
    }
    const auto& earth = r.from_earth;
    if (earth && !is_moon) {
        add_distance(out, "Distancia a la Tierra:", earth->distance_au);
        if (r.orbital_speed_km_s) {
            const double v = *r.orbital_speed_km_s;
            out.add("");
            out.add("Velocidad Orbital:");
            out.add("  - " + fixed(v, 2) + " km/s");
            out.add("  - " + grouped(v * 3600) + " km/h");
        }
        out.add("");
        out.add("--- Datos de Observación ---");
        add_position(out, earth->direction);
        if (earth->phase) {
            out.add("Iluminación: " + fixed(earth->phase->lit_percent, 1) + "%");
            out.add("Ángulo de Fase: " + fixed(earth->phase->angle_deg, 1) + "°");
        }
        if (r.magnitude) {
            out.add("Magnitud Aparente: " + fixed(*r.magnitude, 1));
        }
    }
    if (r.physical) {
        add_physical_data(out, *r.physical);
    }
    if (earth && is_moon) {
        out.add("");
        out.add("[ DATOS DE LA LUNA ]");
        out.add("Distancia a la Tierra:");
        out.add("  - " + distance_km(earth->distance_au * KM_PER_AU) + " km");
        add_position(out, earth->direction);
        if (r.magnitude) {
            out.add("Magnitud Aparente: " + fixed(*r.magnitude, 1));
        }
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
    return QStringLiteral("%1/%2%3").arg(QLatin1String(db::PICTURES_DIR), picture_stem(name), ext);
}

namespace {

// The file of name's picture with extension ext, in the data folder.
QString picture_file(const QString& name, const QString& ext) {
    return QString::fromStdString(db::picture_file(picture_path(name, ext).toStdString()).string());
}

} // namespace

QString find_picture(const QString& name) {
    for (const char* ext : PICTURE_EXTENSIONS) {
        const QString path = picture_file(name, QLatin1String(ext));
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return {};
}

QString store_picture(const QString& name, const QString& source, const QString& ext) {
    const QString folder = QString::fromStdString((db::data_dir() / db::PICTURES_DIR).string());
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("no se pudo crear la carpeta %1").arg(folder);
    }
    if (!io::is_regular_file(source)) {
        return QStringLiteral("%1 %2").arg(source, io::NOT_A_REGULAR_FILE);
    }
    const QString target = picture_file(name, ext);
    try {
        // The stored picture stays until the copy is complete, and comes back if the pictures of
        // the other kinds cannot go.
        io::FileCopy copy;
        copy.copy(source, target);
        for (const char* old_ext : PICTURE_EXTENSIONS) {
            const QString old = picture_file(name, QLatin1String(old_ext));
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
