/*
 * Serves the guest's file and memory calls with the host's C library. A name is looked for among
 * the host's files first, then in the directory of files embedded in the program's own file. An
 * open file is a slot in dos.files, and its handle is the slot's index plus kFirstFileHandle. A
 * slot of length -1 is a whole host file; a length from 0 is a span of the program's file
 * beginning at start, and reads and seeks are confined to it.
 */
#include "pc/dos.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace pc {

// Each open slot owns its FILE, embedded ones included, so whatever the guest left open is closed
// here.
Dos::~Dos() {
    for (DosFile& f : files)
        if (f.file) std::fclose(f.file);
}

// ---------------------------------------------------------------- names

namespace {
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}
} // namespace

// An exact match wins. Otherwise the path is rebuilt part by part, and a part that does not exist
// as spelt takes the first directory entry equal to it but for case: DATA\SONG.MID can become
// data/Song.mid. A part with no match keeps its spelling, so the result may name no file and
// callers must still check it.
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
        // Doubled slashes and the one at the end give empty parts.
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

// ---------------------------------------------------------------- embedded files

namespace {
uint32_t get32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
void put32(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
constexpr std::size_t kTrailer = 4;
} // namespace

// Bytes 0-3 hold the directory's size, 4-5 the number of entries, and the magic starts at byte 8.
// The caller must have the whole footer readable.
std::optional<uint32_t> embedded_footer(const uint8_t* footer, uint16_t* count) {
    if (std::memcmp(footer + 8, kEmbeddedMagic, sizeof kEmbeddedMagic) != 0) return std::nullopt;
    if (count) *count = uint16_t(footer[4] | footer[5] << 8);
    return get32(footer);
}

// An entry is a length byte, the name, then offset and length of 4 bytes each, so a 5-letter name
// takes 14 bytes. One bad entry rejects the whole directory.
std::optional<std::vector<EmbeddedFile>> embedded_entries(const uint8_t* entries, std::size_t size,
                                                          uint16_t count, uint64_t data_end) {
    std::vector<EmbeddedFile> files;
    std::size_t at = 0;
    for (uint16_t i = 0; i < count; ++i) {
        // The test of at comes first, so that size - at - 1 cannot wrap below zero.
        if (at >= size || entries[at] == 0 || size - at - 1 < std::size_t(entries[at]) + 8)
            return std::nullopt;
        EmbeddedFile f;
        f.name.assign(reinterpret_cast<const char*>(entries + at + 1), entries[at]);
        at += 1 + entries[at];
        f.offset = get32(entries + at);
        f.length = get32(entries + at + 4);
        at += 8;
        // The data must end by data_end. Subtracting, after the offset is checked, avoids a sum
        // that could overflow.
        if (f.offset > data_end || f.length > data_end - f.offset) return std::nullopt;
        files.push_back(std::move(f));
    }
    // The entries must fill the directory exactly; bytes left over mean that size and count
    // disagree.
    if (at != size) return std::nullopt;
    return files;
}

std::vector<EmbeddedFile> embedded_files(const std::vector<uint8_t>& file) {
    if (file.size() < kTrailer) return {};
    const uint8_t* t = file.data() + file.size() - kTrailer;
    // The file's last four bytes give the offset at which the footer ends. The directory lies
    // right before the footer, and the embedded data before the directory.
    const uint64_t block = get32(t);
    if (block < kEmbeddedFooterBytes || block > file.size() - kTrailer) return {};
    uint16_t count = 0;
    const auto size = embedded_footer(file.data() + block - kEmbeddedFooterBytes, &count);
    if (!size || *size > block - kEmbeddedFooterBytes) return {};
    const uint64_t entries = block - kEmbeddedFooterBytes - *size;
    return embedded_entries(file.data() + entries, *size, count, entries)
        .value_or(std::vector<EmbeddedFile>{});
}

// Writes what embedded_entries and embedded_footer read back, without the four-byte trailer. Names
// must be 1 to 255 bytes long, as their length is one byte and the reader refuses 0.
std::vector<uint8_t> embedded_directory(const std::vector<EmbeddedFile>& files) {
    std::vector<uint8_t> out;
    for (const EmbeddedFile& f : files) {
        out.push_back(uint8_t(f.name.size()));
        out.insert(out.end(), f.name.begin(), f.name.end());
        put32(out, f.offset);
        put32(out, f.length);
    }
    // Taken before the footer is added, since the footer's size field counts the entries alone.
    const std::size_t size = out.size();
    put32(out, size);
    out.push_back(uint8_t(files.size()));
    out.push_back(uint8_t(files.size() >> 8));
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), kEmbeddedMagic, kEmbeddedMagic + sizeof kEmbeddedMagic);
    return out;
}

