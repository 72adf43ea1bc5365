// Drives the system's chromium, headless, through its DevTools pipe (no packages
// needed), against a folder served on the loopback address. The web tests run it.
//
//   node browser.mjs --root DIR --page PATH [--width W] [--height H] --steps JSON
//
// Steps, in order (JSON array):
//   {"wait": EXPR, "timeout": MS}   until the page's EXPR is true (default 20 s)
//   {"eval": EXPR}                  EXPR's value (awaited) goes into the results
//   {"eval": EXPR, "to": FILE}      ... into FILE instead, as it is (a string), or
//                                   decoded where "base64" is true
//   {"screenshot": FILE}            a PNG of the viewport
//   {"key": KEY}                    a key press (a character or "Escape")
//   {"click": SELECTOR}             a click in the middle of the element
//   {"sleep": MS}
//   {"cpu": true}                   CPU seconds used by the browser's processes so far
// Prints {"results": [...], "log": [...]} (the page's console) and exits 0, or says why on standard error
// and exits 1.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync, readdirSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const root = resolve(args.root);
const steps = JSON.parse(args.steps || "[]");
const width = Number(args.width || 800);
const height = Number(args.height || 600);

const TYPES = {
    ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm",
    ".png": "image/png", ".json": "application/json",
};

// ---------------------------------------------------------------- the files

const server = createServer((req, res) => {
    let path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    if (path.endsWith("/")) path += "index.html";
    const file = normalize(join(root, path));
    let ok = file === root || file.startsWith(root + sep);
    try {
        ok = ok && statSync(file).isFile();
    } catch {
        ok = false;
    }
    if (!ok) {
        res.writeHead(404, { "content-type": "text/plain" });
        res.end("not found");
        return;
    }
    res.writeHead(200, { "content-type": TYPES[extname(file)] || "application/octet-stream" });
    res.end(readFileSync(file));
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const origin = `http://127.0.0.1:${server.address().port}`;

// ---------------------------------------------------------------- the browser

// A folder of its own for the profile and for what chromium puts in its temporary
// folder, removed at the end: the tests leave nothing behind.
const work = mkdtempSync(join(tmpdir(), "musicshow-chromium-"));
const profile = join(work, "profile");
const flags = [
    "--headless=new", "--remote-debugging-pipe", `--user-data-dir=${profile}`,
    // It stays on this machine.
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--disable-quic", "--disable-default-apps", "--disable-extensions",
    "--disable-gpu", "--force-color-profile=srgb", "--autoplay-policy=no-user-gesture-required",
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
    `--window-size=${width},${height}`, "about:blank",
];
if (process.getuid && process.getuid() === 0) flags.unshift("--no-sandbox");
const browser = spawn(process.env.CHROMIUM || "chromium", flags, {
    stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"],
    env: { ...process.env, TMPDIR: work },
    detached: true, // a process group of its own, ended whole
});
let browserErrors = "";
browser.stderr.on("data", (d) => (browserErrors = (browserErrors + d).slice(-4000)));

let nextId = 1;
const waiting = new Map();
const log = [];
let buffered = "";
let pageFailed = false; // an exception in the page ends any wait at once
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
        } else if (message.method === "Runtime.consoleAPICalled") {
            log.push(message.params.args.map((a) => a.value ?? a.description).join(" "));
        } else if (message.method === "Runtime.exceptionThrown") {
            log.push("exception: " + message.params.exceptionDetails.exception?.description);
            pageFailed = true;
        }
    }
});

function send(method, params = {}, sessionId) {
    const id = nextId++;
    browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    return new Promise((ok, fail) => waiting.set(id, { ok, fail }));
}

function fail(why) {
    process.stderr.write(`browser.mjs: ${why}\n`);
    if (log.length) process.stderr.write("page log:\n  " + log.join("\n  ") + "\n");
    finish(1);
}

