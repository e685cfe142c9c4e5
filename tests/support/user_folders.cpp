#include "support/user_folders.hpp"

#include "database/data_folder.hpp"

#include <QByteArray>

namespace testing_support {

void use_own_user_folders(const QString& base) {
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (base + QStringLiteral("/cache")).toLocal8Bit());
    qunsetenv(db::DATA_DIR_VARIABLE);
}

} // namespace testing_support
