#pragma once
// The imaging module (imaging/imaging.hpp) as the windows reach it: found beside the program and
// loaded the first time a picture is read or written or a camera opened, then kept for the life
// of the process.

#include "imaging/imaging.hpp"

#include <QString>

/// Where a module of the program's, by its file name, is looked for: in the program's own folder,
/// else in the folder above it (where the build tree's test and benchmark programs, one folder
/// down, find it), else in the installed program's private library folder.
QString program_module_path(const QString& file);

/// Where the imaging module is looked for (program_module_path).
QString imaging_module_path();

/// The module's functions, loaded on the first call. Throws std::runtime_error with a Spanish
/// message naming the file when the module cannot be loaded or is of another build.
const imaging::Api& imaging_api();
