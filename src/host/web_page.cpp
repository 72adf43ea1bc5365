// The page's side of the browser host: calls into the page's script (web/musicshow.js),
// which hands the module its `page` object when it creates it.
#include "host/web_page.h"

#include <emscripten.h>

#include "host/keys.h"
#include "pc/pc.h"

namespace {

// clang-format off: the bodies are JavaScript.
EM_JS(double, page_played_frames, (), { return Module.page.playedFrames(); });
// The frames stay in the module's memory: the page reads them there, with no view made.
EM_JS(void, page_sound, (const int16_t* frames, int count, double first),
      { Module.page.sound(HEAP16, frames >> 1, count, first); });
// The picture's place in the module's memory: the page copies it when it draws.
EM_JS(void, page_picture, (const uint8_t* rgba, int first_row, int end_row),
      { Module.page.picture(rgba, first_row, end_row); });
// The program's wait: it sleeps until the page wakes it (an Asyncify import, web.cmake).
EM_JS(void, page_yield, (int ms),
      { return Asyncify.handleSleep(function(wake) { Module.page.yield(ms, wake); }); });
EM_JS(void, page_attach, (pc::Pc * machine), { Module.page.attach(machine); });
EM_JS(void, page_mode, (int mode), { Module.page.mode(mode); });
EM_JS(void, page_text, (int error, const char* text, int length),
      { Module.page.text(!!error, HEAPU8.slice(text, text + length)); });
// clang-format on

} // namespace

// The page's keys: a character (its scan code from the US layout), or 0 and the scan
// code of an extended key. False when the buffer is full.
extern "C" EMSCRIPTEN_KEEPALIVE bool web_key(pc::Pc* machine, int character, int scan) {
    if (!machine) return false;
    auto c = uint8_t(character);
    return machine->keyboard_put(c, c != 0 ? host::ascii_scan_code(c) : uint8_t(scan));
}

namespace host::web_page {

void attach(pc::Pc* machine) {
    page_attach(machine);
}

double played_frames() {
    return page_played_frames();
}

double wall_ms() {
    return emscripten_get_now();
}

void yield_ms(int ms) {
    page_yield(ms);
}

void sound(const int16_t* frames, std::size_t count, uint64_t first) {
    page_sound(frames, int(count), double(first));
}

void picture(const uint8_t* rgba, int first_row, int end_row) {
    page_picture(rgba, first_row, end_row);
}

void mode(uint8_t mode) {
    page_mode(mode);
}

void console(const char* text, std::size_t length) {
    page_text(0, text, int(length));
}

void error(const char* text, std::size_t length) {
    page_text(1, text, int(length));
}

} // namespace host::web_page
