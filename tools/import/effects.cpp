/*
 * Turns the volume and effects of one tracker cell into the single effect and volume that a cell
 * of the show can hold. convert_effects applies the volume column first and then the two effect
 * columns in order; the first that needs the show's effect slot gets it. Slides and vibrato are
 * rescaled from the tracker's ticks and pitch units to the show's, so that a row covers about the
 * same distance. ChannelMemory carries remembered parameters and the running volume from cell to
 * cell, so a channel's cells must come in playing order. Tally collects what is lost or only
 * approximated.
 */
#include "import/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/sequencer.h"
#include "engine/timing.h"
#include "import/effect_codes.h"

namespace showtool::import {

namespace {

// The show's effect numbers.
constexpr uint8_t kShowVolSlide = 4, kShowPortaDown = 5, kShowPortaUp = 6, kShowTone = 7,
                  kShowVibrato = 8, kShowTremor = 9, kShowArpeggio = 10;
// The show moves a period by 10 times the parameter a tick; its vibrato's peak is
// 255 * y / 64 of those steps of 10.
constexpr double kSlideFactor = 10;
// One step of y in period units: 10 * 255 / 64, about 39.8.
constexpr double kVibratoPeak = kSlideFactor * 255 / 64;
// A parameter that lands further than this from what the tracker does is counted.
constexpr double kTolerance = 0.15;
// Length of one show tick by the real output clock, not the nominal 9000 Hz, so tempo comparisons
// match what is heard.
constexpr double kShowTickSeconds = double(engine::kTickSamples) / engine::kActualSampleRate;

// What the show has nothing for.
constexpr std::pair<uint8_t, const char*> kDropped[] = {
    {fx::kTremolo, "tremolo"},
    {fx::kPan, "panning"},
    {fx::kPanSlide, "panning"},
    {fx::kVolColumnPanSlide, "panning"},
    {fx::kPanbrello, "panning"},
    {fx::kOffset, "sample offset"},
    {fx::kGlobalVolume, "global volume"},
    {fx::kGlobalVolSlide, "global volume"},
    {fx::kEnvelopePosition, "envelope position"},
    {fx::kRetrigger, "retrigger"},
};

std::string hex(uint8_t v) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02X", unsigned(v));
    return s;
}

// Works on one cell: out and taken start fresh with each, while mem and tally are references that
// outlive it. Volume and cut are written to out directly, so they can go along with an effect;
// everything else goes through set().
struct Converter {
    const Module& m;
    const Timing& t;
    double period;
    ChannelMemory& mem;
    Tally& tally;
    CellEffect out;
    bool taken = false;

    // Slides act on every tick but a row's first, so speed 6 gives 5 steps.
    int ticks() const { return std::max(t.speed - 1, 0); }
    int show_ticks() const { return std::max(t.show_speed - 1, 0); }
    // A tracker tick lasts 2.5 / BPM seconds: speed 6 at 125 BPM makes a row of 0.12 s. The max
    // keeps a BPM of zero from dividing by zero.
    double row_seconds() const { return t.speed * 2.5 / std::max(t.bpm, 1); }
    double show_row_seconds() const { return std::max(t.show_speed, 1) * kShowTickSeconds; }

    // Whether a zero parameter means the last one given, in this tracker.
    bool remembers(uint8_t code) const {
        switch (m.family) {
        case Family::Amiga:
            return code == fx::kTonePorta || code == fx::kVibrato;
        case Family::FastTracker:
            return code != fx::kArpeggio && code != fx::kS3mArpeggio;
        default:
            return true;
        }
    }
    // Returns the parameter to use and updates the memory. Where the tracker does not remember, a
    // zero is stored as well, so it clears the slot.
    uint8_t recall(uint8_t code, uint8_t p, uint8_t& slot) const {
        if (p == 0 && remembers(code)) return slot;
        slot = p;
        return p;
    }

    // The first effect wins. A later one is only tallied, since the show's cell has a single
    // effect slot.
    void set(uint8_t effect, uint8_t param, const std::string& what) {
        if (taken) {
            tally.drop(what + " (the cell's second effect)");
            return;
        }
        out.effect = effect;
        out.param = param;
        taken = true;
    }

