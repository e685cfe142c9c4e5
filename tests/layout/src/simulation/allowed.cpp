#include "astro/angles.hpp"
#include "io/number_text.hpp"
