// The information panel's texts, checked against values computed here from the model by other
// means (hypot, vis-viva, a rotation to the equator, the phase angle by atan2).
#include "app/info_panel.hpp"
#include "astro/constellation.hpp"
#include "astro/coordinate_text.hpp"
#include "astro/magnitude.hpp"
#include "events/lunar_seasons.hpp"
#include "store/model_store.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double JD = 2460400.25;
constexpr double KM = 149597870.7;
constexpr double EPS_DEG = 23.4392911;
constexpr double PI_ = 3.141592653589793;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The number that follows `prefix` on the line (grouping stops removed when asked).
double number_after(const std::string& line, const std::string& prefix, bool grouped = false) {
    EXPECT_TRUE(starts_with(line, prefix)) << line;
    std::string rest = line.substr(std::min(prefix.size(), line.size()));
    if (grouped) {
        std::string digits;
        for (char c : rest) {
            if (c == '.') {
                continue;
            }
            if (c == ' ') {
                break;
            }
            digits += c;
        }
        rest = digits;
    }
    // Read with from_chars: strtod would follow the process locale and stop at the point.
    const std::size_t start = rest.find_first_not_of(" +");
    const char* first = rest.c_str() + std::min(start, rest.size());
    double v = 0.0;
    std::from_chars(first, rest.c_str() + rest.size(), v);
    return v;
}

struct Vec {
    double x, y, z;
};
Vec sub(const sim::Vec3& a, const sim::Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double norm(const Vec& v) {
    return std::hypot(v.x, v.y, v.z);
}

// Right ascension in hours and declination in degrees of an ecliptic vector.
std::pair<double, double> equatorial(const Vec& v) {
    const double e = EPS_DEG * PI_ / 180;
    const double y = v.y * std::cos(e) - v.z * std::sin(e);
    const double z = v.y * std::sin(e) + v.z * std::cos(e);
    double ra = std::atan2(y, v.x) * 12 / PI_;
    if (ra < 0) {
        ra += 24;
    }
    return {ra, std::atan2(z, std::hypot(v.x, y)) * 180 / PI_};
}

// Seconds written after `mark`, read with from_chars (sscanf's %lf follows the process locale).
double seconds_after(const std::string& line, const std::string& mark) {
    const std::size_t at = line.rfind(mark);
    EXPECT_NE(at, std::string::npos) << line;
    double s = 0;
    const char* first = line.c_str() + std::min(at + mark.size(), line.size());
    std::from_chars(first, line.c_str() + line.size(), s);
    return s;
}
// The observer's line "A.R.: 06h 45m 08.9s, Dec.: −16° 42′ 58″" back to hours and degrees.
std::pair<double, double> position_of_line(const std::string& line) {
    int h = 0, m = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "A.R.: %2dh %2dm ", &h, &m), 2) << line;
    const double ra = h + m / 60.0 + seconds_after(line, "m ") / 3600.0;
    const std::size_t at = line.find(", Dec.: ");
    EXPECT_NE(at, std::string::npos) << line;
    std::string dec_text = line.substr(std::min(at + 8, line.size()));
    const bool south = dec_text.starts_with("−");
    dec_text.erase(0, south ? std::string("−").size() : 1);
    int d = 0, dm = 0, ds = 0;
    EXPECT_EQ(std::sscanf(dec_text.c_str(), "%2d° %2d′ %2d″", &d, &dm, &ds), 3) << line;
    const double dec = d + dm / 60.0 + ds / 3600.0;
    return {ra, south ? -dec : dec};
}

// The three position lines of the panel: as an observer reads it, in decimal units, and the
// constellation.
void expect_position_lines(const std::vector<std::string>& l, std::size_t first, double ra,
                           double dec) {
    ASSERT_GT(l.size(), first + 2);
    const auto [h, d] = position_of_line(l[first]);
    EXPECT_NEAR(h, ra, 0.051 / 3600);
    EXPECT_NEAR(d, dec, 0.51 / 3600);
    EXPECT_EQ(l[first], astro::observer_coordinates(ra, dec));
    EXPECT_NEAR(number_after(l[first + 1], "A.R.: "), ra, 0.5e-4);
    EXPECT_NEAR(seconds_after(l[first + 1], "Dec.: "), dec, 0.5e-4);
    EXPECT_TRUE(l[first + 1].ends_with("°")) << l[first + 1];
    EXPECT_EQ(l[first + 2], "Constelación: " + astro::constellation_es(ra, dec));
}

