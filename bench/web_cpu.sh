#!/bin/sh
# CPU of the web page playing the default show (the scroller, three cycling ranges)
# in headless chromium, over SECONDS (default 60), side by side with the reference
# pages in bench/web_baseline.html (a 320 x 200 canvas changing at every display
# frame at the show's size, alone and with a tone through an AudioWorklet), each in
# a fresh browser, RUNS times (default 2). The site (build-web/, sh scripts/web.sh)
# is served by python3 -m http.server; the CPU is that of every chromium process
# from /proc, by kind (renderer, GPU, browser, audio service), and the busiest
# threads. The window is 1280 x 800; the flags are printed.
#   CHOICE=1|3     the Sound Blaster (default) or no sound
#   PAGES=...      among baseline, baseline-audio and show (the default: all three),
#                  baseline-band (only the band's rows put into the canvas) and
#                  before (the show on the site in BEFORE=DIR, served beside)
#   BEFORE=DIR     another build of the site, measured as the page "before"
#   SITE=DIR       another build of the site instead of build-web/
#   FLAGS=...      more chromium flags
#   PROFILE=DIR    the page's JavaScript profile too (DIR/PAGE-RUN.cpuprofile), and
#                  its busiest functions in the run's line, which KEEP=FILE keeps
# Usage: bench/web_cpu.sh [build dir] [seconds] [runs]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
runs=${3:-2}
choice=${CHOICE:-1}
pages=${PAGES:-baseline baseline-audio show}
site=${SITE:-$here/../build-web}
[ -f "$site/musicshow-core.wasm" ] || { echo "no site in $site: sh scripts/web.sh builds it" >&2; exit 1; }
work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill $server 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/site"
cp "$site"/* "$here/web_baseline.html" "$work/site/"
if [ -n "$BEFORE" ]; then
    mkdir "$work/site/before"
    cp "$BEFORE"/* "$work/site/before/"
fi
"$build/showtool" demo "$work/kit" >/dev/null
"$build/showtool" compose "$work/kit/song.txt" -o "$work/site/demo.stm"
"$build/showtool" pack --picture "$work/kit/picture.gif" --text-file "$work/kit/text.txt" \
    --song demo.stm --cycle 109-143 --cycle 237-255 --cycle 212-236 \
    --player "$build/musicshow" -o "$work/site/show" >/dev/null
[ -z "$BEFORE" ] || cp "$work/site/show" "$work/site/demo.stm" "$work/site/before/"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$work/site" "$port" >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
    sleep 0.1
done
origin=http://127.0.0.1:$port
show_ready="!document.getElementById('screen').hidden && musicshow.stats.pictures >= 1"
[ "$choice" = 3 ] || show_ready="$show_ready && musicshow.stats.soundStarted"
show_stats="({ drawn: musicshow.stats.drawn, pictures: musicshow.stats.pictures, worklet: musicshow.stats.worklet, errors: musicshow.errors })"
echo "load before: $(uptime)"
for run in $(seq "$runs"); do
    for page in $pages; do
        case $page in
        baseline) set -- --url "$origin/web_baseline.html" --ready "baseline.drawn > 0" --stats "({ ...baseline })" ;;
        baseline-band) set -- --url "$origin/web_baseline.html?band=1" --ready "baseline.drawn > 0" --stats "({ ...baseline })" ;;
        baseline-audio) set -- --url "$origin/web_baseline.html?audio=1" --ready "baseline.audio === 'running'" --stats "({ ...baseline })" ;;
        show) set -- --url "$origin/index.html?show=show&choice=$choice" --ready "$show_ready" --stats "$show_stats" ;;
        before) set -- --url "$origin/before/index.html?show=show&choice=$choice" --ready "$show_ready" --stats "$show_stats" ;;
        *) echo "no page '$page'" >&2; exit 2 ;;
        esac
        node "$here/web_cpu.mjs" "$@" --label "$page" --seconds "$seconds" --flags "$FLAGS" \
            ${PROFILE:+--profile "$PROFILE/$page-$run.cpuprofile"} >>"$work/runs.jsonl"
        echo "run $run, $page: $(tail -1 "$work/runs.jsonl" | node -e 'let s = ""; process.stdin.on("data", (d) => (s += d)).on("end", () => { const r = JSON.parse(s); console.log(Object.entries(r.threads).slice(0, 6).map(([k, v]) => `${k} ${(v * 100 / r.elapsed).toFixed(1)}`).join(", ")); })')"
    done
done
echo "load after: $(uptime)"
echo "chromium $(tail -1 "$work/runs.jsonl" | node -e 'let s = ""; process.stdin.on("data", (d) => (s += d)).on("end", () => console.log(JSON.parse(s).flags.join(" ")))')"
node "$here/web_cpu.mjs" --summary "$work/runs.jsonl"
[ -z "$KEEP" ] || cp "$work/runs.jsonl" "$KEEP"
