// CPU of one page in headless chromium: opens URL, waits until READY is true in the
// page, then takes the CPU time of every chromium process (and thread) from /proc over
// SECONDS, and prints one JSON line: the seconds of CPU per kind of process, the
// busiest threads, and the page's STATS expression read at the end.
//
//   node bench/web_cpu.mjs --url URL [--ready EXPR] [--stats EXPR] [--seconds 60]
//                          [--width 1280 --height 800] [--flags "--extra --flags"]
//                          [--label NAME] [--profile FILE]
// --profile also takes the page's JavaScript and WebAssembly profile over the run
// (a .cpuprofile for DevTools) and adds the functions that took most time.
//   node bench/web_cpu.mjs --summary FILE    the table of a file of such lines
//
// Chromium runs with the flags a headless run needs and nothing that changes how it
// draws (printed as "flags"): --autoplay-policy stands in for the user's click that
// lets the sound start; the rest keep it off the network and out of the user's
// profile. CHROMIUM names another chromium binary.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
if (args.summary) {
    summary(args.summary);
    process.exit(0);
}
const seconds = Number(args.seconds || 60);
const width = Number(args.width || 1280);
const height = Number(args.height || 800);

const profile = mkdtempSync(join(tmpdir(), "musicshow-cpu-"));
const flags = [
    "--headless=new", "--remote-debugging-pipe", `--user-data-dir=${profile}`,
    "--no-first-run", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--disable-default-apps", "--disable-extensions",
    "--autoplay-policy=no-user-gesture-required", `--window-size=${width},${height}`,
    ...(args.flags ? args.flags.split(/\s+/).filter((f) => f) : []),
];
if (process.getuid && process.getuid() === 0) flags.unshift("--no-sandbox");
const browser = spawn(process.env.CHROMIUM || "chromium", [...flags, args.url], {
    stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"],
});
let browserErrors = "";
browser.stderr.on("data", (d) => (browserErrors = (browserErrors + d).slice(-4000)));

