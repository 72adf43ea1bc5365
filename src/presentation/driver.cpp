#include "presentation/driver.h"

#include "display/display.h"
#include "presentation/resource_block.h"

namespace presentation {

void presentation_pass(Show& show, pc::Pc& pc) {
    (void)show;
    (void)pc;
}

int main(Show& show, engine::Engine&, pc::Pc& pc) {
    show.output_choice = 0;
    pc.console_write(kBannerAndMenu);
    while (show.output_choice != '1' && show.output_choice != '2' && show.output_choice != '3')
        show.output_choice = pc.read_key();

    display::enter_graphics_mode(pc);
    read_resource_block(show, pc);
    display::screen_on(pc);

    while (!display::key_waiting(pc)) presentation_pass(show, pc);
    if (pc.read_key() == 0) pc.read_key();

    display::enter_text_mode(pc);
    return 0;
}

} // namespace presentation