    // A pitch slide as the show's per-tick parameter: `amount` tracker units (Amiga
    // periods, or 1/16 semitones where slides are linear) on each of `times` ticks.
    void slide(uint8_t effect, double amount, double times, const std::string& what,
               bool approximate_anyway = false) {
        // The whole distance over the row, in show periods. Linear slides are a ratio, so they
        // depend on the current period: amount 4 on 5 ticks is 20/16 of a semitone, or about 7.5%
        // of the period. If the period is unknown, the table's entry 0x20 stands in. Amiga slides
        // need only a constant factor.
        double units;
        if (m.linear_slides) {
            const double p = period > 0 ? period : engine::PeriodTable[0x20];
            units = p * (std::exp2(amount * times / 16 / 12) - 1);
        } else {
            units = amount * times * show_periods_per_amiga_period(m.middle_rate);
        }
        // Nothing to move, so the effect slot stays free for the cell's other column.
        if (units <= 0) return;
        if (show_ticks() == 0) {
            tally.drop(what + " (a row of one tick has no ticks to slide on)");
            return;
        }
        // Spreads the distance over the show's ticks: 400 units at show speed 6 are 400 / (10 * 5)
        // = 8. The lower limit of 1 keeps a very slow slide moving. Rounding is tallied only
        // beyond 15%: 8.4 to 8 passes, 2.4 to 2 is counted.
        const double exact = units / (kSlideFactor * show_ticks());
        const long p = std::clamp(std::lround(exact), 1L, 255L);
        if (approximate_anyway || std::fabs(double(p) - exact) > kTolerance * exact)
            tally.approximate(what);
        set(effect, uint8_t(p), what);
    }

    // If both directions are given, down wins. `times` is the number of tracker ticks the slide
    // acts on: 3 a tick at speed 6 is 15 in all, which at show speed 4 becomes 5 on each of 3
    // ticks, 0x50 up or 0x05 down.
    void volume_slide(int up, int down, double times, const std::string& what) {
        const int amount = down ? down : up;
        if (amount == 0) return;
        // The running volume follows the tracker's slide, not the rounded one, and does so even if
        // the show's slide is dropped below; later fine slides build on it. A negative value means
        // unknown and stays so.
        if (mem.volume >= 0)
            mem.volume = std::clamp(mem.volume + int((down ? -amount : amount) * times), 0, 64);
        if (show_ticks() == 0) {
            tally.drop(what + " (a row of one tick has no ticks to slide on)");
            return;
        }
        const double exact = amount * times / show_ticks();
        const long p = std::clamp(std::lround(exact), 1L, 15L);
        if (std::fabs(double(p) - exact) > kTolerance * exact) tally.approximate(what);
        set(kShowVolSlide, uint8_t(down ? p : p << 4), what);
    }

    // A fine slide acts once per row, so with a known volume it becomes a plain volume and leaves
    // the effect slot free. Otherwise it has to use that slot as a slide of the same total.
    void fine_volume(int delta, const std::string& what) {
        if (mem.volume >= 0) {
            mem.volume = std::clamp(mem.volume + delta, 0, 64);
            out.volume = mem.volume; // folded into the cell's volume: exact
            return;
        }
        tally.approximate(what + " (the volume before it unknown: a slide over the row)");
        volume_slide(delta > 0 ? delta : 0, delta < 0 ? -delta : 0, 1, what);
    }

    // Speed and depth are remembered separately, in every tracker family: with 0x48 in memory,
    // 0x06 gives 0x46, and 0 repeats both. Nothing is set until both have been given.
    void vibrato(uint8_t p, const std::string& what) {
        uint8_t& v = mem.vibrato;
        if (p >> 4) v = uint8_t((v & 0x0F) | (p & 0xF0));
        if (p & 15) v = uint8_t((v & 0xF0) | (p & 0x0F));
        const int x = v >> 4, y = v & 15;
        if (x == 0 || y == 0) return;
        if (show_ticks() == 0) {
            tally.drop(what + " (a row of one tick has no ticks to swing on)");
            return;
        }
        // Keeps the swings per second equal. Example: x = 4 on 5 ticks of a 0.12 s row, played by
        // a show row of the same length with 4 moving ticks, gives 4 * 5 / 4 = 5.
        const double speed =
            x * double(ticks()) * show_row_seconds() / (show_ticks() * row_seconds());
        // The peak swing in show periods: y/8 of a semitone where slides are linear, so y = 8 is
        // one semitone, or 2 * y Amiga periods.
        double units;
        if (m.linear_slides)
            units =
                (period > 0 ? period : engine::PeriodTable[0x20]) * (std::exp2(y / 8.0 / 12) - 1);
        else
            units = 2.0 * y * show_periods_per_amiga_period(m.middle_rate);
        const double depth = units / kVibratoPeak;
        const long xs = std::clamp(std::lround(speed), 1L, 15L);
        const long ys = std::clamp(std::lround(depth), 1L, 15L);
        if (std::fabs(double(xs) - speed) > kTolerance * speed ||
            std::fabs(double(ys) - depth) > kTolerance * depth)
            tally.approximate(what);
        set(kShowVibrato, uint8_t(xs << 4 | ys), what);
    }