class InfoPanelTest : public testing::Test {
protected:
    void SetUp() override { at(JD, "Sol"); }
    void at(double jd, const std::string& centre) {
        model.set_central(centre);
        model.update_positions(jd);
    }
    std::vector<std::string> panel(const std::string& name) {
        return lines_of(info::panel_text(model, name, root.db_path()));
    }
    const sim::Vec3& pos(const std::string& name) {
        return model.positions()[static_cast<std::size_t>(model.index_of(name))];
    }

    testing_support::SeededDb root;
    sim::SolarSystem model = store::load_model(root.db_path());
};

TEST(InfoFormats, NumbersAnglesAndZodiac) {
    EXPECT_EQ(info::grouped(KM), "149.597.871");
    EXPECT_EQ(info::grouped(KM * 1000), "149.597.870.700");
    EXPECT_EQ(info::grouped(999.5), "1.000"); // halves round to even, as exactly as printf
    EXPECT_EQ(info::grouped(12.0), "12");
    EXPECT_EQ(info::grouped(-1234567.0), "-1.234.567");
    // Distances: whole km below a million, whole thousands of km from there.
    EXPECT_EQ(info::distance_km(384399.6), "384.400");
    EXPECT_EQ(info::distance_km(999999.4), "999.999");
    EXPECT_EQ(info::distance_km(1000400.0), "1.000.000");
    EXPECT_EQ(info::distance_km(227943824.0), "227.944.000");
    EXPECT_EQ(info::scientific(5.97237e24), "5.97e+24");
    EXPECT_EQ(info::scientific(1.2e-5), "1.20e-05");
    EXPECT_EQ(info::fixed(0.00257, 4), "0.0026");
    EXPECT_EQ(info::fixed(2.5, 0), "2");
}

TEST_F(InfoPanelTest, SunAndUnknownNames) {
    EXPECT_EQ(info::panel_text(model, "Sol", root.db_path()),
              "Centro: Sol\n(Sistema Solar Completo)");
    EXPECT_EQ(info::panel_text(model, "Planeta X", root.db_path()), "Objeto no encontrado.");
    EXPECT_EQ(info::panel_text(model, "marte", root.db_path()), "Objeto no encontrado.");
}

TEST_F(InfoPanelTest, EarthShowsItsOrbitDistanceToTheSunAndPhysicalDataOnly) {
    const auto l = panel("Tierra");
    const double d_sun = norm(sub(pos("Tierra"), model.sun_pos()));
    ASSERT_EQ(l.size(), 16u);
    EXPECT_EQ(l[0], "Nombre: Tierra");
    EXPECT_EQ(l[1], "Inclinación (i): 0.0001°");
    EXPECT_EQ(l[2], "Excentricidad (e): 0.0167");
    EXPECT_EQ(l[3], "Semieje mayor (a): 1.0000 UA");
    // 365.25 × 1.00000011^1.5 days is just above one year.
    EXPECT_EQ(l[4], "Periodo Orbital: 1.00 años (365.3 d)");
    EXPECT_EQ(l[5], "");
    EXPECT_EQ(l[6], "[ POSICIÓN ACTUAL ]");
    EXPECT_EQ(l[7], "Distancia al Sol:");
    EXPECT_NEAR(number_after(l[8], "  - "), d_sun, 0.5e-4);
    // Beyond a million km, to the nearest thousand km; no metres.
    EXPECT_EQ(l[9], "  - " + info::distance_km(d_sun * KM) + " km");
    EXPECT_NEAR(number_after(l[9], "  - ", true), d_sun * KM, 500);
    EXPECT_EQ(l[10], "");
    EXPECT_EQ(l[11], "--- Características Físicas ---");
    EXPECT_EQ(l[12], "Masa: 5.97e+24 kg");
    EXPECT_EQ(l[13], "Radio: 6371.0 km");
    EXPECT_EQ(l[14], "Gravedad: 9.81 m/s²");
    EXPECT_EQ(l[15], "Rotación: 23.93 h");
}

