#pragma once
// A copy of a body model reduced to the bodies a calculation follows. Every body is propagated on
// its own and offset by its parents, so the kept bodies, the Moon and the Sun come out bit for bit
// as in the whole model while the cost no longer grows with an imported catalogue.

#include "simulation/solar_system.hpp"

#include <vector>

namespace events {

struct ModelSubset {
    sim::SolarSystem model;
    /// Index in `model` of each requested body, in the order requested; -1 for a request of -1.
    std::vector<int> index;
};

/// Copies `full` keeping only the bodies at `wanted` (indices into full.bodies(), -1 ignored),
/// their chains of parents and the first body named "Tierra" with its parents (the Moon is placed
/// about it), in their original order. The copy is Sun-centred (`central` "Sol").
ModelSubset subset_model(const sim::SolarSystem& full, const std::vector<int>& wanted);

} // namespace events
