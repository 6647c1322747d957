#!/usr/bin/env bash
# What the whole program costs while it acquires at the line rate: rvapanel
# on a real X server (Xvfb, 1366x768, with a window manager) against the
# simulator paced at 57600 baud, Start pressed with the keyboard as a user
# would. After a settling time it samples every thread of the program over
# a fixed window and prints the sweep rate, the CPU time per sweep (all
# threads), the share of one core, and per thread its CPU share and how
# often it wakes (context switches per second). With --perf it then
# records where the CPU time goes (perf, software clock sampling) and
# prints the top entries.
#
#   bench/acquire_cost.sh [options] [BIN_DIR]      BIN_DIR: build/bin
#     --seconds N     sampled window (20)
#     --settle N      seconds of acquisition before it (3)
#     --perf N        then N seconds under perf record -g (0: none)
#     --call-graph M  how perf unwinds the stacks: fp (default) or dwarf,
#                     which also follows the callers of libraries built
#                     without frame pointers (Qt, libc), at a higher cost
#     --keep DIR      leave the logs and perf data in DIR
#
# Sweeps are counted at the simulator: the bytes it wrote to the line over
# the window (/proc/PID/io wchar) in whole 1018-byte frames, and the bytes
# it read (one 0xA5 request per frame). CPU time per thread is the
# scheduler's run time (/proc/PID/task/TID/schedstat, nanoseconds), not the
# 10 ms ticks of stat. Installs what it needs (Debian packages) first.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=20
settle=3
perf_seconds=0
call_graph=fp
keep=
bin=build/bin
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --settle) settle=$2; shift 2 ;;
        --perf) perf_seconds=$2; shift 2 ;;
        --call-graph) call_graph=$2; shift 2 ;;
        --keep) keep=$2; shift 2 ;;
        -h | --help) sed -n '2,25p' "$0"; exit 0 ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) bin=$1; shift ;;
    esac
done
bin=$(cd "$bin" && pwd)
for f in rvapanel librva236.so rva236-sim; do
    [ -e "$bin/$f" ] || { echo "no $bin/$f: build rvapanel, RVA236 and rva236-sim first" >&2; exit 2; }
done

install_missing() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
packages=(xvfb xauth x11-utils xdotool openbox python3)
[ "$perf_seconds" -gt 0 ] && packages+=(linux-perf)
install_missing "${packages[@]}"

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -n "$keep" ]; then
        mkdir -p "$keep" && cp -a "$work"/. "$keep"/
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The program keeps its state file in its own folder: run a copy of the
# folder so that the build's own settings are left alone.
mkdir "$work/bin"
cp -a "$bin/rvapanel" "$bin/librva236.so" "$work/bin/"
[ -e "$bin/rva236.hlp" ] && cp -a "$bin/rva236.hlp" "$work/bin/"

"$bin/rva236-sim" --link "$work/tty" >"$work/sim.log" 2>&1 &
sim=$!
pids+=("$sim")
for _ in $(seq 50); do [ -e "$work/tty" ] && break; sleep 0.1; done
[ -e "$work/tty" ] || { echo "the simulator did not come up" >&2; cat "$work/sim.log" >&2; exit 1; }

# A display of its own: Xvfb picks a free number and tells it on fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=("$!")
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY XAUTHORITY

openbox >"$work/openbox.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

# Accessibility off (no screen reader, no AT-SPI bridge), no session bus.
env RVA236_COM1="$work/tty" QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=0 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=0 \
    NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS=disabled: \
    "$work/bin/rvapanel" >"$work/panel.log" 2>&1 &
panel=$!
pids+=("$panel")

window=$(timeout 30 xdotool search --sync --name "RVA-236 Remote Controller" 2>/dev/null | head -n1 || true)
[ -n "$window" ] || { echo "the main window did not come up" >&2; cat "$work/panel.log" >&2; exit 1; }
sleep 2  # the port is checked and Start gets the keyboard focus

frames_written() { awk '$1 == "wchar:" { print int($2 / 1018) }' "/proc/$sim/io"; }

# Start has the keyboard focus once the window is up: Space presses it.
xdotool windowactivate --sync "$window" 2>/dev/null || true
before=$(frames_written)
xdotool key --window "$window" space
sleep 2
if [ $(($(frames_written) - before)) -lt 3 ]; then
    echo "not acquiring after Start (frames in 2 s: $(($(frames_written) - before)))" >&2
    cat "$work/panel.log" >&2
    exit 1
fi
sleep "$settle"

python3 - "$panel" "$sim" "$seconds" <<'EOF'
import os, sys, time, collections

panel, sim, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])

def read(path):
    with open(path) as f:
        return f.read()

