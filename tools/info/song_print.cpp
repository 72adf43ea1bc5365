// The sample region is given back as compose lays it out: samples one after another,
// each at the next paragraph, each followed by its tail. Records whose data starts
// where no earlier sample's data lies own their bytes (a WAV file each, in the order
// they lie); the others point into those bytes or nowhere (`pointer`). Bytes between
// the samples and behind the last are tails; bytes ahead of the first are `data`.
#include "info/song_print.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/sample_wav.h"
#include "common/song_notation.h"
#include "common/song_source.h"
#include "engine/sequencer.h"
#include "engine/song_file.h"

namespace showtool {

namespace {

using namespace engine;

constexpr std::size_t kInlineBytes = 32; // longer runs of raw bytes go to a file

// Zeros at the end are padding and are dropped, while a zero between characters stays visible: the
// bytes 41 00 42 00 00 come out as "A\x00B".
std::string quoted(const uint8_t* bytes, std::size_t size) {
    while (size > 0 && bytes[size - 1] == 0) --size;
    std::string s = "\"";
    for (std::size_t i = 0; i < size; ++i) {
        const uint8_t c = bytes[i];
        char buf[8];
        // The quote and the backslash are written as hex too, so a bare quote can only be the
        // closing one and a backslash always starts an escape.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            s += char(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(c));
            s += buf;
        }
    }
    return s + "\"";
}

// Each byte brings its own leading space, so callers append the result straight to a keyword or a
// number; size 0 gives an empty string.
std::string hex_bytes(const uint8_t* bytes, std::size_t size) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, " %02X", unsigned(bytes[i]));
        s += buf;
    }
    return s;
}

// Rounds up to a paragraph boundary; an offset already on one stays where it is.
std::size_t align(std::size_t at) {
    return (at + kParagraph - 1) / kParagraph * kParagraph;
}

// The fewest bytes of `gap` that, followed by the zeros compose puts ahead of a
// sample's data at the next paragraph, give the whole gap, which ends at `next`.
std::size_t given_part(const std::vector<uint8_t>& region, std::size_t start, std::size_t next) {
    // Zeros come off the end as long as the shortened end still rounds up to `next`. With
    // paragraphs of 16 bytes, an all-zero gap from 10 to 32 keeps 7 bytes: an end at 17 still
    // rounds up to 32, but an end at 16 would put the next sample at 16. If `next` is not on a
    // boundary, nothing is taken off.
    std::size_t t = next - start;
    while (t > 0 && region[start + t - 1] == 0 && align(start + t - 1) == next) --t;
    return t;
}

// The stretch of the region that one record owns. The size is already cut at the region's end, so
// it can be smaller than the record's own length.
struct Owner {
    int sample; // 0 to 30
    std::size_t offset, size;
};

// Serves one print: the text and files gather in out_, which print() moves away at the end. The
// song is held by reference and must outlive the printer.
class Printer {
  public:
    Printer(const Bytes& song, const std::string& stem) : song_(song), stem_(stem) {}
    PrintedSource print(const std::string& from);

  private:
    void header();
    void samples();
    // With `owner` false, data_size is not looked at and callers pass 0.
    void record_lines(const SampleRecord& r, bool owner, std::size_t data_size);
    void raw(const std::string& keyword, const std::string& file, std::size_t start,
             std::size_t size);
    void orders();
    void patterns();
    void line(const std::string& s) { out_.text += s + "\n"; }

    const Bytes& song_;
    std::string stem_;
    PrintedSource out_;
    // Set by print() from the song's signed count byte, and not negative once the checks have
    // passed.
    int n_ = 0;
    // Where the region starts in the song. A record's pointer counts paragraphs from the start of
    // the song, so base_ is subtracted to get an offset into region_.
    uint32_t base_ = 0;
    // Everything behind the patterns, copied out, so that offsets in samples() and raw() start
    // from 0.
    std::vector<uint8_t> region_;
    std::array<SampleRecord, kSampleRecordCount> records_{};
};

