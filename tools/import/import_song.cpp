// The show's cells, row by row in the order the song plays, and the song file from
// them through compose's builder (compose_build.cpp), so that an imported song is laid
// out as a composed one.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#include "compose/compose.h"
#include "engine/sequencer.h"
#include "engine/timing.h"
#include "import/effect_codes.h"
#include "import/import.h"
#include "import/plan.h"
#include "import/xmp_read.h"

namespace showtool::import {

namespace {

using engine::PatternCell;

constexpr uint8_t kShowSpeed = 1, kShowJump = 2, kShowBreak = 3, kShowTone = 7;
// The length of one show tick, from the samples it lasts and the rate at which they really play.
constexpr double kTickSeconds = double(engine::kTickSamples) / engine::kActualSampleRate;

// What a kept channel carries from row to row. `record` is the one last started by a note, while
// `instrument` is the one last named, which may have changed without a note.
struct Channel {
    int instrument = -1;
    int record = 0; // 1 to 31; 0 none
    int key = -1;
    double period = 0;
    ChannelMemory mem;
};

// Converts the planned entries to show patterns. Channel memory, tempo and show_speed run on from
// row to row, so run() has to take the entries in playing order.
struct Writer {
    const Module& m;
    const ImportOptions& o;
    Plan& plan;
    ImportReport& report;
    std::vector<std::optional<PatternCells>> patterns;
    std::vector<Channel> channels;
    Timing t;
    int show_speed = 5; // as the show starts every song

    int show_speed_for(int speed, int bpm, bool count) {
        // Speed 6 at BPM 125 makes a row of 6 * 2.5 / 125 = 0.12 s, which is then counted in show
        // ticks. With keep_speed the tick count is taken over whatever its length.
        const double exact = o.keep_speed ? speed : speed * 2.5 / std::max(bpm, 1) / kTickSeconds;
        const long s = std::clamp(std::lround(exact), 1L, 15L);
        // Rounding alone is off by at most 0.5, so a larger gap means that the clamp took hold: 18
        // ticks become 15 and are tallied. `count` is false where the same speed is worked out a
        // second time.
        if (count && std::fabs(double(s) - exact) > 0.5)
            report.tally.approximate("rows longer or shorter than the show's 1 to 15 ticks");
        return int(s);
    }

    // The speed and BPM that a row sets, from any of the module's channels.
    bool tempo_of_row(int pattern, int row) {
        bool changed = false;
        for (int c = 0; c < m.channels; ++c) {
            const Event& e = m.at(std::size_t(pattern), row, c);
            for (auto [code, p] : {std::pair{e.fxt, e.fxp}, std::pair{e.f2t, e.f2p}}) {
                // With kSpeed, values below 0x20 are ticks a row and the rest BPM; kS3mSpeed is
                // always ticks. Zero is ignored, which keeps both values at 1 or more. Where a row
                // sets one twice, the later channel or effect wins.
                if (((code == fx::kSpeed && p < 0x20) || code == fx::kS3mSpeed) && p) {
                    t.speed = p;
                    changed = true;
                } else if ((code == fx::kSpeed || code == fx::kS3mTempo) && p >= 0x20) {
                    t.bpm = p;
                    changed = true;
                } else if (code == fx::kS3mTempo && p) {
                    report.tally.approximate("tempo slide (left out)");
                }
            }
        }
        return changed;
    }

    // Record numbers count from 1 as in the show's cells, with 0 for none, hence the null result
    // that callers test.
    const Record* record(int number) const {
        return number ? &plan.records[std::size_t(number - 1)] : nullptr;
    }

