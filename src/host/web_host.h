// The browser host: one thread. The foreground runs as the page's program and gives
// the browser its turn where it waits (web_page::yield_ms); the timer interrupts run
// in those waits, each at its own time, up to a lead ahead of the sound that the page
// has played, and the frames they make go to the page. So the sound card's clock
// paces the interrupts, as on the desktop, and without sound the wall clock does.
//
// The guest's time is the machine's clock, as on the headless host, but it moves at
// the pace of the page's sound: a repeated read of 3DAh waits for the next change of
// the retrace bit, a loop on the keyboard buffer alone waits for the next frame (the
// rules of every host, guest_waits.h), a key read waits for the page's keys. The page
// gets the rows of the picture that changed (screen_rows.h) and the sound that is
// complete (complete_sound.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/guest_waits.h"
#include "host/screen_rows.h"
#include "pc/pc.h"

namespace host {

struct WebHost : pc::Host {
    // Frames rendered ahead of what the page has played: the time the page may be
    // busy elsewhere before its sound runs dry.
    uint64_t lead_frames = 2048;
    // The longest turn the guest takes without the page getting one.
    double max_busy_ms = 20;
    // Figures for the page and the tests.
    uint64_t turns = 0;           // yields to the page
    uint64_t pictures = 0;        // pictures handed to the page
    uint64_t retrace_skips = 0;   // retrace waits that jumped frames to catch up
    uint64_t frames_rendered = 0; // sound frames handed to the page

    // Before the guest runs: the sound is rendered from this moment on.
    void start(pc::Pc& pc);

    pc::Clock now(const pc::Pc& pc) const override { return pc.clock(); }
    void on_poll(pc::Pc& pc, pc::Poll what) override;
    void wait_key(pc::Pc& pc) override;
    void console_write(const char* text, std::size_t length) override;
    void error_write(const char* text, std::size_t length) override;
    void mode_changed(pc::Pc& pc) override;

    // Lets the guest's time run to t at the page's pace (for a program that waits
    // without polling, such as a song played alone).
    void wait_until(pc::Pc& pc, pc::Clock t);
    // Hands the page the picture if it changed since the last one.
    void present(pc::Pc& pc);

  private:
    double last_turn_ms = 0;
    GuestWaits guest_waits;
    uint64_t presented_frame = ~uint64_t(0);
    std::unique_ptr<ShownPicture> shown = std::make_unique<ShownPicture>();
    // The picture handed to the page, a pixel each.
    std::vector<uint32_t> rgba = std::vector<uint32_t>(std::size_t(kPictureColumns) * kPictureRows);
    // Sound for the page: the first sound_count frames are rendered.
    std::vector<int16_t> sound = std::vector<int16_t>(8192);
    std::size_t sound_count = 0;

    // Where the page's sound wants the machine: the lead ahead of what it played.
    pc::Clock sound_edge() const;
    // Runs the interrupts up to the sound's edge, but not past limit, and hands the
    // page the frames completed.
    void run_to_edge(pc::Pc& pc, pc::Clock limit);
    void take_turn(int ms);
    void turn_if_busy();
    void wait_retrace_change(pc::Pc& pc);
};

} // namespace host
