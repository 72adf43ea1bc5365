#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace showtool {

namespace fs = std::filesystem;

namespace {

// "-" is standard output, or standard input for a read.
[[noreturn]] void fail(const char* doing, const std::string& path, int error) {
    const bool reading = std::strcmp(doing, "cannot write") != 0;
    const std::string name = path != "-" ? "'" + path + "'"
                             : reading   ? std::string("standard input")
                                         : std::string("standard output");
    throw FileError(std::string(doing) + " " + name + ": " + std::strerror(error));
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

Bytes read_file(const std::string& path, uint64_t most, const char* kind) {
    const bool piped = path == "-";
    const int fd = piped ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open_for_reading(path);
    if (fd < 0) fail("cannot read", "-", errno);
    auto too_big = [&](uint64_t size) {
        ::close(fd);
        throw FileError("'" + path + "' is " + std::to_string(size) + " bytes, more than a " +
                        kind + " can be (at most " + std::to_string(most) + ")");
    };
    struct stat st {};
    const uint64_t told = ::fstat(fd, &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
    if (told > most) too_big(told);
    // A byte of room beyond the size told, where the read that finds the end goes.
    Bytes out(told > 0 ? std::size_t(told) + 1 : 4096);
    std::size_t filled = 0;
    for (;;) {
        if (filled == out.size()) { // the file grew meanwhile
            if (filled > most) too_big(filled);
            out.resize(std::size_t(std::min<uint64_t>(uint64_t(out.size()) * 2, most + 1)));
        }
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
    if (filled > most) too_big(filled);
    ::close(fd);
    out.resize(filled);
    return out;
}

int create_temporary_for(const OutputPlace& place, Temporary& t) {
    // A new file is made with its mode, which the system narrows by the umask; one that
    // replaces another is made private and then given the mode of the one it replaces.
    const int fd = create_temporary(place.target, t, place.replaces ? 0600 : place.mode);
    if (fd < 0 || !place.replaces || ::fchmod(fd, place.mode) == 0) return fd;
    const int error = errno;
    ::close(fd);
    remove_temporary(t);
    errno = error;
    return -1;
}

namespace {

// The name that `path` leads to: each link in turn replaced by the name it holds (a
// relative one taken from the link's folder), up to a name that is no link or names
// nothing yet.
std::string follow_links(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        char to[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), to, sizeof to);
        if (n < 0) return at;
        if (std::size_t(n) == sizeof to) fail("cannot write", path, ENAMETOOLONG);
        const fs::path link(std::string(to, std::size_t(n)));
        at = link.is_absolute() ? link.string() : (fs::path(at).parent_path() / link).string();
    }
    fail("cannot write", path, ELOOP);
}

// A device, a FIFO or a descriptor's file, opened for writing as it stands: never
// made or replaced.
int open_in_place(const std::string& path) {
    if (path == "-") {
        const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) fail("cannot write", "-", errno);
        return fd;
    }
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) return fd;
        if (errno != EINTR) fail("cannot write", path, errno);
    }
}

// A rename is on the disk once its folder is; where that cannot be told, so be it.
void sync_folder(const std::string& target) {
    const fs::path folder = fs::path(target).parent_path();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Renames the temporary file over the target; a FileError naming `path` where that fails.
void put_in_place(const std::string& path, const OutputPlace& place, Temporary& temporary,
                  bool synced) {
    if (::rename(temporary.path.c_str(), place.target.c_str()) != 0) {
        const int error = errno;
        remove_temporary(temporary);
        fail("cannot write", path, error);
    }
    forget_temporary(temporary);
    if (synced) sync_folder(place.target);
}

} // namespace

OutputPlace output_place(const std::string& path, mode_t new_mode) {
    OutputPlace place;
    if (path == "-") { // standard output, as it stands
        place.target = path;
        place.in_place = true;
        return place;
    }
    place.target = follow_links(path);
    // What stands there as the system follows the name, which also knows the links of
    // /proc/self/fd (/dev/stdout) whose text names no file: a pipe's, say.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        place.mode = new_mode;
        return place;
    }
    if (S_ISDIR(st.st_mode)) fail("cannot write", path, EISDIR);
    struct stat at {};
    if (S_ISREG(st.st_mode) && ::stat(place.target.c_str(), &at) == 0 && at.st_dev == st.st_dev &&
        at.st_ino == st.st_ino) {
        place.replaces = true;
        place.mode = st.st_mode & 07777;
        return place;
    }
    // A device, a FIFO, or a file that no name leads to (a descriptor's, deleted).
    place.in_place = true;
    place.target = path;
    return place;
}

