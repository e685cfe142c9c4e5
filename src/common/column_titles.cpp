#include "common/column_titles.hpp"

#include "observations/equipment.hpp"

#include <QHash>
#include <QLatin1String>

namespace {

struct Title {
    const char* column;
    const char* title;
};

// Titles shared by every table; a table's own entry below wins over these.
const Title COMMON[] = {
    {"id", "Nº"},
    {"name", "Nombre"},
    {"class", "Clase"},
    {"type", "Tipo"},
    {"subtype", "Subtipo"},
    {"description", "Descripción"},
    {"country", "País"},
    {"lat", "Latitud (°)"},
    {"lon", "Longitud (°)"},
    {"lat_deg", "Latitud (°)"},
    {"lon_deg", "Longitud (°)"},
    {"tz", "Huso horario (h)"},
    {"jd", "Fecha (JD)"},
    {"utc", "Fecha (UTC)"},
    {"a_au", "a (UA)"},
    {"a", "a (UA)"},
    {"e", "e"},
    {"i_deg", "i (°)"},
    {"Omega_deg", "Ω (°)"},
    {"arg_peri_deg", "ω (°)"},
    {"h_mag", "H (mag)"},
    {"g_slope", "G"},
    {"m1_mag", "M1 (mag)"},
    {"k1", "K1"},
    {"M0_deg", "M0 (°)"},
    {"epoch_jd", "Época (JD)"},
    {"mass_kg", "Masa (kg)"},
    {"radius_km", "Radio (km)"},
    {"magnitude", "Magnitud"},
    {"start_jd", "Inicio (JD)"},
    {"max_jd", "Máximo (JD)"},
    {"end_jd", "Fin (JD)"},
    {"start_utc", "Inicio (UTC)"},
    {"max_utc", "Máximo (UTC)"},
    {"end_utc", "Fin (UTC)"},
    {"session_id", "Sesión"},
    {"object_id", "Objeto"},
    {"observation_id", "Observación"},
    {"location_id", "Ubicación"},
    {"category_id", "Categoría"},
    {"ra_deg", "A.R. (°)"},
    {"dec_deg", "Dec. (°)"},
    {"azimuth_deg", "Azimut (°)"},
    {"altitude_deg", "Altura (°)"},
    {"notes", "Notas"},
    {"path", "Archivo"},
    {"format", "Formato"},
};

struct TableTitles {
    const char* table;
    Title title;
};

const TableTitles BY_TABLE[] = {
    {"system_orbits", {"precession_deg_per_century", "Precesión (°/siglo)"}},
    {"satellites", {"parent", "Planeta"}},
    {"satellites", {"a_rel", "a (UA)"}},
    {"satellites", {"period_days", "Periodo (días)"}},
    {"satellites", {"color_r", "Color R"}},
    {"satellites", {"color_g", "Color G"}},
    {"satellites", {"color_b", "Color B"}},
    {"features", {"gravity", "Gravedad (m/s²)"}},
    {"features", {"rot_hours", "Rotación (h)"}},
    {"features", {"orb_days", "Periodo orbital (días)"}},
    {"features", {"atmosphere", "Atmósfera"}},
    {"features", {"axial_tilt_deg", "Inclinación axial (°)"}},
    {"features", {"density_gcc", "Densidad (g/cm³)"}},
    {"features", {"albedo", "Albedo"}},
    {"features", {"escape_kms", "Velocidad de escape (km/s)"}},
    {"features", {"composition", "Composición"}},
    {"ephemerides", {"object", "Objeto"}},
    {"sun_events", {"date_jd", "Fecha (JD)"}},
    {"sun_events", {"sunrise_jd", "Salida del Sol (JD)"}},
    {"sun_events", {"sunrise_utc", "Salida del Sol (UTC)"}},
    {"sun_events", {"sunset_jd", "Puesta del Sol (JD)"}},
    {"sun_events", {"sunset_utc", "Puesta del Sol (UTC)"}},
    {"sun_events", {"solar_noon_jd", "Mediodía solar (JD)"}},
    {"sun_events", {"solar_noon_utc", "Mediodía solar (UTC)"}},
    {"eclipses_global", {"local_place", "Lugar"}},
    {"eclipses_global", {"local_kind", "Visto desde el lugar"}},
    {"eclipses_global", {"local_start", "Inicio (hora local)"}},
    {"eclipses_global", {"local_central_start", "Inicio total/anular (hora local)"}},
    {"eclipses_global", {"local_max", "Máximo (hora local)"}},
    {"eclipses_global", {"local_central_end", "Fin total/anular (hora local)"}},
    {"eclipses_global", {"local_end", "Fin (hora local)"}},
    {"eclipses_global", {"local_duration_s", "Duración total/anular (s)"}},
    {"eclipses_global", {"local_magnitude", "Magnitud en el lugar"}},
    {"eclipses_global", {"local_obscuration", "Fracción del Sol cubierta"}},
    {"eclipses_global", {"local_altitude_deg", "Altura en el máximo (°)"}},
    {"eclipses_global", {"local_summary", "Qué se ve"}},
    {"stars", {"hip_id", "Nº Hipparcos"}},
    {"stars", {"ra_hours", "A.R. (h)"}},
    {"stars", {"color_bv", "Índice B-V"}},
    {"seasons", {"name", "Estación"}},
    {"lunar_phases", {"type", "Fase"}},
    {"obs_sessions", {"date_utc", "Fecha (UTC)"}},
    {"obs_sessions", {"date_jd", "Fecha (JD)"}},
    {"obs_objects", {"object_name", "Objeto"}},
    {"obs_objects", {"composition", "Composición"}},
    {"obs_images", {"bmp_path", "Archivo BMP"}},
    {"obs_observations", {"telescope_id", "Telescopio"}},
    {"obs_observations", {"binocular_id", "Prismáticos"}},
    {"obs_observations", {"eyepiece_id", "Ocular"}},
    {"obs_observations", {"lens_id", "Lente"}},
    {"obs_observations", {"filter_id", "Filtro"}},
    {"obs_observations", {"camera_id", "Cámara"}},
    {"obs_observations", {"magnification", "Aumentos"}},
    {"obs_observations", {"seeing", "Seeing (Antoniadi)"}},
    {"obs_observations", {"sky_nelm", "Magnitud límite a simple vista"}},
    {"obs_observations", {"sky_sqm", "SQM (mag/arcsec²)"}},
    {"obs_observations", {"rating", "Valoración"}},
    {"obs_spectra", {"source_path", "Imagen de origen"}},
    {"obs_spectra", {"csv_path", "Archivo CSV"}},
    {"obs_spectra", {"center_row", "Fila central"}},
    {"obs_spectra", {"calibration_a", "Calibración a (nm/px)"}},
    {"obs_spectra", {"calibration_b", "Calibración b (nm)"}},
};

QString key(const char* table, const char* column) {
    return QString::fromUtf8(table) + QLatin1Char('.') + QString::fromUtf8(column);
}

const QHash<QString, QString>& titles() {
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const Title& t : COMMON) {
            m.insert(key("", t.column), QString::fromUtf8(t.title));
        }
        for (const TableTitles& t : BY_TABLE) {
            m.insert(key(t.table, t.title.column), QString::fromUtf8(t.title.title));
        }
        return m;
    }();
    return map;
}

} // namespace

