/*
 * Tells a packed show from a song and finds words for a song that did not load or looks doubtful.
 * packed_show follows the trailer at the end of the file to the start of the block and tests that
 * block against what pack writes. song_failure tries its explanations in turn, and song_load_fault
 * works from the size and the pattern count alone.
 */
#include "common/packed_show.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "common/files.h"
#include "common/show_file.h"
#include "engine/loader.h"
#include "engine/song_file.h"
#include "pc/dos.h"
#include "presentation/block_format.h"

namespace showtool {

namespace {

// Bytes at `at`, as many as the file holds there.
std::vector<uint8_t> read_at(int fd, uint64_t at, std::size_t n) {
    // pread may give fewer bytes than asked, hence the loop; at the end of the file or on an error
    // the result is just shorter, so callers check its size.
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

// A block that the show reads, within the limits that pack keeps, whose picture is a
// GIF87a that ends with its terminator right before the trailer.
bool block_as_pack_writes(const std::string& path, int fd, uint64_t size) {
    namespace p = presentation;
    if (size < p::kTrailerBytes + 1) return false;
    const std::vector<uint8_t> tail = read_at(fd, size - p::kTrailerBytes - 1, 5);
    if (tail.size() != 5 || tail[0] != ';') return false; // the GIF's terminator
    // The trailer holds the block's offset in the file, which must lie before the trailer itself.
    const uint32_t start = p::trailer_value({tail[1], tail[2], tail[3], tail[4]});
    const uint64_t end = size - p::kTrailerBytes;
    if (start >= end) return false;
    p::Show show;
    try {
        show = read_show_block(path);
    } catch (const FileError&) {
        return false;
    }
    // pack writes no negative range count and only these two font kinds.
    if (show.cycle_count < 0 ||
        (show.font_kind != p::kBlockFontKind && show.font_kind != p::kBuiltinFontKind))
        return false;
    // The layout counts from the block's start, so start is added to get a place in the file.
    const uint64_t picture = start + uint64_t(p::block_layout(show).picture);
    return picture + 6 <= end &&
           read_at(fd, picture, 6) == std::vector<uint8_t>{'G', 'I', 'F', '8', '7', 'a'};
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
    const bool is = ::fstat(fd, &st) == 0 && block_as_pack_writes(path, fd, uint64_t(st.st_size));
    ::close(fd);
    return is;
}

std::string song_failure(const std::string& song, uint16_t result, const char* reason) {
    // Opening again throws a FileError with the cause; if it succeeds this time, the checks below
    // go on.
    if (result == engine::kLoadOpenFailed) ::close(open_for_reading(song)); // the system's reason
    if (packed_show(song))
        return "it is a show, not a song; 'showtool render " + song + "' runs it";
    const int fd = open_for_reading(song);
    struct stat st {};
    const uint64_t size = ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
    const std::vector<uint8_t> head = read_at(fd, engine::kPatternCountOffset, 1);
    ::close(fd);
    const std::string fault = song_load_fault(size, head.empty() ? 0 : head[0]);
    if (!fault.empty()) return fault;
    return reason ? reason : "not a song in this layout";
}

std::string song_load_fault(uint64_t size, uint8_t pattern_count) {
    using namespace engine;
    // The order of the checks matters: the pattern count means something only when the header is
    // there, and size - base below must not wrap.
    if (size < kPatternsOffset)
        return "not a song in this layout: it is " + std::to_string(size) +
               " bytes long, shorter than the header, the sample records and the order list";
    // The byte is read as signed: 200 becomes -56 and is refused, while the message shows 200.
    const auto n = int8_t(pattern_count);
    if (n < 0)
        return "not a song in this layout: its pattern count byte is " +
               std::to_string(pattern_count);
    const uint32_t base = sample_base(uint32_t(n));
    if (size < base)
        return "not a song in this layout: it ends inside its " + std::to_string(n) + " patterns";
    // The loader's two blocks, in paragraphs, from the show's memory.
    const pc::Dos dos;
    // The sample part is rounded up to whole 16-byte paragraphs: 33 bytes would take 48.
    const uint64_t need =
        uint64_t(n) * (kPatternBytes / 16) * 16 + (size - base + kSampleTailBytes + 15) / 16 * 16;
    // need is shown rounded up and the limit rounded down, so the message never gives two equal
    // figures.
    if (need > dos.memory.limit)
        return "out of memory: its patterns and samples need " +
               std::to_string((need + 1023) / 1024) + " KiB, and the show has " +
               std::to_string(dos.memory.limit / 1024) + " KiB";
    return {};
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
    // Either sign is enough: the eight characters of the mark, or 0x1A in the byte after them. A
    // file too short to hold both gets the doubt.
    if (head.size() == engine::kTrackerMarkOffset + 9 &&
        (std::memcmp(head.data() + engine::kTrackerMarkOffset, "!Scream!", 8) == 0 ||
         head.back() == 0x1A))
        return {};
    return "'" + song +
           "' bears neither the tracker mark nor the 0x1A of a song in this layout; it "
           "plays as a show would play its bytes, most likely as silence or noise";
}

} // namespace showtool