void write_file(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts,
                mode_t new_mode, bool synced) {
    const OutputPlace place = output_place(path, new_mode);
    if (place.in_place) {
        const int fd = open_in_place(path);
        errno = 0;
        for (std::span<const uint8_t> part : parts)
            if (!write_all(fd, part.data(), part.size())) {
                const int error = errno ? errno : EIO;
                ::close(fd);
                fail("cannot write", path, error);
            }
        if (::close(fd) != 0 && errno != EINTR) fail("cannot write", path, errno);
        return;
    }
    Temporary temporary;
    const int fd = create_temporary_for(place, temporary);
    if (fd < 0) fail("cannot write", path, errno);
    auto abandon = [&](int error) {
        ::close(fd);
        remove_temporary(temporary);
        fail("cannot write", path, error);
    };
    errno = 0;
    for (std::span<const uint8_t> part : parts)
        if (!write_all(fd, part.data(), part.size())) abandon(errno ? errno : EIO);
    if (synced && ::fsync(fd) != 0) abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        remove_temporary(temporary);
        fail("cannot write", path, error);
    }
    put_in_place(path, place, temporary, synced);
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") {
        // Standard output and the file that it is, where it is one.
        if (a == b) return true;
        struct stat out {
        }, other{};
        return ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
               ::stat((a == "-" ? b : a).c_str(), &other) == 0 && other.st_dev == out.st_dev &&
               other.st_ino == out.st_ino;
    }
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    // A link that leads to nothing yet leads to the name it holds.
    auto resolved = [](const std::string& p) {
        std::error_code error;
        std::string followed = p;
        try {
            followed = follow_links(p);
        } catch (const FileError&) {
        }
        fs::path r = fs::weakly_canonical(followed, error);
        return error ? fs::absolute(p, error).lexically_normal() : r;
    };
    return resolved(a) == resolved(b);
}

namespace {
constexpr std::size_t kStreamBuffer = 256 * 1024;
} // namespace

FileStream::FileStream(std::string path, mode_t new_mode)
    : path_(std::move(path)), place_(output_place(path_, new_mode)) {
    if (place_.in_place) {
        fd_ = open_in_place(path_);
        // Standard output may stand anywhere in its file, or append.
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        held_ = at < 0 || (::fcntl(fd_, F_GETFL) & O_APPEND);
        base_ = held_ ? 0 : uint64_t(at);
    } else {
        fd_ = create_temporary_for(place_, temporary_);
        if (fd_ < 0) fail("cannot write", path_, errno);
    }
    if (!held_) buffer_.reserve(kStreamBuffer);
}

FileStream::~FileStream() {
    if (fd_ < 0) return;
    ::close(fd_);
    remove_temporary(temporary_);
}

void FileStream::abandon(int error) {
    if (fd_ >= 0) {
        ::close(fd_);
        remove_temporary(temporary_);
        fd_ = -1;
    }
    fail("cannot write", path_, error);
}

void FileStream::flush() {
    if (fd_ < 0) fail("cannot write", path_, EBADF);
    errno = 0;
    if (!write_all(fd_, buffer_.data(), buffer_.size())) abandon(errno ? errno : EIO);
    written_ += buffer_.size();
    buffer_.clear();
}

void FileStream::write(std::span<const uint8_t> bytes) {
    if (fd_ < 0) fail("cannot write", path_, EBADF);
    if (!held_ && buffer_.size() + bytes.size() > kStreamBuffer) flush();
    if (!held_ && bytes.size() >= kStreamBuffer) {
        errno = 0;
        if (!write_all(fd_, bytes.data(), bytes.size())) abandon(errno ? errno : EIO);
        written_ += bytes.size();
        return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void FileStream::write_at(uint64_t offset, std::span<const uint8_t> bytes) {
    if (offset + bytes.size() > size()) fail("cannot write", path_, EINVAL);
    if (held_) {
        std::copy(bytes.begin(), bytes.end(), buffer_.begin() + std::ptrdiff_t(offset));
        return;
    }
    flush();
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n =
            ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(base_ + offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) abandon(errno ? errno : EIO);
        done += std::size_t(n);
    }
}

void FileStream::ready(bool synced) {
    if (ready_) return;
    flush();
    if (!place_.in_place && synced && ::fsync(fd_) != 0) abandon(errno);
    ready_ = true;
}

void FileStream::commit(bool synced) {
    ready(synced);
    if (place_.in_place) {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR) fail("cannot write", path_, errno);
        return;
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        const int error = errno;
        remove_temporary(temporary_);
        fail("cannot write", path_, error);
    }
    put_in_place(path_, place_, temporary_, synced);
}

} // namespace showtool

namespace showtool {

std::string input_as_file(const std::string& path, Temporary& t) {
    return path == "-" ? bytes_as_file(read_file("-"), t) : path;
}

std::string bytes_as_file(const Bytes& bytes, Temporary& t) {
    const fs::path folder = fs::temp_directory_path();
    const int fd = create_temporary((folder / "showtool-input").string(), t);
    if (fd < 0) fail("cannot read", "-", errno);
    errno = 0;
    bool written = write_all(fd, bytes.data(), bytes.size());
    int error = errno ? errno : EIO;
    if (::close(fd) != 0 && written) error = errno, written = false;
    if (!written) {
        remove_temporary(t);
        fail("cannot read", "-", error);
    }
    return t.path;
}

} // namespace showtool
