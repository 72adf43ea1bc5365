#include "common/packed_show.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "common/files.h"
#include "engine/loader.h"
#include "engine/song_file.h"
#include "presentation/block_format.h"

namespace showtool {

namespace {

// Bytes at `at`, as many as the file holds there.
std::vector<uint8_t> read_at(int fd, uint64_t at, std::size_t n) {
    std::vector<uint8_t> out(n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t k = ::pread(fd, out.data() + got, n - got, off_t(at + got));
        if (k <= 0) break;
        got += std::size_t(k);
    }
    out.resize(got);
    return out;
}

bool block_as_pack_writes(int fd, uint64_t size) {
    namespace p = presentation;
    if (size < p::kTrailerBytes + 1) return false;
    const std::vector<uint8_t> tail = read_at(fd, size - p::kTrailerBytes - 1, 5);
    if (tail.size() != 5 || tail[0] != ';') return false; // the GIF's terminator
    const uint32_t start = p::trailer_value({tail[1], tail[2], tail[3], tail[4]});
    const uint64_t end = size - p::kTrailerBytes;
    if (start >= end) return false;
    // The fields before the picture, at their longest.
    constexpr std::size_t kLongest = 2 + p::kMaxTextLength + 1 + 2 * p::kMaxRanges + 5 + 1 +
                                     p::kBlockFontBytes + 1 + p::kMaxNameLength + 6;
    const std::vector<uint8_t> b =
        read_at(fd, start, std::size_t(std::min<uint64_t>(kLongest, end - start)));
    auto byte = [&](uint32_t at) { return at < b.size() ? int(b[at]) : -1; };
    if (b.size() < 2) return false;
    const uint16_t text_length = uint16_t(b[0] | b[1] << 8);
    if (text_length > p::kMaxTextLength) return false;
    const int ranges = byte(2u + text_length);
    if (ranges < 0 || ranges > p::kMaxRanges) return false;
    const uint32_t kind_at = p::block_layout(text_length, int8_t(ranges), 0, 0).font_kind;
    const int kind = byte(kind_at);
    if (kind != p::kBlockFontKind && kind != p::kBuiltinFontKind) return false;
    const uint32_t name_at =
        p::block_layout(text_length, int8_t(ranges), uint8_t(kind), 0).name_length;
    const int name_length = byte(name_at);
    if (name_length < 0 || name_length > p::kMaxNameLength) return false;
    const uint32_t picture =
        p::block_layout(text_length, int8_t(ranges), uint8_t(kind), uint8_t(name_length)).picture;
    return picture + 6 <= b.size() && std::memcmp(b.data() + picture, "GIF87a", 6) == 0;
}

} // namespace

bool packed_show(const std::string& path) {
    int fd = -1;
    try {
        fd = open_for_reading(path);
    } catch (const FileError&) {
        return false;
    }
    struct stat st {};
    const bool is = ::fstat(fd, &st) == 0 && block_as_pack_writes(fd, uint64_t(st.st_size));
    ::close(fd);
    return is;
}

std::string song_failure(const std::string& song, uint16_t result, const char* reason) {
    if (result == engine::kLoadOpenFailed) ::close(open_for_reading(song)); // the system's reason
    if (packed_show(song))
        return "it is a show, not a song; 'showtool render " + song + "' runs it";
    return reason ? reason : "not a song in this layout";
}

std::string song_doubt(const std::string& song) {
    int fd = -1;
    try {
        fd = open_for_reading(song);
    } catch (const FileError&) {
        return {};
    }
    const std::vector<uint8_t> head = read_at(fd, 0, engine::kTrackerMarkOffset + 9);
    ::close(fd);
    if (head.size() == engine::kTrackerMarkOffset + 9 &&
        (std::memcmp(head.data() + engine::kTrackerMarkOffset, "!Scream!", 8) == 0 ||
         head.back() == 0x1A))
        return {};
    return "'" + song +
           "' bears neither the tracker mark nor the 0x1A of a song in this layout; it "
           "plays as a show would play its bytes, most likely as silence or noise";
}

} // namespace showtool
