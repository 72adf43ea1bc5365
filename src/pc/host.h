// What the virtual PC asks of the machine that runs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pc/clock.h"

namespace pc {

struct Pc;

// The reads that a guest repeats in a loop while it waits.
enum class Poll { Retrace, Keyboard };

struct Host {
    virtual ~Host() = default;
    // The time that the foreground sees now.
    virtual Clock now(const Pc& pc) const = 0;
    // Called right before a polled read; the host may let time pass, sleep, or
    // pump its events here.
    virtual void on_poll(Pc& pc, Poll what) = 0;
    // Returns once the BIOS keyboard buffer holds a key.
    virtual void wait_key(Pc& pc) = 0;
    virtual void console_write(const char* text, std::size_t length) = 0;
    // Messages for the user when the program cannot go on; standard error unless the
    // host keeps them.
    virtual void error_write(const char* text, std::size_t length) {
        std::fwrite(text, 1, length, stderr);
    }
    // The stand-in for the processor's interrupt flag where interrupts run on
    // another thread.
    // True where interrupts run on a thread of their own: then the foreground's
    // accesses to the ports they share take the lock. Set before the machine is built:
    // the machine reads it once, for the fast path of its port accesses.
    bool interrupts_on_another_thread = false;
    virtual void lock_interrupts() {}
    virtual void unlock_interrupts() {}
    // The display mode changed.
    virtual void mode_changed(Pc&) {}
    // The guest touched a sound device (the DSP, timer channel 2 or the speaker gate)
    // for the first time: a host that plays sound opens its device here, so that a
    // program that makes no sound never opens one. Told where the foreground's port
    // accesses take the interrupt lock (interrupts_on_another_thread), before the
    // access and without the lock held.
    virtual void sound_wanted(Pc&) {}
};

} // namespace pc
