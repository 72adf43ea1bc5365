// The page around the show program (musicshow-core.js and its .wasm): it fetches or
// takes the show and its song, puts them into the program's files, runs it, draws its
// picture, plays its sound through an AudioWorklet and hands it the page's keys.
//
//   index.html?show=URL     a show made by 'showtool pack', or its block alone as
//                           'showtool web' writes it (SHOW.block); its song is fetched
//                           from URL's folder under the name that the show holds
//   &song=URL               the song from elsewhere
//   &choice=1|2|3           answers the menu
//   &embed=1                the screen alone, filling the page at 4:3
//   &speaker-filter=off     the PC speaker's pulses as they are, without its cone
// A show file dropped onto the page plays too, with its song dropped with it or after.
"use strict";

(() => {
    const OUTPUT_RATE = 48000;
    // Frames that the worklet keeps behind the newest it got when it starts playing:
    // the program's host renders as far ahead (lead_frames in web_host.h).
    const LEAD_FRAMES = 2048;
    const WIDTH = 320;
    const HEIGHT = 200;
    // The longest that the program sleeps where no display frame wakes it (a hidden
    // page, a slow display): half the lead, so that the sound never runs dry.
    const LONGEST_SLEEP_MS = (LEAD_FRAMES / 2) * 1000 / OUTPUT_RATE;
    // Sound frames gathered in a turn before they go to the worklet in one message.
    const TURN_FRAMES = 16384;

    const params = new URLSearchParams(location.search);
    const testing = params.get("test") === "1";
    const $ = (id) => document.getElementById(id);
    const screen = $("screen");
    const consoleBox = $("console");
    const messages = $("messages");
    const draw = screen.getContext("2d", { alpha: false });

    // What the tests and the curious can read: window.musicshow.
    const state = {
        stats: { menuMs: null, pictures: 0, drawn: 0, worklet: null, soundStarted: false },
        console: "",
        errors: "",
        ended: null,
        // With ?test=1: every sound frame that the page got, for the worklet or not.
        sound: testing ? { first: null, blocks: [], frames: 0 } : null,
    };
    window.musicshow = state;

    function note(text, kind = "error") {
        const line = document.createElement("div");
        line.className = kind;
        line.textContent = text;
        messages.appendChild(line);
        if (kind === "error") state.errors += text + "\n";
    }

    // ------------------------------------------------------------ sound and clock

    // The page's clock in sound frames: the audio device's while the worklet plays,
    // the wall clock's before that and without sound. It never goes back.
    const sound = {
        context: null,
        node: null,
        started: null, // { frame, contextFrame } as the worklet began
        last: 0,
        wallOffset: 0,
        onWall: true,
        // The device's clock (currentTime) moves in bursts, a buffer of frames at a
        // time (384 to 1,408 in headless chromium), and the picture follows this clock:
        // it would stand still at some display frames and jump at others. The frames
        // are heard at an even pace (getOutputTimestamp): the clock is the time heard
        // plus the most that currentTime ran ahead of it lately, which is never behind
        // currentTime and moves evenly. `ahead` sinks by 1 % of the time passed, so
        // that it follows a latency that shrinks.
        ahead: null,
        aheadMs: 0,
        // In a turn at a display frame, that frame's time: a callback that runs late
        // still sees the picture of its frame's moment. The clock is read once in such
        // a turn (the program asks for it at every wait).
        frameMs: null,
        frameFrames: null,

        playedFrames() {
            if (this.frameFrames !== null) return this.frameFrames;
            const running = this.started && this.context.state === "running";
            let frames;
            if (running) {
                frames = this.started.frame + this.deviceFrames() - this.started.contextFrame;
                this.onWall = false;
            } else {
                const wall = ((this.frameMs ?? performance.now()) * OUTPUT_RATE) / 1000;
                if (!this.onWall) this.wallOffset = this.last - wall;
                this.onWall = true;
                frames = wall + this.wallOffset;
            }
            if (frames > this.last) this.last = frames;
            if (this.frameMs !== null) this.frameFrames = this.last;
            return this.last;
        },

        deviceFrames() {
            const rendered = this.context.currentTime * OUTPUT_RATE;
            const stamp = this.context.getOutputTimestamp ? this.context.getOutputTimestamp() : null;
            if (!stamp || !(stamp.performanceTime > 0)) return rendered;
            const now = this.frameMs ?? performance.now();
            const heard = (stamp.contextTime + (now - stamp.performanceTime) / 1000) * OUTPUT_RATE;
            const ahead = rendered - heard;
            if (this.ahead === null || ahead >= this.ahead) {
                this.ahead = ahead;
            } else {
                this.ahead = Math.max(ahead, this.ahead - ((now - this.aheadMs) * OUTPUT_RATE) / 100000);
            }
            this.aheadMs = now;
            return heard + this.ahead;
        },

        // Within a key press or a click: browsers let sound start only there.
        start() {
            if (this.context || !window.AudioContext || !window.AudioWorkletNode) {
                if (!window.AudioWorkletNode) note("This browser has no AudioWorklet: no sound.");
                return;
            }
            try {
                this.context = new AudioContext({ sampleRate: OUTPUT_RATE, latencyHint: "interactive" });
            } catch (e) {
                note(`No sound: ${e.message}`);
                return;
            }
            if (this.context.sampleRate !== OUTPUT_RATE) {
                note(`No sound: the browser plays at ${this.context.sampleRate} Hz, not 48 kHz.`);
                this.context.close();
                this.context = null;
                return;
            }
            this.context.audioWorklet.addModule("sound-worklet.js").then(() => {
                this.node = new AudioWorkletNode(this.context, "show-sound", {
                    numberOfInputs: 0,
                    outputChannelCount: [1],
                    processorOptions: { lead: LEAD_FRAMES },
                });
                this.node.port.onmessage = (e) => {
                    if (e.data.started) {
                        this.started = e.data.started;
                        state.stats.soundStarted = true;
                    }
                    if (e.data.stats) state.stats.worklet = e.data.stats;
                    if (e.data.free) for (const f of e.data.free) this.pool.push(f);
                };
                this.node.connect(this.context.destination);
            }, (e) => note(`No sound: ${e.message}`));
            this.showHint();
            this.context.onstatechange = () => this.showHint();
        },

        showHint() {
            $("sound-hint").hidden = !this.context || this.context.state === "running";
        },

        // The frames of a turn, posted as one block when the program sleeps: a message
        // to the audio thread costs more than the frames in it. The block's buffer goes
        // over with it and comes back once played (pool), so that no turn allocates.
        turn: null,
        turnFrames: 0,
        turnFirst: 0,
        pool: [],

        // count frames from heap[from] on (the module's memory, as 16-bit words).
        frames(heap, from, count, first, origin) {
            if (state.sound) {
                if (state.sound.first === null) state.sound.first = first;
                state.sound.blocks.push({ first, frames: heap.slice(from, from + count) });
                state.sound.frames += count;
            }
            if (!this.node) return;
            let at = first + origin;
            if (this.turnFrames > 0 && at !== this.turnFirst + this.turnFrames) this.post();
            for (let i = 0; i < count;) {
                if (this.turnFrames === TURN_FRAMES) this.post();
                if (this.turnFrames === 0) {
                    this.turnFirst = at;
                    this.turn = this.pool.pop() || new Float32Array(TURN_FRAMES);
                }
                const n = Math.min(count - i, TURN_FRAMES - this.turnFrames);
                const into = this.turnFrames, turn = this.turn;
                for (let k = 0; k < n; ++k) turn[into + k] = heap[from + i + k] / 32768;
                this.turnFrames += n;
                i += n;
                at += n;
            }
        },

        post() {
            if (this.turnFrames === 0) return;
            const f = this.turn;
            this.node.port.postMessage({ first: this.turnFirst, frames: f, count: this.turnFrames }, [f.buffer]);
            this.turn = null;
            this.turnFrames = 0;
        },
    };
    $("screen-box").addEventListener("pointerdown", () => {
        if (sound.context && sound.context.state !== "running") sound.context.resume();
    });

    // ------------------------------------------------------------ the program

    // The newest picture, where the program holds it: read out only when drawn, and
    // only the rows that changed since the last drawing, so that the browser composes
    // only their part of the screen. The image is a view of the program's memory, made
    // again only where that memory or the picture's place changes: a drawing neither
    // copies nor allocates.
    let picture = null; // the program's module, until drawn
    let pictureAt = 0;
    let firstRow = HEIGHT;
    let endRow = 0;
    let drawing = 0; // the animation frame that draws the picture, if one is asked for
    let view = { buffer: null, at: -1, image: null };
    function drawPicture() {
        if (drawing) cancelAnimationFrame(drawing);
        drawing = 0;
        if (!picture) return;
        const buffer = picture.HEAPU8.buffer;
        if (view.buffer !== buffer || view.at !== pictureAt) {
            const rgba = new Uint8ClampedArray(buffer, pictureAt, WIDTH * HEIGHT * 4);
            view = { buffer, at: pictureAt, image: new ImageData(rgba, WIDTH, HEIGHT) };
        }
        draw.putImageData(view.image, 0, 0, 0, firstRow, WIDTH, endRow - firstRow);
        picture = null;
        firstRow = HEIGHT;
        endRow = 0;
        ++state.stats.drawn;
    }

    // The program's turns: where it waits, it sleeps until the display's next frame,
    // runs up to its next wait, and its picture is drawn then and there; its sound goes
    // to the worklet as it sleeps. So it wakes once a frame, not at each retrace.
    const turns = {
        wake: null,
        frame: 0,
        timer: 0,
        onFrame: (time) => turns.run(time),
        onTimer: () => turns.run(false),

        sleep(ms, wake) {
            sound.post();
            this.wake = wake;
            if (ms > 0) this.frame = requestAnimationFrame(this.onFrame);
            this.timer = setTimeout(this.onTimer, ms > 0 ? Math.max(ms, LONGEST_SLEEP_MS) : 0);
        },

        // frameMs: the display frame's time, or false for a timer's turn.
        run(frameMs) {
            if (this.frame) cancelAnimationFrame(this.frame);
            clearTimeout(this.timer);
            this.frame = this.timer = 0;
            const wake = this.wake;
            this.wake = null;
            sound.frameMs = frameMs === false ? null : frameMs;
            if (wake) wake(); // until the program's next wait
            sound.frameMs = sound.frameFrames = null;
            if (!picture) return;
            if (frameMs !== false) drawPicture();
            else if (!drawing) drawing = requestAnimationFrame(drawPicture);
        },
    };

    let wasm = null; // compiled once, instantiated for every run
    function compiled() {
        if (!wasm) {
            const url = "musicshow-core.wasm";
            wasm = WebAssembly.compileStreaming
                ? WebAssembly.compileStreaming(fetch(url)).catch(() =>
                    fetch(url).then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)))
                : fetch(url).then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
        }
        return wasm;
    }

    let run = null; // the program running, or null

    // A fresh program, not yet started.
    async function makeProgram() {
        const module = await compiled();
        const program = {
            machine: 0, pendingKeys: [], mode: 3, module: null, songNote: null, soundOrigin: 0,
            screenText: "", // what the text screen shows since the last mode set
        };
        program.finished = new Promise((resolve) => (program.finish = resolve));
        const page = {
            // Each program counts its sound from 0; the worklet counts on from the
            // page's start.
            playedFrames: () => sound.playedFrames() - program.soundOrigin,
            sound: (heap, from, count, first) => sound.frames(heap, from, count, first, program.soundOrigin),
            picture: (at, first, end) => {
                // Drawn at the display's next frame, once, however many came before it.
                // (A program's first picture has all its rows.)
                picture = program.module;
                pictureAt = at;
                firstRow = Math.min(firstRow, first);
                endRow = Math.max(endRow, end);
                ++state.stats.pictures;
            },
            yield: (ms, wake) => turns.sleep(ms, wake),
            mode: (mode) => {
                // A mode set clears the screen, as the BIOS does.
                program.mode = mode;
                program.screenText = "";
                consoleBox.replaceChildren();
                screen.hidden = mode !== 0x13;
                consoleBox.hidden = mode === 0x13;
            },
            text: (isError, bytes) => {
                if (isError) {
                    const text = new TextDecoder().decode(bytes);
                    state.errors += text;
                    note(text.replace(/\n$/, ""));
                } else {
                    consoleText(program, bytes);
                }
            },
            attach: (machine) => {
                program.machine = machine;
                for (const [c, s] of program.pendingKeys) program.module._web_key(machine, c, s);
                program.pendingKeys = [];
            },
            ended: (status) => {
                sound.post();
                if (picture && !drawing) drawing = requestAnimationFrame(drawPicture);
                run = null;
                state.ended = status;
                program.finish(status);
            },
        };
        program.module = await createMusicShow({
            page,
            noInitialRun: true,
            instantiateWasm: (imports, receive) => {
                WebAssembly.instantiate(module, imports).then((instance) => receive(instance));
                return {};
            },
            print: (t) => console.log(t),
            printErr: (t) => console.warn(t),
        });
        program.key = (c, s) => {
            if (program.machine) program.module._web_key(program.machine, c, s);
            else program.pendingKeys.push([c, s]);
        };
        return program;
    }

    // Writes a file into the program's files, making its folders; the program opens
    // the song by the show's name for it, relative to /show.
    function putFile(program, name, bytes) {
        const FS = program.module.FS;
        const parts = ("/show/" + name.replace(/\\/g, "/")).split("/").filter((p) => p);
        let path = "";
        for (const dir of parts.slice(0, -1)) {
            path += "/" + dir;
            try { FS.mkdir(path); } catch (e) { /* there already */ }
        }
        const file = path + "/" + parts[parts.length - 1];
        FS.writeFile(file, bytes);
        return file;
    }

    // The song name that the show file at path holds, or null where it holds no show.
    function songNameOf(program, path) {
        const m = program.module;
        const pathBytes = new TextEncoder().encode(path + "\0");
        const p = m._malloc(pathBytes.length + 32);
        m.HEAPU8.set(pathBytes, p);
        const n = m._web_show_song_name(p, p + pathBytes.length, 32);
        const name = n < 0 ? null :
            String.fromCharCode(...m.HEAPU8.subarray(p + pathBytes.length, p + pathBytes.length + n));
        m._free(p);
        return name;
    }

    function start(program, args) {
        messages.replaceChildren();
        consoleBox.replaceChildren();
        state.console = "";
        state.errors = "";
        state.ended = null;
        if (state.sound) state.sound = { first: null, blocks: [], frames: 0 };
        $("again").hidden = true;
        program.module.FS.chdir("/show");
        program.soundOrigin = Math.floor(sound.playedFrames());
        run = program;
        const filter = params.get("speaker-filter") === "off" ? ["--speaker-filter", "off"] : [];
        program.module.callMain([...filter, ...args]);
        const choice = params.get("choice");
        if (choice && /^[123]$/.test(choice)) pressKey(choice.charCodeAt(0), 0);
        return program.finished;
    }

    // ------------------------------------------------------------ console and keys

    function consoleText(program, bytes) {
        // The program's text is in the PC's code page; the menu is plain ASCII.
        let text = "";
        for (const b of bytes) text += String.fromCharCode(b);
        if (state.stats.menuMs === null) state.stats.menuMs = performance.now();
        state.console += text;
        program.screenText += text;
        consoleBox.replaceChildren();
        for (const line of program.screenText.split(/(?<=\n)/)) {
            const choice = /^ ([123]) - /.exec(line);
            if (!choice) {
                consoleBox.append(line);
                continue;
            }
            const span = document.createElement("span");
            span.className = "choice";
            span.textContent = line;
            span.addEventListener("click", () => pressKey(choice[1].charCodeAt(0), 0));
            consoleBox.append(span);
        }
    }

    const EXTENDED = {
        ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4b, ArrowRight: 0x4d, Home: 0x47, End: 0x4f,
        PageUp: 0x49, PageDown: 0x51, Insert: 0x52, Delete: 0x53, F12: 0x86,
    };
    for (let i = 1; i <= 10; ++i) EXTENDED["F" + i] = 0x3a + i;
    const CONTROL = { Enter: 0x0d, Escape: 0x1b, Backspace: 0x08, Tab: 0x09 };

    function pressKey(character, scan) {
        if (!run) return;
        if (run.mode !== 0x13 && (character === 0x31 || character === 0x32)) {
            // The menu's choice of sound: the gesture that lets the sound start, and
            // the moment to say that the song could not be had.
            sound.start();
            if (run.songNote) note(run.songNote);
            run.songNote = null;
        }
        run.key(character, scan);
    }

    function fullScreen() {
        if (document.fullscreenElement) document.exitFullscreen();
        else $("screen-box").requestFullscreen().catch(() => {});
    }

    document.addEventListener("keydown", (e) => {
        if (e.key === "F11" || (e.altKey && e.key === "Enter")) {
            e.preventDefault();
            fullScreen();
            return;
        }
        if (e.ctrlKey || e.metaKey || e.isComposing) return;
        let character = 0;
        let scan = 0;
        if (e.key.length === 1 && e.key.charCodeAt(0) < 128) character = e.key.charCodeAt(0);
        else if (e.key in CONTROL) character = CONTROL[e.key];
        else if (e.key in EXTENDED) scan = EXTENDED[e.key];
        else return;
        e.preventDefault();
        pressKey(character, scan);
    });
    $("fullscreen").addEventListener("click", fullScreen);

    // ------------------------------------------------------------ shows from links

    // The most that a fetch takes, a little past the largest show or song that plays
    // (showtool's own limits): a larger file, or one that turns out larger as it comes,
    // is refused in words before it fills the page's memory.
    const MAX_SHOW_BYTES = 72 * 1024 * 1024;
    const MAX_SONG_BYTES = 4 * 1024 * 1024;

    async function fetchBytes(url, what, most) {
        const failed = (why) => ({ error: `cannot fetch ${what} '${url}': ${why}` });
        const kind = what === "the show" ? "a show" : "a song";
        const tooBig = () => failed(`it is more than ${most} bytes, the most that ${kind} can be`);
        try {
            const response = await fetch(url);
            if (!response.ok) return failed(`${response.status} ${response.statusText}`);
            const told = Number(response.headers.get("Content-Length"));
            if (told > most) {
                response.body?.cancel();
                return tooBig();
            }
            if (!response.body) {
                const whole = new Uint8Array(await response.arrayBuffer());
                return whole.length > most ? tooBig() : { bytes: whole };
            }
            const reader = response.body.getReader();
            const parts = [];
            let size = 0;
            for (;;) {
                const { done, value } = await reader.read();
                if (done) break;
                size += value.length;
                if (size > most) {
                    reader.cancel();
                    return tooBig();
                }
                parts.push(value);
            }
            const bytes = new Uint8Array(size);
            let at = 0;
            for (const part of parts) {
                bytes.set(part, at);
                at += part.length;
            }
            return { bytes };
        } catch (e) {
            return failed(e.message || String(e));
        }
    }

    function baseName(path) {
        return decodeURIComponent(path.replace(/[?#].*$/, "").split("/").pop() || "show");
    }

    // The song's place beside the show: each part of the DOS name as one path segment,
    // so that the name can only lead to a file under the show's folder's origin.
    function songUrl(name, showUrl) {
        const parts = name.replace(/\\/g, "/").split("/").filter((p) => p);
        return new URL(parts.map(encodeURIComponent).join("/"), showUrl).href;
    }

    let lastRun = null; // how to play the last show again

    async function playFromUrl(showUrl) {
        const fetching = fetchBytes(showUrl, "the show", MAX_SHOW_BYTES); // while the program compiles
        const program = await makeProgram();
        const show = await fetching;
        if (show.error) {
            note(`musicshow: ${show.error}`);
            return;
        }
        const path = putFile(program, baseName(new URL(showUrl).pathname), show.bytes);
        const name = songNameOf(program, path);
        if (name) {
            const url = params.get("song") ? new URL(params.get("song"), location.href).href : songUrl(name, showUrl);
            const song = await fetchBytes(url, `the song '${name}'`, MAX_SONG_BYTES);
            if (song.error) program.songNote = `musicshow: ${song.error}`;
            else putFile(program, name, song.bytes);
        }
        lastRun = () => playFromUrl(showUrl);
        await start(program, [path]);
        showEnd();
    }

    async function playSongAlone(songUrlText, seconds, output) {
        const program = await makeProgram();
        const url = new URL(songUrlText, location.href).href;
        const name = baseName(new URL(url).pathname);
        const song = await fetchBytes(url, `the song '${name}'`, MAX_SONG_BYTES);
        if (song.error) note(`musicshow: ${song.error}`);
        else putFile(program, name, song.bytes);
        sound.start();
        await start(program, ["--song", name, "--seconds", String(seconds), "--output", output]);
    }

    function showEnd() {
        note("The show has ended.", "note");
        $("again").hidden = !lastRun;
    }
    $("again").addEventListener("click", () => lastRun && lastRun());

    // ------------------------------------------------------------ dropped files

    let droppedShow = null; // { name, bytes, song } waiting for its song

    async function playDropped(files) {
        const program = await makeProgram();
        const dropped = [];
        for (const file of files) dropped.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
        let show = droppedShow;
        if (!show) {
            for (const f of dropped) {
                const probe = putFile(program, "probe/" + f.name, f.bytes);
                const song = songNameOf(program, probe);
                program.module.FS.unlink(probe);
                if (song !== null) {
                    show = { ...f, song };
                    break;
                }
            }
            // Not a show: the program says so, as it would on the desktop.
            if (!show) show = { ...dropped[0], song: null };
        }
        if (show.song && !show.songBytes) {
            const others = dropped.filter((f) => f.bytes !== show.bytes);
            const wanted = show.song.replace(/\\/g, "/").split("/").pop().toLowerCase();
            const song = others.find((f) => f.name.toLowerCase() === wanted) ||
                (droppedShow && others.length === 1 ? others[0] : null);
            if (!song) {
                droppedShow = show;
                messages.replaceChildren();
                note(`Now drop the song '${show.song}' that the show '${show.name}' plays.`, "note");
                return;
            }
            show.songBytes = song.bytes;
        }
        droppedShow = null;
        await playShowFiles(program, show);
    }

    async function playShowFiles(program, show) {
        const path = putFile(program, show.name, show.bytes);
        if (show.songBytes) putFile(program, show.song, show.songBytes);
        lastRun = async () => playShowFiles(await makeProgram(), show);
        await start(program, [path]);
        showEnd();
    }

    document.addEventListener("dragover", (e) => {
        e.preventDefault();
        document.body.classList.add("dragging");
    });
    document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
    document.addEventListener("drop", async (e) => {
        e.preventDefault();
        document.body.classList.remove("dragging");
        const files = [...e.dataTransfer.files];
        if (files.length === 0) return;
        if (run) {
            // A show plays: it ends as at a key, and the new one follows.
            const ending = run.finished;
            run.key(0x1b, 0x01);
            await ending;
        }
        playDropped(files).catch((err) => note(`musicshow: ${err.message}`));
    });

    // ------------------------------------------------------------ start

    if (params.get("embed") === "1") document.body.classList.add("embed");
    const download = document.querySelector('meta[name="musicshow-download"]');
    if (download && download.content) {
        $("download").href = download.content;
        $("download").hidden = false;
    }
    const showParam = params.get("show") ||
        document.querySelector('meta[name="musicshow-show"]').content;
    const songAlone = params.get("play") && params.get("song");
    if (songAlone) {
        playSongAlone(params.get("song"), Number(params.get("play")), params.get("output") || "sb")
            .catch((e) => note(`musicshow: ${e.message}`));
    } else if (showParam) {
        playFromUrl(new URL(showParam, location.href).href).catch((e) => note(`musicshow: ${e.message}`));
    } else {
        note("musicshow: no show attached. Open this page as index.html?show=URL of a show " +
            "made by 'showtool pack', or drop a show file (and its song) here.");
    }
})();
