#!/bin/sh
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, makes their seed folders and runs each
# target for SECONDS (default 60), several at once. Prints each target's executions
# and whether it found a crash; the status is 1 where any did.
#
#   MUSICSHOW_FUZZ_CORPUS  where each target's corpus grows, kept between runs
#                          (default: build-fuzz/corpus)
#   MUSICSHOW_FUZZ_TARGETS the targets to run (default: all)
#   MUSICSHOW_FUZZ_JOBS    targets run at once, one core each (default: 8)
set -e
cd "$(dirname "$0")/.."
seconds=${1:-60}
case $seconds in
'' | *[!0-9]*)
    echo "usage: sh fuzz/run.sh [SECONDS]" >&2
    exit 2
    ;;
esac
build=build-fuzz
corpus=${MUSICSHOW_FUZZ_CORPUS:-$build/corpus}
targets=${MUSICSHOW_FUZZ_TARGETS:-"song picture block_info pack_picture pack_font pack_text scroller compose import info_song song_round_trip unpack render pack web"}
jobs=${MUSICSHOW_FUZZ_JOBS:-8}

sh scripts/setup.sh fuzz
compiler=
for c in clang++-14 clang++; do
    if command -v "$c" >/dev/null 2>&1; then
        compiler=$c
        break
    fi
done
if [ -z "$compiler" ]; then
    echo "fuzz/run.sh: no clang++ (Debian: apt-get install clang-14 libclang-rt-14-dev)" >&2
    exit 1
fi
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMUSICSHOW_FUZZ=ON -DMUSICSHOW_WERROR=ON -DMUSICSHOW_SDL=OFF -DMUSICSHOW_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_all

rm -rf "$build/seeds" "$build/fuzz-logs"
mkdir -p "$build/fuzz-logs" "$build/artifacts"
ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/fuzz_make_seeds" "$build/seeds" . ../shared/corpus

# The dictionary of each target's input, kept in fuzz/dict/.
dictionary() {
    case $1 in
    song | info_song | song_round_trip) echo fuzz/dict/song.dict ;;
    picture | block_info | unpack | render | web) echo fuzz/dict/show.dict ;;
    pack_picture | pack_font | pack) echo fuzz/dict/pack.dict ;;
    compose) echo fuzz/dict/compose.dict ;;
    esac
}

# One target: its corpus first (new inputs go there), then its seeds, those made now and
# the small ones kept in fuzz/seeds/ (inputs that earlier runs found). The targets' own
# output is closed (info and pack speak for every input; libFuzzer and the sanitizers
# keep a copy of standard error of their own); a crash's input goes to build-fuzz/artifacts.
run_one() {
    mkdir -p "$corpus/$1" "$build/artifacts/$1"
    seeds="$build/seeds/$1"
    [ -d "$seeds" ] || seeds=
    kept="fuzz/seeds/$1"
    [ -d "$kept" ] || kept=
    dict=$(dictionary "$1")
    if UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/fuzz_$1" -max_total_time="$seconds" \
        -timeout=25 -rss_limit_mb=1536 -close_fd_mask=3 -print_final_stats=1 \
        ${dict:+-dict="$dict"} \
        -artifact_prefix="$build/artifacts/$1/" "$corpus/$1" $seeds $kept \
        >"$build/fuzz-logs/$1.log" 2>&1; then
        echo 0 >"$build/fuzz-logs/$1.status"
    else
        echo $? >"$build/fuzz-logs/$1.status"
    fi
}

running=0
for t in $targets; do
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait

failed=0
for t in $targets; do
    log="$build/fuzz-logs/$t.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    status=$(cat "$build/fuzz-logs/$t.status" 2>/dev/null || echo 1)
    if [ "$status" = 0 ]; then
        echo "fuzz $t: ${runs:-0} executions in ${seconds} s, no crash"
    else
        failed=1
        unit=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
        echo "fuzz $t: ${runs:-0} executions, CRASH (status $status): ${unit:-see $log}"
        grep -m 3 -E '^(SUMMARY|==[0-9]+==ERROR)|runtime error' "$log" | sed 's/^/    /'
    fi
done
exit $failed
