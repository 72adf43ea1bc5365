// A render's frames: each what the display shows (the frame buffer through the DAC,
// black in text mode or blanked) as a 320 x 200 PNG of 256 indexed colours, encoded and
// written by a few threads while the show runs on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "pc/pc.h"

namespace showtool {

// One frame as the monitor would show it.
struct Frame {
    std::string path;
    std::vector<uint8_t> pixels;  // 320 x 200 palette entries
    std::vector<uint8_t> colours; // 256 x 3, 8 bits a component
};

Frame capture_frame(const pc::Pc& pc, std::string path);

// An indexed PNG of the frame; the same frame gives the same bytes.
Bytes encode_frame_png(const Frame& frame);

// The name of the frame shown at simulated time t (from the menu's choice): sorted by
// name, frames are in time order.
std::string frame_name(pc::Clock t);

// Encodes and writes frames on worker threads, a few frames queued at most. The first
// failure is kept and ends the writing of frames after it.
struct FrameWriter {
    explicit FrameWriter(unsigned threads);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    void write(Frame frame);
    // Waits for every frame queued; the first failure's message, empty if none.
    std::string finish();
    std::size_t written() const;

  private:
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<Frame> queue;
    std::vector<std::thread> workers;
    bool closing = false;
    std::size_t done = 0;
    std::string failure;
    void work();
};

} // namespace showtool
