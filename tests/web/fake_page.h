// The browser host's page in the tests: a clock that moves only when the host gives
// the page its turn, as an audio device's would. The host's calls of host::web_page
// go to the page of the PageScope that is open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace test_support {

// The page: its sound clock advances by the time of each turn, at 48 kHz.
struct FakePage {
    double played = 0;
    double wall = 0;
    int turns = 0;
    std::vector<int16_t> frames; // all that the host handed over, from frame `first`
    uint64_t first = 0;
    bool contiguous = true;
    uint64_t most_ahead = 0; // the furthest the frames ran past what was played
    int pictures = 0;
    // What a page shows that copies only the rows handed as changed, from a canvas of
    // transparent black; and the rows of the last picture.
    std::vector<uint8_t> picture = std::vector<uint8_t>(320 * 200 * 4, 0);
    int first_row = 0, end_row = 0;
    std::string console, errors;
    pc::Pc* attached = nullptr;
    // Called at every turn, after the clock moved: a test's keys and stalls.
    std::function<void(FakePage&)> on_turn;
};

// The page of the test that runs, from construction to destruction.
struct PageScope {
    FakePage fake;
    PageScope();
    ~PageScope();
};

} // namespace test_support
