#pragma once
// The observer's place: one type for the stored locations, the night, the positions and the
// companion. It is defined with the topocentric functions that take it (astro/observer_site.hpp)
// and named here as the planner's own.

#include "astro/observer_site.hpp"

namespace planner {

using astro::ObserverSite;

} // namespace planner
