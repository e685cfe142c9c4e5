#pragma once
// The exact statements of the schema and of the seed inserts.

namespace db::sql {

inline constexpr const char* TABLE_SCRIPT =
    "BEGIN;\n"
    "CREATE TABLE IF NOT EXISTS catalog(id INTEGER PRIMARY KEY, name TEXT, class TEXT, a_au REAL, e REAL, i_deg REAL, Omega_deg REAL, arg_peri_deg REAL, M0_deg REAL, epoch_jd REAL);\n"
    "CREATE TABLE IF NOT EXISTS moon_orbit(a REAL, e REAL, i_deg REAL, Omega_deg REAL, arg_peri_deg REAL, M0_deg REAL, epoch_jd REAL);\n"
    "CREATE TABLE IF NOT EXISTS satellites(id INTEGER PRIMARY KEY, name TEXT, parent TEXT, a_rel REAL, e REAL, i_deg REAL, Omega_deg REAL, arg_peri_deg REAL, M0_deg REAL, epoch_jd REAL, period_days REAL, mass_kg REAL, color_r REAL, color_g REAL, color_b REAL);\n"
    "CREATE TABLE IF NOT EXISTS sun_data(mass_kg REAL, radius_km REAL, G REAL);\n"
    "CREATE TABLE IF NOT EXISTS features(name TEXT, class TEXT, mass_kg REAL, radius_km REAL, gravity REAL, rot_hours REAL, orb_days REAL, atmosphere TEXT, axial_tilt_deg REAL, density_gcc REAL, albedo REAL, escape_kms REAL, composition TEXT);\n"
    "CREATE TABLE IF NOT EXISTS images(name TEXT, path TEXT, data BLOB);\n"
    "CREATE TABLE IF NOT EXISTS geo_locations(id INTEGER PRIMARY KEY, name TEXT, country TEXT, lat REAL, lon REAL);\n"
    "CREATE TABLE IF NOT EXISTS geo_oceans(id INTEGER PRIMARY KEY, name TEXT, min_lat REAL, max_lat REAL, min_lon REAL, max_lon REAL);\n"
    "CREATE TABLE IF NOT EXISTS ephemerides(object TEXT, type TEXT, jd REAL, description TEXT);\n"
    "CREATE TABLE IF NOT EXISTS system_orbits(id INTEGER PRIMARY KEY, name TEXT, a REAL, e REAL, i_deg REAL, Omega_deg REAL, arg_peri_deg REAL, M0_deg REAL, epoch_jd REAL, precession_deg_per_century REAL);\n"
    "CREATE TABLE IF NOT EXISTS belt_seeds(type TEXT, a REAL, e REAL, n REAL, theta0 REAL);\n"
    "CREATE TABLE IF NOT EXISTS horizon_events(object TEXT, type TEXT, jd REAL, azimuth_deg REAL, lat_deg REAL, lon_deg REAL, description TEXT);\n"
    "CREATE TABLE IF NOT EXISTS eclipses(id INTEGER PRIMARY KEY, type TEXT, jd REAL, start_jd REAL, max_jd REAL, end_jd REAL, start_utc TEXT, max_utc TEXT, end_utc TEXT, subtype TEXT, lat_deg REAL, lon_deg REAL, magnitude REAL, description TEXT);\n"
    "CREATE TABLE IF NOT EXISTS eclipses_global(id INTEGER PRIMARY KEY, type TEXT, jd REAL, start_jd REAL, max_jd REAL, end_jd REAL, start_utc TEXT, max_utc TEXT, end_utc TEXT, subtype TEXT, magnitude REAL, description TEXT, local_place TEXT, local_kind TEXT, local_start TEXT, local_central_start TEXT, local_max TEXT, local_central_end TEXT, local_end TEXT, local_duration_s REAL, local_magnitude REAL, local_obscuration REAL, local_altitude_deg REAL, local_summary TEXT);\n"
    "CREATE TABLE IF NOT EXISTS seasons(id INTEGER PRIMARY KEY, name TEXT, jd REAL, utc TEXT);\n"
    "CREATE TABLE IF NOT EXISTS sun_events(id INTEGER PRIMARY KEY, date_jd REAL, sunrise_jd REAL, sunrise_utc TEXT, sunset_jd REAL, sunset_utc TEXT, solar_noon_jd REAL, solar_noon_utc TEXT, lat_deg REAL, lon_deg REAL, description TEXT);\n"
    "CREATE TABLE IF NOT EXISTS lunar_phases(id INTEGER PRIMARY KEY, type TEXT, jd REAL, utc TEXT, description TEXT);\n"
    "CREATE TABLE IF NOT EXISTS apsis_events(id INTEGER PRIMARY KEY, system TEXT, type TEXT, jd REAL, utc TEXT, distance_km REAL, description TEXT);\n"
    "CREATE TABLE IF NOT EXISTS observer_locations(id INTEGER PRIMARY KEY, name TEXT, country TEXT, lat REAL, lon REAL, tz REAL);\n"
    "CREATE TABLE IF NOT EXISTS observer_current(id INTEGER PRIMARY KEY, name TEXT, lat REAL, lon REAL, tz REAL);\n"
    "CREATE TABLE IF NOT EXISTS obs_categories(id INTEGER PRIMARY KEY, name TEXT);\n"
    "CREATE TABLE IF NOT EXISTS obs_sessions(id INTEGER PRIMARY KEY, name TEXT, location_id INTEGER, lat REAL, lon REAL, tz REAL, date_utc TEXT, date_jd REAL, start_utc TEXT, end_utc TEXT, notes TEXT);\n"
    "CREATE TABLE IF NOT EXISTS obs_objects(id INTEGER PRIMARY KEY, session_id INTEGER, object_name TEXT, mass_kg REAL, composition TEXT, description TEXT, category_id INTEGER);\n"
    "CREATE TABLE IF NOT EXISTS obs_observations(id INTEGER PRIMARY KEY, session_id INTEGER, object_id INTEGER, ra_deg REAL, dec_deg REAL, azimuth_deg REAL, altitude_deg REAL, magnitude REAL, description TEXT, jd REAL, utc TEXT);\n"
    "CREATE TABLE IF NOT EXISTS obs_images(id INTEGER PRIMARY KEY, session_id INTEGER, object_id INTEGER, observation_id INTEGER, path TEXT, format TEXT, bmp_path TEXT);\n"
    "CREATE TABLE IF NOT EXISTS obs_spectra(id INTEGER PRIMARY KEY, session_id INTEGER, object_id INTEGER, observation_id INTEGER, source_path TEXT, csv_path TEXT, center_row INTEGER, calibration_a REAL, calibration_b REAL, utc TEXT, jd REAL, description TEXT);\n"
    "CREATE TABLE IF NOT EXISTS obs_spectra_points(id INTEGER PRIMARY KEY, spectrum_id INTEGER, x REAL, intensity REAL, wavelength_nm REAL);\n"
    "CREATE TABLE IF NOT EXISTS stars(id INTEGER PRIMARY KEY, hip_id INTEGER, name TEXT, ra_hours REAL, dec_deg REAL, magnitude REAL, color_bv REAL);\n"
    "CREATE TABLE IF NOT EXISTS constellation_lines(abbr TEXT, hip1 INTEGER, hip2 INTEGER);\n"
    "COMMIT;";

/// Columns a later version added to a table of TABLE_SCRIPT: a database written before them lacks
/// them and is still the program's own; add_later_columns (database/database.hpp) adds them when
/// the table is next written.
struct LaterColumn {
    const char* table;
    const char* column;
    const char* type;
};
inline constexpr LaterColumn LATER_COLUMNS[] = {
    {"eclipses_global", "local_place", "TEXT"},
    {"eclipses_global", "local_kind", "TEXT"},
    {"eclipses_global", "local_start", "TEXT"},
    {"eclipses_global", "local_central_start", "TEXT"},
    {"eclipses_global", "local_max", "TEXT"},
    {"eclipses_global", "local_central_end", "TEXT"},
    {"eclipses_global", "local_end", "TEXT"},
    {"eclipses_global", "local_duration_s", "REAL"},
    {"eclipses_global", "local_magnitude", "REAL"},
    {"eclipses_global", "local_obscuration", "REAL"},
    {"eclipses_global", "local_altitude_deg", "REAL"},
    {"eclipses_global", "local_summary", "TEXT"},
};

inline constexpr const char* INDEX_SCRIPT =
    "BEGIN;\n"
    "CREATE INDEX IF NOT EXISTS idx_catalog_name ON catalog(name);\n"
    "CREATE INDEX IF NOT EXISTS idx_geo_name ON geo_locations(name);\n"
    "CREATE INDEX IF NOT EXISTS idx_geo_latlon ON geo_locations(lat,lon);\n"
    "CREATE INDEX IF NOT EXISTS idx_images_name ON images(name);\n"
    "CREATE INDEX IF NOT EXISTS idx_sysorb_name ON system_orbits(name);\n"
    "CREATE INDEX IF NOT EXISTS idx_belts_type ON belt_seeds(type);\n"
    "CREATE INDEX IF NOT EXISTS idx_eclipses_jd ON eclipses(jd);\n"
    "CREATE INDEX IF NOT EXISTS idx_eclipses_global_jd ON eclipses_global(jd);\n"
    "CREATE INDEX IF NOT EXISTS idx_seasons_jd ON seasons(jd);\n"
    "CREATE INDEX IF NOT EXISTS idx_sun_events_date ON sun_events(date_jd);\n"
    "CREATE INDEX IF NOT EXISTS idx_lunar_phases_jd ON lunar_phases(jd);\n"
    "CREATE INDEX IF NOT EXISTS idx_apsis_jd ON apsis_events(jd);\n"
    "CREATE INDEX IF NOT EXISTS idx_obs_loc_name ON observer_locations(name);\n"
    "CREATE INDEX IF NOT EXISTS idx_stars_mag ON stars(magnitude);\n"
    "COMMIT;";

inline constexpr const char* SEED_CATALOG_FROM_PLANETS =
    "INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,epoch_jd) "
    "SELECT name,'planet',a,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,epoch_jd FROM system_orbits;";
inline constexpr const char* INSERT_OCEAN =
    "INSERT INTO geo_oceans(name,min_lat,max_lat,min_lon,max_lon) VALUES(?,?,?,?,?)";
inline constexpr const char* INSERT_LOCATION =
    "INSERT INTO observer_locations(name,country,lat,lon,tz) VALUES(?,?,?,?,?)";
inline constexpr const char* INSERT_OBSERVER_CURRENT =
    "INSERT OR REPLACE INTO observer_current(id,name,lat,lon,tz) "
    "VALUES(1,'Madrid',40.4168,-3.7038,1.0);";
inline constexpr const char* INSERT_FEATURE = "INSERT INTO features VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)";
inline constexpr const char* INSERT_PLANET =
    "INSERT INTO system_orbits(name,a,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,epoch_jd,"
    "precession_deg_per_century) VALUES(?,?,?,?,?,?,?,?,?)";
inline constexpr const char* INSERT_SATELLITE =
    "INSERT INTO satellites(name,parent,a_rel,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,epoch_jd,"
    "period_days,color_r,color_g,color_b) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)";
inline constexpr const char* INSERT_BELT_SEED = "INSERT INTO belt_seeds VALUES(?,?,?,?,?)";
inline constexpr const char* INSERT_STAR =
    "INSERT INTO stars(id, hip_id, name, ra_hours, dec_deg, magnitude, color_bv) "
    "VALUES(?,?,?,?,?,?,?)";

// The deep-sky objects and the Milky Way's outline of the prepared catalogue. Not part of the
// table script: only the prepared catalogue (and the databases copied from it) holds them, and a
// database without them is still whole. Positions of J2000.0; magnitude NULL when the source has
// none; sizes in minutes of arc (the minor axis equal to the major for a round object).
inline constexpr const char* DEEP_SKY_SCRIPT =
    "CREATE TABLE IF NOT EXISTS dsos(id INTEGER PRIMARY KEY, designation TEXT, other TEXT, "
    "messier INTEGER, type TEXT, morph TEXT, ra_hours REAL, dec_deg REAL, magnitude REAL, "
    "major_arcmin REAL, minor_arcmin REAL, name_en TEXT, name_es TEXT);\n"
    "CREATE INDEX IF NOT EXISTS idx_dsos_mag ON dsos(magnitude);\n"
    "CREATE TABLE IF NOT EXISTS milky_way(level INTEGER, polygon INTEGER, ring INTEGER, "
    "seq INTEGER, ra_hours REAL, dec_deg REAL);\n";

// The observing list of "Esta Noche". Not part of the table script: the shipped file and files
// made before it stay untouched until the user first adds an object.
inline constexpr const char* CREATE_OBSERVING_LIST =
    "CREATE TABLE IF NOT EXISTS observing_list(id INTEGER PRIMARY KEY, name TEXT);";

// The skylines of the stored places: each place's points in order (seq from 0), removed with their
// place. Not part of the table script: a database gains them the first time a skyline is stored.
inline constexpr const char* CREATE_HORIZON_POINTS =
    "CREATE TABLE IF NOT EXISTS horizon_points(location_id INTEGER NOT NULL, seq INTEGER NOT "
    "NULL, azimuth_deg REAL NOT NULL, altitude_deg REAL NOT NULL, PRIMARY KEY(location_id, "
    "seq));\n"
    "CREATE TRIGGER IF NOT EXISTS horizon_points_of_removed_place AFTER DELETE ON "
    "observer_locations BEGIN DELETE FROM horizon_points WHERE location_id = OLD.id; END;";

// The observer's equipment and what was chosen last. Not part of the table script either: a
// database from before them opens as it is and gains them on the first write that needs them.
inline constexpr const char* CREATE_EQUIPMENT =
    "CREATE TABLE IF NOT EXISTS eq_telescopes(id INTEGER PRIMARY KEY, name TEXT, type TEXT, "
    "aperture_mm REAL, focal_length_mm REAL, obstruction_pct REAL);\n"
    "CREATE TABLE IF NOT EXISTS eq_eyepieces(id INTEGER PRIMARY KEY, name TEXT, focal_length_mm "
    "REAL, max_focal_length_mm REAL, apparent_fov_deg REAL);\n"
    "CREATE TABLE IF NOT EXISTS eq_lenses(id INTEGER PRIMARY KEY, name TEXT, factor REAL);\n"
    "CREATE TABLE IF NOT EXISTS eq_filters(id INTEGER PRIMARY KEY, name TEXT, kind TEXT);\n"
    "CREATE TABLE IF NOT EXISTS eq_cameras(id INTEGER PRIMARY KEY, name TEXT, sensor_width_mm "
    "REAL, sensor_height_mm REAL, pixel_size_um REAL, pixels_x INTEGER, pixels_y INTEGER);\n"
    "CREATE TABLE IF NOT EXISTS eq_binoculars(id INTEGER PRIMARY KEY, name TEXT, magnification "
    "REAL, aperture_mm REAL, true_field_deg REAL);\n"
    "CREATE TABLE IF NOT EXISTS eq_current(id INTEGER PRIMARY KEY CHECK (id = 1), telescope_id "
    "INTEGER, binocular_id INTEGER, eyepiece_id INTEGER, lens_id INTEGER, filter_id INTEGER, "
    "camera_id INTEGER, formula TEXT);";

// The columns an observation gained with the equipment, added to the diaries of older versions
// (name and declared type).
inline constexpr const char* OBSERVATION_EQUIPMENT_COLUMNS[][2] = {
    {"telescope_id", "INTEGER"}, {"binocular_id", "INTEGER"}, {"eyepiece_id", "INTEGER"},
    {"lens_id", "INTEGER"},      {"filter_id", "INTEGER"},    {"camera_id", "INTEGER"},
    {"magnification", "REAL"},   {"seeing", "INTEGER"},       {"sky_nelm", "REAL"},
    {"sky_sqm", "REAL"},         {"rating", "INTEGER"},
};

} // namespace db::sql
