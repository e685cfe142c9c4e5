#pragma once
// A folder that really runs out of space: a tmpfs of a given size mounted on it for one test.
// Mounting needs the privilege to do so; where it is missing, the test is skipped with the reason.

#include <filesystem>
#include <string>

namespace testing_support {

class SmallDisk {
public:
    /// Mounts a tmpfs of size_kib KiB on folder (created when missing). mounted() says whether it
    /// worked, skip_reason() why not.
    SmallDisk(std::filesystem::path folder, int size_kib);
    /// Unmounts it; what was written there goes with it.
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& skip_reason() const { return skip_reason_; }
    /// Gives the disk a new size (space freed or taken); false when that fails.
    bool resize(int size_kib);
    /// The names of the files in the folder, sorted.
    std::string listing() const;

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string skip_reason_;
};

} // namespace testing_support
