#include "astro/constellation.hpp"

#include "astro/constellation_table.hpp"
#include "io/csv.hpp"

#include <erfa.h>
#include <erfam.h>

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace astro {
namespace {

struct Strip {
    double ra_low_h;
    double ra_high_h;
    double dec_low_deg;
    std::string abbr;
};

double number(const std::string& text) {
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) {
        throw std::runtime_error("constellation boundaries: bad number \"" + text + "\"");
    }
    return v;
}

// Roman (1987), "Identification of a constellation from a position", PASP 99, 695 (CDS VI/42):
// each row is a strip from a lower declination up to the rows above it, in order of decreasing
// lower declination; the first row that holds a B1875.0 position names its constellation.
const std::vector<Strip>& strips() {
    static const std::vector<Strip> table = [] {
        std::vector<Strip> out;
        const auto rows = csv::parse(detail::CONSTELLATION_BOUNDARIES_CSV);
        for (std::size_t i = 1; i < rows.size(); ++i) { // the first row is the header
            const auto& r = rows[i];
            if (r.size() == 1 && r[0].empty()) {
                continue;
            }
            if (r.size() != 4) {
                throw std::runtime_error("constellation boundaries: a row without four fields");
            }
            out.push_back({number(r[0]), number(r[1]), number(r[2]), r[3]});
        }
        return out;
    }();
    return table;
}

// Mean equator and equinox J2000.0 to B1875.0, IAU 1976 precession.
struct ToB1875 {
    double m[3][3];
    ToB1875() {
        double d1 = 0.0;
        double d2 = 0.0;
        eraEpb2jd(1875.0, &d1, &d2);
        eraPmat76(d1, d2, m);
    }
};

const std::array<std::pair<const char*, const char*>, 88> NAMES_ES{{
    {"And", "Andrómeda"},
    {"Ant", "Máquina Neumática"},
    {"Aps", "Ave del Paraíso"},
    {"Aql", "Águila"},
    {"Aqr", "Acuario"},
    {"Ara", "Altar"},
    {"Ari", "Aries"},
    {"Aur", "Auriga"},
    {"Boo", "Boyero"},
    {"Cae", "Cincel"},
    {"Cam", "Jirafa"},
    {"Cnc", "Cáncer"},
    {"CVn", "Perros de Caza"},
    {"CMa", "Can Mayor"},
    {"CMi", "Can Menor"},
    {"Cap", "Capricornio"},
    {"Car", "Quilla"},
    {"Cas", "Casiopea"},
    {"Cen", "Centauro"},
    {"Cep", "Cefeo"},
    {"Cet", "Ballena"},
    {"Cha", "Camaleón"},
    {"Cir", "Compás"},
    {"Col", "Paloma"},
    {"Com", "Cabellera de Berenice"},
    {"CrA", "Corona Austral"},
    {"CrB", "Corona Boreal"},
    {"Crv", "Cuervo"},
    {"Crt", "Copa"},
    {"Cru", "Cruz del Sur"},
    {"Cyg", "Cisne"},
    {"Del", "Delfín"},
    {"Dor", "Dorado"},
    {"Dra", "Dragón"},
    {"Equ", "Caballo Menor"},
    {"Eri", "Erídano"},
    {"For", "Horno"},
    {"Gem", "Géminis"},
    {"Gru", "Grulla"},
    {"Her", "Hércules"},
    {"Hor", "Reloj"},
    {"Hya", "Hidra"},
    {"Hyi", "Hidra Macho"},
    {"Ind", "Indio"},
    {"Lac", "Lagarto"},
    {"Leo", "Leo"},
    {"LMi", "León Menor"},
    {"Lep", "Liebre"},
    {"Lib", "Libra"},
    {"Lup", "Lobo"},
    {"Lyn", "Lince"},
    {"Lyr", "Lira"},
    {"Men", "Mesa"},
    {"Mic", "Microscopio"},
    {"Mon", "Unicornio"},
    {"Mus", "Mosca"},
    {"Nor", "Escuadra"},
    {"Oct", "Octante"},
    {"Oph", "Ofiuco"},
    {"Ori", "Orión"},
    {"Pav", "Pavo"},
    {"Peg", "Pegaso"},
    {"Per", "Perseo"},
    {"Phe", "Fénix"},
    {"Pic", "Pintor"},
    {"Psc", "Piscis"},
    {"PsA", "Pez Austral"},
    {"Pup", "Popa"},
    {"Pyx", "Brújula"},
    {"Ret", "Retículo"},
    {"Sge", "Flecha"},
    {"Sgr", "Sagitario"},
    {"Sco", "Escorpio"},
    {"Scl", "Escultor"},
    {"Sct", "Escudo"},
    {"Ser", "Serpiente"},
    {"Sex", "Sextante"},
    {"Tau", "Tauro"},
    {"Tel", "Telescopio"},
    {"Tri", "Triángulo"},
    {"TrA", "Triángulo Austral"},
    {"Tuc", "Tucán"},
    {"UMa", "Osa Mayor"},
    {"UMi", "Osa Menor"},
    {"Vel", "Vela"},
    {"Vir", "Virgo"},
    {"Vol", "Pez Volador"},
    {"Vul", "Zorra"},
}};

} // namespace

std::string constellation_abbr(double ra_hours, double dec_deg) {
    static ToB1875 precession; // never changed; ERFA takes the matrix as non-const
    double p[3];
    eraS2c(ra_hours * (ERFA_D2PI / 24.0), dec_deg * ERFA_DD2R, p);
    double q[3];
    eraRxp(precession.m, p, q);
    double ra = 0.0;
    double dec = 0.0;
    eraC2s(q, &ra, &dec);
    return constellation_abbr_b1875(eraAnp(ra) * (24.0 / ERFA_D2PI), dec * ERFA_DR2D);
}

std::string constellation_abbr_b1875(double ra_hours, double dec_deg) {
    for (const Strip& s : strips()) {
        if (dec_deg >= s.dec_low_deg && ra_hours >= s.ra_low_h && ra_hours < s.ra_high_h) {
            return s.abbr;
        }
    }
    return {}; // only for a position off the sphere: the last strip is the whole sky
}

std::string constellation_name_es(std::string_view abbr) {
    for (const auto& [a, name] : NAMES_ES) {
        if (abbr == a) {
            return name;
        }
    }
    return {};
}

std::string constellation_es(double ra_hours, double dec_deg) {
    return constellation_name_es(constellation_abbr(ra_hours, dec_deg));
}

} // namespace astro
