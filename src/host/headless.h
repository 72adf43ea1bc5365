// The deterministic host: simulated time, scripted keys, captured output and frames.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/guest_waits.h"
#include "pc/pc.h"

namespace host {

struct ScriptedKey {
    pc::Clock time;
    uint8_t character;
    uint8_t scan;
};

struct CapturedFrame {
    pc::Clock time;
    std::vector<uint8_t> rgb; // 320 x 200 x 3
};

constexpr pc::Clock seconds(double s) {
    return pc::clocks_from_seconds(s);
}

struct HeadlessHost : pc::Host {
    // Keys in time order, the menu key first.
    std::vector<ScriptedKey> keys;
    // When the script has run out, this key is pressed at this time.
    pc::Clock time_limit = seconds(60);
    ScriptedKey limit_key{0, 0x1B, 0x01};
    // What one pass of a loop that never waits costs.
    pc::Clock keyboard_poll_quantum = 120;
    // Frames captured at these times (ascending): into `frames`, or handed to
    // frame_sink where one is set.
    std::vector<pc::Clock> frame_times;
    std::vector<CapturedFrame> frames;
    std::function<void(const pc::Pc&, pc::Clock)> frame_sink;
    // Called each time simulated time reaches a multiple of progress_every (0: never).
    pc::Clock progress_every = 0;
    std::function<void(pc::Clock)> on_progress;
    // The 48 kHz sound that the real-time host would play (pc/sound_output.h),
    // rendered as time advances when capture_mix is set.
    bool capture_mix = false;
    std::vector<int16_t> mix;
    // The DSP bytes and speaker counts that the engine put out, from the moment
    // capture_sound installed the machine's tap.
    pc::SoundTap capture;
    void capture_sound(pc::Pc& pc) { pc.set_sound_tap(&capture); }
    // Where set, advance_to hands the sound captured so far (capture's bytes and mix)
    // to the sink every slice of simulated time, and then drops it: a long run keeps
    // no more of it than a slice's. hand_over_sound does the same at once.
    std::function<void(const pc::SoundTap&, const std::vector<int16_t>& mix)> sound_sink;
    void hand_over_sound();
    // Console output.
    std::string console;
    bool echo_console = false;
    // Error output, also passed on to standard error unless a test turns that off.
    std::string errors;
    bool echo_errors = true;
    // Counted for tests.
    uint64_t retrace_polls = 0;
    uint64_t keyboard_polls = 0;
    int mode_changes = 0;

    pc::Clock now(const pc::Pc& pc) const override { return pc.clock(); }
    void on_poll(pc::Pc& pc, pc::Poll what) override;
    void wait_key(pc::Pc& pc) override;
    void console_write(const char* text, std::size_t length) override;
    void error_write(const char* text, std::size_t length) override;
    void mode_changed(pc::Pc&) override { ++mode_changes; }

    // Moves simulated time to t, delivering interrupts, keys and frame captures on
    // the way, each at its time.
    void advance_to(pc::Pc& pc, pc::Clock t);

  private:
    std::size_t next_key = 0;
    std::size_t next_frame = 0;
    pc::Clock next_progress = 0;
    bool limit_pressed = false;
    GuestWaits guest_waits;
    void take_events_until(pc::Pc& pc, pc::Clock t);
    void render_mix(pc::Pc& pc);
};

// Writes an RGB image as PNG; false on failure.
bool write_png(const std::string& path, const uint8_t* rgb, int width, int height);

} // namespace host
