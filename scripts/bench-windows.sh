# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts/bench and scripts/bench-pictures: what both need to
# measure windows side by side. A display of their own, the mount table
# watched, and windows of $seconds, $rounds of them, in which every process
# measured is counted alike. The caller sets $work (a folder of its own) and
# the array pids (what cleanup ends).

# bench_display FIRST LAST: starts Xvfb on the first free display between
# the two numbers and exports DISPLAY; exits 2 where none is free.
bench_display() {
    local n display=""
    for n in $(seq "$1" "$2"); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
    done
    [ -n "$display" ] || { echo "no free X display" >&2; exit 2; }
    Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    export DISPLAY="$display"
    for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
    unset QT_QPA_PLATFORM
}

# CPU seconds of a whole process, every thread included, to the nanosecond
# (the first field of each thread's schedstat). A thread that ends within a
# window (Qt's idle pool threads go after 30 s) takes its share with it, so
# that window comes out low; the median leaves it aside.
cpu() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.6f", s / 1e9 }'; }
# Context switches of every thread: each one is the process going to sleep
# (a wakeup to come) or being put off the CPU.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s }'
}
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }

# bench_watch_mounts: every file system mounted or unmounted from now on,
# one line each. The game hears of each, as it must (its pictures may lie
# under it); in a mount namespace of the benchmark's own none comes.
bench_watch_mounts() {
    : >"$work/mounts"
    findmnt --poll -n -o ACTION,TARGET >>"$work/mounts" 2>/dev/null &
    pids+=($!)
}
mounted() { wc -l <"$work/mounts"; }

# measure PID...: CPU and wakeups per second of each over $rounds windows
# of $seconds, into cpus, wakes and mems. The window reported is the one
# whose field $sortfield (1: the first process's CPU, 2: its wakeups) is
# the median, so a burst of work elsewhere on the machine does not decide
# the figures, leaving out the windows in which the mount table changed:
# such a window tells nothing of the game at rest. All windows stay in
# `measured`.
declare -A cpus wakes mems
sortfield=1
measure() {
    local i p line m0 m1 c0 s0
    local -a windows=() quiet=() before after
    for ((i = 1; i <= rounds; i++)); do
        before=()
        m0=$(mounted)
        for p in "$@"; do before+=("$(cpu "$p") $(switches "$p")"); done
        sleep "$seconds"
        line=""
        for p in "$@"; do
            after=($(cpu "$p") $(switches "$p"))
            read -r c0 s0 <<<"${before[0]}"
            before=("${before[@]:1}")
            line+=$(awk -v c0="$c0" -v s0="$s0" -v c1="${after[0]}" -v s1="${after[1]}" -v s="$seconds" \
                'BEGIN { printf " %.5f %.2f", (c1 - c0) / s, (s1 - s0) / s }')
        done
        m1=$(mounted)
        windows+=("${line# }")
        if [ "$m1" = "$m0" ]; then
            quiet+=("${line# }")
            echo "  window $i: CPU and wakeups per s, each in turn: ${windows[-1]}"
        else
            echo "  window $i: CPU and wakeups per s, each in turn: ${windows[-1]}" \
                "(left out: the mount table changed $((m1 - m0)) times)"
        fi
    done
    if [ "${#quiet[@]}" -gt 0 ]; then
        windows=("${quiet[@]}")
    else
        echo "  (the mount table changed in every window: all are counted)"
    fi
    measured=("${windows[@]}")
    read -r -a line < <(printf '%s\n' "${windows[@]}" | sort -n -k "$sortfield,$sortfield" |
        sed -n "$(((${#windows[@]} + 1) / 2))p")
    i=0
    for p in "$@"; do
        cpus[$p]=${line[i]}; wakes[$p]=${line[i + 1]}; mems[$p]=$(rss "$p")
        i=$((i + 2))
    done
}

# check LABEL VALUE LIMIT: the value must be at most the limit; a miss sets
# `missed`.
missed=0
checkwidth=40
check() {
    local ok
    ok=$(awk -v v="$2" -v l="$3" 'BEGIN { print (v <= l) ? "met" : "MISSED" }')
    [ "$ok" = met ] || missed=1
    printf "  %-${checkwidth}s %s\n" "$1" "$ok"
}

# bench_alone SCRIPT ARGS...: runs the script again in a mount namespace of
# its own, with a /tmp of its own, so that no other program's mounts or
# files in /tmp reach what it measures (as the superuser, or else in a user
# namespace of its own); as it is where neither can be had.
bench_alone() {
    [ -z "${TARVOKIA_BENCH_ALONE:-}" ] || return 0
    export TARVOKIA_BENCH_ALONE=1
    local inner='mount -t tmpfs -o mode=1777 tmpfs /tmp && exec "$0" "$@"'
    local -a own=(unshare --mount --propagation private)
    [ "$(id -u)" = 0 ] || own=(unshare --user --map-root-user --mount --propagation private)
    if "${own[@]}" sh -c 'mount -t tmpfs tmpfs /tmp' 2>/dev/null; then
        exec "${own[@]}" sh -c "$inner" "$@"
    fi
    echo "(no mount namespace of its own to be had: measured beside the machine's other programs)"
}
