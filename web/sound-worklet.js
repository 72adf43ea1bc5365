// The show's sound: blocks of 48 kHz frames from the page, each with the number of its
// first frame, played in order. Where a block comes late its frames are dropped and
// silence stands in their place, so that the sound keeps time with the picture.
"use strict";

class ShowSound extends AudioWorkletProcessor {
    constructor(options) {
        super();
        // How far behind the newest frame received to start playing.
        this.lead = options.processorOptions.lead;
        this.blocks = [];
        this.queued = 0;
        this.position = -1; // the frame number played next
        this.played = 0;
        this.silent = 0; // frames played as silence for want of sound
        this.lastReport = 0;
        this.port.onmessage = (e) => {
            const { first, frames } = e.data;
            this.blocks.push({ first, frames });
            this.queued += frames.length;
            // A page that is not played (a suspended context) keeps only the newest.
            while (this.queued > 48000 && this.blocks.length > 1)
                this.queued -= this.blocks.shift().frames.length;
        };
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
            const newest = this.blocks[this.blocks.length - 1];
            const end = newest.first + newest.frames.length;
            this.position = Math.max(this.blocks[0].first, end - this.lead);
            this.port.postMessage({ started: { frame: this.position, contextFrame: currentFrame } });
        }
        let i = 0;
        while (i < n && this.blocks.length > 0) {
            const b = this.blocks[0];
            const at = this.position + i;
            const end = b.first + b.frames.length;
            if (end <= at) {
                this.queued -= b.frames.length;
                this.blocks.shift();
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
            for (let k = 0; k < count; ++k) out[i + k] = b.frames[from + k];
            i += count;
        }
        if (i < n) {
            out.fill(0, i);
            this.silent += n - i;
        }
        this.position += n;
        this.played += n;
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