    // The table note whose period, which a tone portamento aims at without the
    // sample's rate, comes nearest the period that the note has on its sample.
    uint8_t tone_target(const Record& r, uint8_t note) {
        // Compares on a log scale, where a distance of 1 is an octave and 1200 cents. Empty table
        // places are skipped, since their logarithm has no use here. More than 10 cents off is
        // tallied.
        const double want = engine::note_period(r.sample.c2_rate, note);
        uint8_t best = note;
        double off = 1e9;
        for (uint8_t n = 0; n < 0x50; ++n) {
            if (!engine::PeriodTable[n]) continue;
            const double d = std::fabs(std::log2(engine::PeriodTable[n] / want));
            if (d < off) {
                off = d;
                best = n;
            }
        }
        if (off * 1200 > 10)
            report.tally.approximate(
                "tone portamento targets (the show's ignore the sample's rate)");
        return best;
    }

    // Makes one show cell and brings the channel's state up to date. It has to run once for every
    // row played, even where the cell is not kept, or later cells would start from stale memory.
    PatternCell cell(const Event& e, Channel& ch) {
        CellEffect fx = convert_effects(m, e, t, ch.period, ch.mem, report.tally);
        uint8_t note = engine::kNoNote, sample = 0;
        int volume = fx.volume;
        if (e.ins && e.ins <= m.instruments.size()) ch.instrument = e.ins - 1;
        if (e.note >= 1 && e.note <= 120) {
            const int key = e.note - 1;
            const int sub = sub_for_key(m, ch.instrument, key);
            const auto it = plan.record_of.find({ch.instrument, sub});
            const int number = it == plan.record_of.end() ? 0 : it->second;
            // The key has a sample but the plan gave it no record. A key with no sample at all
            // isn't tallied; both end in a cut below.
            if (sub >= 0 && number == 0) report.tally.drop("notes of samples beyond the show's 31");
            const Record* r = record(number);
            // The key's transpose moves the pitch only; the sample was chosen above by the key as
            // written.
            const int shifted =
                r ? key + m.instruments[std::size_t(ch.instrument)].key_transpose[std::size_t(key)]
                  : key;
            if (fx.effect == kShowTone) {
                // A slide doesn't start a new note: the target is worked out for the record that
                // sounds, and ch.record and ch.key stay. Only a channel that has played nothing
                // yet falls back on the cell's own record.
                const Record* playing = record(ch.record) ? record(ch.record) : r;
                if (playing)
                    note = tone_target(*playing, show_note(playing->sample, shifted, report.tally));
                // The cell of a slide names no sample, so the volume that its instrument would set
                // is written out.
                if (e.ins && volume < 0 && r) volume = r->default_volume;
            } else if (!r) {
                note = engine::kNoteCut;
            } else {
                note = show_note(r->sample, shifted, report.tally);
                // Even without an instrument number, a key may fall on another sample of the same
                // instrument, and the show must then be told of the change.
                if (e.ins || number != ch.record) sample = uint8_t(number);
                // Here the sample is named only for the show's sake. The module's cell sets no
                // volume, so the channel's known volume is written to keep it.
                if (!e.ins && number != ch.record && volume < 0 && ch.mem.volume >= 0)
                    volume = ch.mem.volume;
                ch.record = number;
                ch.key = key;
                ch.period = engine::note_period(r->sample.c2_rate, note);
                // The cell leaves its volume empty and the sample's default holds; the memory has
                // to know that value for later rows.
                if (volume < 0 && e.ins) ch.mem.volume = r->default_volume;
            }
        } else if (e.note == kKeyCut) {
            note = engine::kNoteCut;
        } else if (e.note == kKeyOff || e.note == kKeyFade) {
            note = engine::kNoteCut;
            report.tally.approximate("key off (a cut: no release)");
        } else if (e.ins) {
            // An instrument alone sets its volume again.
            const int sub = sub_for_key(m, ch.instrument, ch.key >= 0 ? ch.key : 60);
            const auto it = plan.record_of.find({ch.instrument, sub});
            if (it != plan.record_of.end()) {
                // Naming the sample that already plays is enough. Another one would change the
                // sound, so only its default volume is written.
                if (it->second == ch.record)
                    sample = uint8_t(it->second);
                else if (volume < 0)
                    volume = record(it->second)->default_volume;
                if (volume < 0) ch.mem.volume = record(it->second)->default_volume;
            }
        }
        // A note in the same cell wins over the cut.
        if (fx.cut && note == engine::kNoNote) note = engine::kNoteCut;
        // Stays below the note's handling, which still needs the volume from before this cell.
        if (volume >= 0) ch.mem.volume = volume;
        return engine::make_cell(note, sample, uint8_t(volume < 0 ? engine::kNoVolume : volume),
                                 fx.effect, fx.param);
    }

