#pragma once
#include "forms/search_form.hpp"
#include "simulation/solar_system.hpp"
