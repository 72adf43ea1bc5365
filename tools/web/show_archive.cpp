#include "web/show_archive.h"

#include <zlib.h>

#include <cstring>
#include <set>

namespace showtool {

namespace {

constexpr std::size_t kBlock = 512;

// `value` in octal, zero-padded to fill `width` - 1 digits and a NUL (every value here
// fits: a show is under 4 GiB).
void octal(uint8_t* field, std::size_t width, uint64_t value) {
    field[width - 1] = 0;
    for (std::size_t i = width - 1; i-- > 0; value >>= 3) field[i] = uint8_t('0' + (value & 7));
}

// One ustar header; a name of more than 100 bytes goes in two parts, split at a '/'.
void put_header(Bytes& out, const std::string& path, uint64_t size, bool folder, int mode,
                int64_t mtime) {
    uint8_t h[kBlock] = {};
    std::string name = path, prefix;
    if (name.size() > 100) {
        const std::size_t cut = name.rfind('/', 155);
        if (cut == std::string::npos || name.size() - cut - 1 > 100 || cut == 0)
            throw FileError("'" + path + "' is too long a name for the download's archive");
        prefix = name.substr(0, cut);
        name = name.substr(cut + 1);
    }
    std::memcpy(h, name.data(), name.size());
    octal(h + 100, 8, uint64_t(mode));
    octal(h + 108, 8, 0);
    octal(h + 116, 8, 0);
    octal(h + 124, 12, size);
    octal(h + 136, 12, uint64_t(mtime < 0 ? 0 : mtime));
    h[156] = folder ? '5' : '0';
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    std::memcpy(h + 345, prefix.data(), prefix.size());
    // The checksum counts its own field as spaces.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (uint8_t b : h) sum += b;
    octal(h + 148, 7, sum);
    out.insert(out.end(), h, h + kBlock);
}

Bytes gzip(const Bytes& data) {
    z_stream z{};
    // 15 + 16: a gzip wrapper, not zlib's.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw FileError("cannot compress the download's archive");
    Bytes out(deflateBound(&z, uLong(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int done = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (done != Z_STREAM_END) throw FileError("cannot compress the download's archive");
    return out;
}

} // namespace

Bytes tar_gz(const std::vector<ArchivedFile>& files, int64_t mtime) {
    Bytes tar;
    std::set<std::string> folders;
    for (const ArchivedFile& f : files) {
        // Its folders first, so that an unpacker makes them with their own modes.
        for (std::size_t slash = f.name.find('/'); slash != std::string::npos;
             slash = f.name.find('/', slash + 1)) {
            const std::string folder = f.name.substr(0, slash + 1);
            if (folders.insert(folder).second) put_header(tar, folder, 0, true, 0755, mtime);
        }
        put_header(tar, f.name, f.bytes.size(), false, f.runnable ? 0755 : 0644, mtime);
        tar.insert(tar.end(), f.bytes.begin(), f.bytes.end());
        tar.resize((tar.size() + kBlock - 1) / kBlock * kBlock, 0);
    }
    tar.resize(tar.size() + 2 * kBlock, 0); // the end: two empty blocks
    return gzip(tar);
}

} // namespace showtool
