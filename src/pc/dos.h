// DOS and run-time files and memory, as the system's code asks for them.
//
// Service              What the emulation does
// int 21h AH=3Dh       open read-only by name, relative to the working directory: `\`
//                      separates, and where the exact name is missing a
//                      case-insensitive match in its folder is taken; regular files
//                      only; handles 5 and up, 32 open at most; -1 on failure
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
#include <string>
#include <vector>

namespace pc {

struct MemoryPool {
    std::size_t limit;
    std::size_t used = 0;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
};

struct Dos {
    std::array<std::FILE*, 32> files{};
    MemoryPool memory{560 * 1024}; // DOS paragraphs
    MemoryPool heap{256 * 1024};   // the run time's heap

    Dos() = default;
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;
};

constexpr int kFirstFileHandle = 5;

// The host path for a DOS name: `\` as `/`, and each part that does not exist as it
// is matched case-insensitively in its folder.
std::string resolve_dos_name(const char* name);

int dos_open(Dos& dos, const char* name);
int32_t dos_read(Dos& dos, int handle, void* buffer, uint32_t count);
int64_t dos_seek(Dos& dos, int handle, int64_t offset, int whence);
int64_t dos_file_length(Dos& dos, int handle);
void dos_close(Dos& dos, int handle);
int dos_open_files(const Dos& dos);

uint8_t* dos_allocate(Dos& dos, uint32_t paragraphs);
void* heap_allocate(Dos& dos, std::size_t bytes);

} // namespace pc
