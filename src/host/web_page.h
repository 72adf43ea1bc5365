// What the browser host asks of its page. In the browser these are the page's script
// (web_page.cpp); the host's tests give their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {
struct Pc;
}

namespace host::web_page {

// The machine that the page's keys go to (web_key in web_page.cpp), from now on.
void attach(pc::Pc* machine);

// The sound frames (pc/sound_output.h numbering) that the page has played so far,
// with fractions: by the audio device's clock while the page plays sound, by the
// wall clock before and without. Never goes back.
double played_frames();
// Milliseconds of the wall clock.
double wall_ms();
// Gives the browser its turn for about `ms` milliseconds (0: just a turn): it draws,
// takes keys and clicks and feeds the sound meanwhile. Only here does the page run.
// The browser's page wakes the program at its next display frame rather than at ms
// (within a frame of it, and the lead covers a frame), and sends it the turn's sound.
void yield_ms(int ms);
// Frames of 48 kHz mono sound, the first of them frame number `first`.
void sound(const int16_t* frames, std::size_t count, uint64_t first);
// The picture as the monitor shows it: 320 x 200 pixels of red, green, blue and alpha,
// of which rows first_row to end_row - 1 changed since the last picture (the page need
// draw only those).
void picture(const uint8_t* rgba, int first_row, int end_row);
// The display mode changed: 0x13 shows the picture, any other the console.
void mode(uint8_t mode);
void console(const char* text, std::size_t length);
void error(const char* text, std::size_t length);

} // namespace host::web_page