// The title is always written; every other field only where it differs from the default, so an
// ordinary song has a short header.
void Printer::header() {
    line("title " + quoted(&song_[kTitleOffset], kTitleBytes));
    if (song_[kInitialTempoOffset] != kDefaultTempo) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "tempo 0x%02X", unsigned(song_[kInitialTempoOffset]));
        line(buf);
    }
    if (song_[kGlobalVolumeOffset] != kDefaultGlobalVolume)
        line("global-volume " + std::to_string(song_[kGlobalVolumeOffset]));
    const auto defaults = default_header();
    for (std::size_t i = kTrackerMarkOffset; i < kHeaderBytes;) {
        // Tempo and global volume have lines of their own and the pattern count shows in the
        // pattern blocks, so these three offsets never count as odd. The bound inside the test
        // also stops the run search below at the header's end.
        auto odd = [&](std::size_t at) {
            return at < kHeaderBytes && at != kInitialTempoOffset && at != kPatternCountOffset &&
                   at != kGlobalVolumeOffset && song_[at] != defaults[at];
        };
        if (!odd(i)) {
            ++i;
            continue;
        }
        // Neighbouring odd bytes share one line that gives the offset of the first; a byte equal
        // to its default ends the run.
        std::size_t end = i;
        while (odd(end)) ++end;
        line("header " + std::to_string(i) + hex_bytes(&song_[i], end - i));
        i = end;
    }
}

// The caller must keep start + size within region_. A run of 32 bytes is still written into the
// line; one of 33 becomes a sound file and the line only names it.
void Printer::raw(const std::string& keyword, const std::string& file, std::size_t start,
                  std::size_t size) {
    if (size <= kInlineBytes) {
        line(keyword + hex_bytes(region_.data() + start, size));
        return;
    }
    std::vector<int8_t> bytes(region_.begin() + std::ptrdiff_t(start),
                              region_.begin() + std::ptrdiff_t(start + size));
    // These bytes have no record to give them a rate, so the file gets the default one; the
    // samples' own files carry their record's rate.
    out_.files.push_back({file, encode_sound(bytes, kDefaultRate)});
    line(keyword + " file " + file);
}

// An owner gets volume and rate in every case but no pointer, since its place follows from the
// layout. Any other record shows only what differs from the default, plus its pointer if that is
// not zero.
void Printer::record_lines(const SampleRecord& r, bool owner, std::size_t data_size) {
    const SampleRecord none = default_record();
    if (!owner && r.sample_pointer != 0) {
        // The signed result lets a pointer below base_ come out negative, which the first remark
        // depends on.
        const int64_t offset = int64_t(r.sample_pointer) * kParagraph - base_;
        const char* where = offset < 0 ? "  # before the sample data: plays as no sample"
                            : offset > int64_t(region_.size())
                                ? "  # past the end of the file: plays as no sample"
                                : "";
        line("    pointer " + std::to_string(r.sample_pointer) + where);
    }
    // For an owner, a mismatch means that the file ended early: a record claiming 5000 bytes with
    // 3000 left gets a 3000-byte sound file and the line "length 5000".
    if (owner ? r.length != data_size : r.length != 0)
        line("    length " + std::to_string(r.length));
    if (r.loop_start != none.loop_start || r.loop_end != none.loop_end)
        line("    loop " + std::to_string(r.loop_start) + " " + std::to_string(r.loop_end));
    if (owner || r.default_volume != none.default_volume)
        line("    volume " + std::to_string(r.default_volume));
    if (owner || r.c2_rate != none.c2_rate) line("    rate " + std::to_string(r.c2_rate));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    // The first 12 bytes are the file name, which the "sample" line carries. From there on, only
    // the offsets in ignored() are printed raw, as the other fields have lines above.
    for (std::size_t i = 12; i < kSampleRecordBytes;) {
        auto ignored = [](std::size_t at) {
            return at == 12 || at == 13 || at == 23 || (at >= 26 && at < kSampleRecordBytes);
        };
        if (!ignored(i) || bytes[i] == 0) {
            ++i;
            continue;
        }
        // A line starts at a nonzero byte and runs to the end of its ignored stretch, zeros
        // included: a nonzero byte 12 brings byte 13 along, while with byte 12 zero the line
        // starts at 13.
        std::size_t end = i;
        while (end < kSampleRecordBytes && ignored(end)) ++end;
        line("    record " + std::to_string(i) + hex_bytes(bytes + i, end - i));
        i = end;
    }
}

