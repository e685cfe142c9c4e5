#include "simulation/belt.hpp"

#include "simulation/kepler.hpp"

#include <cmath>

namespace sim {

Mt19937::Mt19937(const std::vector<std::uint32_t>& key) {
    init_genrand(19650218U);
    std::size_t i = 1;
    std::size_t j = 0;
    const std::size_t n = mt_.size();
    for (std::size_t k = std::max(n, key.size()); k > 0; --k) {
        mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525U)) + key[j] +
                 static_cast<std::uint32_t>(j);
        ++i;
        ++j;
        if (i >= n) {
            mt_[0] = mt_[n - 1];
            i = 1;
        }
        if (j >= key.size()) {
            j = 0;
        }
    }
    for (std::size_t k = n - 1; k > 0; --k) {
        mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941U)) -
                 static_cast<std::uint32_t>(i);
        ++i;
        if (i >= n) {
            mt_[0] = mt_[n - 1];
            i = 1;
        }
    }
    mt_[0] = 0x80000000U; // MSB is 1, assuring a non-zero initial array
}

void Mt19937::init_genrand(std::uint32_t s) {
    mt_[0] = s;
    for (mti_ = 1; mti_ < 624; ++mti_) {
        mt_[mti_] = 1812433253U * (mt_[mti_ - 1] ^ (mt_[mti_ - 1] >> 30)) +
                    static_cast<std::uint32_t>(mti_);
    }
}

std::uint32_t Mt19937::next_u32() {
    constexpr int N = 624;
    constexpr int M = 397;
    constexpr std::uint32_t MATRIX_A = 0x9908b0dfU;
    constexpr std::uint32_t UPPER = 0x80000000U;
    constexpr std::uint32_t LOWER = 0x7fffffffU;
    if (mti_ >= N) {
        int kk = 0;
        for (; kk < N - M; ++kk) {
            const std::uint32_t y = (mt_[kk] & UPPER) | (mt_[kk + 1] & LOWER);
            mt_[kk] = mt_[kk + M] ^ (y >> 1) ^ ((y & 1U) ? MATRIX_A : 0U);
        }
        for (; kk < N - 1; ++kk) {
            const std::uint32_t y = (mt_[kk] & UPPER) | (mt_[kk + 1] & LOWER);
            mt_[kk] = mt_[kk + (M - N)] ^ (y >> 1) ^ ((y & 1U) ? MATRIX_A : 0U);
        }
        const std::uint32_t y = (mt_[N - 1] & UPPER) | (mt_[0] & LOWER);
        mt_[N - 1] = mt_[M - 1] ^ (y >> 1) ^ ((y & 1U) ? MATRIX_A : 0U);
        mti_ = 0;
    }
    std::uint32_t y = mt_[mti_++];
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= (y >> 18);
    return y;
}

double Mt19937::next_res53() {
    const std::uint32_t a = next_u32() >> 5;
    const std::uint32_t b = next_u32() >> 6;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

std::vector<BeltSeed> generate_belt_seeds() {
    constexpr double TWO_PI = 6.283185307179586;
    Mt19937 rng({12345U});
    auto uniform = [&rng](double lo, double hi) { return lo + (hi - lo) * rng.next_res53(); };
    std::vector<BeltSeed> rows;
    rows.reserve(3300);
    auto add = [&](const char* type, double a_min, double a_max, double e_max) {
        BeltSeed s;
        s.type = type;
        s.a = uniform(a_min, a_max);
        s.e = uniform(0.0, e_max);
        s.n = mean_motion(s.a);
        s.theta0 = uniform(0.0, TWO_PI);
        rows.push_back(std::move(s));
    };
    for (int k = 0; k < 600; ++k) {
        add("main", 2.1, 3.3, 0.15);
    }
    static constexpr double families[7][2] = {{1.78, 2.0}, {2.1, 2.3},  {2.5, 2.7}, {2.8, 2.9},
                                              {3.0, 3.05}, {3.1, 3.25}, {3.4, 3.6}};
    for (const auto& f : families) {
        for (int k = 0; k < 300; ++k) {
            add("main", f[0], f[1], 0.2);
        }
    }
    for (int k = 0; k < 600; ++k) {
        add("kuiper", 30.0, 50.0, 0.25);
    }
    return rows;
}

} // namespace sim
