#pragma once
// The names that identify the bodies the program treats specially. They are keys in the database
// and in every model, compared exactly and case-sensitively; the UI shows them through
// display_name.

#include <string>
#include <string_view>

namespace sim::body {

inline constexpr char SUN[] = "Sol"; ///< not a loaded body: the origin of a Sun-centred frame
inline constexpr char MERCURY[] = "Mercurio";
inline constexpr char VENUS[] = "Venus";
inline constexpr char EARTH[] = "Tierra";
inline constexpr char MOON[] = "Luna";
inline constexpr char MARS[] = "Marte";
inline constexpr char JUPITER[] = "Jupiter";
inline constexpr char SATURN[] = "Saturno";
inline constexpr char URANUS[] = "Urano";
inline constexpr char NEPTUNE[] = "Neptuno";
inline constexpr char PLUTO[] = "Pluton";

/// Other names a user's rows give the Moon as a satellite of the Earth.
inline constexpr char MOON_EN[] = "Moon";
inline constexpr char MOON_OF_EARTH[] = "Luna (Tierra)";

} // namespace sim::body

namespace sim {

/// The name a stored name is shown by: the Spanish spelling of a seed name stored without its
/// accents ("Jupiter": "Júpiter", "Pluton": "Plutón", "Malaga": "Málaga", "Titan": "Titán",
/// "Oceano Pacifico": "Océano Pacífico"); any other name as it is. The stored keys never change.
std::string display_name(std::string_view stored);

} // namespace sim