    // Each half of the parameter stands for one tick more than its value, hence the + 1 before
    // scaling and the - 1 after. Example: 0x31 is 4 ticks on and 2 off; if a show tick lasts twice
    // as long, that is 2 on and 1 off, stored as 0x10.
    void tremor(uint8_t p) {
        const uint8_t v = recall(fx::kTremor, p, mem.tremor);
        const double scale = 2.5 / std::max(t.bpm, 1) / kShowTickSeconds;
        const long on = std::clamp(std::lround(((v >> 4) + 1) * scale) - 1, 0L, 15L);
        const long off = std::clamp(std::lround(((v & 15) + 1) * scale) - 1, 0L, 15L);
        set(kShowTremor, uint8_t(on << 4 | off), "tremor");
    }

    // ScreamTracker and Impulse Tracker give fine slides in the parameter: Fx fine,
    // Ex extra fine.
    bool fine_in_param() const {
        return m.family == Family::ScreamTracker || m.family == Family::Impulse;
    }

    // Up and down have separate memories. The recalled value is tested for the fine ranges too, so
    // a zero after a fine slide repeats it as fine. Where those ranges apply, 0xF8 moves 8 units
    // once, 0xE8 moves 8 / 4 = 2 units once, and 0x08 moves 8 units on each tick after the first.
    void porta(uint8_t code, uint8_t p) {
        const bool up = code == fx::kPortaUp;
        const uint8_t v = recall(code, p, up ? mem.porta_up : mem.porta_down);
        const uint8_t effect = up ? kShowPortaUp : kShowPortaDown;
        const std::string what = up ? "portamento up" : "portamento down";
        if (fine_in_param() && v >= 0xE0) {
            const double x = (v & 15) * (v >= 0xF0 ? 1.0 : 0.25);
            slide(effect, x, 1, "fine " + what + " (spread over the row)", true);
        } else if (v) {
            slide(effect, v, ticks(), what);
        }
    }

    // The command is in the upper four bits and its value in the lower four. Commands that end in
    // return are dealt with fully; the others break out to be tallied by name.
    void extended(uint8_t p) {
        const int x = p >> 4, y = p & 15;
        switch (x) {
        case fx::kFinePortaUp:
        case fx::kFinePortaDown: {
            // Both directions share one memory slot, and only the value is remembered; the
            // direction comes from the current command.
            const uint8_t v = recall(fx::kExtended, uint8_t(y), mem.fine_porta);
            if (v)
                slide(x == fx::kFinePortaUp ? kShowPortaUp : kShowPortaDown, v, 1,
                      x == fx::kFinePortaUp ? "fine portamento up (spread over the row)"
                                            : "fine portamento down (spread over the row)",
                      true);
            return;
        }
        case fx::kFineVolUp:
            if (y) fine_volume(y, "fine volume slide up");
            return;
        case fx::kFineVolDown:
            if (y) fine_volume(-y, "fine volume slide down");
            return;
        case fx::kPatternLoop:
            return; // followed by the order list
        case fx::kNoteCut:
            // At speed 6, a cut on tick 3 is dropped and counted, while one on tick 6 or later
            // never happens within the row, so nothing is lost.
            if (y == 0)
                out.cut = true;
            else if (y < t.speed)
                tally.drop("note cut within a row");
            return;
        case fx::kNoteDelay:
            if (y) tally.approximate("note delay (the note plays at the row's start)");
            return;
        case fx::kVibratoWave:
        case fx::kTremoloWave:
            if (y) tally.drop(x == fx::kVibratoWave ? "vibrato waveform" : "tremolo waveform");
            return;
        default:
            break;
        }
        // Indexed by command number. The empty names belong to commands that the switch has
        // already returned from.
        static const char* const kNames[16] = {
            "Amiga filter", "", "", "glissando", "", "finetune",      "",           "", "panning",
            "retrigger",    "", "", "",          "", "pattern delay", "invert loop"};
        tally.drop(kNames[x]);
    }

