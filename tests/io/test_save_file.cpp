// Whole-file writes: the target holds either its old bytes or all the new ones, never a part.

#include "io/save_file.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(SaveFile, WritesAndReplacesWholeFilesAndLeavesNoStagingFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    EXPECT_EQ(io::save_file(path, "first,1\r\n"), QString());
    EXPECT_EQ(read_all(path), QByteArray("first,1\r\n"));
    EXPECT_EQ(io::save_file(path, "x"), QString());
    EXPECT_EQ(read_all(path), QByteArray("x"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.csv")});
}

TEST(SaveFile, AFailureSaysWhyAndKeepsTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder that does not exist: nothing can be written there.
    EXPECT_FALSE(io::save_file(dir.filePath(QStringLiteral("none/a.csv")), "x").isEmpty());
    // A read-only folder keeps the file it holds as it was.
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString path = locked + QStringLiteral("/a.csv");
    ASSERT_EQ(io::save_file(path, "old"), QString());
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    if (QFile(locked + QStringLiteral("/probe")).open(QIODevice::WriteOnly)) {
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    EXPECT_FALSE(io::save_file(path, "new").isEmpty());
    EXPECT_EQ(read_all(path), QByteArray("old"));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
