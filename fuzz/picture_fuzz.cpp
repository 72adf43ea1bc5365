// The picture decoder: any bytes as the picture stream, read from the open file into
// the frame buffer, the palette and the DAC of a machine in mode 13h, as the show
// reads it behind its block; then the screen composed as a host shows it.
#include <cstddef>
#include <cstdint>

#include "display/display.h"
#include "fuzz_support.h"
#include "host/headless.h"
#include "pc/screen_picture.h"
#include "pc/pc.h"
#include "presentation/picture.h"
#include "presentation/show.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::write_scratch("picture.gif", data, size);
    host::HeadlessHost host;
    host.echo_errors = false;
    pc::Pc machine{host};
    presentation::Show show;
    display::enter_graphics_mode(machine);
    const int file = machine.file_open(path.c_str());
    if (file < 0) __builtin_trap();
    presentation::read_picture(show, machine, file);
    machine.file_close(file);
    static uint8_t rgb[320 * 200 * 3];
    pc::screen_to_rgb(machine, rgb);
    return 0;
}
