// The sample sections of a compose source: the record's fields, where the data comes
// from (a sound file or a recipe), and what follows the data in the file.
#include "compose/compose_parse.h"

namespace showtool {

namespace {

// Each word here needs a branch in synth_statement, where the last else takes whatever is left as
// the seed.
bool synth_word(const std::string& w) {
    return w == "wave" || w == "pitch" || w == "slide" || w == "size" || w == "attack" ||
           w == "decay" || w == "noise" || w == "duty" || w == "peak" || w == "seed";
}

} // namespace

// Closing the section comes first, because it stores the sample before this one out of current_,
// which is overwritten below.
void SourceParser::sample(const std::vector<Token>& t, Place end) {
    end_section();
    need(t, 2, end, "the sample's number (1 to 31)");
    no_more(t, 3);
    const int n = int(number_token(file_, t[1], 1, 31, "a sample number"));
    // A line of 0 means that this number is still free. The reference is filled in only after the
    // test, so the message can name the earlier line.
    Place& first = sample_lines_[std::size_t(n - 1)];
    if (first.line != 0)
        fail_at(file_, t[1].place,
                "sample " + std::to_string(n) + " is already given at line " +
                    std::to_string(first.line));
    first = t[0].place;
    current_ = SampleSection{};
    current_.number = n;
    current_.place = t[0].place;
    // The name is optional, and without it the section keeps its default.
    if (t.size() > 2) current_.name = fixed_text<12>(file_, t[2], "a sample's name");
    section_ = Section::Sample;
}

// Returns false for a word that isn't a sample's, which sends line() on to statement(). True means
// the statement was taken in full; a bad one throws instead.
bool SourceParser::sample_statement(const std::vector<Token>& t, Place end) {
    const Token& k = t[0];
    if (k.quoted) return false;
    const std::string& w = k.text;
    SampleSection& s = current_;
    if (synth_word(w)) {
        synth_statement(t, end);
        return true;
    }
    if (w == "loop") {
        loop(t, end);
        return true;
    }
    if (w == "tail") {
        tail(t, end);
        return true;
    }
    if (w == "record") {
        record_bytes(t, end);
        return true;
    }
    if (w != "file" && w != "volume" && w != "rate" && w != "length" && w != "pointer")
        return false;
    once(k);
    need(t, 2, end, w == "file" ? "a sound file's name" : "a number");
    no_more(t, 2);
    if (w == "file") {
        // Catches a recipe followed by a file; synth_statement catches the opposite order.
        if (s.synth)
            fail_at(file_, k.place,
                    "this sample is made from a recipe (line " +
                        std::to_string(s.first_synth_place.line) +
                        "): it has a file or a recipe, not both");
        s.file = sound_file_name(t[1]);
        s.file_place = t[1].place;
    } else if (w == "volume") {
        s.volume = uint8_t(number_token(file_, t[1], 0, 255, "a sample's volume"));
    } else if (w == "rate") {
        s.rate = uint16_t(number_token(file_, t[1], 0, 65535, "a C2 rate"));
    } else if (w == "length") {
        s.length = uint16_t(number_token(file_, t[1], 0, 65535, "a sample's length"));
    } else {
        s.pointer = uint16_t(number_token(file_, t[1], 0, 65535, "a sample pointer"));
        // Kept for finish_sample, which can judge the pointer only when it knows whether the
        // sample has data.
        s.pointer_place = k.place;
    }
    return true;
}

void SourceParser::synth_statement(const std::vector<Token>& t, Place end) {
    const Token& k = t[0];
    const std::string& w = k.text;
    SampleSection& s = current_;
    once(k);
    // A non-empty name is enough to show that a file was given, because sound_file_name refuses an
    // empty one.
    if (!s.file.empty())
        fail_at(file_, k.place,
                "this sample's data comes from a file (line " + std::to_string(s.file_place.line) +
                    "): it has a file or a recipe, not both");
    // The first recipe word, whichever it is, creates the recipe; later ones fill in the same one.
    // Its place is kept for messages about the recipe as a whole.
    if (!s.synth) {
        s.synth.emplace();
        s.first_synth_place = k.place;
    }
    SynthRecipe& r = *s.synth;
    const std::size_t words = w == "slide" ? 3 : 2;
    need(t, words, end,
         w == "wave"    ? "a waveform (sine, square, saw, triangle or noise)"
         : w == "slide" ? "the pitch to slide to in Hz and the time in milliseconds"
         : w == "pitch" ? "a pitch in Hz"
                        : "a number");
    no_more(t, words);
    const Token& v = t[1];
    if (w == "wave") {
        static constexpr std::pair<const char*, Wave> kWaves[] = {{"sine", Wave::Sine},
                                                                  {"square", Wave::Square},
                                                                  {"saw", Wave::Saw},
                                                                  {"triangle", Wave::Triangle},
                                                                  {"noise", Wave::Noise}};
        bool found = false;
        for (auto [name, wave] : kWaves)
            if (!v.quoted && v.text == name) {
                r.wave = wave;
                found = true;
            }
        if (!found) expected(file_, v, "a waveform (sine, square, saw, triangle or noise)");
        s.wave_place = k.place;
    } else if (w == "pitch") {
        // Held in hundredths of a hertz, so the bounds are 0.01 to 20000 Hz and 261.63 is stored
        // as 26163. As 0 can't be typed, finish_sample can read it as a pitch that was not given;
        // the size below works the same way.
        r.pitch = uint32_t(hundredths_token(file_, v, 1, 2'000'000, "a pitch in Hz"));
    } else if (w == "slide") {
        r.slide_pitch = uint32_t(hundredths_token(file_, v, 1, 2'000'000, "a pitch in Hz"));
        r.slide_ms = uint32_t(number_token(file_, t[2], 1, 60'000, "a slide's milliseconds"));
    } else if (w == "size") {
        r.size = uint32_t(number_token(file_, v, 1, 65535, "a size in bytes"));
    } else if (w == "attack") {
        r.attack_ms = uint32_t(number_token(file_, v, 0, 60'000, "an attack in milliseconds"));
    } else if (w == "decay") {
        r.decay_ms = uint32_t(number_token(file_, v, 0, 600'000, "a decay in milliseconds"));
    } else if (w == "noise") {
        r.noise = uint8_t(number_token(file_, v, 0, 100, "a percentage of noise"));
    } else if (w == "duty") {
        r.duty = uint8_t(number_token(file_, v, 1, 99, "a duty in percent"));
    } else if (w == "peak") {
        r.peak = uint8_t(number_token(file_, v, 1, 127, "a peak"));
    } else {
        r.seed = uint32_t(number_token(file_, v, 1, 4294967295L, "a noise seed"));
    }
}

void SourceParser::loop(const std::vector<Token>& t, Place end) {
    once(t[0]);
    SampleSection& s = current_;
    s.loop_place = t[0].place;
    need(t, 2, end, "the loop: 'none', 'all', or its start and end in bytes");
    if (!t[1].quoted && (t[1].text == "none" || t[1].text == "all")) {
        no_more(t, 2);
        // 'all' only sets a flag and leaves the start and end alone, while 'none' writes the
        // values for no loop outright.
        s.loop_all = t[1].text == "all";
        if (!s.loop_all) {
            s.loop_start = 0;
            s.loop_end = engine::kNoLoop;
        }
        return;
    }
    need(t, 3, end, "the loop's end in bytes");
    no_more(t, 3);
    s.loop_start = uint16_t(number_token(file_, t[1], 0, 65535, "a loop start"));
    s.loop_end = uint16_t(number_token(file_, t[2], 0, 65535, "a loop end"));
}

// 'tail none' is kept apart from having no tail statement at all, which leaves the kind at
// Default. finish_sample demands data for the first but not for the second.
void SourceParser::tail(const std::vector<Token>& t, Place end) {
    once(t[0]);
    SampleSection& s = current_;
    if (t.size() == 2 && !t[1].quoted && t[1].text == "none") {
        s.tail = TailKind::None;
        s.tail_bytes = RawBytes{};
        s.tail_bytes.place = t[0].place;
        return;
    }
    s.tail = TailKind::Given;
    s.tail_bytes = raw_bytes(t, 1, end);
    // raw_bytes may have set the place to a file name; this moves it back to the keyword, where
    // finish_sample reports a tail without data.
    s.tail_bytes.place = t[0].place;
}

void SourceParser::record_bytes(const std::vector<Token>& t, Place end) {
    need(t, 3, end, "an offset in the record and bytes in hex");
    const long at = number_token(file_, t[1], 0, 31, "a record offset");
    for (std::size_t i = 2; i < t.size(); ++i) {
        const long offset = at + long(i) - 2;
        const uint8_t byte = hex_byte_token(file_, t[i]);
        // Only bytes 12, 13, 23 and 26 to 31 can be written here; the others belong to named
        // statements. With 'record 12 0 0 0' the third byte falls on 14 and is refused as part of
        // the pointer. Offsets past 31 also count as ignored, so the end test below must come
        // before the store.
        const bool ignored = offset == 12 || offset == 13 || offset == 23 || offset >= 26;
        if (offset > 31)
            fail_at(file_, t[i].place,
                    "a record ends at byte 31; this would be byte " + std::to_string(offset));
        // The ranges are tested in rising order, so each one starts where the one before it ended:
        // 18 to 21 are the loop, 22 is the volume, and 24 and 25 are left for the rate.
        if (!ignored)
            fail_at(file_, t[i].place,
                    "record byte " + std::to_string(offset) +
                        " is not set this way: it belongs to the " +
                        (offset < 12   ? "name, on the sample line"
                         : offset < 16 ? "pointer (pointer)"
                         : offset < 18 ? "length (length)"
                         : offset < 22 ? "loop (loop)"
                         : offset < 23 ? "volume (volume)"
                                       : "C2 rate (rate)"));
        current_.raw[std::size_t(offset)] = byte;
    }
}

// These checks wait for the end of the section because a sample's statements may come in any
// order, so 'size' may stand before 'wave'. Each message points at a statement that was given,
// since the missing one has no place.
void SourceParser::finish_sample() {
    SampleSection& s = current_;
    const std::string which = "sample " + std::to_string(s.number);
    if (s.synth) {
        if (s.wave_place.line == 0)
            fail_at(file_, s.first_synth_place,
                    which + "'s recipe has no waveform: add 'wave sine' (or square, saw, "
                            "triangle, noise)");
        if (s.synth->size == 0)
            fail_at(file_, s.wave_place, which + "'s recipe has no size: add 'size BYTES'");
        // A noise waveform is let through without a pitch.
        if (s.synth->wave != Wave::Noise && s.synth->pitch == 0)
            fail_at(file_, s.wave_place, which + "'s recipe has no pitch: add 'pitch HZ'");
    }
    if (s.pointer && s.has_data())
        fail_at(file_, s.pointer_place,
                which + " has data of its own, which sets its pointer; 'pointer' is for a "
                        "sample that plays bytes stored elsewhere");
    if (s.tail != TailKind::Default && !s.has_data())
        fail_at(file_, s.tail_bytes.place,
                which + " has no data for a tail to follow (no 'file' and no 'wave')");
    if (s.loop_all && !s.has_data())
        fail_at(file_, s.loop_place,
                which + " has no data to loop: 'loop all' needs a 'file' or a 'wave'");
    // Only samples with data take a place in the layout, in the order in which their sections end.
    // The number is never 0, which sets these entries apart from those that data() adds.
    if (s.has_data()) source_.layout.push_back({s.number, 0});
    source_.samples[std::size_t(s.number - 1)] = std::move(current_);
    // current_ has been moved from, so it is given a fresh value before anything reads it again.
    current_ = SampleSection{};
}

} // namespace showtool
