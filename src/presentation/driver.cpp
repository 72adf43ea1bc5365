#include "presentation/driver.h"

#include <algorithm>

#include "display/display.h"
#include "presentation/glyph_strips.h"
#include "presentation/palette_effects.h"
#include "presentation/resource_block.h"
#include "presentation/scroller.h"

namespace presentation {

void presentation_pass(Show& show, const engine::Engine& engine, pc::Pc& pc) {
    const int8_t ranges = std::min<int8_t>(show.cycle_count, int8_t(show.cycle_first.size()));
    for (int8_t i = 0; i < ranges; ++i)
        rotate_palette_range(show, show.cycle_first[std::size_t(i)],
                             show.cycle_last[std::size_t(i)]);
    update_level_bars(show, engine);
    if (show.text_length != 0) scroller_frame(show, pc);
}

int main(Show& show, engine::Engine& engine, pc::Pc& pc) {
    show.output_choice = 0;
    pc.console_write(kBannerAndMenu);
    while (show.output_choice != '1' && show.output_choice != '2' && show.output_choice != '3')
        show.output_choice = pc.read_key();

    display::enter_graphics_mode(pc);
    read_resource_block(show, pc);
    display::screen_on(pc);
    if (show.text_length != 0) build_glyph_strips(show, pc);

    save_level_bar_colours(show);
    while (!display::key_waiting(pc)) presentation_pass(show, engine, pc);
    if (pc.read_key() == 0) pc.read_key();

    display::enter_text_mode(pc);
    return 0;
}

} // namespace presentation