    // The song's own commands in a row's free effect places; where there are none,
    // they take the place of the last channel's effect.
    struct Command {
        uint8_t effect = 0, param = 0;
    };
    // Commands are placed in the order given, so the first has the best chance of a free place.
    void place(PatternCell* row, std::span<const Command> wanted) {
        for (auto [effect, param] : wanted) {
            PatternCell* at = nullptr;
            for (int c = 0; c < 4 && !at; ++c)
                if (row[c].effect() == 0) at = &row[c];
            // Searches from the last channel back and spares effects 1 to 3, so that a command
            // placed a moment ago isn't overwritten by the next.
            for (int c = 3; c >= 0 && !at; --c)
                if (row[c].effect() > kShowBreak) at = &row[c];
            if (!at) {
                report.tally.drop("speed changes where the row had no place for them");
                continue;
            }
            if (at->effect())
                report.tally.drop("effects that made room for the song's speed or course");
            // The effect is the low four bits; the upper four belong to the rest of the cell and
            // are kept.
            at->byte2 = uint8_t((at->byte2 & 0xF0) | effect);
            at->param = param;
            // Undoes run()'s speed * 16 + 10: for speed 6, 106 - 10 = 96, and 96 >> 4 = 6. As it
            // happens only on placement, show_speed follows what the show really plays.
            if (effect == kShowSpeed) show_speed = (param - 10) >> 4;
        }
    }

