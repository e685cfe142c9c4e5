#pragma once
// A fresh application root in a temporary folder for one test, with the data folder ("data" in
// it) and the working folder there: the database and the pictures of the test live there, never
// in the user's data.

#include <filesystem>
#include <string>

namespace testing_support {

class TempAppRoot {
public:
    TempAppRoot();
    ~TempAppRoot();
    TempAppRoot(const TempAppRoot&) = delete;
    TempAppRoot& operator=(const TempAppRoot&) = delete;

    const std::filesystem::path& path() const { return root_; }
    /// Path of data/objects.db under this root (the data folder's database) (the file may not exist
    /// yet).
    std::string db_path() const;

private:
    std::filesystem::path root_;
    std::filesystem::path previous_cwd_;
};

/// A temporary application root that already holds a freshly created and seeded database.
class SeededDb : public TempAppRoot {
public:
    SeededDb();
};

} // namespace testing_support
