// DOS and run-time files and memory, as the system's code asks for them.
//
// Service              What the emulation does
// int 21h AH=3Dh       open read-only by name, relative to the working directory: `\`
//                      separates, and where the exact name is missing a
//                      case-insensitive match in its folder is taken; regular files
//                      only; where the folder holds no such file, a file of that name
//                      embedded in the program's own file (below); handles 5 and up,
//                      32 open at most; -1 on failure
// int 21h AH=3Fh       read: the bytes read, -1 on error or a bad handle
// int 21h AH=42h       seek from the start, the current position or the end (SEEK_SET,
//                      SEEK_CUR, SEEK_END): the new position, or -1
// int 21h AH=3Eh       close
// file length          the run time's filelength: the length, the position kept
// int 21h AH=48h       allocate paragraphs of 16 bytes from a pool with a limit
//                      (generous by default, small in tests, so that "no memory" can
//                      be reached); nullptr when the pool cannot give them
// run-time heap        malloc from a pool of its own, with its own limit
// Nothing is ever freed: the system's code gets its memory once and keeps it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pc {

struct MemoryPool {
    std::size_t limit;
    std::size_t used = 0;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
};

// An open file: the whole host file, or an embedded file's span of it.
struct DosFile {
    std::FILE* file = nullptr;
    int64_t start = 0;
    int64_t length = -1; // -1: the whole file
};

struct Dos {
    std::array<DosFile, 32> files{};
    MemoryPool memory{560 * 1024}; // DOS paragraphs
    MemoryPool heap{256 * 1024};   // the run time's heap

    Dos() = default;
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;
};

constexpr int kFirstFileHandle = 5;

// Files embedded in a program's own file, so that one file carries a show and its song.
// They stand right before the resource block, where the trailer points, and the block
// and the trailer do not change; only this service reads them:
//
//   ... program | file data ... | entries | footer | resource block | trailer
//
//   entry (one a file): name length (1 byte, 1 to 255), the name, the data's offset
//                       from the start of the file (4 bytes), its length (4 bytes)
//   footer (16 bytes):  the entries' size in bytes (4), their count (2), 0 (2), and
//                       the magic "MSHOWDIR", whose last byte is the one before the block
//
// All numbers little-endian. A footer whose magic is missing means no files (every
// show made before); entries or data that do not lie wholly before the entries mean
// no files either. Names match case-insensitively, `\` and `/` alike.
constexpr char kEmbeddedMagic[8] = {'M', 'S', 'H', 'O', 'W', 'D', 'I', 'R'};
constexpr std::size_t kEmbeddedFooterBytes = 16;

struct EmbeddedFile {
    std::string name;
    uint64_t offset = 0, length = 0;
};

// The entries' size in bytes where the 16 bytes are a footer, else nullopt.
std::optional<uint32_t> embedded_footer(const uint8_t* footer, uint16_t* count = nullptr);
// The entries, read from their bytes; nullopt where they are damaged or a file's data
// does not lie before data_end (the entries' first byte).
std::optional<std::vector<EmbeddedFile>> embedded_entries(const uint8_t* entries, std::size_t size,
                                                          uint16_t count, uint64_t data_end);
// The files embedded in a whole file's bytes (empty where none); for the tools.
std::vector<EmbeddedFile> embedded_files(const std::vector<uint8_t>& file);
// The entries and footer that go right before the block, for files whose data
// stands before them at the offsets given.
std::vector<uint8_t> embedded_directory(const std::vector<EmbeddedFile>& files);
// Whether an embedded name stands for the name a program opens.
bool embedded_name_matches(const std::string& embedded, const char* name);

// The host path for a DOS name: `\` as `/`, and each part that does not exist as it
// is matched case-insensitively in its folder.
std::string resolve_dos_name(const char* name);

// own_file: the program's own path, whose embedded files are looked in (may be null).
int dos_open(Dos& dos, const char* name, const char* own_file = nullptr);
int32_t dos_read(Dos& dos, int handle, void* buffer, uint32_t count);
int64_t dos_seek(Dos& dos, int handle, int64_t offset, int whence);
int64_t dos_file_length(Dos& dos, int handle);
void dos_close(Dos& dos, int handle);
int dos_open_files(const Dos& dos);

uint8_t* dos_allocate(Dos& dos, uint32_t paragraphs);
void* heap_allocate(Dos& dos, std::size_t bytes);

} // namespace pc