TEST_F(InfoPanelTest, MarsFromTheSunAndFromTheEarth) {
    for (const char* centre : {"Sol", "Tierra", "Marte"}) {
        SCOPED_TRACE(centre);
        at(JD, centre);
        const auto l = panel("Marte");
        ASSERT_EQ(l.size(), 31u);
        EXPECT_EQ(l[0], "Nombre: Marte");
        EXPECT_EQ(l[1], "Inclinación (i): 1.8506°");
        EXPECT_EQ(l[2], "Excentricidad (e): 0.0934");
        EXPECT_EQ(l[3], "Semieje mayor (a): 1.5237 UA");
        EXPECT_EQ(l[4], "Periodo Orbital: 1.88 años (686.9 d)");
        const Vec sun_to_mars = sub(pos("Marte"), model.sun_pos());
        const double d_sun = norm(sun_to_mars);
        EXPECT_NEAR(number_after(l[8], "  - "), d_sun, 0.5e-4);
        EXPECT_NEAR(number_after(l[9], "  - ", true), d_sun * KM, 500);
        EXPECT_EQ(l[10], "Distancia a la Tierra:");
        const Vec geo = sub(pos("Marte"), pos("Tierra"));
        EXPECT_NEAR(number_after(l[11], "  - "), norm(geo), 0.5e-4);
        EXPECT_NEAR(number_after(l[12], "  - ", true), norm(geo) * KM, 500);
        EXPECT_TRUE(l[12].ends_with(".000 km")) << l[12];
        EXPECT_EQ(l[13], "");
        EXPECT_EQ(l[14], "Velocidad Orbital:");
        const double v = 29.78 * std::sqrt(2 / d_sun - 1 / 1.52366231);
        EXPECT_NEAR(number_after(l[15], "  - "), v, 0.005);
        EXPECT_NEAR(number_after(l[16], "  - ", true), v * 3600, 0.5);
        EXPECT_EQ(l[17], "");
        EXPECT_EQ(l[18], "--- Datos de Observación ---");
        const auto [ra, dec] = equatorial(geo);
        expect_position_lines(l, 19, ra, dec);
        // Phase angle at Mars between the Earth and the Sun, by atan2 of cross and dot.
        const Vec u = sub(pos("Tierra"), pos("Marte"));
        const Vec w = sub(model.sun_pos(), pos("Marte"));
        const Vec cross = {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        const double angle = std::atan2(norm(cross), u.x * w.x + u.y * w.y + u.z * w.z) * 180 / PI_;
        const double lit = (1 + std::cos(angle * PI_ / 180)) / 2 * 100;
        // The illumination once, with the phase angle under it.
        EXPECT_NEAR(number_after(l[22], "Iluminación: "), lit, 0.05 + 1e-9);
        EXPECT_NEAR(number_after(l[23], "Ángulo de Fase: "), angle, 0.05 + 1e-9);
        // Mars's phase law at these distances and this phase angle, to the tenth shown.
        const double mag = *astro::planet_magnitude(astro::Planet::Mars, {d_sun, norm(geo), angle});
        EXPECT_NEAR(number_after(l[24], "Magnitud Aparente: "), mag, 0.05 + 1e-9);
        EXPECT_EQ(l[25], "");
        EXPECT_EQ(l[26], "--- Características Físicas ---");
        EXPECT_EQ(l[27], "Masa: 6.42e+23 kg");
        EXPECT_EQ(l[28], "Radio: 3389.5 km");
        EXPECT_EQ(l[29], "Gravedad: 3.71 m/s²");
        EXPECT_EQ(l[30], "Rotación: 24.62 h");
        EXPECT_EQ(std::count_if(l.begin(), l.end(),
                                [](const std::string& s) { return s.find("lumina") != s.npos; }),
                  1);
    }
}

TEST_F(InfoPanelTest, ShortPeriodsInDaysAndSatellitesWithoutOrbitalSpeed) {
    const auto venus = panel("Venus");
    EXPECT_EQ(venus[4], "Periodo Orbital: 224.70 días");
    const auto io = panel("Io");
    EXPECT_EQ(io[4], "Periodo Orbital: 1.77 días");
    bool has_distance = false;
    for (const auto& line : io) {
        // Its distance is about Jupiter: a Sun-based speed would read hundreds of km/s.
        EXPECT_NE(line, "Velocidad Orbital:");
        has_distance = has_distance || line == "Distancia a la Tierra:";
    }
    EXPECT_TRUE(has_distance);
}

TEST_F(InfoPanelTest, MoonShowsItsFixedOrbitPhaseAndGeocentricPosition) {
    at(JD, "Tierra");
    const auto l = panel("Luna");
    ASSERT_GE(l.size(), 22u);
    const std::vector<std::string> fixed = {"Nombre: Luna",
                                            "Cuerpo Central: Tierra",
                                            "Inclinación (i): 5.140°",
                                            "Excentricidad (e): 0.0549",
                                            "Semieje mayor (a): 0.00257 UA",
                                            "Periodo Orbital: 27.32 días",
                                            "",
                                            "[ POSICIÓN ACTUAL ]",
                                            "Distancia al Sol:"};
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 9), fixed);
    const double d_sun = norm(sub(model.moon_pos(), model.sun_pos()));
    EXPECT_NEAR(number_after(l[9], "  - "), d_sun, 0.5e-4);
    EXPECT_NEAR(number_after(l[10], "  - ", true), d_sun * KM, 500);
    EXPECT_EQ(l[11], "");
    EXPECT_EQ(l[12], "[ FASE LUNAR ]");
    // The phase of the Moon as it stands: the core's one illumination and the time since the
    // last new moon.
    const events::MoonDetails moon = events::get_moon_details(model);
    EXPECT_EQ(l[13], "Fase Actual: " + moon.phase_name);
    EXPECT_NEAR(number_after(l[14], "Iluminación: "), moon.illumination_pct, 0.05 + 1e-9);
    EXPECT_NEAR(number_after(l[15], "Edad Lunar: "), moon.age_days, 0.5e-4 + 1e-9);
    EXPECT_TRUE(l[15].ends_with(" días"));
    // No physical data row for the Moon in the seed: the Moon block follows.
    EXPECT_EQ(l[16], "");
    EXPECT_EQ(l[17], "[ DATOS DE LA LUNA ]");
    EXPECT_EQ(l[18], "Distancia a la Tierra:");
    const Vec geo = sub(model.moon_pos(), pos("Tierra"));
    // Below a million km, to the nearest km.
    EXPECT_NEAR(number_after(l[19], "  - ", true), norm(geo) * KM, 0.5);
    const auto [ra, dec] = equatorial(geo);
    expect_position_lines(l, 20, ra, dec);
    // The Moon's phase law at its distance from the Earth and the Sun.
    const Vec moon_from_sun = sub(model.moon_pos(), model.sun_pos());
    const double phase_deg =
        std::acos((moon_from_sun.x * geo.x + moon_from_sun.y * geo.y + moon_from_sun.z * geo.z) /
                  (norm(moon_from_sun) * norm(geo))) *
        180 / PI_;
    ASSERT_EQ(l.size(), 24u);
    EXPECT_NEAR(number_after(l[23], "Magnitud Aparente: "),
                astro::moon_magnitude({d_sun, norm(geo), phase_deg}), 0.05 + 1e-9);
}

