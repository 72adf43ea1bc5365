// A song file from a source read by parse_song_source: the header and records with
// their defaults, the order list, the patterns, and the sample region laid out piece by
// piece in the order the source gives them.
#include <cstring>

#include "compose/compose.h"
#include "engine/sequencer.h"

namespace showtool {

namespace {

constexpr std::size_t kMaxSampleBytes = 65535; // a sample's length is 16-bit

std::string at(const std::string& file, Place p) {
    return file + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": ";
}

// Builds one song: build() moves the result out, so a Builder serves once. It keeps references to
// the source and the reader, which must outlive it.
class Builder {
  public:
    Builder(const SongSource& source, const SoundReader& read) : s_(source), read_(read) {}
    ComposedSong build();

  private:
    std::vector<int8_t> sound(const std::string& name, Place place, uint32_t* rate = nullptr);
    void place_sample(const SampleSection& section, engine::SampleRecord& record);
    void warn(Place place, const std::string& message) {
        out_.warnings.push_back(at(s_.name, place) + "warning: " + message);
    }

    const SongSource& s_;
    const SoundReader& read_;
    ComposedSong out_;
    // The sample region, gathered apart from the song and appended last; base_ is the file offset
    // at which it will begin.
    std::vector<uint8_t> region_;
    uint32_t base_ = 0;
};

// Gives a reader's failure the place in the source that named the file. A null rate means that the
// caller wants only the bytes, as for tails and raw data.
std::vector<int8_t> Builder::sound(const std::string& name, Place place, uint32_t* rate) {
    try {
        SampleSound got = read_(name);
        if (rate) *rate = got.rate;
        // A member of a local is not moved by a plain return; without std::move the bytes would be
        // copied.
        return std::move(got.bytes);
    } catch (const std::runtime_error& e) {
        throw ComposeError(s_.name, place, e.what());
    }
}

// Appends one sample and its tail to the region and fills in the record's pointer, length and
// rate. The record must already hold the source's loop points, since the warnings and the default
// tail go by them.
void Builder::place_sample(const SampleSection& sec, engine::SampleRecord& record) {
    const std::string which = "sample " + std::to_string(sec.number);
    uint32_t file_rate = 0;
    std::vector<int8_t> data;
    uint16_t rate = sec.rate.value_or(kDefaultRate);
    if (!sec.file.empty()) {
        data = sound(sec.file, sec.file_place, &file_rate);
        // Matters only without a given rate, which would replace the file's. Unchecked, 70000
        // would be cut to 4464 by the cast.
        if (!sec.rate && file_rate > 65535)
            throw ComposeError(s_.name, sec.file_place,
                               "'" + sec.file + "' runs at " + std::to_string(file_rate) +
                                   " Hz, above the 65535 a C2 rate holds: give " + which +
                                   " a 'rate'");
        if (!sec.rate) rate = uint16_t(file_rate);
    } else {
        data = synthesize(*sec.synth, rate);
    }
    if (data.empty())
        throw ComposeError(s_.name, sec.file_place, "'" + sec.file + "' holds no sound");
    // Past this check the size fits in 16 bits, so the casts to uint16_t below lose nothing.
    if (data.size() > kMaxSampleBytes)
        throw ComposeError(s_.name, sec.file_place,
                           "'" + sec.file + "' holds " + std::to_string(data.size()) +
                               " frames; a sample holds at most 65535 bytes");
    while (region_.size() % kParagraph) region_.push_back(0);
    const std::size_t offset = region_.size();
    // The pointer counts paragraphs from the file's start. The division drops any remainder, which
    // is why the region is padded before the offset is taken.
    const std::size_t pointer = (base_ + offset) / kParagraph;
    if (pointer > 0xFFFF)
        throw ComposeError(s_.name, sec.place,
                           which + " would begin at file offset " + std::to_string(base_ + offset) +
                               ", past the 1 MiB that a sample pointer reaches");
    record.sample_pointer = uint16_t(pointer);
    record.length = sec.length.value_or(uint16_t(data.size()));
    record.c2_rate = rate;
    if (sec.loop_all) {
        record.loop_start = 0;
        record.loop_end = uint16_t(data.size());
    }
    // Odd loops only draw a warning; the record keeps them as the source gives them.
    if (record.loop_end != engine::kNoLoop && record.loop_start >= record.loop_end)
        warn(sec.loop_place, which + "'s loop starts at or behind its end");
    else if (record.loop_end != engine::kNoLoop && record.loop_end > data.size())
        warn(sec.loop_place, which + "'s loop ends at " + std::to_string(record.loop_end) +
                                 ", behind its " + std::to_string(data.size()) + " bytes");
    region_.insert(region_.end(), data.begin(), data.end());
    // Any other kind of tail adds nothing: the next piece follows the data directly, or after
    // padding if it is a sample.
    if (sec.tail == TailKind::Default) {
        const auto tail = default_tail(data, record.loop_start, record.loop_end, offset);
        region_.insert(region_.end(), tail.begin(), tail.end());
    } else if (sec.tail == TailKind::Given) {
        const RawBytes& t = sec.tail_bytes;
        if (t.file.empty()) {
            region_.insert(region_.end(), t.bytes.begin(), t.bytes.end());
        } else {
            const auto bytes = sound(t.file, t.place);
            region_.insert(region_.end(), bytes.begin(), bytes.end());
        }
    }
}

// The order of steps matters: the pattern count fixes base_, which the sample pointers need; the
// layout completes the records; raw bytes then go over them; and the region is appended last.
ComposedSong Builder::build() {
    using namespace engine;
    const std::size_t n = s_.patterns.size();
    base_ = sample_base(uint32_t(n));
    Bytes& song = out_.song;
    song.assign(base_, 0);
    std::memcpy(&song[kHeaderOffset], s_.header.data(), kHeaderBytes);
    // Written after the header is copied, so that the count matches the patterns laid out here
    // whatever the header held.
    song[kPatternCountOffset] = uint8_t(n);

    std::array<SampleRecord, kSampleRecordCount> records;
    // Records for samples that the source leaves out keep these defaults.
    records.fill(default_record());
    for (const auto& sec : s_.samples) {
        if (!sec) continue;
        SampleRecord& r = records[std::size_t(sec->number - 1)];
        std::memcpy(r.file_name, sec->name.data(), sizeof r.file_name);
        r.default_volume = sec->volume;
        if (sec->rate) r.c2_rate = *sec->rate;
        if (sec->loop_start) r.loop_start = *sec->loop_start;
        if (sec->loop_end) r.loop_end = *sec->loop_end;
        // A given pointer lasts only for a sample that the layout does not place: place_sample
        // sets its own.
        if (sec->pointer) r.sample_pointer = *sec->pointer;
        if (sec->length) r.length = *sec->length;
        if (sec->volume > kMaxVolume)
            warn(sec->place, "sample " + std::to_string(sec->number) + "'s volume " +
                                 std::to_string(sec->volume) + " plays as 64");
    }
    for (const SongSource::Piece& piece : s_.layout) {
        // Sample numbers start at 1, so 0 marks a piece of raw data. Such bytes are appended as
        // they are, without the padding that a sample gets in front.
        if (piece.sample == 0) {
            const RawBytes& d = s_.data[piece.data];
            if (d.file.empty()) {
                region_.insert(region_.end(), d.bytes.begin(), d.bytes.end());
            } else {
                const auto bytes = sound(d.file, d.place);
                region_.insert(region_.end(), bytes.begin(), bytes.end());
            }
            continue;
        }
        const std::size_t k = std::size_t(piece.sample - 1);
        place_sample(*s_.samples[k], records[k]);
    }
    // Raw bytes win over every computed field, the pointer included, so they go in after the
    // layout. Only the bytes that were given are replaced.
    for (const auto& sec : s_.samples) {
        if (!sec) continue;
        auto* raw = reinterpret_cast<uint8_t*>(&records[std::size_t(sec->number - 1)]);
        for (std::size_t i = 0; i < sec->raw.size(); ++i)
            if (sec->raw[i]) raw[i] = *sec->raw[i];
    }
    std::memcpy(&song[kSampleRecordsOffset], records.data(), sizeof records);

    // Entries behind the given ones all read as the end marker.
    std::memset(&song[kOrderListOffset], kOrderEnd, kOrderListBytes);
    std::copy(s_.orders.begin(), s_.orders.end(), song.begin() + kOrderListOffset);
    // Keeps the warning about refused entries to one per song, naming the first.
    bool refused = false;
    for (std::size_t i = 0; i < s_.orders.size(); ++i) {
        const uint8_t e = s_.orders[i];
        if (e == kOrderEnd || e == 255) continue;
        if (e >= 64 && !refused) {
            refused = true;
            warn(s_.orders_place,
                 "order entry " + std::to_string(i) + " is " + std::to_string(e) +
                     ": openmpt123 refuses a song whose order list holds 64 to 98 (98 among "
                     "them) or 100 to 254; end with 99 and jump back with B00 in the last row");
        }
        if (e < 64 && (e >= n || !s_.patterns[e]))
            warn(s_.orders_place, "order entry " + std::to_string(i) + " names pattern " +
                                      std::to_string(e) +
                                      ", which the source does not give: it plays as 64 "
                                      "empty rows");
    }
    // Stands in for a pattern that the source skips. It must still take up its space, as patterns
    // are found by number: pattern 2 lies two kPatternBytes in, whether or not pattern 1 was
    // given.
    const PatternCell empty = make_cell(kNoNote, 0, uint8_t(kNoVolume), 0, 0);
    for (std::size_t p = 0; p < n; ++p)
        for (std::size_t c = 0; c < kRowsPerPattern * 4; ++c) {
            const PatternCell cell = s_.patterns[p] ? (*s_.patterns[p])[c] : empty;
            std::memcpy(&song[kPatternsOffset + p * kPatternBytes + c * kCellBytes], &cell,
                        kCellBytes);
        }
    // The song is exactly base_ bytes long here, so the region lands where the sample pointers
    // expect it.
    song.insert(song.end(), region_.begin(), region_.end());
    return std::move(out_);
}

} // namespace

// Makes the bytes that follow a sample: the loop played on, or zeros without a usable loop, then
// zeros up to a whole paragraph counted from `at`, the data's offset. With 1000 bytes and a loop
// from 200 to 900, the first tail byte is data[200 + (1000 - 900) % 700], which is data[300].
std::vector<uint8_t> default_tail(const std::vector<int8_t>& data, uint16_t loop_start,
                                  uint16_t loop_end, std::size_t at) {
    std::vector<uint8_t> tail;
    // These tests also keep the remainder's divisor above zero and q inside the data.
    const bool loops =
        loop_end != engine::kNoLoop && loop_start < loop_end && loop_end <= data.size();
    for (std::size_t k = 0; k < kFetchTailBytes; ++k) {
        // Played on, a loop that ends at loop_end reaches this byte at loop_start plus
        // how far the byte lies behind loop_end, round the loop.
        std::size_t q = data.size() + k;
        if (loops) q = loop_start + (q - loop_end) % std::size_t(loop_end - loop_start);
        tail.push_back(loops ? uint8_t(data[q]) : 0);
    }
    while ((at + data.size() + tail.size()) % kParagraph) tail.push_back(0);
    return tail;
}

ComposedSong build_song(const SongSource& source, const SoundReader& read) {
    return Builder(source, read).build();
}

ComposedSong compose_song(std::string_view text, const std::string& name, const SoundReader& read) {
    return build_song(parse_song_source(text, name), read);
}

} // namespace showtool
