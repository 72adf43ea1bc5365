// The presentation's per-frame work: the scroller band drawn and the DAC upload (the
// frame without its retrace wait), one pass of rotations and level bars with 30
// ranges, and the glyph strips of a 1,024-character text.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "display/display.h"
#include "engine/engine.h"
#include "host/headless.h"
#include "presentation/driver.h"
#include "presentation/glyph_strips.h"
#include "presentation/palette_effects.h"
#include "presentation/scroller.h"
#include "presentation/text_key.h"

namespace {

struct Machine {
    host::HeadlessHost host;
    std::unique_ptr<pc::Pc> pc = std::make_unique<pc::Pc>(host);
    std::unique_ptr<presentation::Show> show = std::make_unique<presentation::Show>();
    std::unique_ptr<engine::Engine> engine = std::make_unique<engine::Engine>();
};

// A text of the given length through every glyph, scrambled as the block holds it.
void set_text(presentation::Show& show, uint16_t length, uint8_t font_kind) {
    show.text_length = length;
    show.font_kind = font_kind;
    for (uint16_t i = 0; i < length; ++i)
        show.scroll_text[i] = uint8_t((i % 7 == 0 ? 0x20 : 0x41 + i % 53) ^ presentation::text_key);
    for (std::size_t i = 0; i < show.block_font.size(); ++i) show.block_font[i] = uint8_t(i * 37);
}

// A band ready to draw: 240 characters at row 174, somewhere in the middle.
Machine band_machine() {
    Machine m;
    set_text(*m.show, 240, 2);
    presentation::build_glyph_strips(*m.show, *m.pc);
    m.show->scroll_row = 174;
    m.show->scroll_pos = 1000;
    m.pc->bios_set_mode(0x13);
    return m;
}

void BM_ScrollerDrawBand(benchmark::State& state) {
    Machine m = band_machine();
    for (auto _ : state) {
        presentation::draw_scroller_band(*m.show, *m.pc);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScrollerDrawBand);

void BM_ScrollerDacUpload(benchmark::State& state) {
    Machine m = band_machine();
    for (auto _ : state) {
        display::write_dac_range(*m.pc, m.show->palette.data(), presentation::kUploadFirst,
                                 presentation::kUploadLast);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScrollerDacUpload);

// scroller_frame's steps after the wait: the band, the upload and the advance.
void BM_ScrollerFrameWithoutWait(benchmark::State& state) {
    Machine m = band_machine();
    m.show->scroll_speed = 9;
    for (auto _ : state) {
        presentation::draw_scroller_band(*m.show, *m.pc);
        display::write_dac_range(*m.pc, m.show->palette.data(), presentation::kUploadFirst,
                                 presentation::kUploadLast);
        const uint16_t w = presentation::scroll_wrap_length(*m.show);
        m.show->scroll_pos = uint16_t((m.show->scroll_pos + 1) % w);
        m.show->scroll_pos = uint16_t(uint16_t(m.show->scroll_pos + 10 - 9) % w);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScrollerFrameWithoutWait);

// The band where the text is shorter than the screen: the copies that stop at the
// strip's end.
void BM_ScrollerDrawBandShortText(benchmark::State& state) {
    Machine m;
    set_text(*m.show, 12, 2);
    presentation::build_glyph_strips(*m.show, *m.pc);
    m.show->scroll_row = 174;
    m.show->scroll_pos = 40;
    for (auto _ : state) {
        presentation::draw_scroller_band(*m.show, *m.pc);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScrollerDrawBandShortText);

// One pass of the loop without a text: 30 rotations and the four bars. Arg: the
// entries per range (255: every range the whole palette but entry 0).
void BM_RotationsAndBars30Ranges(benchmark::State& state) {
    Machine m;
    const int span = int(state.range(0));
    m.show->cycle_count = 30;
    for (int i = 0; i < 30; ++i) {
        const int first = span >= 255 ? 1 : (i * 8) % (256 - span);
        m.show->cycle_first[i] = uint8_t(first);
        m.show->cycle_last[i] = uint8_t(first + span - 1);
    }
    for (std::size_t i = 0; i < m.show->palette.size(); ++i) m.show->palette[i] = uint8_t(i & 63);
    presentation::save_level_bar_colours(*m.show);
    for (int c = 0; c < 4; ++c) m.engine->channels[c].channel_level = uint16_t(7 * c + 5);
    for (auto _ : state) {
        presentation::presentation_pass(*m.show, *m.engine, *m.pc);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RotationsAndBars30Ranges)->Arg(25)->Arg(255);

// Arg: the font kind (1 the block's font, 2 the built-in one).
void BM_BuildGlyphStrips1024(benchmark::State& state) {
    const auto kind = uint8_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<Machine>();
        set_text(*m->show, 1024, kind);
        state.ResumeTiming();
        presentation::build_glyph_strips(*m->show, *m->pc);
        benchmark::DoNotOptimize(m->show->glyph_strips[7][13 * 1023]);
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildGlyphStrips1024)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
