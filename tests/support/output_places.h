// Test helpers for the places an output can go other than a new regular file: a FIFO
// read at its other end, a null device of the test's own, a small or read-only file
// system mounted for the test.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/show_files.h"

namespace test_support {

// Reads a FIFO to its end on a thread of its own, as a program at its other end would.
struct FifoReader {
    std::string path;
    Bytes got;
    std::atomic<bool> done{false};
    std::thread thread;
    explicit FifoReader(std::string p) : path(std::move(p)) {
        thread = std::thread([this] {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            uint8_t buffer[65536];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                got.insert(got.end(), buffer, buffer + n);
            if (fd >= 0) ::close(fd);
            done = true;
        });
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    Bytes wait() {
        thread.join();
        return got;
    }
    ~FifoReader() {
        if (!thread.joinable()) return;
        // Nobody opened the other end: open it, so that the reader ends.
        if (!done) ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        thread.join();
    }
};

// A null device to write into. Root could replace the system's /dev/null by a fault
// under test, so root gets one of its own in `dir`; others the system's, which they
// cannot replace. Empty where root cannot make one.
inline std::string null_device(const ScratchDir& dir) {
    if (::geteuid() != 0) return "/dev/null";
    const std::string path = dir.file("null");
    if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) return "";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC); // a folder mounted nodev
    if (fd < 0) return "";
    ::close(fd);
    return path;
}

inline bool is_character_device(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

inline bool is_fifo(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

inline bool is_link(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A tmpfs of the test's own on a scratch folder: only root can mount one, and in some
// containers not even root.
struct SmallDisk {
    ScratchDir dir;
    bool mounted = false;
    explicit SmallDisk(const char* options) {
        mounted = ::geteuid() == 0 &&
                  ::mount("tmpfs", dir.path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool make_read_only() {
        return ::mount(nullptr, dir.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(dir.path.c_str(), MNT_DETACH);
    }
};

// A folder that cannot be written into: by its mode, or for root (whom modes do not
// stop) a read-only tmpfs. `make` runs first, while it can still be written. Empty
// where neither can be had.
struct ReadOnlyFolder {
    SmallDisk disk{"size=256k"};
    ScratchDir plain;
    std::filesystem::path path;
    std::string reason; // what the system says to a write there
    template <typename Make> explicit ReadOnlyFolder(Make make) {
        if (::geteuid() == 0) {
            if (!disk.mounted) return;
            make(disk.dir.path);
            if (disk.make_read_only()) {
                path = disk.dir.path;
                reason = "Read-only file system";
            }
        } else {
            make(plain.path);
            if (::chmod(plain.path.c_str(), 0555) == 0) {
                path = plain.path;
                reason = "Permission denied";
            }
        }
    }
    ~ReadOnlyFolder() {
        if (::geteuid() != 0) ::chmod(plain.path.c_str(), 0755);
    }
};

} // namespace test_support