// Decides first which records own bytes, then writes the bytes ahead of them, the owners with
// their tails in file order, and last the remaining records by number. Each byte of the region
// thus lands in the leading data, in one owner's data or in one gap.
void Printer::samples() {
    const std::size_t size = region_.size();
    std::vector<Owner> candidates;
    for (int k = 0; k < int(kSampleRecordCount); ++k) {
        const SampleRecord& r = records_[std::size_t(k)];
        const int64_t offset = int64_t(r.sample_pointer) * kParagraph - base_;
        // A record without a pointer or length, or one that starts outside the region, has no
        // bytes to own; the last loop still prints it if it differs from the default.
        if (r.sample_pointer == 0 || r.length == 0 || offset < 0 || offset >= int64_t(size))
            continue;
        candidates.push_back(
            {k, std::size_t(offset), std::min<std::size_t>(r.length, size - std::size_t(offset))});
    }
    // Where two records start together, the longer comes first and so wins; at equal sizes the
    // stable sort leaves the lower number ahead. With records 3 and 5 both at offset 0 and sizes
    // 100 and 400, record 5 owns the bytes and record 3 gets a pointer.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Owner& a, const Owner& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.size > b.size;
    });
    std::vector<Owner> owners;
    // The end of the last owner's data. A candidate starting before it is passed over even if it
    // reaches further: with an owner at 0 to 400, one at 320 of 200 bytes owns nothing, and the
    // bytes from 400 on fall into the owner's gap.
    std::size_t covered = 0;
    for (const Owner& c : candidates)
        if (c.offset >= covered) {
            owners.push_back(c);
            covered = c.offset + c.size;
        }

    const std::size_t first = owners.empty() ? size : owners[0].offset;
    // With no owner there is no following sample whose alignment could supply zeros, so the whole
    // region is given untrimmed.
    const std::size_t lead = owners.empty() ? size : given_part(region_, 0, first);
    if (lead > 0) {
        line("");
        line("# bytes ahead of the first sample's data");
        raw("data", stem_ + "-data.wav", 0, lead);
    }
    std::array<bool, kSampleRecordCount> owns{};
    for (std::size_t i = 0; i < owners.size(); ++i) {
        const Owner& o = owners[i];
        const SampleRecord& r = records_[std::size_t(o.sample)];
        owns[std::size_t(o.sample)] = true;
        char number[16];
        std::snprintf(number, sizeof number, "%02u", unsigned(o.sample + 1));
        const std::vector<int8_t> data(region_.begin() + std::ptrdiff_t(o.offset),
                                       region_.begin() + std::ptrdiff_t(o.offset + o.size));
        const std::string wav = stem_ + "-" + number + ".wav";
        // The number in the name is the record's, counted from 1, and not the place in the file,
        // so names need not come in rising order.
        out_.files.push_back({wav, encode_sound(data, r.c2_rate)});
        line("");
        line("sample " + std::to_string(o.sample + 1) + " " +
             quoted(reinterpret_cast<const uint8_t*>(r.file_name), sizeof r.file_name));
        line("    file " + wav);
        record_lines(r, true, o.size);
        // What follows the data, up to the next sample's or the end of the file.
        const std::size_t start = o.offset + o.size;
        const std::size_t next = i + 1 < owners.size() ? owners[i + 1].offset : size;
        const std::vector<uint8_t> gap(region_.begin() + std::ptrdiff_t(start),
                                       region_.begin() + std::ptrdiff_t(next));
        // A gap equal to the default tail gets no line. That default depends on the data, the loop
        // and the offset, so all of them are passed in.
        if (gap == default_tail(data, r.loop_start, r.loop_end, o.offset)) continue;
        // Behind the last sample nothing is aligned, so zeros trimmed there would be lost; its gap
        // is kept whole.
        const std::size_t given =
            i + 1 < owners.size() ? given_part(region_, start, next) : next - start;
        // The gap differs from the default tail here, so even an empty one has to be stated:
        // leaving the line out would stand for the default.
        if (given == 0)
            line("    tail none");
        else
            raw("    tail", stem_ + "-" + number + "-tail.wav", start, given);
    }
    const SampleRecord none = default_record();
    for (int k = 0; k < int(kSampleRecordCount); ++k) {
        const SampleRecord& r = records_[std::size_t(k)];
        // The whole record is compared, so one nonzero byte in an otherwise default record is
        // enough to have it printed.
        if (owns[std::size_t(k)] || std::memcmp(&r, &none, sizeof r) == 0) continue;
        line("");
        std::string head = "sample " + std::to_string(k + 1);
        if (std::memcmp(r.file_name, none.file_name, sizeof r.file_name) != 0)
            head += " " + quoted(reinterpret_cast<const uint8_t*>(r.file_name), 12);
        line(head);
        record_lines(r, false, 0);
    }
}

