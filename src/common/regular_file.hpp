#pragma once
// The regular-file check lives with the file helpers of the core; windows use it by these names.

#include "io/regular_file.hpp"

using io::is_regular_file;
using io::NOT_A_REGULAR_FILE;
