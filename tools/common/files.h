// showtool's files: a whole file read at once, a file written whole or not at all, and
// whether two names lead to the same file. Every subcommand goes through these, so
// that all of them read and write with the same guarantees and say so in the same words.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/temporary.h"

namespace showtool {

using Bytes = std::vector<uint8_t>;

// A file that cannot be read or written. what() names it and gives the system's
// reason, ready to stand behind "showtool SUBCOMMAND: ":
//   cannot open 'NAME': No such file or directory
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Opens a regular file for reading; a folder, a device or a FIFO is refused without
// being read. The descriptor is the caller's to close.
int open_for_reading(const std::string& path);

// The most that each kind of input may hold to be read whole, a few times the largest
// that can serve, so that a file far too big is refused from its size alone, before
// any of it is read. A song plays from at most 560 KiB of memory; the show program is
// a few MiB; a show is the program, its song and a picture of 320 x 200.
constexpr uint64_t kMaxSongFileBytes = uint64_t(4) << 20;
constexpr uint64_t kMaxPlayerBytes = uint64_t(64) << 20;
constexpr uint64_t kMaxShowBytes = kMaxPlayerBytes + 2 * kMaxSongFileBytes;
constexpr uint64_t kMaxTextFileBytes = uint64_t(64) << 10; // 1,024 characters of UTF-8
constexpr uint64_t kMaxSourceBytes = uint64_t(16) << 20;   // a compose source
constexpr uint64_t kMaxSoundFileBytes = uint64_t(64) << 20;
constexpr uint64_t kMaxModuleBytes = uint64_t(64) << 20; // another tracker's, samples and all
constexpr uint64_t kMaxPictureFileBytes = uint64_t(128) << 20;
constexpr uint64_t kMaxAnyFileBytes = uint64_t(256) << 20;

// The whole of a regular file of at most `most` bytes; "-" is standard input, read to
// its end. A larger one is a FileError that names it with `kind`: "'NAME' is 104857600
// bytes, more than a text file can be (at most 65536)"; one that grows past `most`
// while it is read (standard input, say), the same.
Bytes read_file(const std::string& path, uint64_t most = kMaxAnyFileBytes,
                const char* kind = "file");

// Where an output goes. "-" is standard output, written as it stands. A name that is a symbolic
// link leads to the file that the link names (made or not): that file is written, the link stays. A
// device or a FIFO there is written into as it stands (in_place), and so is a file that only a
// descriptor leads to (/dev/stdout of a deleted file); a folder is refused.
struct OutputPlace {
    std::string target; // the name with its links followed; in place, the name itself
    bool in_place = false;
    bool replaces = false; // a regular file stands there, whose mode the new one takes
    mode_t mode = 0;       // the file's replaced, or else new_mode (the system applies the umask)
};
// A FileError that names `path` for a folder or a chain of links without an end.
OutputPlace output_place(const std::string& path, mode_t new_mode = 0666);

// The temporary file for a place that is not in_place, beside its target, with the mode
// the file will have: the replaced file's, or new_mode less the umask (applied by the
// system: the process's umask is never changed). -1 with errno set where it fails.
int create_temporary_for(const OutputPlace& place, Temporary& t);

// Writes the parts one after another as the file `path`, whole or not at all: into a
// temporary file of a name of its own beside it, synced to the disk, then renamed over
// it, and the folder synced. A file replaced keeps its mode; a new one gets new_mode
// less the umask. Links, devices and FIFOs as for output_place. A signal that ends the
// program leaves no temporary file (temporary.h).
// `synced` false leaves out the syncs, for files that a run makes again at will (a
// render's frames, thousands of them).
void write_file(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts,
                mode_t new_mode = 0666, bool synced = true);

// A file written as it goes, and still whole or not at all: the bytes go into a
// temporary file of a name of its own beside `path` (through a buffer of its own, so
// that small writes cost no system call each); commit() syncs it and renames it over
// `path`, where a file replaced keeps its mode and a new one gets new_mode less the
// umask. Destroyed without a commit, or after a failure, the temporary is removed and
// `path` stays as it was. Every failure is a FileError that names `path`.
// A device or a FIFO at `path` (output_place) is written into directly; where it cannot
// seek (a FIFO, a terminal), the bytes wait in memory until the commit, as the header
// written last goes first.
struct FileStream {
    explicit FileStream(std::string path, mode_t new_mode = 0666);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Appends bytes.
    void write(std::span<const uint8_t> bytes);
    // Writes bytes over some written before (a header whose sizes are known at the end).
    void write_at(uint64_t offset, std::span<const uint8_t> bytes);
    uint64_t size() const { return written_ + buffer_.size(); }
    // Writes out what is buffered and, `synced`, syncs it to the disk: what may fail of
    // the writing fails here, before anything is put in place. commit() does it where
    // it was not done.
    void ready(bool synced = true);
    // Puts the file in place; `synced` as for write_file.
    void commit(bool synced = true);

  private:
    std::string path_;
    OutputPlace place_;
    Temporary temporary_;
    int fd_ = -1;
    bool held_ = false;    // in place and unable to seek: everything waits in buffer_
    bool ready_ = false;   // ready() done
    uint64_t written_ = 0; // bytes in the file
    uint64_t base_ = 0;    // where standard output stood in its file when it began
    std::vector<uint8_t> buffer_;
    void flush();
    [[noreturn]] void abandon(int error);
};

// Whether two names lead to one file: the same file where both exist, else the same
// path once links, "." and ".." are resolved (a file not made yet). "-" is standard
// output: the file it was sent into, where it is one.
bool same_file(const std::string& a, const std::string& b);

// For what must be read from a file by name (a song that the player loads): `path`
// itself, or for "-" a temporary file in the temporary folder holding standard input,
// which `t` owns (remove_temporary).
std::string input_as_file(const std::string& path, Temporary& t);
// The same for bytes read already.
std::string bytes_as_file(const Bytes& bytes, Temporary& t);

} // namespace showtool