// End marks are stripped from the back and one is put back, so the list 0 1 2 filled up with end
// marks prints those three and a single mark. A list full to its last byte prints whole, and one
// of end marks alone prints one.
void Printer::orders() {
    const uint8_t* list = &song_[kOrderListOffset];
    std::size_t last = kOrderListBytes;
    while (last > 0 && list[last - 1] == kOrderEnd) --last;
    const std::size_t shown =
        std::max<std::size_t>(1, std::min<std::size_t>(last + 1, kOrderListBytes));
    line("");
    for (std::size_t i = 0; i < shown; i += 16) {
        std::string s = "orders";
        for (std::size_t j = i; j < std::min(shown, i + 16); ++j)
            s += " " + std::to_string(list[j]);
        line(s);
    }
}

// Reading the cells needs no bounds check here, because print() has refused a song that ends
// before base_.
void Printer::patterns() {
    for (int p = 0; p < n_; ++p) {
        line("");
        line("pattern " + std::to_string(p));
        line("row | channel 0      | channel 1      | channel 2      | channel 3");
        for (uint32_t r = 0; r < kRowsPerPattern; ++r) {
            char number[16];
            std::snprintf(number, sizeof number, " %02u", unsigned(r));
            std::string s = number;
            for (uint32_t c = 0; c < 4; ++c) {
                PatternCell cell;
                // Copied out byte by byte, as the cell's place in the song need not suit the
                // alignment of PatternCell.
                std::memcpy(&cell, &song_[cell_offset(uint32_t(p), r, c)], sizeof cell);
                s += " | " + cell_text(cell);
            }
            line(s);
        }
    }
}

// The size checks come before header(), samples() and orders(), which index the song directly. n_,
// base_, region_ and records_ must also be filled before those run.
PrintedSource Printer::print(const std::string& from) {
    if (song_.size() < kPatternsOffset)
        throw std::runtime_error("the player does not load it: it is " +
                                 std::to_string(song_.size()) +
                                 " bytes long, shorter than the header, the sample records "
                                 "and the order list");
    // The count is read as a signed byte: 200 becomes -56 and is refused, while the message shows
    // the stored 200.
    n_ = int8_t(song_[kPatternCountOffset]);
    if (n_ < 0)
        throw std::runtime_error("the player does not load it: its pattern count byte is " +
                                 std::to_string(song_[kPatternCountOffset]));
    base_ = sample_base(uint32_t(n_));
    if (song_.size() < base_)
        throw std::runtime_error("the player does not load it: it ends inside its " +
                                 std::to_string(n_) + " patterns");
    region_.assign(song_.begin() + base_, song_.end());
    std::memcpy(records_.data(), &song_[kSampleRecordsOffset], sizeof records_);

    line("# " + stem_ + ".txt: the song " + from + " as written by 'showtool info --source'.");
    line("# 'showtool compose " + stem_ + ".txt' makes it again; docs/compose.md tells how.");
    header();
    samples();
    orders();
    patterns();
    // A member is not moved from by a plain return, so without the move all text and sound bytes
    // would be copied.
    return std::move(out_);
}

} // namespace

PrintedSource print_song_source(const Bytes& song, const std::string& stem,
                                const std::string& from) {
    return Printer(song, stem).print(from);
}

} // namespace showtool
