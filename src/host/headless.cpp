/*
 * Runs the machine on simulated time, so that keys, frame captures and progress calls fall at set
 * clocks whatever the wall clock does. The guest's polls and key waits move time on through
 * advance_to, which takes the events due on the way and then runs the machine to its target. With
 * sound capture or a sink on, it goes in slices and deals with the sound after each.
 */
#include "host/headless.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "host/complete_sound.h"
#include "pc/screen_picture.h"

namespace host {

// Takes the events due up to t one at a time, earliest first, running the machine to each one's
// clock before acting on it. The machine may stop short of t, so advance_to runs it the rest of
// the way.
void HeadlessHost::take_events_until(pc::Pc& pc, pc::Clock t) {
    constexpr pc::Clock kNever = ~pc::Clock(0);
    for (;;) {
        pc::Clock key_time = kNever;
        const ScriptedKey* key = nullptr;
        if (next_key < keys.size()) {
            key = &keys[next_key];
            key_time = key->time;
        } else if (!limit_pressed) {
            key = &limit_key;
            key_time = time_limit;
        }
        const pc::Clock frame_time =
            next_frame < frame_times.size() ? frame_times[next_frame] : kNever;
        // The test of progress_every also keeps the loop finite: with a step of 0, next_progress
        // would stay due forever.
        const pc::Clock progress_time = progress_every && on_progress ? next_progress : kNever;
        const pc::Clock event = std::min({key_time, frame_time, progress_time});
        if (event > t) break;
        // An overdue event, such as a key timed before the present clock, is taken at once,
        // without running the machine.
        if (event > pc.clock()) pc.run_until(event);
        if (progress_time == event) {
            on_progress(event);
            next_progress += progress_every;
        } else if (frame_time <= key_time) {
            if (frame_sink) {
                frame_sink(pc, frame_time);
            } else {
                CapturedFrame f{frame_time,
                                std::vector<uint8_t>(pc::kScreenWidth * pc::kScreenHeight * 3)};
                pc::screen_to_rgb(pc, f.rgb.data());
                frames.push_back(std::move(f));
            }
            ++next_frame;
        } else {
            pc.keyboard_put(key->character, key->scan);
            if (next_key < keys.size())
                ++next_key;
            else
                limit_pressed = true;
        }
    }
}

void HeadlessHost::advance_to(pc::Pc& pc, pc::Clock t) {
    if (!capture_mix && !sound_sink) {
        take_events_until(pc, t);
        pc.run_until(t);
        return;
    }
    if (capture_mix && !pc.sound_output_enabled()) pc.sound_output_enable();
    // In slices: so that the sound devices' queue is drained long before it fills,
    // and the sink gets the sound a little at a time.
    constexpr pc::Clock kMixSlice = 1 << 16, kSinkSlice = 1 << 20;
    const pc::Clock slice = capture_mix ? kMixSlice : kSinkSlice;
    // The body runs at least once, so sound already made is rendered and handed over even when t
    // is not ahead of the clock.
    do {
        pc::Clock next = std::min(t, pc.clock() + slice);
        take_events_until(pc, next);
        pc.run_until(next);
        if (capture_mix) render_mix(pc);
        if (sound_sink) hand_over_sound();
    } while (pc.clock() < t);
}

void HeadlessHost::hand_over_sound() {
    if (!sound_sink) return;
    sound_sink(capture, mix);
    capture.dsp_bytes.clear();
    capture.speaker_counts.clear();
    mix.clear();
}

void HeadlessHost::render_mix(pc::Pc& pc) {
    // In pieces of up to 1,024 frames: the vector's fill of a larger piece is a string
    // instruction, which callgrind counts a byte at a time, and the render's figures
    // would show that in place of its own work.
    constexpr uint64_t kPiece = 1024;
    while (const uint64_t left = complete_sound_frames(pc)) {
        const std::size_t old = mix.size();
        mix.resize(old + std::size_t(std::min(left, kPiece)));
        render_complete_sound(pc, mix.data() + old, mix.size() - old);
    }
}

void HeadlessHost::on_poll(pc::Pc& pc, pc::Poll what) {
    if (what == pc::Poll::Retrace) {
        ++retrace_polls;
        if (retrace_read_waits(guest_waits, pc.clock()))
            advance_to(pc, pc::vga_next_retrace_change(pc.clock()));
        retrace_read_seen(guest_waits, pc.clock());
    } else {
        ++keyboard_polls;
        // Polling has to cost time, or a loop that polls for a key would never reach the key's
        // clock.
        advance_to(pc, pc.clock() + keyboard_poll_quantum);
    }
}

void HeadlessHost::wait_key(pc::Pc& pc) {
    pc::Clock next;
    if (next_key < keys.size())
        next = std::max(keys[next_key].time, pc.clock());
    else if (!limit_pressed)
        next = std::max(time_limit, pc.clock());
    else
        throw std::runtime_error(
            "headless run: the program waits for a key after the script ended");
    // This delivers the key as well: for a key at 500 with the clock at 800, next is 800 and the
    // key is overdue.
    advance_to(pc, next);
}

void HeadlessHost::console_write(const char* text, std::size_t length) {
    console.append(text, length);
    if (echo_console) std::fwrite(text, 1, length, stdout);
}

void HeadlessHost::error_write(const char* text, std::size_t length) {
    errors.append(text, length);
    if (echo_errors) std::fwrite(text, 1, length, stderr);
}

} // namespace host
