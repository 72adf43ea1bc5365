# Sourced by the scripts that play through a real sound server: a private PulseAudio
# (Debian's pulseaudio), started as its user would start it, without the desktop's
# modules: one null sink at 48 kHz (named "null"; its monitor is "null.monitor") and
# the local socket. As root (CI's container) it warns that it is meant for users and
# runs all the same.
#   pulse_start DIR   starts it with its runtime folder under DIR; exports
#                     XDG_RUNTIME_DIR and PULSE_SERVER for the players, sets pulse_pid
#                     and pulse_pids (the daemon's processes: here the one)
#   pulse_stop        ends it
pulse_pid=
pulse_pids=

pulse_start() {
    if ! command -v pulseaudio >/dev/null 2>&1 || ! command -v pactl >/dev/null 2>&1; then
        echo "no pulseaudio here (Debian: sh scripts/setup.sh test)" >&2
        return 1
    fi
    XDG_RUNTIME_DIR="$1/pulse-run"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
    export XDG_RUNTIME_DIR PULSE_SERVER
    # Real-time scheduling as a desktop's daemon gets it (through rtkit there; root
    # takes it itself), so that busy cores do not starve the sink.
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no \
        --realtime=yes --high-priority=yes \
        --log-target=stderr --log-level=error \
        -L "module-null-sink sink_name=null rate=48000" -L module-native-protocol-unix \
        2>"$1/pulse.log" &
    pulse_pid=$!
    pulse_pids=$pulse_pid
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && return 0
        kill -0 "$pulse_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the private PulseAudio did not start:" >&2
    grep -v 'not intended to be run as root' "$1/pulse.log" >&2 || true
    return 1
}

pulse_stop() {
    [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
    pulse_pid=
    pulse_pids=
    return 0
}
