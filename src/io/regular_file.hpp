#pragma once
// Pictures and attachments are read only from regular files: opening a FIFO waits for a writer
// and a device may never end, either of which would freeze the window.

#include <QFile>
#include <QString>

#include <filesystem>
#include <system_error>

namespace io {

/// True when path names a regular file (a symbolic link to one counts).
inline bool is_regular_file(const QString& path) {
    std::error_code ec;
    return !path.isEmpty() &&
           std::filesystem::is_regular_file(QFile::encodeName(path).toStdString(), ec);
}

/// Why a chosen path that is not a regular file is refused, to follow the file's name.
inline const QString NOT_A_REGULAR_FILE =
    QStringLiteral("no es un archivo normal (es una carpeta, una tubería o un dispositivo)");

} // namespace io
