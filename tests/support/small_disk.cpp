#include "support/small_disk.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace testing_support {

namespace {

std::string size_option(int size_kib) {
    return "size=" + std::to_string(size_kib) + "k";
}

} // namespace

SmallDisk::SmallDisk(std::filesystem::path folder, int size_kib) : folder_(std::move(folder)) {
#ifdef __linux__
    std::filesystem::create_directories(folder_);
    const std::string options = size_option(size_kib) + ",mode=0755";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        skip_reason_ = std::string("cannot mount a small tmpfs here to run out of space (") +
                       std::strerror(errno) + ")";
    }
#else
    (void)size_kib;
    skip_reason_ = "a small tmpfs can be mounted on Linux only";
#endif
}

SmallDisk::~SmallDisk() {
#ifdef __linux__
    if (mounted_) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
#endif
}

bool SmallDisk::resize(int size_kib) {
#ifdef __linux__
    const std::string options = size_option(size_kib);
    return mounted_ && ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
#else
    (void)size_kib;
    return false;
#endif
}

std::string SmallDisk::listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) {
        out += (out.empty() ? "" : " ") + n;
    }
    return out;
}

} // namespace testing_support