let nextId = 1;
const waiting = new Map();
let buffered = "";
browser.stdio[4].on("data", (chunk) => {
    buffered += chunk.toString("utf8");
    let end;
    while ((end = buffered.indexOf("\0")) >= 0) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        if (message.id && waiting.has(message.id)) {
            const { ok, fail } = waiting.get(message.id);
            waiting.delete(message.id);
            if (message.error) fail(new Error(message.error.message));
            else ok(message.result);
        }
    }
});
function send(method, params = {}, sessionId) {
    const id = nextId++;
    browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    return new Promise((ok, fail) => waiting.set(id, { ok, fail }));
}
function finish(status) {
    browser.kill("SIGKILL");
    try {
        rmSync(profile, { recursive: true, force: true });
    } catch {
        /* left for the system's tmp cleaning */
    }
    process.exit(status);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---------------------------------------------------------------- /proc

const read = (path) => {
    try {
        return readFileSync(path, "utf8");
    } catch {
        return null;
    }
};
// utime + stime in clock ticks, and the parent, from a stat line.
function stat(text) {
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
}
function kindOf(cmdline) {
    const type = /--type=([\w-]+)/.exec(cmdline);
    if (!type) return "browser";
    if (type[1] === "utility") {
        const sub = /--utility-sub-type=([\w.]+)/.exec(cmdline);
        const name = sub ? sub[1] : "";
        if (/audio/i.test(name)) return "audio";
        if (/network/i.test(name)) return "network";
        return "utility";
    }
    if (type[1] === "gpu-process") return "gpu";
    return type[1]; // renderer, zygote
}
// Every process under the browser: its kind, its CPU ticks and its threads' ticks.
function snapshot() {
    const all = new Map();
    for (const entry of readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        const s = read(`/proc/${entry}/stat`);
        if (s) all.set(Number(entry), stat(s));
    }
    const out = new Map();
    const pending = [browser.pid];
    while (pending.length) {
        const pid = pending.pop();
        const info = all.get(pid);
        if (!info) continue;
        const cmdline = (read(`/proc/${pid}/cmdline`) || "").replace(/\0/g, " ");
        const threads = new Map();
        let tasks = [];
        try {
            tasks = readdirSync(`/proc/${pid}/task`);
        } catch {
            /* gone */
        }
        for (const tid of tasks) {
            const t = read(`/proc/${pid}/task/${tid}/stat`);
            if (!t) continue;
            const name = t.slice(t.indexOf("(") + 1, t.lastIndexOf(")"));
            threads.set(tid, { name, ticks: stat(t).ticks });
        }
        out.set(pid, { kind: kindOf(cmdline), ticks: info.ticks, threads });
        for (const [child, c] of all) if (c.parent === pid) pending.push(child);
    }
    return out;
}

// ---------------------------------------------------------------- the run

const overall = setTimeout(() => {
    process.stderr.write(`web_cpu.mjs: took too long\n${browserErrors.slice(-1500)}\n`);
    finish(1);
}, (seconds + 90) * 1000);
try {
    let targetId = null;
    for (let i = 0; i < 100 && !targetId; ++i) {
        const { targetInfos } = await send("Target.getTargets");
        targetId = targetInfos.find((t) => t.type === "page")?.targetId;
        if (!targetId) await sleep(100);
    }
    if (!targetId) throw new Error("no page");
    const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
    const evaluate = async (expression) => {
        const r = await send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true }, sessionId);
        if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description}`);
        return r.result.value;
    };
    const ready = args.ready || "document.readyState === 'complete'";
    const until = Date.now() + 30000;
    for (;;) {
        let value = false;
        try {
            value = await evaluate(ready);
        } catch {
            /* not yet */
        }
        if (value) break;
        if (Date.now() > until) throw new Error(`waited in vain for ${ready}`);
        await sleep(100);
    }
    await sleep(2000); // past the start's compiling and fetching
    const hz = 100;
    const before = snapshot();
    const t0 = process.hrtime.bigint();
    const statsBefore = args.stats ? await evaluate(args.stats) : null;
    if (args.profile) {
        await send("Profiler.enable", {}, sessionId);
        await send("Profiler.setSamplingInterval", { interval: 200 }, sessionId);
        await send("Profiler.start", {}, sessionId);
    }
    await sleep(seconds * 1000);
    let functions;
    if (args.profile) {
        const { profile: p } = await send("Profiler.stop", {}, sessionId);
        writeFileSync(args.profile, JSON.stringify(p));
        functions = selfTimes(p);
    }
    const statsAfter = args.stats ? await evaluate(args.stats) : null;
    const after = snapshot();
    const elapsed = Number(process.hrtime.bigint() - t0) / 1e9;

    const kinds = {};
    const threads = new Map();
    for (const [pid, p] of after) {
        const was = before.get(pid);
        const used = (p.ticks - (was ? was.ticks : 0)) / hz;
        kinds[p.kind] = (kinds[p.kind] || 0) + used;
        for (const [tid, t] of p.threads) {
            const w = was?.threads.get(tid);
            const key = `${p.kind}/${t.name}`;
            threads.set(key, (threads.get(key) || 0) + (t.ticks - (w ? w.ticks : 0)) / hz);
        }
    }
    const total = Object.values(kinds).reduce((a, b) => a + b, 0);
    const busiest = [...threads].filter(([, s]) => s > 0).sort((a, b) => b[1] - a[1]).slice(0, 12);
    clearTimeout(overall);
    process.stdout.write(JSON.stringify({
        label: args.label || args.url, elapsed, total, kinds, threads: Object.fromEntries(busiest),
        stats: { before: statsBefore, after: statsAfter }, flags, functions,
    }) + "\n");
    finish(0);
} catch (e) {
    process.stderr.write(`web_cpu.mjs: ${e.message}\n${browserErrors.slice(-1500)}\n`);
    finish(1);
}

// Milliseconds of self time of the busiest functions in a DevTools profile.
function selfTimes(p) {
    const byId = new Map(p.nodes.map((n) => [n.id, n]));
    const time = new Map();
    for (let i = 0; i < p.samples.length; ++i) {
        const f = byId.get(p.samples[i]).callFrame;
        const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber}`;
        time.set(key, (time.get(key) || 0) + (p.timeDeltas[i] || 0) / 1000);
    }
    return Object.fromEntries([...time].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, v]) => [k, Math.round(v)]));
}

// ---------------------------------------------------------------- the table

// Per cent of one core: each run, then the mean of each label's runs.
function summary(file) {
    const runs = readFileSync(file, "utf8").split("\n").filter((l) => l).map((l) => JSON.parse(l));
    const kinds = ["renderer", "gpu", "browser", "audio", "network", "utility", "zygote"];
    const pc = (r, s) => (s * 100) / r.elapsed;
    const row = (name, total, parts, extra) =>
        `${name.padEnd(24)} ${total.toFixed(1).padStart(6)}  ` +
        parts.map((p) => p.toFixed(1).padStart(8)).join("") + (extra ? `  ${extra}` : "");
    const lines = [`${"% of one core".padEnd(24)} ${"total".padStart(6)}  ` + kinds.map((k) => k.padStart(8)).join("")];
    const labels = [...new Set(runs.map((r) => r.label))];
    for (const label of labels) {
        const mine = runs.filter((r) => r.label === label);
        for (const r of mine) {
            const a = r.stats?.after, b = r.stats?.before;
            let extra = "";
            if (a && b && "drawn" in a) extra = `${((a.drawn - b.drawn) / r.elapsed).toFixed(1)} draws/s`;
            if (a?.pictures !== undefined) extra += `, ${((a.pictures - b.pictures) / r.elapsed).toFixed(1)} pictures/s`;
            if (a?.worklet && b?.worklet) extra += `, ${a.worklet.silent - b.worklet.silent} frames silent`;
            lines.push(row(label, pc(r, r.total), kinds.map((k) => pc(r, r.kinds[k] || 0)), extra));
        }
        const mean = (f) => mine.reduce((s, r) => s + f(r), 0) / mine.length;
        lines.push(row(`  mean of ${mine.length}`, mean((r) => pc(r, r.total)),
            kinds.map((k) => mean((r) => pc(r, r.kinds[k] || 0)))));
    }
    process.stdout.write(lines.join("\n") + "\n");
}