bool embedded_name_matches(const std::string& embedded, const char* name) {
    const std::size_t n = std::strlen(name);
    if (n != embedded.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char a = embedded[i], b = name[i];
        if (a == '\\') a = '/';
        if (b == '\\') b = '/';
        // tolower is defined only for unsigned char values and EOF, hence the casts.
        if (std::tolower(uint8_t(a)) != std::tolower(uint8_t(b))) return false;
    }
    return true;
}

namespace {

// The span of the program's own file that holds the embedded file `name`, read
// through `f`; false where there is none.
bool find_embedded(std::FILE* f, const char* name, DosFile& out) {
    // Makes the same checks as embedded_files, but by seeking, so only the trailer, footer and
    // directory are read into memory. On success f stands at the embedded file's first byte and
    // belongs to out; on failure the caller still has to close it.
    uint8_t trailer[kTrailer];
    if (::fseeko(f, 0, SEEK_END) != 0) return false;
    const off_t length = ::ftello(f);
    if (length < off_t(kTrailer) || ::fseeko(f, length - off_t(kTrailer), SEEK_SET) != 0 ||
        std::fread(trailer, 1, kTrailer, f) != kTrailer)
        return false;
    const uint64_t block = get32(trailer);
    if (block < kEmbeddedFooterBytes || block > uint64_t(length) - kTrailer) return false;
    uint8_t footer[kEmbeddedFooterBytes];
    uint16_t count = 0;
    if (::fseeko(f, off_t(block - kEmbeddedFooterBytes), SEEK_SET) != 0 ||
        std::fread(footer, 1, sizeof footer, f) != sizeof footer)
        return false;
    const auto size = embedded_footer(footer, &count);
    if (!size || *size > block - kEmbeddedFooterBytes) return false;
    const uint64_t at = block - kEmbeddedFooterBytes - *size;
    std::vector<uint8_t> entries(*size);
    if (::fseeko(f, off_t(at), SEEK_SET) != 0 ||
        std::fread(entries.data(), 1, entries.size(), f) != entries.size())
        return false;
    const auto files = embedded_entries(entries.data(), entries.size(), count, at);
    if (!files) return false;
    for (const EmbeddedFile& e : *files) {
        if (!embedded_name_matches(e.name, name)) continue;
        out = {f, int64_t(e.offset), int64_t(e.length)};
        return ::fseeko(f, off_t(e.offset), SEEK_SET) == 0;
    }
    return false;
}

DosFile* lookup(Dos& dos, int handle) {
    int i = handle - kFirstFileHandle;
    if (i < 0 || i >= int(dos.files.size()) || !dos.files[std::size_t(i)].file) return nullptr;
    return &dos.files[std::size_t(i)];
}

// Counts from the embedded file's first byte; for a whole file start is 0.
int64_t position(const DosFile& f) {
    return int64_t(::ftello(f.file)) - f.start;
}

} // namespace

// ---------------------------------------------------------------- files

