// The show's sound: blocks of 48 kHz frames from the page, each with the number of its
// first frame, played in order. Where a block comes late its frames are dropped and
// silence stands in their place, so that the sound keeps time with the picture.
// A block's buffer goes back to the page once played, a few at a time, and the blocks
// wait in a ring of slots made once: playing allocates nothing.
"use strict";

const SLOTS = 64;
const RETURN_AT = 8; // buffers played before they go back in one message

class ShowSound extends AudioWorkletProcessor {
    constructor(options) {
        super();
        // How far behind the newest frame received to start playing.
        this.lead = options.processorOptions.lead;
        this.slots = Array.from({ length: SLOTS }, () => ({ first: 0, frames: null, count: 0 }));
        this.oldest = 0; // the slot of the oldest block
        this.blocks = 0;
        this.queued = 0;
        this.spent = [];
        this.position = -1; // the frame number played next
        this.played = 0;
        this.silent = 0; // frames played as silence for want of sound
        this.lastReport = 0;
        this.port.onmessage = (e) => {
            const { first, frames, count } = e.data;
            if (this.blocks === SLOTS) this.drop();
            const slot = this.slots[(this.oldest + this.blocks) % SLOTS];
            slot.first = first;
            slot.frames = frames;
            slot.count = count;
            ++this.blocks;
            this.queued += count;
            // A page that is not played (a suspended context) keeps only the newest.
            while (this.queued > 48000 && this.blocks > 1) this.drop();
        };
    }

    // The oldest block leaves; its buffer is for the page again.
    drop() {
        const b = this.slots[this.oldest];
        this.queued -= b.count;
        this.spent.push(b.frames);
        b.frames = null;
        this.oldest = (this.oldest + 1) % SLOTS;
        --this.blocks;
    }

    process(inputs, outputs) {
        const out = outputs[0][0];
        const n = out.length;
        if (this.position < 0) {
            // Not before the lead is there, or the first blocks would run dry at once.
            if (this.queued < this.lead) {
                out.fill(0);
                return true;
            }
            const newest = this.slots[(this.oldest + this.blocks - 1) % SLOTS];
            const end = newest.first + newest.count;
            this.position = Math.max(this.slots[this.oldest].first, end - this.lead);
            this.port.postMessage({ started: { frame: this.position, contextFrame: currentFrame } });
        }
        let i = 0;
        while (i < n && this.blocks > 0) {
            const b = this.slots[this.oldest];
            const at = this.position + i;
            const end = b.first + b.count;
            if (end <= at) {
                this.drop();
                continue;
            }
            if (b.first > at) {
                const gap = Math.min(n - i, b.first - at);
                out.fill(0, i, i + gap);
                this.silent += gap;
                i += gap;
                continue;
            }
            // Copied by hand: a subarray would make garbage on the audio thread.
            const count = Math.min(n - i, end - at);
            const from = at - b.first;
            const frames = b.frames;
            for (let k = 0; k < count; ++k) out[i + k] = frames[from + k];
            i += count;
        }
        if (i < n) {
            out.fill(0, i);
            this.silent += n - i;
        }
        this.position += n;
        this.played += n;
        if (this.spent.length >= RETURN_AT) {
            const free = this.spent;
            this.spent = [];
            this.port.postMessage({ free }, free.map((f) => f.buffer));
        }
        if (currentFrame - this.lastReport >= 12000) {
            this.lastReport = currentFrame;
            this.port.postMessage({
                stats: { played: this.played, silent: this.silent, queued: this.queued },
            });
        }
        return true;
    }
}

registerProcessor("show-sound", ShowSound);
