#include "events/model_subset.hpp"
#include "simulation/body_names.hpp"

#include <cstddef>

namespace events {

ModelSubset subset_model(const sim::SolarSystem& full, const std::vector<int>& wanted) {
    const std::size_t count = full.bodies().size();
    std::vector<bool> keep(count, false);
    auto keep_chain = [&](int i) {
        // A body already kept ends the walk, so even a malformed chain cannot loop.
        while (i >= 0 && static_cast<std::size_t>(i) < count &&
               !keep[static_cast<std::size_t>(i)]) {
            keep[static_cast<std::size_t>(i)] = true;
            i = full.parent_of()[static_cast<std::size_t>(i)];
        }
    };
    for (int i : wanted) {
        keep_chain(i);
    }
    keep_chain(full.index_of(sim::body::EARTH));

    ModelSubset out{full, {}};
    sim::SolarSystem& m = out.model;
    m.set_central(sim::body::SUN);
    m.clear_bodies();
    // Indices first, so that a parent listed after its child (which the loader never produces)
    // still maps to its kept copy and the one-pass offsets add up as in the whole model.
    std::vector<int> new_index(count, -1);
    int next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (keep[i]) {
            new_index[i] = next++;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!keep[i]) {
            continue;
        }
        const int p = full.parent_of()[i];
        m.add_body(full.bodies()[i], full.elements()[i],
                   p >= 0 && static_cast<std::size_t>(p) < count
                       ? new_index[static_cast<std::size_t>(p)]
                       : p,
                   full.positions()[i]);
    }
    for (int i : wanted) {
        out.index.push_back(i >= 0 && static_cast<std::size_t>(i) < count
                                ? new_index[static_cast<std::size_t>(i)]
                                : -1);
    }
    return out;
}

} // namespace events
