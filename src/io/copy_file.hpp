#pragma once
// Files copied into a folder whole: the bytes go to a temporary file beside the target, which
// takes the target's name only once complete, so a failed copy never leaves half a file nor loses
// the one it was to replace. Until kept, the copies (and the folders made for them) can still be
// taken back, the replaced files coming back, for a caller whose other changes may yet fail.

#include <QString>

#include <stdexcept>
#include <vector>

namespace io {

/// Why a copy failed: the step, the path it failed on, and the system's reason. Callers word
/// their own message from these; what() is a plain Spanish one.
class CopyError : public std::runtime_error {
public:
    enum class Kind {
        folder_not_created, ///< path: the folder that could not be made
        source_unreadable,  ///< path: the source; no regular file there, or it could not be read
        target_in_the_way,  ///< path: the target; the file there could not be moved aside
        target_unwritable,  ///< path: the target; the copy could not be written or put in place
    };
    CopyError(Kind kind, QString path, QString reason);

    Kind kind() const { return kind_; }
    const QString& path() const { return path_; }
    /// The system's reason; NOT_A_REGULAR_FILE for a source that is not a regular file; empty
    /// when the system gives none.
    const QString& reason() const { return reason_; }

private:
    Kind kind_;
    QString path_;
    QString reason_;
};

/// The copies of one change. Each step either succeeds whole or throws CopyError having changed
/// nothing; the destructor takes back every step unless keep() was called.
class FileCopy {
public:
    FileCopy() = default;
    FileCopy(const FileCopy&) = delete;
    FileCopy& operator=(const FileCopy&) = delete;
    /// Unless kept: removes the copies, puts back the files they replaced and removes the folders
    /// make_folder created (only while they are empty).
    ~FileCopy();

    /// Creates `folder` with any missing parents.
    void make_folder(const QString& folder);
    /// Copies `source` to `target`, replacing a file there. A source that is not a regular file
    /// (missing, a folder, a FIFO, a device) is refused unread.
    void copy(const QString& source, const QString& target);
    /// The copies stay and the files they replaced are deleted.
    void keep();

private:
    struct Placed {
        QString target;
        QString moved_aside; ///< where the replaced file waits; empty when there was none
        bool written = false;
    };
    bool kept_ = false;
    std::vector<QString> created_folders_;
    std::vector<Placed> placed_;
};

} // namespace io
