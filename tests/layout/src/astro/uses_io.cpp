// A core folder reaching into io: against the graph.
#include "io/csv.hpp"