QString column_title(const QString& table, const QString& column) {
    // The equipment's columns are titled where their rules are kept.
    if (const auto* eq = observations::find_equipment_table(table.toStdString())) {
        for (const auto& c : eq->columns) {
            if (column == QLatin1String(c.column)) {
                return QString::fromUtf8(c.label);
            }
        }
    }
    const auto& map = titles();
    const auto own = map.constFind(table + QLatin1Char('.') + column);
    if (own != map.constEnd()) {
        return *own;
    }
    return map.value(QLatin1Char('.') + column);
}

bool column_is_internal_id(const QString& table, const QString& column) {
    // The catalogue, orbit, location, star and session numbers are referred to by users (a
    // session's report is named after its number); the other diary rows and the events' rows are
    // referred to by nobody.
    return column == QLatin1String("id") &&
           ((table.startsWith(QLatin1String("obs_")) && table != QLatin1String("obs_sessions")) ||
            table.startsWith(QLatin1String("eq_")) ||
            table == QLatin1String("lunar_phases") || table == QLatin1String("sun_events") ||
            table == QLatin1String("eclipses_global") || table == QLatin1String("seasons"));
}

std::optional<ColumnRelation> column_relation(const QString& table, const QString& column) {
    struct Relation {
        const char* column;
        const char* table;
        const char* display;
    };
    // An observation has no name: its time tells it from the others of its session.
    static const Relation RELATIONS[] = {
        {"location_id", "observer_locations", "name"},
        {"session_id", "obs_sessions", "name"},
        {"object_id", "obs_objects", "object_name"},
        {"observation_id", "obs_observations", "utc"},
        {"category_id", "obs_categories", "name"},
        {"telescope_id", "eq_telescopes", "name"},
        {"binocular_id", "eq_binoculars", "name"},
        {"eyepiece_id", "eq_eyepieces", "name"},
        {"lens_id", "eq_lenses", "name"},
        {"filter_id", "eq_filters", "name"},
        {"camera_id", "eq_cameras", "name"},
    };
    // Only the diary's tables hold such keys.
    if (!table.startsWith(QLatin1String("obs_"))) {
        return std::nullopt;
    }
    for (const Relation& r : RELATIONS) {
        if (column == QLatin1String(r.column)) {
            return ColumnRelation{QString::fromLatin1(r.table), QStringLiteral("id"),
                                  QString::fromLatin1(r.display)};
        }
    }
    return std::nullopt;
}