TEST_F(InfoPanelTest, WithoutAnEarthNoEarthPhaseOrMoonBlocks) {
    {
        sim::Body body = model.bodies()[static_cast<std::size_t>(model.index_of("Tierra"))];
        body.name = "Gaia";
        model.set_body(static_cast<std::size_t>(model.index_of("Tierra")), body);
    }
    for (const char* name : {"Marte", "Luna", "Jupiter"}) {
        for (const auto& line : panel(name)) {
            EXPECT_FALSE(starts_with(line, "Distancia a la Tierra")) << name;
            EXPECT_FALSE(starts_with(line, "Fase: ")) << name;
            EXPECT_FALSE(starts_with(line, "A.R.")) << name;
            EXPECT_NE(line, "[ DATOS DE LA LUNA ]") << name;
        }
    }
}

TEST_F(InfoPanelTest, PhysicalDataStopWhereTheyFailAndTheRestIsStillShown) {
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("UPDATE features SET gravity = NULL WHERE name = 'Marte'");
    }
    auto l = panel("Marte");
    ASSERT_EQ(l.size(), 29u);
    EXPECT_EQ(l[27], "Masa: 6.42e+23 kg");
    EXPECT_EQ(l[28], "Radio: 3389.5 km");
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE features");
    }
    l = panel("Marte");
    ASSERT_EQ(l.size(), 25u);
    EXPECT_TRUE(starts_with(l[22], "Iluminación: "));
    EXPECT_TRUE(starts_with(l[23], "Ángulo de Fase: "));
    EXPECT_TRUE(starts_with(l[24], "Magnitud Aparente: "));
}

TEST(PictureNames, StayInsideThePictureFolderAndStayDistinct) {
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"Marte", "images/Marte.png"},
        {"Sol", "images/Sol.png"},
        {"Cometa Hale-Bopp", "images/Cometa Hale-Bopp.png"},
        {"Señal ñ", "images/Señal ñ.png"},
        {"../../etc/passwd", "images/..%2F..%2Fetc%2Fpasswd.png"},
        {"..", "images/...png"},
        {"C/2020 F3", "images/C%2F2020 F3.png"},
        {"C%2F2020 F3", "images/C%252F2020 F3.png"},
        {"a\\b:c", "images/a%5Cb%3Ac.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(info::picture_path(QString::fromUtf8(c.name), ".png"), QString::fromUtf8(c.path));
    }
}

} // namespace