int dos_open(Dos& dos, const char* name, const char* own_file) {
    if (!name) return -1;
    // The first free slot is taken, so a closed handle's number is used again.
    auto slot = std::find_if(dos.files.begin(), dos.files.end(),
                             [](const DosFile& f) { return f.file == nullptr; });
    if (slot == dos.files.end()) return -1;
    const int handle = int(slot - dos.files.begin()) + kFirstFileHandle;
    std::string path = resolve_dos_name(name);
    struct stat st;
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        // A folder or other special file ends the search here: the embedded files are tried only
        // when nothing of that name exists on the host.
        if (!S_ISREG(st.st_mode)) return -1;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return -1;
        *slot = {f, 0, -1};
        return handle;
    }
    // Not in the folder: perhaps in the program's own file.
    if (!own_file || !*name) return -1;
    const std::string own = resolve_dos_name(own_file);
    if (::stat(own.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // Each embedded open gets a FILE of its own, so two handles on the same program file keep
    // separate positions.
    std::FILE* f = std::fopen(own.c_str(), "rb");
    if (!f) return -1;
    // The slot may already be filled when the last seek fails. It is emptied after the close, or
    // it would count as open and its FILE would be closed a second time.
    if (!find_embedded(f, name, *slot)) {
        std::fclose(f);
        *slot = {};
        return -1;
    }
    return handle;
}

int32_t dos_read(Dos& dos, int handle, void* buffer, uint32_t count) {
    DosFile* f = lookup(dos, handle);
    if (!f) return -1;
    // The FILE runs on past the embedded file into its neighbours, so the count is cut to what is
    // left: at position 90 of 100, a read of 50 gives 10.
    if (f->length >= 0) {
        const int64_t left = std::max<int64_t>(0, f->length - position(*f));
        count = uint32_t(std::min<int64_t>(count, left));
    }
    std::size_t got = std::fread(buffer, 1, count, f->file);
    // A short read at the end of the file is no error; it returns the bytes it got, down to 0.
    if (got < count && std::ferror(f->file)) return -1;
    return int32_t(got);
}

int64_t dos_seek(Dos& dos, int handle, int64_t offset, int whence) {
    DosFile* f = lookup(dos, handle);
    if (!f) return -1;
    if (f->length < 0) {
        if (::fseeko(f->file, offset, whence) != 0) return -1;
        return ::ftello(f->file);
    }
    // Within an embedded file, positions count from its first byte; past its end reads
    // deliver nothing, as past the end of a file.
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position(*f) : f->length;
    // With a length of 100, an offset of -10 from the end gives target 90, which is start + 90 in
    // the program's file. A negative target is refused, as it would land in the bytes before the
    // embedded file.
    const int64_t target = base + offset;
    if (target < 0 || ::fseeko(f->file, f->start + target, SEEK_SET) != 0) return -1;
    return target;
}

int64_t dos_file_length(Dos& dos, int handle) {
    DosFile* f = lookup(dos, handle);
    if (!f) return -1;
    if (f->length >= 0) return f->length;
    // The length is found by going to the end, so the guest's position is saved and put back.
    off_t here = ::ftello(f->file);
    ::fseeko(f->file, 0, SEEK_END);
    off_t length = ::ftello(f->file);
    ::fseeko(f->file, here, SEEK_SET);
    return length;
}

void dos_close(Dos& dos, int handle) {
    DosFile* f = lookup(dos, handle);
    // Closing an unknown or already closed handle does nothing.
    if (!f) return;
    std::fclose(f->file);
    *f = {};
}

int dos_open_files(const Dos& dos) {
    return int(std::count_if(dos.files.begin(), dos.files.end(),
                             [](const DosFile& f) { return f.file != nullptr; }));
}

// ---------------------------------------------------------------- memory

namespace {
uint8_t* pool_allocate(MemoryPool& pool, std::size_t bytes) {
    // The first test keeps a huge request from wrapping the sum in the second.
    if (bytes > pool.limit || pool.used + bytes > pool.limit) return nullptr;
    // A request for 0 bytes still gets a block, so its pointer is not mistaken for failure. Blocks
    // start zeroed, and the pool owns them.
    pool.blocks.push_back(std::make_unique<uint8_t[]>(bytes == 0 ? 1 : bytes));
    pool.used += bytes;
    return pool.blocks.back().get();
}
} // namespace

uint8_t* dos_allocate(Dos& dos, uint32_t paragraphs) {
    // A paragraph is 16 bytes: 4,096 of them make 65,536.
    return pool_allocate(dos.memory, std::size_t(paragraphs) * 16);
}

void* heap_allocate(Dos& dos, std::size_t bytes) {
    return pool_allocate(dos.heap, bytes);
}

} // namespace pc
