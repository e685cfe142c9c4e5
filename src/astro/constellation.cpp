#include "astro/constellation.hpp"

#include "astro/constellation_table.hpp"

#include <erfa.h>
#include <erfam.h>

#include <array>
#include <utility>

namespace astro {
namespace {

using detail::CONSTELLATION_STRIPS;
using detail::ConstellationStrip;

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
    // The strips run in order of decreasing lower declination: the first that holds a B1875.0
    // position names its constellation.
    for (const ConstellationStrip& s : CONSTELLATION_STRIPS) {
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
