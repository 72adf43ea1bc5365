#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace showtool {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* doing, const std::string& path, int error) {
    throw FileError(std::string(doing) + " '" + path + "': " + std::strerror(error));
}

bool write_all(int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// What a new file gets: the mode asked for, less what the user's umask takes away.
mode_t masked(mode_t mode) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mode & ~mask;
}

} // namespace

int open_for_reading(const std::string& path) {
    // Non-blocking, so that a FIFO without a writer is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail("cannot open", path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        fail("cannot open", path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) fail("cannot open", path, EISDIR);
        throw FileError("cannot open '" + path + "': not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Bytes read_file(const std::string& path) {
    const int fd = open_for_reading(path);
    struct stat st {};
    // A byte of room beyond the size told, where the read that finds the end goes.
    Bytes out(::fstat(fd, &st) == 0 && st.st_size > 0 ? std::size_t(st.st_size) + 1 : 4096);
    std::size_t filled = 0;
    for (;;) {
        if (filled == out.size()) out.resize(out.size() * 2); // the file grew meanwhile
        const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            fail("cannot read", path, error);
        }
        if (n == 0) break;
        filled += std::size_t(n);
    }
    ::close(fd);
    out.resize(filled);
    return out;
}

void write_file(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts,
                mode_t new_mode, bool synced) {
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)
                            ? old.st_mode & 07777
                            : masked(new_mode);

    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) fail("cannot write", path, errno);
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail("cannot write", path, error);
    };
    for (std::span<const uint8_t> part : parts)
        if (!write_all(fd, part.data(), part.size())) abandon(errno ? errno : EIO);
    if (::fchmod(fd, mode) != 0 || (synced && ::fsync(fd) != 0)) abandon(errno);
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot write", path, error);
    }
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    auto resolved = [](const std::string& p) {
        std::error_code error;
        fs::path r = fs::weakly_canonical(p, error);
        return error ? fs::absolute(p, error).lexically_normal() : r;
    };
    return resolved(a) == resolved(b);
}

} // namespace showtool
