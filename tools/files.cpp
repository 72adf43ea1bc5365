/*
 * Opens and reads whole files, replaces files in one step, and tells whether two paths name the
 * same file. Both ways of writing, write_file for data already in memory and FileStream for data
 * that arrives in pieces, fill a temporary file in the target's own folder and rename it over the
 * target at the end, so the old content stays in place until the new one is complete. FileStream
 * collects bytes in a buffer, and its descriptor also marks its state: negative means committed or
 * abandoned. Failures surface as FileError with the path and the system's reason.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace showtool {

namespace fs = std::filesystem;

namespace {

// Takes the error as an argument because the caller's cleanup, close or unlink, may overwrite
// errno before the message is built.
[[noreturn]] void fail(const char* doing, const std::string& path, int error) {
    throw FileError(std::string(doing) + " '" + path + "': " + std::strerror(error));
}

// A single write may take only part of the data, so this goes on from where the last one stopped
// and retries when a signal interrupts. An empty span succeeds without a system call.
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
    // The umask can only be read by setting another, so the old one is put back at once. Example:
    // 0666 under a umask of 022 becomes 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mode & ~mask;
}

} // namespace

// Returns a descriptor that the caller must close. The type is checked on the open descriptor, not
// the path, so the answer concerns the very file that will be read. O_NONBLOCK serves only the
// open and is taken off again before returning.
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

// For a file of 100 bytes the buffer holds 101: the first read fills 100, the second finds the end
// in the spare byte, and no resize is needed. A size of zero or a failed fstat starts with 4096
// bytes instead, and the loop trusts only what read returns.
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
    // Cuts off the spare room, so the result holds exactly the bytes read.
    out.resize(filled);
    return out;
}

// Writes the parts one after another as the file's whole content. An existing regular file keeps
// its permission bits; otherwise new_mode less the umask applies. With synced, the data is forced
// to disk before the rename makes it visible.
void write_file(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts,
                mode_t new_mode, bool synced) {
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The temporary must lie in the target's folder because rename cannot cross file systems.
    // mkostemp replaces the six X characters in place, so afterwards this string is the real name.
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
    // mkostemp creates the file readable by its owner only, so the final mode is set explicitly.
    // fchmod ignores the umask, which is why masked() has already applied it.
    if (::fchmod(fd, mode) != 0 || (synced && ::fsync(fd) != 0)) abandon(errno);
    // After close is tried the descriptor must not be used again, so this path only unlinks and
    // does not go through abandon.
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot write", path, error);
    }
}

// Existing files are compared by identity, so hard links and symbolic links count as the same.
// When that doesn't answer yes, for instance because an output does not exist yet, the resolved
// paths are compared.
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

namespace {
constexpr std::size_t kStreamBuffer = 256 * 1024;
} // namespace

// Opens the temporary at once, so an unwritable folder is reported before any data is produced.
// The target itself is untouched until commit().
FileStream::FileStream(std::string path, mode_t new_mode) : path_(std::move(path)) {
    const fs::path target(path_);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    temporary_ = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    struct stat old {};
    mode_ = ::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777
                                                                     : masked(new_mode);
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) fail("cannot write", path_, errno);
    buffer_.reserve(kStreamBuffer);
}

// A stream destroyed without a commit removes its temporary and leaves the target as it was.
FileStream::~FileStream() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temporary_.c_str());
}

// Setting fd_ to -1 keeps the destructor from closing the descriptor a second time. It always
// throws.
void FileStream::abandon(int error) {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
        fd_ = -1;
    }
    fail("cannot write", path_, error);
}

void FileStream::flush() {
    if (fd_ < 0) fail("cannot write", path_, EBADF);
    if (!write_all(fd_, buffer_.data(), buffer_.size())) abandon(errno ? errno : EIO);
    written_ += buffer_.size();
    buffer_.clear();
}

// Earlier bytes are flushed before a large span goes straight to the file, which keeps the order.
// With 200 KiB waiting, another 100 KiB causes a flush and is then buffered; 300 KiB is flushed
// past and written directly.
void FileStream::write(std::span<const uint8_t> bytes) {
    if (buffer_.size() + bytes.size() > kStreamBuffer) flush();
    if (bytes.size() >= kStreamBuffer) {
        if (!write_all(fd_, bytes.data(), bytes.size())) abandon(errno ? errno : EIO);
        written_ += bytes.size();
        return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Overwrites bytes already written, such as a header whose values are known only at the end; it
// cannot extend the file. The flush comes first, or a later one would put the old buffered bytes
// over the patch. pwrite leaves the file position alone, so appending continues at the end.
void FileStream::write_at(uint64_t offset, std::span<const uint8_t> bytes) {
    if (offset + bytes.size() > size()) fail("cannot write", path_, EINVAL);
    flush();
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n =
            ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) abandon(errno ? errno : EIO);
        done += std::size_t(n);
    }
}

// Must be called last: afterwards fd_ is negative and a further write_at or commit fails with
// EBADF.
void FileStream::commit(bool synced) {
    flush();
    if (::fchmod(fd_, mode_) != 0 || (synced && ::fsync(fd_) != 0)) abandon(errno);
    // Gives up the descriptor before closing, so that neither a failed close nor the destructor
    // closes it again.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        fail("cannot write", path_, error);
    }
}

} // namespace showtool
