#pragma once
// Whole files written beside their target and renamed over it only when complete: a full disk or
// a read-only folder never leaves half a file, nor destroys the one the user already had.

#include <QByteArray>
#include <QString>

namespace io {

/// Writes `bytes` to `path` that way. Returns the reason when it could not (the target is then
/// untouched), else an empty text.
QString save_file(const QString& path, const QByteArray& bytes);

} // namespace io
