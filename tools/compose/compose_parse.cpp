/*
 * Builds a SongSource from the text in one pass, one line at a time. parse_song_source feeds each
 * line's tokens to SourceParser::line, which picks a handler by the section it is in: pattern rows
 * and sample statements are tried first, and the rest goes to statement. A sample collects in
 * current_ and is stored only when end_section runs, so every statement that leaves a section has
 * to call it, and finish calls it once more. The first error throws and ends the parse.
 */
#include "compose/compose_parse.h"

#include <cstring>

#include "common/song_notation.h"
#include "compose/compose.h"

namespace showtool {

namespace {

constexpr const char* kTopStatements =
    "a statement (title, tempo, global-volume, header, sample, data, orders or pattern)";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Bytes not set here stay zero, the title among them.
std::array<uint8_t, engine::kHeaderBytes> default_header() {
    std::array<uint8_t, engine::kHeaderBytes> h{};
    std::memcpy(&h[engine::kTrackerMarkOffset], "!Scream!", engine::kTrackerMarkBytes);
    h[engine::kEndOfTextOffset] = engine::kEndOfText;
    h[engine::kFileTypeOffset] = engine::kModuleFileType;
    h[engine::kVersionMajorOffset] = kVersionMajor;
    h[engine::kVersionMinorOffset] = kVersionMinor;
    h[engine::kInitialTempoOffset] = kDefaultTempo;
    h[engine::kGlobalVolumeOffset] = kDefaultGlobalVolume;
    return h;
}

// The loop end gets the same kNoLoop value that a 'loop none' statement stores.
engine::SampleRecord default_record() {
    engine::SampleRecord r{};
    r.loop_end = engine::kNoLoop;
    r.default_volume = kDefaultSampleVolume;
    r.c2_rate = kDefaultRate;
    return r;
}

SourceParser::SourceParser(const std::string& name) : file_(name) {
    source_.name = name;
}

// The count includes the keyword itself. The message points at the end of the line, because there
// is no token to point at. Reading t[0] relies on line() having dropped empty lines.
void SourceParser::need(const std::vector<Token>& t, std::size_t count, Place end,
                        const std::string& what) {
    if (t.size() < count) fail_at(file_, end, "expected " + what + " after '" + t[0].text + "'");
}

void SourceParser::no_more(const std::vector<Token>& t, std::size_t count) {
    if (t.size() > count)
        expected(file_, t[count], "the end of the line after '" + t[0].text + "'");
}

// Top-level keywords are remembered for the whole source, the others only until end_section clears
// them, so each sample may have its own 'volume' while a second 'title' fails wherever it stands.
// Top-level callers must therefore end the section first. emplace keeps the existing entry, so the
// message can name the first line.
void SourceParser::once(const Token& keyword) {
    auto& seen = section_ == Section::Top ? seen_top_ : seen_;
    const auto [at, fresh] = seen.emplace(keyword.text, keyword.place);
    if (!fresh)
        fail_at(file_, keyword.place,
                "'" + keyword.text + "' is given twice here (first at line " +
                    std::to_string(at->second.line) + ")");
}

// Reads the words from index 'from' on, and needs at least one. With 'file' only the name is kept
// and nothing is opened here; the place then moves to the name, so that a later message can point
// at it.
RawBytes SourceParser::raw_bytes(const std::vector<Token>& t, std::size_t from, Place end) {
    RawBytes raw;
    raw.place = t[0].place;
    need(t, from + 1, end, "bytes in hex, or 'file' and a sound file's name");
    if (!t[from].quoted && t[from].text == "file") {
        need(t, from + 2, end, "a sound file's name");
        no_more(t, from + 2);
        raw.file = sound_file_name(t[from + 1]);
        raw.place = t[from + 1].place;
        return raw;
    }
    for (std::size_t i = from; i < t.size(); ++i) raw.bytes.push_back(hex_byte_token(file_, t[i]));
    return raw;
}

std::string SourceParser::sound_file_name(const Token& t) {
    const std::string& n = t.text;
    // Only a whole path part of two dots counts: "..", "../a", "a/../b" and "a/.." are refused,
    // while "a..b" passes. A quoted name can hold a zero byte through \x00, which the test below
    // refuses as well.
    bool climbs = n == ".." || n.rfind("../", 0) == 0 || n.find("/../") != std::string::npos ||
                  (n.size() >= 3 && n.compare(n.size() - 3, 3, "/..") == 0);
    if (n.empty() || n[0] == '/' || climbs || n.find('\0') != std::string::npos)
        fail_at(file_, t.place,
                "expected a sound file in the source's folder or below it, found " + shown(t) +
                    " (no '/' at the start, no '..')");
    return n;
}

// Does no harm at the top level, so handlers call it without asking which section is open.
// finish_sample may throw, since some faults of a sample show only once all its statements are in.
void SourceParser::end_section() {
    if (section_ == Section::Sample) finish_sample();
    section_ = Section::Top;
    seen_.clear();
}

// The order matters: 'volume' inside a sample must reach sample_statement before statement can
// refuse it. When sample_statement returns false, the word may start a new top-level statement,
// which then closes the sample.
void SourceParser::line(const LineReader& reader) {
    const std::vector<Token> t = reader.tokens();
    if (t.empty()) return;
    if (section_ == Section::Pattern && !t[0].quoted) {
        if (!t[0].text.empty() && is_digit(t[0].text[0])) return row(t, reader.end());
        if (t[0].text == "row") return; // the heading that `info --pattern` prints
    }
    if (section_ == Section::Sample && sample_statement(t, reader.end())) return;
    statement(t, reader.end());
}

void SourceParser::statement(const std::vector<Token>& t, Place end) {
    const Token& k = t[0];
    // A quoted first word becomes empty, so it matches no keyword and ends in the error at the
    // bottom. The reference is bound to a temporary copy, which it keeps alive until the function
    // returns.
    const std::string& w = k.quoted ? std::string() : k.text;
    if (w == "sample") return sample(t, end);
    if (w == "pattern") return pattern(t, end);
    if (w == "data") return data(t, end);
    // 'header' and 'orders' return before once() and may be repeated: later header bytes overwrite
    // earlier ones, and order entries are appended.
    if (w == "title" || w == "tempo" || w == "global-volume" || w == "header" || w == "orders") {
        end_section();
        if (w == "header") return header_bytes(t, end);
        if (w == "orders") return orders(t, end);
        once(k);
        if (w == "title") {
            need(t, 2, end, "the song's title in quotes");
            no_more(t, 2);
            const auto title = fixed_text<engine::kTitleBytes>(file_, t[1], "a title");
            // The zero-filled array covers the whole title field, so nothing of an earlier title's
            // bytes remains behind a short one.
            std::copy(title.begin(), title.end(), source_.header.begin() + engine::kTitleOffset);
        } else {
            need(t, 2, end, "a number");
            no_more(t, 2);
            const bool tempo = w == "tempo";
            source_.header[tempo ? engine::kInitialTempoOffset : engine::kGlobalVolumeOffset] =
                uint8_t(number_token(file_, t[1], 0, 255, tempo ? "the tempo byte" : "the volume"));
        }
        return;
    }
    if (section_ == Section::Top &&
        (w == "file" || w == "wave" || w == "loop" || w == "volume" || w == "rate" ||
         w == "length" || w == "pointer" || w == "tail" || w == "record" || w == "pitch"))
        fail_at(file_, k.place,
                "'" + w + "' belongs to a sample: it follows a 'sample N' line" +
                    (w == "volume" ? " (the song's own volume is 'global-volume')" : ""));
    if (section_ == Section::Pattern)
        expected(file_, k,
                 std::string("a row (a number 00 to 63, then '|' and four cells) or ") +
                     kTopStatements);
    expected(file_, k,
             section_ == Section::Sample
                 ? std::string("a sample's statement (file, wave, pitch, slide, size, attack, "
                               "decay, noise, duty, peak, seed, loop, volume, rate, length, "
                               "pointer, tail, record) or ") +
                       kTopStatements
                 : std::string(kTopStatements));
}

// The bytes go to consecutive offsets: 'header 40 1 2 3' aims at 40, 41 and 42, and each offset is
// checked on its own. Bytes that have their own source, such as the tempo, are refused so that two
// statements can't set the same one.
void SourceParser::header_bytes(const std::vector<Token>& t, Place end) {
    need(t, 3, end, "an offset in the header (20 to 47) and bytes in hex");
    const long at = number_token(file_, t[1], 20, 47, "a header offset");
    for (std::size_t i = 2; i < t.size(); ++i) {
        const long offset = at + long(i) - 2;
        const uint8_t byte = hex_byte_token(file_, t[i]);
        const char* instead = offset == long(engine::kInitialTempoOffset)   ? "use 'tempo'"
                              : offset == long(engine::kGlobalVolumeOffset) ? "use 'global-volume'"
                              : offset == long(engine::kPatternCountOffset) ? "the patterns give it"
                                                                            : nullptr;
        if (offset > 47)
            fail_at(file_, t[i].place,
                    "the header ends at byte 47; this would be byte " + std::to_string(offset));
        if (instead)
            fail_at(file_, t[i].place,
                    "header byte " + std::to_string(offset) + " is not set this way: " + instead);
        source_.header[std::size_t(offset)] = byte;
    }
}

// Several statements make one list: 'orders 0 1' and then 'orders 2' give 0, 1, 2. The place kept
// is that of the first statement, and the size is tested before each push, so the message points
// at the entry that doesn't fit.
void SourceParser::orders(const std::vector<Token>& t, Place end) {
    need(t, 2, end, "order list entries (pattern numbers, 98 or 99)");
    if (source_.orders.empty()) source_.orders_place = t[0].place;
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (source_.orders.size() == engine::kOrderListBytes)
            fail_at(file_, t[i].place, "the order list holds 128 entries; this is the 129th");
        source_.orders.push_back(uint8_t(number_token(file_, t[i], 0, 255, "an order entry")));
    }
}

void SourceParser::pattern(const std::vector<Token>& t, Place end) {
    end_section();
    need(t, 2, end, "the pattern's number (0 to 126)");
    no_more(t, 2);
    const auto n = std::size_t(number_token(file_, t[1], 0, 126, "a pattern number"));
    // Line numbers start at 1, so a line of 0 marks a pattern that hasn't been given. Numbers may
    // come in any order: starting with pattern 5 makes both lists six long and leaves 0 to 4
    // unset.
    if (n < pattern_lines_.size() && pattern_lines_[n].line != 0)
        fail_at(file_, t[1].place,
                "pattern " + std::to_string(n) + " is already given at line " +
                    std::to_string(pattern_lines_[n].line));
    if (n >= pattern_lines_.size()) pattern_lines_.resize(n + 1);
    pattern_lines_[n] = t[0].place;
    if (n >= source_.patterns.size()) source_.patterns.resize(n + 1);
    PatternCells cells;
    // Each cell starts out empty, so rows and channels that the source leaves out need no further
    // handling.
    cells.fill(engine::make_cell(engine::kNoNote, 0, uint8_t(engine::kNoVolume), 0, 0));
    source_.patterns[n] = cells;
    section_ = Section::Pattern;
    pattern_ = int(n);
    // One below the first row, so that row 00 passes the ascending test in row().
    last_row_ = -1;
}

void SourceParser::row(const std::vector<Token>& t, Place end) {
    const Token& number = t[0];
    // At most two digits, which keeps stoi from overflowing; line() has already seen that the
    // first character is a digit. Numbers from 64 to 99 get through to the range message.
    bool digits = number.text.size() <= 2;
    for (char c : number.text) digits = digits && is_digit(c);
    if (!digits) expected(file_, number, "a row number (00 to 63)");
    const int r = std::stoi(number.text);
    if (r > 63) fail_at(file_, number.place, "a pattern has rows 00 to 63, not " + number.text);
    // Rows must ascend but may be skipped: 04 can follow 00 directly.
    if (r <= last_row_)
        fail_at(file_, number.place,
                r == last_row_
                    ? "row " + number.text + " is given twice"
                    : "row " + number.text + " comes after row " + std::to_string(last_row_) +
                          ": rows go down the pattern in order");
    last_row_ = r;
    if (t.size() < 2 || t[1].text != "|" || t[1].quoted) {
        if (t.size() < 2) fail_at(file_, end, "expected '|' and the row's cells after its number");
        expected(file_, t[1], "'|' between the row number and its cells");
    }
    // The cells: the words between one '|' and the next, or the line's end.
    auto bar = [&](std::size_t j) { return t[j].text == "|" && !t[j].quoted; };
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    // j runs one past the last token so that the end of the line closes the last cell. In '00 |
    // C-2 01 64 ... | |' the second bar is token 6 and gives the cell 2 to 6, and the third gives
    // 7 to 7, which is empty.
    for (std::size_t j = 2, from = 2; j <= t.size(); ++j)
        if (j == t.size() || bar(j)) {
            cells.push_back({from, j});
            from = j + 1;
        }
    // A fifth cell with nothing in it is accepted, since it comes from a closing '|' after the
    // fourth channel. The token before the fifth cell's first is the bar that opened it.
    if (cells.size() > 4 && (cells.size() > 5 || cells[4].second > cells[4].first))
        fail_at(file_, t[cells[4].first - 1].place,
                "a row has four channels; this '|' begins a fifth cell");
    static constexpr const char* kWhat[4] = {
        "a note (C-2, C#2 ... B-4, ... for none, ^^^ for a cut)",
        "a sample number (01 to 31, or .. for none)", "a volume (00 to 64, or .. for none)",
        "an effect (a letter A to O and two hex digits, such as A6A, or ... for none)"};
    auto& pattern_cells = *source_.patterns[std::size_t(pattern_)];
    for (std::size_t channel = 0; channel < cells.size() && channel < 4; ++channel) {
        const auto [from, stop] = cells[channel];
        if (from == stop) continue; // an empty cell
        const Place cell_end = stop < t.size() ? t[stop].place : end;
        for (std::size_t f = 0; f < 4; ++f)
            if (from + f >= stop)
                fail_at(file_, cell_end,
                        std::string("expected ") + kWhat[f] + " in channel " +
                            std::to_string(channel) + "'s cell");
        if (stop > from + 4) expected(file_, t[from + 4], "'|' after the cell's four fields");
        const auto note = parse_note(t[from].text);
        const auto sample = parse_sample_field(t[from + 1].text);
        const auto volume = parse_volume_field(t[from + 2].text);
        const auto effect = parse_effect_field(t[from + 3].text);
        const bool ok[4] = {note.has_value(), sample.has_value(), volume.has_value(),
                            effect.has_value()};
        // All four fields are checked before the optionals are dereferenced below. Quoted words
        // are refused even when their text would parse.
        for (std::size_t f = 0; f < 4; ++f)
            if (!ok[f] || t[from + f].quoted) expected(file_, t[from + f], kWhat[f]);
        // Cells are stored row by row, four to a row: row 2, channel 1 is index 9.
        pattern_cells[std::size_t(r) * 4 + channel] =
            engine::make_cell(*note, *sample, *volume, effect->first, effect->second);
    }
}

// Ending the section first puts a sample that was still open into the layout ahead of this data,
// so the layout keeps the order of the source. A 0 in the first field marks raw data, as samples
// count from 1; the second is the index of the bytes just pushed.
void SourceParser::data(const std::vector<Token>& t, Place end) {
    end_section();
    source_.data.push_back(raw_bytes(t, 1, end));
    source_.layout.push_back({0, source_.data.size() - 1});
}

// A sample at the end of the source has no later statement to close it, so it is stored here. The
// result is moved out, so the parser can't be used again afterwards.
SongSource SourceParser::finish() {
    end_section();
    return std::move(source_);
}

SongSource parse_song_source(std::string_view text, const std::string& name) {
    SourceParser parser(name);
    int number = 0;
    // An empty text still counts as one empty line, while a newline at the very end adds none:
    // "a\nb\n" gives two lines.
    while (!text.empty() || number == 0) {
        const std::size_t stop = text.find('\n');
        const std::string_view line = text.substr(0, stop);
        parser.line(LineReader(name, line, ++number));
        if (stop == std::string_view::npos) break;
        text.remove_prefix(stop + 1);
    }
    return parser.finish();
}

} // namespace showtool
