#include "pc/dos.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace pc {

Dos::~Dos() {
    for (std::FILE* f : files)
        if (f) std::fclose(f);
}

// ---------------------------------------------------------------- names

namespace {
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}
} // namespace

std::string resolve_dos_name(const char* name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || exists(path)) return path;
    std::string resolved = path[0] == '/' ? "/" : "";
    std::size_t start = path[0] == '/' ? 1 : 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::string candidate = resolved + part;
        if (!exists(candidate)) {
            DIR* dir = ::opendir(resolved.empty() ? "." : resolved.c_str());
            if (dir) {
                while (dirent* e = ::readdir(dir)) {
                    if (::strcasecmp(e->d_name, part.c_str()) == 0) {
                        candidate = resolved + e->d_name;
                        break;
                    }
                }
                ::closedir(dir);
            }
        }
        resolved = candidate;
        if (end < path.size()) resolved += '/';
    }
    return resolved;
}

// ---------------------------------------------------------------- files

namespace {
std::FILE* lookup(Dos& dos, int handle) {
    int i = handle - kFirstFileHandle;
    if (i < 0 || i >= int(dos.files.size())) return nullptr;
    return dos.files[std::size_t(i)];
}
} // namespace

int dos_open(Dos& dos, const char* name) {
    if (!name) return -1;
    std::string path = resolve_dos_name(name);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    for (std::size_t i = 0; i < dos.files.size(); ++i) {
        if (dos.files[i]) continue;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return -1;
        dos.files[i] = f;
        return int(i) + kFirstFileHandle;
    }
    return -1;
}

int32_t dos_read(Dos& dos, int handle, void* buffer, uint32_t count) {
    std::FILE* f = lookup(dos, handle);
    if (!f) return -1;
    std::size_t got = std::fread(buffer, 1, count, f);
    if (got < count && std::ferror(f)) return -1;
    return int32_t(got);
}

int64_t dos_seek(Dos& dos, int handle, int64_t offset, int whence) {
    std::FILE* f = lookup(dos, handle);
    if (!f) return -1;
    if (::fseeko(f, offset, whence) != 0) return -1;
    return ::ftello(f);
}

int64_t dos_file_length(Dos& dos, int handle) {
    std::FILE* f = lookup(dos, handle);
    if (!f) return -1;
    off_t here = ::ftello(f);
    ::fseeko(f, 0, SEEK_END);
    off_t length = ::ftello(f);
    ::fseeko(f, here, SEEK_SET);
    return length;
}

void dos_close(Dos& dos, int handle) {
    std::FILE* f = lookup(dos, handle);
    if (!f) return;
    std::fclose(f);
    dos.files[std::size_t(handle - kFirstFileHandle)] = nullptr;
}

int dos_open_files(const Dos& dos) {
    return int(std::count_if(dos.files.begin(), dos.files.end(),
                             [](std::FILE* f) { return f != nullptr; }));
}

// ---------------------------------------------------------------- memory

namespace {
uint8_t* pool_allocate(MemoryPool& pool, std::size_t bytes) {
    if (bytes > pool.limit || pool.used + bytes > pool.limit) return nullptr;
    pool.blocks.push_back(std::make_unique<uint8_t[]>(bytes == 0 ? 1 : bytes));
    pool.used += bytes;
    return pool.blocks.back().get();
}
} // namespace

uint8_t* dos_allocate(Dos& dos, uint32_t paragraphs) {
    return pool_allocate(dos.memory, std::size_t(paragraphs) * 16);
}

void* heap_allocate(Dos& dos, std::size_t bytes) {
    return pool_allocate(dos.heap, bytes);
}

} // namespace pc
