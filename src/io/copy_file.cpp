/*
 * Carries out a change made of folder creations and file copies, so that it can be taken back
 * until keep() is called. make_folder and copy record each thing they did in two lists: the
 * folders created, and each placed target with where its replaced file was moved. The destructor
 * walks those lists backwards to undo them. keep() deletes the moved-aside originals and sets a
 * flag that makes the destructor do nothing. CopyError carries the failed step and its path, with
 * a Spanish what() built from them.
 */
#include "io/copy_file.hpp"

#include "io/regular_file.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace io {

namespace {

std::string default_message(CopyError::Kind kind, const QString& path, const QString& reason) {
    QString text;
    switch (kind) {
    case CopyError::Kind::folder_not_created:
        text = QStringLiteral("no se pudo crear la carpeta ") + path;
        break;
    case CopyError::Kind::source_unreadable:
        text = QStringLiteral("no se pudo leer ") + path;
        break;
    case CopyError::Kind::target_in_the_way:
        text = QStringLiteral("no se pudo reemplazar ") + path;
        break;
    case CopyError::Kind::target_unwritable:
        text = QStringLiteral("no se pudo escribir ") + path;
        break;
    }
    if (!reason.isEmpty()) {
        text += QStringLiteral(": ") + reason;
    }
    return text.toStdString();
}

} // namespace

// The base class is built first, so default_message reads path and reason before they are moved
// into the members.
CopyError::CopyError(Kind kind, QString path, QString reason)
    : std::runtime_error(default_message(kind, path, reason)), kind_(kind), path_(std::move(path)),
      reason_(std::move(reason)) {}

FileCopy::~FileCopy() {
    if (kept_) {
        return;
    }
    // Undone newest first, so a target copied twice comes back right. The second copy is removed
    // and the first copy put back from its aside name. Then the first copy is removed and the
    // original put back.
    for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
        if (it->written) {
            QFile::remove(it->target);
        }
        if (!it->moved_aside.isEmpty()) {
            QFile::rename(it->moved_aside, it->target);
        }
    }
    // Newest first, so a child folder is removed before its parent, which may then be empty too.
    for (auto it = created_folders_.rbegin(); it != created_folders_.rend(); ++it) {
        QDir().rmdir(*it); // only ever removes a folder left empty
    }
}

void FileCopy::make_folder(const QString& folder) {
    std::vector<QString> missing;
    // Climbs from the folder to its first existing ancestor, inserting each missing one at the
    // front so they are made top-down. For a/b/c with only a existing, missing becomes a/b, a/b/c.
    // The walk also stops at ".", at an empty path, or at a root whose parent is itself.
    for (QString dir = QDir::cleanPath(folder);
         !dir.isEmpty() && dir != QLatin1String(".") && !QFileInfo::exists(dir);
         dir = QFileInfo(dir).path()) {
        missing.insert(missing.begin(), dir);
        if (QFileInfo(dir).path() == dir) {
            break;
        }
    }
    for (const QString& dir : missing) {
        if (!QDir().mkdir(dir)) {
            throw CopyError(CopyError::Kind::folder_not_created, dir, QString());
        }
        // Recorded as soon as it exists, so if a later mkdir fails, the destructor still removes
        // the folders already made.
        created_folders_.push_back(dir);
    }
}

void FileCopy::copy(const QString& source, const QString& target) {
    if (!is_regular_file(source)) {
        throw CopyError(CopyError::Kind::source_unreadable, source, NOT_A_REGULAR_FILE);
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        throw CopyError(CopyError::Kind::source_unreadable, source, in.errorString());
    }
    // Written beside the target under another name; the target keeps its old bytes until commit.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        throw CopyError(CopyError::Kind::target_unwritable, target, out.errorString());
    }
    QByteArray chunk;
    // Reads 1 MiB at a time. An empty chunk means either end of file or a read error, which the
    // check after the loop tells apart.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            throw CopyError(CopyError::Kind::target_unwritable, target, out.errorString());
        }
    }
    if (in.error() != QFileDevice::NoError) {
        throw CopyError(CopyError::Kind::source_unreadable, source, in.errorString());
    }

    // The whole copy is ready: the file it replaces steps aside, so that it can come back.
    Placed placed{target, QString(), false};
    if (QFileInfo::exists(target)) {
        const QString aside = target + QStringLiteral(".") +
                              QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".old");
        if (!QFile::rename(target, aside)) {
            throw CopyError(CopyError::Kind::target_in_the_way, target, QString());
        }
        placed.moved_aside = aside;
    }
    placed_.push_back(placed); // from here on the destructor can put the old file back
    // If commit fails, written stays false, so the destructor only renames the old file back. An
    // uncommitted QSaveFile discards its temporary file when destroyed.
    if (!out.commit()) {
        throw CopyError(CopyError::Kind::target_unwritable, target, out.errorString());
    }
    placed_.back().written = true;
}

void FileCopy::keep() {
    kept_ = true;
    for (const Placed& p : placed_) {
        if (!p.moved_aside.isEmpty()) {
            QFile::remove(p.moved_aside);
        }
    }
}

} // namespace io
