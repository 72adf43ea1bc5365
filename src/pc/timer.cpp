/*
 * Applies control words and gate changes to the timer's channels and tells channel 2's output
 * level at a given time. Nothing ticks: a count is stored as the clock at which it ends, and
 * callers pass the present time in.
 */
#include "pc/timer.h"

namespace pc {

uint8_t timer_control(Timer& timer, uint8_t control) {
    const TimerControlWord word = timer_decode(control);
    switch (word.channel) {
    case 0:
        if (word.access == kTimerAccessLatch) break;
        // A fresh input also forgets a low byte still waiting for its high byte.
        timer.ch0.input = CounterInput{word.access};
        timer.ch0.mode = word.mode;
        timer.ch0.counting = false;
        break;
    case 2:
        timer2_control(timer.ch2, word);
        break;
    default:
        break;
    }
    return word.channel;
}

void timer2_control(TimerChannel2& ch, TimerControlWord word) {
    if (word.channel != 2 || word.access == kTimerAccessLatch) return;
    ch.input = CounterInput{word.access};
    ch.mode = word.mode;
    // Setting mode 0 drives the output low until a count has run out.
    ch.phase = ch.mode == kTimerModeTerminalCount ? TimerChannel2::Phase::Waiting
                                                  : TimerChannel2::Phase::High;
}

// Closing the gate saves the clocks left, and opening it sets a new end: low until 1000, closed at
// 400 and opened at 700, the output stays low until 1300.
void timer2_set_gate(TimerChannel2& ch, bool gate, Clock t) {
    if (gate == ch.gate) return;
    ch.gate = gate;
    if (!gate && ch.phase == TimerChannel2::Phase::Counting) {
        if (t < ch.low_until) {
            ch.phase = TimerChannel2::Phase::Held;
            ch.remaining = uint32_t(ch.low_until - t);
        } else {
            ch.phase = TimerChannel2::Phase::High;
        }
    } else if (gate && ch.phase == TimerChannel2::Phase::Held) {
        ch.phase = TimerChannel2::Phase::Counting;
        ch.low_until = t + ch.remaining;
    }
}

bool timer2_output_high(const TimerChannel2& ch, Clock t) {
    switch (ch.phase) {
    case TimerChannel2::Phase::High:
        return true;
    case TimerChannel2::Phase::Counting:
        // The phase stays Counting after the count runs out, so the time decides.
        return t >= ch.low_until;
    default:
        return false;
    }
}

} // namespace pc
