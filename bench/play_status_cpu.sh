#!/bin/sh
# CPU of 'showtool play' with its status block and without (--no-status), beside xmp
# with its own status, each playing SECONDS (default 60) of the same song in a
# pseudo-terminal (script(1)), all through one private PulseAudio with a null sink
# (showtool by its own stream, xmp by -d pulseaudio). CPU is the player's user +
# system time from getrusage (microseconds), per second of sound; ROUNDS (default 2)
# runs of each, one after the other in turn. The sound server's own CPU is not counted.
# Usage: bench/play_status_cpu.sh [build dir] [seconds] [song] [rounds]
set -e
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
song=${3:-$(dirname "$0")/../../shared/corpus/songs/axel_f.stm}
rounds=${4:-2}
song=$(cd "$(dirname "$song")" && pwd)/$(basename "$song")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in xmp script python3; do
    command -v $tool >/dev/null || { echo "needs $tool (Debian: sh scripts/setup.sh bench)" >&2; exit 1; }
done

# The private PulseAudio of the benches (a null sink at 48 kHz).
. "$(dirname "$0")/pulse_server.sh"
trap 'pulse_stop; rm -rf "$work"' EXIT
pulse_start "$work"

# The command's CPU in seconds (user + system, its children's too), written to $2.
cat >"$work/cpu.py" <<'PY'
import resource, subprocess, sys
subprocess.run(sys.argv[2:], stdin=subprocess.DEVNULL)
r = resource.getrusage(resource.RUSAGE_CHILDREN)
open(sys.argv[1], "w").write("%.6f\n" % (r.ru_utime + r.ru_stime))
PY
run() { # name, then the player's command
    name=$1
    shift
    env -u SDL_AUDIODRIVER script -qfec "python3 $work/cpu.py $work/cpu $*" /dev/null \
        </dev/null >"$work/$name.tty" 2>&1
    awk -v n="$name" -v s="$seconds" '{ printf "%-22s %.4f s: %.4f %% of one core\n", n, $1, $1 * 100 / s }' \
        "$work/cpu" | tee -a "$work/all"
}
for r in $(seq "$rounds"); do
    run play-no-status "$build/showtool" play "$song" --seconds "$seconds" --no-status
    run play-status "$build/showtool" play "$song" --seconds "$seconds"
    run xmp xmp -d pulseaudio --norc -t "$seconds" "$song"
done
awk '{ sum[$1] += $2; n[$1]++ }
    END {
        for (k in sum) printf "mean %-17s %.4f %% of one core\n", k, sum[k] / n[k] * 100 / s
        printf "status block costs %.4f %% of one core over playing alone\n",
            (sum["play-status"] / n["play-status"] - sum["play-no-status"] / n["play-no-status"]) * 100 / s
    }' s="$seconds" "$work/all"