let finishing = false;
// The browser is asked to close, and its whole process group is ended where it does
// not; its folder goes once it has, so that nothing of it comes after.
async function finish(status) {
    if (finishing) return;
    finishing = true;
    server.close();
    const gone = new Promise((r) => {
        if (browser.exitCode !== null || browser.signalCode !== null) r();
        else browser.once("exit", r);
    });
    const within = (ms) => Promise.race([gone.then(() => true), new Promise((r) => setTimeout(() => r(false), ms))]);
    try {
        browser.stdio[3].write(JSON.stringify({ id: nextId++, method: "Browser.close" }) + "\0");
    } catch {
        /* the pipe is gone with the browser */
    }
    if (!(await within(3000))) {
        try {
            process.kill(-browser.pid, "SIGKILL");
        } catch {
            /* gone meanwhile */
        }
        await within(3000);
    }
    // Its helpers end with it; the folder goes once they have.
    for (let tries = 0; tries < 40; ++tries) {
        try {
            rmSync(work, { recursive: true, force: true, maxRetries: 5, retryDelay: 50 });
        } catch {
            /* left for the system's tmp cleaning */
        }
        await new Promise((r) => setTimeout(r, 50));
        if (!existsSync(work)) break;
    }
    process.exit(status);
}

// CPU seconds of the browser and its children, from /proc.
function cpuSeconds() {
    const ticks = 100;
    const children = new Map();
    for (const entry of readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
            const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
            children.set(Number(entry), { parent: Number(fields[1]), cpu: Number(fields[11]) + Number(fields[12]) });
        } catch {
            /* gone */
        }
    }
    let total = 0;
    const pending = [browser.pid];
    while (pending.length) {
        const pid = pending.pop();
        total += children.get(pid)?.cpu ?? 0;
        for (const [child, info] of children) if (info.parent === pid) pending.push(child);
    }
    return total / ticks;
}

const overall = setTimeout(() => fail("took longer than 120 s"), 120000);
try {
    const { targetId } = await send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
    const page = (method, params) => send(method, params, sessionId);
    await page("Runtime.enable");
    await page("Page.enable");
    await page("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false });
    await page("Page.navigate", { url: origin + args.page });

    const evaluate = async (expression) => {
        const r = await page("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
        if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description}`);
        return r.result.value;
    };
    const results = [];
    for (const step of steps) {
        if ("wait" in step) {
            const until = Date.now() + (step.timeout || 20000);
            for (;;) {
                let value = false;
                try {
                    value = await evaluate(step.wait);
                } catch {
                    /* the page is not there yet */
                }
                if (value) break;
                if (pageFailed) throw new Error(`the page failed while waiting for ${step.wait}`);
                if (Date.now() > until) throw new Error(`waited in vain for ${step.wait}`);
                await new Promise((r) => setTimeout(r, 50));
            }
        } else if ("eval" in step) {
            const value = await evaluate(step.eval);
            if (!step.to) results.push(value);
            else writeFileSync(step.to, step.base64 ? Buffer.from(value, "base64") : String(value));
        } else if ("screenshot" in step) {
            const { data } = await page("Page.captureScreenshot", { format: "png" });
            writeFileSync(step.screenshot, Buffer.from(data, "base64"));
        } else if ("key" in step) {
            const key = step.key;
            const text = key.length === 1 ? key : undefined;
            const codes = { Escape: 27, Enter: 13 };
            const code = codes[key] ?? key.toUpperCase().charCodeAt(0);
            await page("Input.dispatchKeyEvent", { type: "keyDown", key, text, windowsVirtualKeyCode: code });
            await page("Input.dispatchKeyEvent", { type: "keyUp", key, windowsVirtualKeyCode: code });
        } else if ("click" in step) {
            const box = await evaluate(`(() => { const r = document.querySelector(${JSON.stringify(step.click)}).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
            for (const type of ["mousePressed", "mouseReleased"])
                await page("Input.dispatchMouseEvent", { type, x: box[0], y: box[1], button: "left", clickCount: 1 });
        } else if ("sleep" in step) {
            await new Promise((r) => setTimeout(r, step.sleep));
        } else if ("cpu" in step) {
            results.push(cpuSeconds());
        }
    }
    clearTimeout(overall);
    process.stdout.write(JSON.stringify({ results, log }) + "\n");
    finish(0);
} catch (e) {
    fail(`${e.message}${browserErrors ? "\nchromium said: " + browserErrors.slice(-1500) : ""}`);
}
