/*
 * Chooses which channels, row ranges and samples of a module the show's song will hold, within the
 * limits of its order list, sample records and memory. The steps build on one another:
 * choose_channels counts notes along the flow's segments and returns its choice, plan_entries cuts
 * the same segments into order entries and numbers their patterns, and plan_records walks the
 * cells of those entries on those channels. So plan.channels must be filled and plan_entries run
 * before plan_records, which also takes the patterns' memory off the room for samples.
 */
#include "import/plan.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "common/options.h"
#include "engine/song_file.h"

namespace showtool::import {

namespace {

constexpr int kMaxEntries = int(engine::kOrderListBytes);
constexpr int kMaxPatterns = 64; // the order list addresses no more
constexpr int kMaxRecords = int(engine::kSampleRecordCount);
constexpr std::size_t kSongMemory = 560 * 1024; // patterns and samples, as the show loads them
constexpr std::size_t kTailBytes = 24;          // what compose writes behind a sample, at most

// Calls f in playing order, a whole row across the channels before the next row, so f can carry
// state per channel. Its first argument is the index into plan.channels, not the module's channel
// number.
template <typename F> void each_played_cell(const Module& m, const Plan& plan, F f) {
    for (const Entry& e : plan.entries)
        for (int r = e.from; r <= e.to; ++r)
            for (std::size_t c = 0; c < plan.channels.size(); ++c)
                f(c, m.at(std::size_t(e.pattern), r, plan.channels[c]));
}

} // namespace

int sub_for_key(const Module& m, int instrument, int key) {
    if (instrument < 0 || std::size_t(instrument) >= m.instruments.size() || key < 0 || key > 120)
        return -1;
    const Instrument& in = m.instruments[std::size_t(instrument)];
    const uint8_t sub = in.key_sub[std::size_t(key)];
    // The 0xFF mark for no sub-instrument fails the size test too, as long as there are fewer than
    // 255 of them.
    if (sub >= in.subs.size() || in.subs[sub].sample < 0) return -1;
    return sub;
}

std::vector<int> choose_channels(const Module& m, const Flow& flow, const ImportOptions& o,
                                 ImportReport& report) {
    report.channel_notes.assign(std::size_t(m.channels), 0);
    for (const Segment& s : flow.segments)
        for (int r = s.from; r <= s.to; ++r)
            for (int c = 0; c < m.channels; ++c) {
                // A pattern that the flow plays twice counts twice; key-offs, cuts and fades lie
                // above 120 and do not count.
                const uint8_t n = m.at(std::size_t(s.pattern), r, c).note;
                if (n >= 1 && n <= 120) ++report.channel_notes[std::size_t(c)];
            }
    std::vector<int> chosen;
    if (!o.channels.empty()) {
        for (int c : o.channels)
            if (c >= m.channels)
                throw UsageError("--channels: the module has " + std::to_string(m.channels) +
                                 " channels, not " + std::to_string(c + 1));
        chosen = o.channels;
    } else {
        std::vector<int> all(std::size_t(m.channels));
        for (int c = 0; c < m.channels; ++c) all[std::size_t(c)] = c;
        // Stable, so that on equal counts the lower channel wins: counts 10, 40, 0, 40, 5, 10 give
        // channels 1, 3, 0, 5, which the last sort puts back in the module's order as 0, 1, 3, 5.
        std::stable_sort(all.begin(), all.end(), [&](int a, int b) {
            return report.channel_notes[std::size_t(a)] > report.channel_notes[std::size_t(b)];
        });
        chosen.assign(all.begin(), all.begin() + std::min(4, m.channels));
    }
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

void plan_entries(const Flow& flow, Plan& plan, ImportReport& report) {
    std::vector<Entry> all;
    std::vector<int> first_of_segment;
    for (const Segment& s : flow.segments) {
        first_of_segment.push_back(int(all.size()));
        // With 64 rows to a show pattern, rows 0 to 95 become the entries 0 to 63 and 64 to 95.
        for (int from = s.from; from <= s.to; from += engine::kRowsPerPattern)
            all.push_back({s.pattern, from, std::min(from + engine::kRowsPerPattern - 1, s.to)});
    }
    // As many entries as the order list holds, with no more patterns than it
    // addresses, the last of them one of its own (it jumps back).
    std::set<Entry> seen;
    int keep = 0;
    for (; keep < int(all.size()) && keep < kMaxEntries; ++keep) {
        // Kept as the last, entry `keep` needs a pattern of its own besides those before.
        if (int(seen.size()) + 1 > kMaxPatterns) break;
        seen.insert(all[std::size_t(keep)]);
    }
    const bool cut = keep < int(all.size());
    if (cut)
        report.warnings.push_back(
            "the song is cut after " + std::to_string(keep) + " of its " +
            std::to_string(all.size()) + " order entries in the show's layout (" +
            (keep >= kMaxEntries ? "the order list holds 128" : "it addresses 64 patterns") +
            "); it jumps back to the start there");
    all.resize(std::size_t(keep));
    if (!all.empty()) all.back().last = true;
    // The flow's loop target is a segment, the plan's an entry, and a long segment makes several
    // entries, hence the lookup. A cut song has lost the jump at its end and goes back to entry 0.
    plan.loop_to = !cut && flow.loop_to >= 0 ? first_of_segment[std::size_t(flow.loop_to)] : 0;
    report.loops = !cut && flow.loop_to >= 0;
    if (flow.loop_to < 0)
        report.warnings.push_back("the song does not come round within the show's order list; "
                                  "it jumps back to the start at its end");
    // Equal entries share one pattern. The last flag is part of the key, so the final entry gets
    // its own number even where the same rows were played before, and its jump back does not sound
    // in the earlier ones.
    std::map<Entry, int> numbers;
    for (const Entry& e : all) {
        auto [it, added] = numbers.emplace(e, int(numbers.size()));
        plan.entry_pattern.push_back(it->second);
        (void)added;
    }
    plan.entries = std::move(all);
    plan.patterns = int(numbers.size());
    report.entries = unsigned(plan.entries.size());
    report.patterns = unsigned(plan.patterns);
}

void plan_records(const Module& m, const ImportOptions& o, Plan& plan, ImportReport& report) {
    std::map<std::pair<int, int>, Record> uses;
    // The instrument last named on each channel, kept from cell to cell, since a note without an
    // instrument number plays on with it.
    std::vector<int> current(plan.channels.size(), -1);
    each_played_cell(m, plan, [&](std::size_t c, const Event& e) {
        if (e.ins && e.ins <= m.instruments.size()) current[c] = e.ins - 1;
        const bool note = e.note >= 1 && e.note <= 120;
        // An instrument number without a note still claims a record, looked up by the middle key,
        // but adds no key and no note to its use.
        const int key = note ? e.note - 1 : 60;
        const int sub = sub_for_key(m, current[c], key);
        if (sub < 0 || (!note && !e.ins)) return;
        Record& r = uses[{current[c], sub}];
        r.instrument = current[c];
        r.sub = sub;
        if (note) {
            const Instrument& in = m.instruments[std::size_t(current[c])];
            // The untransposed key picks the sub-instrument; the key counted is the one that
            // sounds.
            ++r.use.keys[key + in.key_transpose[std::size_t(key)]];
            ++r.notes;
        }
    });
    std::vector<Record> order;
    for (auto& [k, r] : uses) order.push_back(r);
    std::stable_sort(order.begin(), order.end(),
                     [](const Record& a, const Record& b) { return a.notes > b.notes; });
    if (order.size() > std::size_t(kMaxRecords)) {
        unsigned lost = 0;
        for (std::size_t i = kMaxRecords; i < order.size(); ++i) lost += order[i].notes;
        report.warnings.push_back("the module plays " + std::to_string(order.size()) +
                                  " samples; the show holds 31: the " + std::to_string(lost) +
                                  " notes of the least used are cut");
        order.resize(std::size_t(kMaxRecords));
    }
    std::size_t total = 0;
    for (Record& r : order) {
        const Instrument& in = m.instruments[std::size_t(r.instrument)];
        const SubInstrument& sub = in.subs[std::size_t(r.sub)];
        r.use.sample = sub.sample;
        r.use.transpose = sub.transpose + sub.finetune / 128.0;
        // Whole-number division drops the fraction at each step: 50 * 50 / 64 gives 39, and with
        // an instrument volume of 32 on a base of 64 the result is 19.
        r.default_volume =
            std::clamp(sub.volume * sub.global_volume / 64 * in.volume / m.volume_base, 0, 64);
        if (in.envelope) report.tally.approximate("instruments' volume envelopes (left out)");
        total += playing_frames(m.samples[std::size_t(sub.sample)]);
    }
    const std::size_t room = kSongMemory - std::size_t(plan.patterns) * engine::kPatternBytes -
                             order.size() * kTailBytes;
    // A first guess at one common ratio, as a frame becomes one byte: twice the room gives 0.5.
    // convert_sample may go lower for a sample's own limits, and rounds loops to whole bytes, so
    // the real size is measured below.
    double budget = total > room ? double(room) / double(total) : 1.0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::size_t bytes = 0;
        Tally quiet;
        for (Record& r : order) {
            // Each attempt converts from the module's data again, so losses do not add up. Only
            // the first writes to the report's tally, or retries would count the same
            // approximations repeatedly.
            r.sample =
                convert_sample(m, r.use, budget, o.correct_pitch, attempt ? quiet : report.tally);
            bytes += r.sample.data.size();
        }
        if (bytes <= room) break;
        // Shrinks by the overshoot and 3 percent more: 410,000 bytes for a room of 400,000
        // multiplies the budget by about 0.946.
        budget *= 0.97 * double(room) / double(bytes);
    }
    double cents = 0, notes = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Records dropped above get no number here, so a lookup of their pair finds nothing.
        plan.record_of[{order[i].instrument, order[i].sub}] = int(i) + 1;
        if (order[i].sample.ratio < 1) ++report.resampled;
        cents += order[i].sample.cents * order[i].notes;
        notes += order[i].notes;
    }
    report.mean_cents = notes ? cents / notes : 0;
    report.samples = unsigned(order.size());
    plan.records = std::move(order);
}

} // namespace showtool::import
