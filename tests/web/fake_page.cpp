/*
 * Stands in for the browser page under the web host: calls of host::web_page land in the FakePage
 * of the open PageScope, through one shared pointer that is null outside a scope. Time moves only
 * in yield_ms; sound and picture record what they are handed.
 */
#include "fake_page.h"

#include <algorithm>

#include "host/web_page.h"

namespace {

test_support::FakePage* page = nullptr; // the page of the test that runs

} // namespace

test_support::PageScope::PageScope() {
    page = &fake;
}

test_support::PageScope::~PageScope() {
    page = nullptr;
}

namespace host::web_page {

void attach(pc::Pc* machine) {
    page->attached = machine;
}
double played_frames() {
    return page->played;
}
double wall_ms() {
    return page->wall;
}
void yield_ms(int ms) {
    // A turn takes at least a millisecond, as a browser's timer does.
    const double step = std::max(ms, 1);
    page->wall += step;
    // 48 frames a millisecond is 48 kHz: yield_ms(0) still plays 48.
    page->played += step * 48;
    ++page->turns;
    if (page->on_turn) page->on_turn(*page);
}
void sound(const int16_t* frames, std::size_t count, uint64_t first) {
    if (page->frames.empty() && page->first == 0) page->first = first;
    // After 480 frames from 0, the next batch must start at 480; one mismatch clears the flag for
    // good.
    if (first != page->first + page->frames.size()) page->contiguous = false;
    page->frames.insert(page->frames.end(), frames, frames + count);
    const double ahead = double(first + count) - page->played;
    // Clamped first, since converting a negative double to unsigned is undefined.
    page->most_ahead = std::max<uint64_t>(page->most_ahead, uint64_t(std::max(0.0, ahead)));
}
void picture(const uint8_t* rgba, int first_row, int end_row) {
    ++page->pictures;
    page->first_row = first_row;
    page->end_row = end_row;
    // rgba points at row 0, and end_row is exclusive.
    std::copy(rgba + first_row * 320 * 4, rgba + end_row * 320 * 4,
              page->picture.begin() + first_row * 320 * 4);
}
void mode(uint8_t) {}
void console(const char* text, std::size_t length) {
    page->console.append(text, length);
}
void error(const char* text, std::size_t length) {
    page->errors.append(text, length);
}

} // namespace host::web_page
