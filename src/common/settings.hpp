#pragma once
// What the program remembers between runs, kept in the application's settings (QSettings under
// the organisation and application name: ~/.config/Astralda/Astralda.conf on Linux): the windows'
// size and place and their splitters, the folders files were last exported to, and the choices
// of the main window. "Restablecer ajustes" forgets all of it.

#include <QString>
#include <QVariant>

class QSplitter;
class QWidget;

namespace settings {

/// The stored value of key, or fallback when none is stored.
QVariant value(const QString& key, const QVariant& fallback = {});
void set_value(const QString& key, const QVariant& value);

/// Gives window the size and place it had when last closed under key (and the sizes of its
/// splitters that have an object name), and from now on keeps them whenever it is closed or
/// hidden and a splitter moves.
void keep_layout(QWidget* window, const QString& key);

/// Where a save dialog of the kind opens: the file name in the folder a file of that kind was
/// last saved to, or the file name alone when none was.
QString export_start(const QString& kind, const QString& file_name);
/// Keeps the folder of path as the last one a file of the kind was saved to (nothing for an empty
/// path: a cancelled dialog).
void remember_export(const QString& kind, const QString& path);

/// Forgets every setting: the next start, and every window opened from now on, has the defaults.
void reset_all();

} // namespace settings
