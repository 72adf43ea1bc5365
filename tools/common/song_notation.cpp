/*
 * Writes pattern cells as text and reads the fields back. note_text and parse_note share one table
 * of names and one top octave, so that each note spelled by name reads back as the same byte:
 * octave in the high four bits, semitone in the low four. cell_text joins four fields with spaces;
 * each parse function takes a single field, already split off, and gives nothing for text that
 * does not fit.
 */
#include "common/song_notation.h"

#include <cstdio>

namespace showtool {

namespace {

constexpr const char* kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};
constexpr uint8_t kTopOctave = 4;

std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') return unsigned(c - '0');
    if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
    return std::nullopt;
}

std::optional<unsigned> decimal(std::string_view text, std::size_t max_digits) {
    // The limit on digits also bounds the value: three digits reach 999 at most, so `v` cannot
    // overflow.
    if (text.empty() || text.size() > max_digits) return std::nullopt;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + unsigned(c - '0');
    }
    return v;
}

} // namespace

std::string note_text(uint8_t note) {
    if (note == engine::kNoNote) return "...";
    if (note == engine::kNoteCut) return "^^^";
    char buf[8];
    // 0x21 is octave 2, semitone 1, written C#2. 0x5C has octave 5 and semitone 12, both beyond
    // the table, and is written ?5C; the test also guards the index into kNoteNames.
    if ((note >> 4) > kTopOctave || (note & 0x0F) > 11)
        std::snprintf(buf, sizeof buf, "?%02X", note);
    else
        std::snprintf(buf, sizeof buf, "%s%u", kNoteNames[note & 0x0F], unsigned(note >> 4));
    return buf;
}

std::string cell_text(const engine::PatternCell& c) {
    std::string s = note_text(c.note);
    char buf[16];
    if (c.sample())
        std::snprintf(buf, sizeof buf, " %02u", unsigned(c.sample()));
    else
        std::snprintf(buf, sizeof buf, " ..");
    s += buf;
    // Volume 0 is a volume and prints as 00; only kNoVolume prints as dots. For the sample above,
    // 0 itself means none.
    if (c.volume() != engine::kNoVolume)
        std::snprintf(buf, sizeof buf, " %02u", unsigned(c.volume()));
    else
        std::snprintf(buf, sizeof buf, " ..");
    s += buf;
    // Dots only if both are 0, since a parameter beside effect 0 would otherwise be lost:
    // parameter 5 prints as .05.
    if (c.effect() == 0 && c.param == 0) {
        s += " ...";
    } else {
        // Effect 1 is A and effect 15 is O, the same span that parse_effect_field accepts.
        const char letter = c.effect() == 0 ? '.' : char('A' + c.effect() - 1);
        std::snprintf(buf, sizeof buf, " %c%02X", letter, unsigned(c.param));
        s += buf;
    }
    return s;
}

std::optional<uint8_t> parse_note(std::string_view text) {
    if (text == "...") return engine::kNoNote;
    if (text == "^^^") return engine::kNoteCut;
    if (text.size() != 3) return std::nullopt;
    if (text[0] == '?') {
        const auto high = hex_digit(text[1]), low = hex_digit(text[2]);
        if (!high || !low) return std::nullopt;
        // Takes any byte, also one that has a name, so ?21 reads as C#2 does.
        return uint8_t(*high << 4 | *low);
    }
    for (uint8_t semitone = 0; semitone < 12; ++semitone) {
        if (text.substr(0, 2) != kNoteNames[semitone]) continue;
        const char octave = text[2];
        // The names differ from one another, so a wrong octave can end the search here. A-4 gives
        // 4 << 4 | 9, which is 0x49.
        if (octave < '0' || octave > char('0' + kTopOctave)) return std::nullopt;
        return uint8_t((octave - '0') << 4 | semitone);
    }
    return std::nullopt;
}

std::optional<uint8_t> parse_sample_field(std::string_view text) {
    if (text == "..") return 0;
    const auto v = decimal(text, 2);
    // 00 passes as well and means the same as the dots.
    if (!v || *v > 31) return std::nullopt;
    return uint8_t(*v);
}

std::optional<uint8_t> parse_volume_field(std::string_view text) {
    if (text == "..") return uint8_t(engine::kNoVolume);
    // Three digits here, because cell_text pads to two but writes 100 to 127 in full.
    const auto v = decimal(text, 3);
    if (!v || *v > 127) return std::nullopt;
    return uint8_t(*v);
}

std::optional<std::pair<uint8_t, uint8_t>> parse_effect_field(std::string_view text) {
    if (text == "...") return std::pair<uint8_t, uint8_t>{0, 0};
    if (text.size() != 3) return std::nullopt;
    uint8_t effect = 0;
    if (text[0] == '.')
        effect = 0;
    else if (text[0] >= 'A' && text[0] <= 'O')
        effect = uint8_t(text[0] - 'A' + 1);
    else
        return std::nullopt;
    // Hex digits may be in either case, though the effect letter must be a capital: A1a gives
    // effect 1 with parameter 0x1A.
    const auto high = hex_digit(text[1]), low = hex_digit(text[2]);
    if (!high || !low) return std::nullopt;
    return std::pair<uint8_t, uint8_t>{effect, uint8_t(*high << 4 | *low)};
}

} // namespace showtool