    void effect(uint8_t code, uint8_t p) {
        switch (code) {
        case fx::kArpeggio:
        case fx::kS3mArpeggio: {
            const uint8_t v = recall(code, p, mem.arpeggio);
            if (v) set(kShowArpeggio, v, "arpeggio");
            return;
        }
        case fx::kPortaUp:
        case fx::kPortaDown:
            porta(code, p);
            return;
        case fx::kTonePorta:
            if (const uint8_t v = recall(code, p, mem.tone))
                slide(kShowTone, v, ticks(), "tone portamento");
            return;
        case fx::kVibrato:
            vibrato(p, "vibrato");
            return;
        // The parameter belongs to the volume slide, so the pitch part runs on the remembered
        // value. The show cannot do both at once and keeps the pitch.
        case fx::kTonePortaVolSlide:
            if (mem.tone) slide(kShowTone, mem.tone, ticks(), "tone portamento");
            tally.approximate("tone portamento + volume slide (its slide left out)");
            return;
        // Passing 0 continues with the remembered speed and depth.
        case fx::kVibratoVolSlide:
            vibrato(0, "vibrato");
            tally.approximate("vibrato + volume slide (its slide left out)");
            return;
        case fx::kVolSlide:
        // The volume column's slide shares the memory of the ordinary one but is never read as a
        // fine slide.
        case fx::kVolColumnSlide: {
            const uint8_t v = recall(fx::kVolSlide, p, mem.vol_slide);
            // With both halves set, 0x35 slides up by 3 in the Amiga and FastTracker families and
            // down by 5 in the others. A half of 15 marks a fine slide in ScreamTracker and
            // Impulse Tracker: 0x3F is up 3 once, 0xF3 down 3 once.
            const int x = v >> 4, y = v & 15;
            if (fine_in_param() && code == fx::kVolSlide && y == 15 && x)
                fine_volume(x, "fine volume slide up");
            else if (fine_in_param() && code == fx::kVolSlide && x == 15 && y)
                fine_volume(-y, "fine volume slide down");
            else if (m.family == Family::Amiga || m.family == Family::FastTracker)
                volume_slide(x, x ? 0 : y, ticks(), "volume slide");
            else
                volume_slide(x, y, ticks(), "volume slide");
            return;
        }
        // Replaces a volume from the volume column, which was applied before.
        case fx::kVolume:
            out.volume = std::min<int>(p, 64);
            mem.volume = out.volume;
            return;
        case fx::kExtended:
            extended(p);
            return;
        case fx::kTremor:
            tremor(p);
            return;
        case fx::kExtraFinePorta:
            // The upper half is the direction, 1 up or 2 down; the lower half counts quarter
            // units, so 0x12 moves up by half a unit in total. A zero lower half recalls the last
            // amount, whichever direction gave it.
            if ((p >> 4) == 1 || (p >> 4) == 2) {
                const uint8_t v = recall(code, uint8_t(p & 15), mem.extra_fine);
                if (v)
                    slide((p >> 4) == 1 ? kShowPortaUp : kShowPortaDown, v / 4.0, 1,
                          "extra fine portamento (spread over the row)", true);
            }
            return;
        // At parameter 0 the note ends with the row's start, which a cut can stand in for. A later
        // tick has no counterpart.
        case fx::kKeyOff:
            if (p == 0) {
                out.cut = true;
                tally.approximate("key off (a cut: no release)");
            } else {
                tally.drop("key off within a row");
            }
            return;
        case fx::kSpeed:
        case fx::kS3mSpeed:
        case fx::kS3mTempo:
        case fx::kJump:
        case fx::kBreak:
            return; // the song's timing and course, carried over on their own
        default:
            for (const auto& [dropped, name] : kDropped)
                if (dropped == code) {
                    tally.drop(name);
                    return;
                }
            tally.drop("libxmp effect " + hex(code));
        }
    }
};

} // namespace

// The factor that turns a distance in Amiga periods into show periods. Period 428 plays a sample
// at middle_rate, so period A plays middle_rate * 428 / A bytes a second; setting that equal to
// played / P gives P = A * played / (428 * middle_rate). middle_rate must not be zero.
double show_periods_per_amiga_period(double middle_rate) {
    // A show period P plays kPeriodConstant / P bytes for each of the mixer's 9000
    // nominal samples a second, of which the clock gives 9039.24.
    const double played =
        double(engine::kPeriodConstant) * engine::kActualSampleRate / engine::sample_rate;
    return played / (428 * middle_rate);
}

// `period` is the note's current period in show units and matters only for linear slides; zero or
// less means unknown.
CellEffect convert_effects(const Module& m, const Event& e, const Timing& t, double period,
                           ChannelMemory& mem, Tally& tally) {
    Converter c{m, t, period, mem, tally};
    // The volume is stored plus one, so that 0 can mean none. With a volume_base of 64, 33 gives
    // 32. It goes before the effects so that a fine slide in the same cell starts from it.
    if (e.vol) {
        c.out.volume = std::min(64, (e.vol - 1) * 64 / m.volume_base);
        mem.volume = c.out.volume;
    }
    // Code 0 with a parameter is an arpeggio; only when both are zero is the column empty.
    if (e.fxt || e.fxp) c.effect(e.fxt, e.fxp);
    if (e.f2t || e.f2p) c.effect(e.f2t, e.f2p);
    return c.out;
}

} // namespace showtool::import