    void run() {
        patterns.resize(std::size_t(plan.patterns));
        channels.assign(plan.channels.size(), Channel{});
        t.speed = std::max(m.speed, 1);
        t.bpm = std::max(m.bpm, 1);
        for (std::size_t i = 0; i < plan.entries.size(); ++i) {
            const Entry& e = plan.entries[i];
            PatternCells cells;
            cells.fill(engine::kEmptyCell);
            for (int r = e.from; r <= e.to; ++r) {
                const int row = r - e.from;
                // The song's first row always gets a speed command, even if the module sets none
                // there.
                const bool tempo = tempo_of_row(e.pattern, r) || (i == 0 && row == 0);
                if (tempo) t.show_speed = show_speed_for(t.speed, t.bpm, true);
                PatternCell* out = &cells[std::size_t(row * 4)];
                for (std::size_t c = 0; c < plan.channels.size(); ++c)
                    out[c] = cell(m.at(std::size_t(e.pattern), r, plan.channels[c]), channels[c]);
                std::array<Command, 3> wanted;
                std::size_t n = 0;
                // Jump and break come ahead of the speed, as a lost speed change costs less than a
                // lost course.
                if (e.last && r == e.to) wanted[n++] = {kShowJump, uint8_t(plan.loop_to)};
                // An entry that ends before the pattern's last row needs a break to skip the empty
                // rest.
                if (r == e.to && (row < engine::kRowsPerPattern - 1 || e.last))
                    wanted[n++] = {kShowBreak, 0};
                if (tempo) wanted[n++] = {kShowSpeed, uint8_t(t.show_speed * 16 + 10)};
                place(out, std::span(wanted.data(), n));
                // Added after place(), so a new speed already counts for its own row.
                report.show_seconds += show_speed * kTickSeconds;
            }
            // Entries may share a pattern; the first one's cells stand. Later ones are still
            // converted, for the memory, the playing time and the tally.
            auto& slot = patterns[std::size_t(plan.entry_pattern[i])];
            if (!slot) slot = cells;
        }
    }
};

// Describes the song as compose's builder takes it, with sections numbered from 1 like the
// records.
SongSource source_of(const Module& m, const Plan& plan, const Writer& w, uint8_t tempo) {
    SongSource s;
    s.name = "import";
    std::memcpy(&s.header[engine::kTitleOffset], m.title.data(),
                std::min<std::size_t>(m.title.size(), engine::kTitleBytes));
    s.header[engine::kInitialTempoOffset] = tempo;
    for (std::size_t k = 0; k < plan.records.size(); ++k) {
        const Record& r = plan.records[k];
        SampleSection sec;
        sec.number = int(k + 1);
        const Instrument& in = m.instruments[std::size_t(r.instrument)];
        // A sample without a name of its own takes its instrument's. Names longer than the field
        // are cut.
        const std::string& name =
            r.use.sample >= 0 && !m.samples[std::size_t(r.use.sample)].name.empty()
                ? m.samples[std::size_t(r.use.sample)].name
                : in.name;
        std::memcpy(sec.name.data(), name.data(), std::min(name.size(), sec.name.size()));
        sec.volume = uint8_t(r.default_volume);
        sec.rate = r.sample.c2_rate;
        if (!r.sample.data.empty()) {
            // This is no path: the record's number as text stands for its sound, and import_song's
            // reader turns "3" back into records[2].
            sec.file = std::to_string(k + 1);
            if (r.sample.loop_end != engine::kNoLoop) {
                sec.loop_start = r.sample.loop_start;
                sec.loop_end = r.sample.loop_end;
            }
            s.layout.push_back({sec.number, 0});
        }
        s.samples[k] = sec;
    }
    s.orders.assign(plan.entry_pattern.begin(), plan.entry_pattern.end());
    for (auto& p : w.patterns) s.patterns.push_back(p);
    return s;
}

} // namespace

// The steps build on each other: the flow decides which channels count, channels and entries fill
// the plan, and the writer needs the finished plan with its records.
ImportedSong import_song(const Module& m, const ImportOptions& o) {
    ImportedSong out;
    ImportReport& report = out.report;
    report.type = m.type;
    report.module_channels = m.channels;
    report.module_seconds = m.duration_ms / 1000.0;
    // The limit is as many rows as a full order list of full patterns holds, so a song that never
    // comes round still ends.
    const Flow flow =
        follow_song(m, std::size_t(engine::kOrderListBytes) * engine::kRowsPerPattern);
    if (flow.segments.empty()) throw ModuleError("the module plays no pattern");
    Plan plan;
    plan.channels = choose_channels(m, flow, o, report);
    report.channels = plan.channels;
    plan_entries(flow, plan, report);
    plan_records(m, o, plan, report);
    Writer w{m, o, plan, report, {}, {}, {}};
    w.run();
    // Uses the module's starting speed, since run() has moved w.t on to the song's end. Speed 6 is
    // stored as 0x60; it isn't tallied again.
    const uint8_t tempo =
        uint8_t(std::min(15, w.show_speed_for(std::max(m.speed, 1), m.bpm, false)) << 4);
    const SongSource source = source_of(m, plan, w, tempo);
    const SoundReader read = [&](const std::string& name) {
        const Record& r = plan.records[std::size_t(std::stoi(name) - 1)];
        return SampleSound{r.sample.data, r.sample.c2_rate};
    };
    ComposedSong song = build_song(source, read);
    for (std::string& warning : song.warnings) report.warnings.push_back(std::move(warning));
    out.song = std::move(song.song);
    return out;
}

ImportedSong import_module(std::span<const uint8_t> file, const ImportOptions& options) {
    return import_song(read_module(file), options);
}

} // namespace showtool::import