def threads():
    out = {}
    for tid in os.listdir(f"/proc/{panel}/task"):
        base = f"/proc/{panel}/task/{tid}"
        try:
            comm = read(f"{base}/comm").strip()
            run_ns = int(read(f"{base}/schedstat").split()[0])
            status = dict(line.split(":", 1) for line in read(f"{base}/status").splitlines() if ":" in line)
            switches = int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"])
        except (FileNotFoundError, ProcessLookupError):
            continue
        out[int(tid)] = (comm, run_ns, switches)
    return out

def process_ticks():
    fields = read(f"/proc/{panel}/stat").rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime, in clock ticks

def sim_io():
    io = dict(line.split(":") for line in read(f"/proc/{sim}/io").splitlines())
    return int(io["wchar"]), int(io["rchar"])

# Where a thread waits, sampled through the window: its system call.
SYSCALLS = {"0": "read", "1": "write", "7": "poll", "23": "select", "35": "nanosleep", "202": "futex",
            "230": "clock_nanosleep", "232": "epoll_wait", "270": "pselect6", "271": "ppoll", "281": "epoll_pwait"}
waits = collections.defaultdict(collections.Counter)

def sample_waits():
    for tid in os.listdir(f"/proc/{panel}/task"):
        try:
            call = read(f"/proc/{panel}/task/{tid}/syscall").split()[0]
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
        waits[int(tid)][SYSCALLS.get(call, "running" if call == "running" else "#" + call)] += 1

start_threads, start_ticks, (start_w, start_r) = threads(), process_ticks(), sim_io()
t0 = time.monotonic()
while time.monotonic() - t0 < seconds:
    time.sleep(min(0.25, max(0.0, seconds - (time.monotonic() - t0))))
    sample_waits()
wall = time.monotonic() - t0
end_threads, end_ticks, (end_w, end_r) = threads(), process_ticks(), sim_io()

sweeps = (end_w - start_w) / 1018.0
requests = end_r - start_r
rows = []
total_ns = 0
for tid, (comm, run_ns, switches) in end_threads.items():
    _, run0, sw0 = start_threads.get(tid, (comm, 0, 0))
    ns = run_ns - run0
    total_ns += ns
    name = comm + (" (main)" if tid == panel else "")
    wait = waits[tid].most_common(1)[0][0] if waits[tid] else "-"
    rows.append((ns, name, tid, (switches - sw0) / wall, wait))
rows.sort(reverse=True)

ticks = os.sysconf("SC_CLK_TCK")
line_limit = 57600.0 / (1019 * 10)
print(f"window:              {wall:.1f} s, display 1366x768x24 with openbox")
print(f"sweeps:              {sweeps:.0f} frames ({requests} requests) = {sweeps / wall:.3f} sweeps/s"
      f" ({sweeps / wall / line_limit * 100:.1f} % of the line limit {line_limit:.3f})")
if sweeps > 0:
    print(f"CPU per sweep:       {total_ns / 1e6 / sweeps:.3f} ms (all threads; target under 1 ms)")
print(f"CPU:                 {total_ns / 1e9 / wall * 100:.3f} % of one core (target under 0.6 %);"
      f" ticks say {(end_ticks - start_ticks) / ticks / wall * 100:.2f} %")
print(f"wake-ups:            {sum(r[3] for r in rows):.1f} /s, all threads")
print()
print(f"{'thread':<24}{'tid':>8}{'CPU %':>9}{'ms/sweep':>10}{'wakes/s':>9}  mostly in")
for ns, name, tid, wakes, wait in rows:
    per_sweep = ns / 1e6 / sweeps if sweeps > 0 else float("nan")
    print(f"{name:<24}{tid:>8}{ns / 1e9 / wall * 100:>9.3f}{per_sweep:>10.3f}{wakes:>9.1f}  {wait}")
EOF

if [ "$perf_seconds" -gt 0 ]; then
    echo
    perf record -q -e cpu-clock -F 4000 --call-graph "$call_graph" -p "$panel" -o "$work/perf.data" -- sleep "$perf_seconds" \
        >"$work/perf-record.log" 2>&1 || { cat "$work/perf-record.log" >&2; exit 1; }
    report() {  # report TITLE perf-report-options...
        echo "-- $1 --"
        shift
        perf report -i "$work/perf.data" --stdio -g none "$@" 2>/dev/null |
            grep -v '^#' | grep -v '^$' | sed 's/[ -]*$//' | head -n 20
    }
    samples=$(perf report -i "$work/perf.data" --stdio 2>/dev/null | awk '/^# Samples:/ { print $3 }')
    echo "perf: $perf_seconds s of the acquiring program, cpu-clock at 4 kHz, $samples samples (thread = tid:name)"
    report "by thread and library, self time" --no-children --sort pid,dso --percent-limit 1
    report "symbols, self time" --no-children --sort pid,dso,symbol --percent-limit 1
    report "symbols with their callees" --children --sort pid,symbol --percent-limit 5
fi
