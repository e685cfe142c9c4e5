#include "simulation/body_names.hpp"

#include <utility>

namespace sim {

std::string display_name(std::string_view stored) {
    // The seed rows' names written without their accents (bodies, places, ocean regions).
    static constexpr std::pair<std::string_view, std::string_view> SPELLED[] = {
        {body::JUPITER, "Júpiter"},
        {body::PLUTO, "Plutón"},
        {"Titan", "Titán"},
        {"Malaga", "Málaga"},
        {"Oceano Atlantico", "Océano Atlántico"},
        {"Oceano Pacifico", "Océano Pacífico"},
        {"Oceano Indico", "Océano Índico"},
        {"Oceano Artico", "Océano Ártico"},
        {"Oceano Antartico", "Océano Antártico"},
    };
    for (const auto& [key, shown] : SPELLED) {
        if (stored == key) {
            return std::string(shown);
        }
    }
    return std::string(stored);
}

} // namespace sim
