#pragma once
// The companion's `eclipses`: every eclipse of a run of years with what is seen of it from one
// place, one CSV row per eclipse.

#include "planner/night.hpp"
#include "simulation/solar_system.hpp"

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

/// The columns `eclipses` writes, in order.
const std::vector<std::string>& eclipse_columns();

/// Writes the header and one row per eclipse whose greatest instant falls in the years from_year
/// to to_year (UTC), in time order, with its local circumstances from `place` on the clock of
/// `zone`. Contacts that happen with the Sun or the Moon below the horizon are left empty, as is
/// every contact of an eclipse not seen from there.
void write_eclipses(std::ostream& out, const sim::SolarSystem& model,
                    const planner::ObserverSite& place, const planner::Zone& zone, int from_year,
                    int to_year);

} // namespace cli
