#pragma once
// A tmpfs of a few bytes mounted on a fresh folder, for the full-disk cases.
// Mounting needs root (as CI runs); elsewhere the test is skipped with the reason.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pvd-disk-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
        auto options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            why_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        ::rmdir(path_.c_str());
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Takes every free block with a file of its own.
    void fill() const {
        std::FILE* filler = std::fopen((path_ / "remplissage").c_str(), "wb");
        if (!filler) return;
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        std::fclose(filler);
    }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace testsupport

#define REQUIRE_MOUNTED(disk)                                                                      \
    if (!(disk).mounted())                                                                         \
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << (disk).why()                            \
                 << "); the full-disk case needs root"
