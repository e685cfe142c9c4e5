// Files copied into a folder whole, and taken back (with the file they replaced) unless kept.

#include "io/copy_file.hpp"
#include "io/regular_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace {

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList files_in(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class CopyFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        source = dir.filePath("foto.png");
        target = dir.filePath("destino/obs_1_1.png");
        write(source, QByteArray("nueva\0foto", 10));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("destino")));
    }

    QTemporaryDir dir;
    QString source;
    QString target;
};

// Kept, a copy stays and the file it replaced is gone; not kept, the old file is back. Either
// way no staging or set-aside file is left in the folder.
TEST_F(CopyFileTest, ACopyReplacesWholeAndIsTakenBackUnlessKept) {
    enum class Left { nothing, the_copy, the_old_file };
    const struct {
        const char* what;
        bool existed;
        bool kept;
        Left left;
    } cases[] = {
        {"new file, kept", false, true, Left::the_copy},
        {"new file, taken back", false, false, Left::nothing},
        {"replacing, kept", true, true, Left::the_copy},
        {"replacing, taken back", true, false, Left::the_old_file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(target);
        if (c.existed) {
            write(target, "anterior");
        }
        {
            io::FileCopy copy;
            copy.copy(source, target);
            EXPECT_EQ(read_all(target), read_all(source)); // in place before it is kept
            if (c.kept) {
                copy.keep();
            }
        }
        switch (c.left) {
        case Left::nothing:
            EXPECT_FALSE(QFile::exists(target));
            EXPECT_EQ(files_in(dir.filePath("destino")), QStringList());
            break;
        case Left::the_copy:
            EXPECT_EQ(read_all(target), read_all(source));
            EXPECT_EQ(files_in(dir.filePath("destino")), QStringList{"obs_1_1.png"});
            break;
        case Left::the_old_file:
            EXPECT_EQ(read_all(target), QByteArray("anterior"));
            EXPECT_EQ(files_in(dir.filePath("destino")), QStringList{"obs_1_1.png"});
            break;
        }
    }
}

TEST_F(CopyFileTest, AFileCopiedOntoItselfKeepsItsBytes) {
    write(target, "la misma");
    io::FileCopy copy;
    copy.copy(target, target);
    copy.keep();
    EXPECT_EQ(read_all(target), QByteArray("la misma"));
    EXPECT_EQ(files_in(dir.filePath("destino")), QStringList{"obs_1_1.png"});
}

TEST_F(CopyFileTest, FoldersMadeForACopyGoWithItUnlessKept) {
    const QString nested = dir.filePath("a/b/c");
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        {
            io::FileCopy copy;
            copy.make_folder(nested);
            ASSERT_TRUE(QDir(nested).exists());
            copy.copy(source, nested + "/foto.png");
            if (kept) {
                copy.keep();
            }
        }
        EXPECT_EQ(QDir(nested).exists(), kept);
        EXPECT_EQ(QDir(dir.filePath("a")).exists(), kept);
        EXPECT_TRUE(QDir(dir.path()).exists()); // never a folder it did not make
    }
    // A folder that was there already stays, emptied of the copy.
    {
        io::FileCopy copy;
        copy.make_folder(dir.filePath("destino"));
        copy.copy(source, target);
    }
    EXPECT_TRUE(QDir(dir.filePath("destino")).exists());
    EXPECT_FALSE(QFile::exists(target));
}

// A failure says where and why, and leaves the target and its folder as they were.
TEST_F(CopyFileTest, AFailedCopyChangesNothing) {
    write(target, "anterior");
    ASSERT_EQ(0, mkfifo(QFile::encodeName(dir.filePath("tuberia.png")).constData(), 0600));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("carpeta.png")));
    using Kind = io::CopyError::Kind;
    const struct {
        const char* what;
        QString source;
        QString target;
        Kind kind;
        std::optional<QString> reason; // none: the system's own, whatever it says
    } cases[] = {
        {"missing source", dir.filePath("no_existe.png"), target, Kind::source_unreadable,
         io::NOT_A_REGULAR_FILE},
        {"a folder", dir.filePath("carpeta.png"), target, Kind::source_unreadable,
         io::NOT_A_REGULAR_FILE},
        // Opening a FIFO would wait for a writer forever: refused unread.
        {"a FIFO", dir.filePath("tuberia.png"), target, Kind::source_unreadable,
         io::NOT_A_REGULAR_FILE},
        {"no such folder", source, dir.filePath("no_existe/obs.png"), Kind::target_unwritable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            io::FileCopy copy;
            copy.copy(c.source, c.target);
            ADD_FAILURE() << "copied";
        } catch (const io::CopyError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.path(), c.kind == Kind::source_unreadable ? c.source : c.target);
            EXPECT_FALSE(e.reason().isEmpty());
            if (c.reason) {
                EXPECT_EQ(e.reason(), *c.reason);
            }
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(e.path()));
        }
        EXPECT_EQ(read_all(target), QByteArray("anterior"));
        EXPECT_EQ(files_in(dir.filePath("destino")), QStringList{"obs_1_1.png"});
        EXPECT_FALSE(QDir(dir.filePath("no_existe")).exists());
    }
}

TEST_F(CopyFileTest, AFolderThatCannotBeMadeIsReported) {
    write(dir.filePath("ocupado"), "un archivo, no una carpeta");
    try {
        io::FileCopy copy;
        copy.make_folder(dir.filePath("ocupado/dentro"));
        ADD_FAILURE() << "made";
    } catch (const io::CopyError& e) {
        EXPECT_EQ(e.kind(), io::CopyError::Kind::folder_not_created);
        EXPECT_EQ(e.path(), QDir::cleanPath(dir.filePath("ocupado/dentro")));
    }
    EXPECT_EQ(read_all(dir.filePath("ocupado")), QByteArray("un archivo, no una carpeta"));
}

TEST_F(CopyFileTest, AnUnreadableSourceGivesTheSystemsReason) {
    QFile::setPermissions(source, QFileDevice::Permissions());
    if (QFile(source).open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "running with rights that ignore file permissions";
    }
    try {
        io::FileCopy copy;
        copy.copy(source, target);
        ADD_FAILURE() << "copied";
    } catch (const io::CopyError& e) {
        EXPECT_EQ(e.kind(), io::CopyError::Kind::source_unreadable);
        EXPECT_EQ(e.path(), source);
        EXPECT_FALSE(e.reason().isEmpty());
        EXPECT_NE(e.reason(), io::NOT_A_REGULAR_FILE);
    }
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(files_in(dir.filePath("destino")), QStringList());
}

TEST_F(CopyFileTest, AReadOnlyFolderKeepsItsFile) {
    write(target, "anterior");
    const QString folder = dir.filePath("destino");
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    if (QFile(folder + "/probe").open(QIODevice::WriteOnly)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    EXPECT_THROW(
        {
            io::FileCopy copy;
            copy.copy(source, target);
        },
        io::CopyError);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(read_all(target), QByteArray("anterior"));
    EXPECT_EQ(files_in(folder), QStringList{"obs_1_1.png"});
}

} // namespace
