#pragma once
// Generated particles of the asteroid and Kuiper belts, reproduced bit for bit on every new file.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

/// The Mersenne Twister MT19937 of Matsumoto and Nishimura, written from their reference
/// algorithm: array initialisation (init_by_array) and the 53-bit draw (genrand_res53).
class Mt19937 {
public:
    explicit Mt19937(const std::vector<std::uint32_t>& key);
    std::uint32_t next_u32();
    /// Uniform double in [0, 1) with 53-bit resolution.
    double next_res53();

private:
    void init_genrand(std::uint32_t s);
    std::array<std::uint32_t, 624> mt_{};
    int mti_ = 625;
};

struct BeltSeed {
    std::string type; ///< "main" or "kuiper"
    double a = 0.0;   ///< AU
    double e = 0.0;
    double n = 0.0;      ///< mean motion, rad/day
    double theta0 = 0.0; ///< starting angle, rad
};

/// The 3,300 belt rows in generation order (2,700 "main", then 600 "kuiper").
std::vector<BeltSeed> generate_belt_seeds();

} // namespace sim
