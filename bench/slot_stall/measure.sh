#!/usr/bin/env bash
# How long F5 (save to the current slot) and F9 (load it) stop the real
# program's frame loop, in an SDL2 window under Xvfb, with a board whose
# memory is in use:
#   bench/slot_stall/measure.sh [BUILD_DIR [PRESSES]]
# BUILD_DIR: a build with the benchmarks and the tests' synthetic set
# (default build/release). PRESSES: 5 of each key. Environment, optional:
#   SET=PATH    the ROM set (default: the build's tests/board/tormek.zip)
#   SCALE=N     the window scale (default 1)
#   PAUSE=S     seconds between presses once frames come again (default 1.5)
#   TMPDIR=DIR  where the private folders go (default /tmp)
# A first run saves a genuine slot with F5; bench_used_slot writes the used
# board over it; a second run loads it once (the warm-up, not counted), then
# saves PRESSES times and loads PRESSES times. A press's stall is the time
# between the two presents around the frame that took the key, from the
# times the preloaded bench_present_log records, with the page faults the
# process took in it; the peak resident memory (VmHWM) is read at start,
# after the warm-up and at the end.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(readlink -f "${1:-$root/build/release}")
presses=${2:-5}
bin=$build/board/rq7k
tool=$build/bench/slot_stall/bench_used_slot
shim=$build/bench/slot_stall/libbench_present_log.so
set_path=$(readlink -f "${SET:-$build/tests/board/tormek.zip}")
scale=${SCALE:-1}
pause=${PAUSE:-1.5}
for f in "$bin" "$tool" "$shim" "$set_path"; do
    [ -e "$f" ] || { echo "measure.sh: $f is missing (a build with RQ_BUILD_EXTRAS and the tests?)" >&2; exit 2; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rq7k-slot-stall.XXXXXX")
xvfb_pid= game_pid=
stop_game() {
    [ -n "$game_pid" ] || return 0
    kill -TERM "$game_pid" 2>/dev/null
    for _ in $(seq 600); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
    game_pid=
}
cleanup() {
    stop_game
    if [ -n "$xvfb_pid" ]; then
        kill -TERM "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# An X server on a free display, ours once its lock file holds its pid;
# -noreset: the second run connects right after the first left, and a server
# that resets when its last client leaves drops a client that came meanwhile.
display=
for n in $(seq 300 399); do
    { [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; } && continue
    Xvfb :$n -screen 0 1600x1000x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 500); do
        kill -0 "$xvfb_pid" 2>/dev/null || break
        [ "$(cat /tmp/.X$n-lock 2>/dev/null | tr -d ' ')" = "$xvfb_pid" ] && [ -e /tmp/.X11-unix/X$n ] && { display=:$n; break; }
        sleep 0.01
    done
    [ -n "$display" ] && break
    kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=
done
[ -n "$display" ] || { echo "measure.sh: no X server" >&2; exit 1; }

mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/run"
run_env=(env -i PATH=/usr/bin:/bin DISPLAY="$display" HOME="$tmp/home" XDG_DATA_HOME="$tmp/data"
         XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
         SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11)
x() { DISPLAY=$display "$@"; }

# Starts the program logging into $1 and waits for its window and 60 frames.
start_game() {
    (cd "$tmp" && exec "${run_env[@]}" PRESENT_LOG="$1" LD_PRELOAD="$shim" "$bin" --no-menu --rom "$set_path" \
        --scale "$scale" >>"$tmp/stdout.txt" 2>>"$tmp/stderr.txt") &
    game_pid=$!
    window=
    for _ in $(seq 600); do
        window=$(x xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -1)
        [ -n "$window" ] && [ "$(cat "$1" 2>/dev/null | grep -c '^P')" -gt 60 ] && return 0
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "measure.sh: the program showed no running window" >&2
    exit 1
}
# Presses a key, waits until the program took it and presented 20 frames
# after it, then the pause.
press() {
    local log=$1 key=$2 before k
    before=$(grep -c '^K' "$log")
    x xdotool windowfocus --sync "$window" key "$key"
    for _ in $(seq 3000); do
        [ "$(grep -c '^K' "$log")" -gt "$before" ] && break
        sleep 0.01
    done
    [ "$(grep -c '^K' "$log")" -gt "$before" ] || { echo "measure.sh: the program never took $key" >&2; exit 1; }
    k=$(grep '^K' "$log" | tail -1 | cut -d' ' -f3)
    for _ in $(seq 3000); do
        [ "$(awk -v k="$k" '$1 == "P" && $2 > k' "$log" | wc -l)" -ge 20 ] && break
        sleep 0.01
    done
    sleep "$pause"
}

start_game "$tmp/setup.log"
press "$tmp/setup.log" F5
stop_game
slot=$(find "$tmp/data" -name slot01.fest | head -1)
[ -n "$slot" ] || { echo "measure.sh: F5 wrote no slot file" >&2; exit 1; }
"$tool" "$set_path" "$slot" >"$tmp/tool.txt" 2>&1 || { cat "$tmp/tool.txt" >&2; exit 1; }
rm -f "$slot.bak"

log=$tmp/present.log
peak() { grep VmHWM "/proc/$game_pid/status" | awk '{ printf "%.0f MB", $2 / 1024 }'; }
start_game "$log"
peak_started=$(peak)
press "$log" F9
peak_loaded=$(peak)
for _ in $(seq "$presses"); do press "$log" F5; done
for _ in $(seq "$presses"); do press "$log" F9; done
peak_end=$(peak)
stop_game

if grep -qiE 'cannot load|could not|failed|error' "$tmp/stderr.txt"; then
    echo "the program's log names failures:"
    grep -iE 'cannot load|could not|failed|error' "$tmp/stderr.txt"
fi
echo "binary $bin; set $set_path; scale $scale; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "peak resident memory: $peak_started running, $peak_loaded after the warm-up F9, $peak_end after all presses"
# Per press: the frame that took the key and the fsync time inside it; then
# the best and median of each key and the median frame between the presses.
awk '
function median(v, n,    i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
$1 == "P" { p[++np] = $2; f[np] = $3 }
$1 == "K" { kc[++nk] = $2; kt[nk] = $3 }
$1 == "S" { ss[++ns] = $2; sd[ns] = $3 }
END {
    name[62] = "F5"; name[66] = "F9"
    for (i = 1; i <= nk; i++) {
        for (j = 2; j <= np && p[j] <= kt[i]; j++) {}
        if (j > np) continue
        gap = (p[j] - p[j - 1]) / 1e6; sync = 0
        for (s = 1; s <= ns; s++) if (ss[s] >= p[j - 1] && ss[s] <= p[j]) sync += sd[s] / 1e6
        taken[j - 1] = taken[j] = 1
        faults = f[j] - f[j - 1]
        if (i == 1) { printf "warm-up F9: frame %.1f ms (fsync %.1f ms, %d page faults)\n", gap, sync, faults; continue }
        k = name[kc[i]]; n[k]++; v[k, n[k]] = gap
        printf "%s press %d: frame %.1f ms (fsync %.1f ms, %d page faults)\n", k, n[k], gap, sync, faults
    }
    for (j = 2; j <= np; j++) if (!taken[j] && !taken[j - 1] && p[j - 1] > kt[1]) frame[++nf] = (p[j] - p[j - 1]) / 1e6
    for (q = 0; q < 2; q++) {
        k = q ? "F9" : "F5"; best = 1e9
        for (i = 1; i <= n[k]; i++) { w[i] = v[k, i]; if (w[i] < best) best = w[i] }
        if (n[k]) printf "%s best %.1f median %.1f ms; ", k, best, median(w, n[k])
    }
    printf "frame period %.1f ms\n", nf ? median(frame, nf) : 0
}' "$log"
