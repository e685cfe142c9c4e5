#pragma once
// No test may read or write the user's own data or settings: each test program points the
// platform's user folders (and so the default data folder and the settings) into a folder of its
// own, inherited by the programs it starts, and ignores a data folder the user named.

#include <QString>

namespace testing_support {

/// Points XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME into base and clears
/// ASTRALDA_DATA_DIR.
void use_own_user_folders(const QString& base);

} // namespace testing_support
