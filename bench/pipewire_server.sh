# Sourced by the scripts that play through a real sound server, in place of
# pulse_server.sh (same functions): a private PipeWire with its pulse server, as a
# desktop runs it: its own D-Bus session bus, pipewire, wireplumber (the session
# manager, which links a new stream to the default sink; without a session bus it
# starts none) and pipewire-pulse, with one null sink at 48 kHz named "null" (its
# monitor "null.monitor") as the default sink. Everything it keeps (the bus's socket,
# the runtime folder, wireplumber's state) lies under DIR.
#   pulse_start DIR   starts them; exports XDG_RUNTIME_DIR and PULSE_SERVER for the
#                     players, sets pulse_pid (pipewire-pulse) and pulse_pids (all
#                     three daemons)
#   pulse_stop        ends them and the bus
pulse_pid=
pulse_pids=
pipewire_bus=

pulse_start() {
    for tool in dbus-daemon pipewire wireplumber pipewire-pulse pactl; do
        if ! command -v $tool >/dev/null 2>&1; then
            echo "no $tool here (Debian: sh scripts/setup.sh test)" >&2
            return 1
        fi
    done
    XDG_RUNTIME_DIR="$1/pipewire-run"
    mkdir -p "$XDG_RUNTIME_DIR" "$1/pipewire-state" "$1/pipewire-config"
    chmod 700 "$XDG_RUNTIME_DIR"
    PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
    # The daemons' state and configuration under DIR, not in the user's home.
    XDG_STATE_HOME="$1/pipewire-state"
    XDG_CONFIG_HOME="$1/pipewire-config"
    export XDG_RUNTIME_DIR PULSE_SERVER XDG_STATE_HOME XDG_CONFIG_HOME
    unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
    # The bus on a socket under DIR (the session default would be an abstract one).
    dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" \
        --print-address=1 >"$1/bus.address" 2>"$1/bus.log" &
    pipewire_bus=$!
    for _ in $(seq 50); do
        [ -s "$1/bus.address" ] && break
        kill -0 "$pipewire_bus" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$1/bus.address" ]; then
        echo "the private D-Bus session bus did not start:" >&2
        cat "$1/bus.log" >&2
        return 1
    fi
    DBUS_SESSION_BUS_ADDRESS=$(head -1 "$1/bus.address")
    export DBUS_SESSION_BUS_ADDRESS
    # pipewire takes real-time priority itself where it may (root), as a desktop's
    # gets it through rtkit, so that busy cores do not starve the graph.
    pipewire 2>"$1/pipewire.log" &
    pulse_pids=$!
    for _ in $(seq 50); do
        [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break
        sleep 0.1
    done
    wireplumber 2>"$1/wireplumber.log" &
    pulse_pids="$pulse_pids $!"
    pipewire-pulse 2>"$1/pipewire-pulse.log" &
    pulse_pid=$!
    pulse_pids="$pulse_pids $pulse_pid"
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    if pactl load-module module-null-sink sink_name=null rate=48000 >/dev/null 2>"$1/pactl.log"; then
        # The default sink is wireplumber's to keep: retried until it has started.
        # (Every step is a test: the scripts that source this run under set -e.)
        for _ in $(seq 100); do
            if pactl set-default-sink null 2>/dev/null &&
                [ "$(pactl get-default-sink 2>/dev/null)" = null ] &&
                pactl list short sources 2>/dev/null | grep -q 'null\.monitor'; then
                return 0
            fi
            sleep 0.1
        done
    fi
    echo "the private PipeWire did not start:" >&2
    cat "$1/pipewire.log" "$1/wireplumber.log" "$1/pipewire-pulse.log" "$1/pactl.log" >&2 2>/dev/null || true
    return 1
}

pulse_stop() {
    # The clients first, then the graph, then the bus they spoke on.
    for p in $(echo "$pulse_pids" | awk '{ for (i = NF; i > 0; --i) print $i }') $pipewire_bus; do
        if kill "$p" 2>/dev/null; then wait "$p" 2>/dev/null || true; fi
    done
    pulse_pid=
    pulse_pids=
    pipewire_bus=
    return 0
}
