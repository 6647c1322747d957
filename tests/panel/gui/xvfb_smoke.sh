#!/usr/bin/env bash
# Starts the built program as a user would, on a real X server (Xvfb), with
# the simulator on port 1; presses Start with the keyboard and checks from a
# screenshot that the windows came up, drew the graticule and annotations,
# and are acquiring.
#   xvfb_smoke.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The program keeps its state file in its own folder: run a copy of the
# folder so that the build's own state is left alone.
mkdir "$work/bin"
cp -a "$bin/rvapanel" "$bin/librva236.so" "$bin/rva236.hlp" "$work/bin/"
"$bin/rva236-sim" --link "$work/tty" >/dev/null &
sim_pid=$!
for _ in $(seq 50); do [ -e "$work/tty" ] && break; sleep 0.1; done
export RVA236_COM1="$work/tty"

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    work=$1
    "$work/bin/rvapanel" >"$work/panel.log" 2>&1 &
    panel=$!
    up=no
    for _ in $(seq 100); do
        if xwininfo -root -tree | grep -q "Halvorn  Spectrum Analyzer RVA-236 Remote Controller"; then up=yes; break; fi
        sleep 0.1
    done
    echo "main window up: $up"
    sleep 2
    xdotool key space   # Start has the keyboard focus
    sleep 3
    import -window root "$work/screen.png"
    kill $panel
    wait $panel 2>/dev/null || true
' bash "$work" | tee "$work/run.log"

grep -q "main window up: yes" "$work/run.log" || { echo "FAIL: the main window did not come up"; cat "$work/panel.log"; exit 1; }
convert "$work/screen.png" -format %c histogram:info:- >"$work/histogram.txt"
# Lines read "  13206: (168,172,88) #A8AC58 srgb(168,172,88)".
count() { awk -v colour="$1" 'toupper($3) == colour { sub(":", "", $1); n += $1 } END { print n + 0 }' "$work/histogram.txt"; }
grid=$(count '#A8AC58')    # default grid colour: the graticule
text=$(count '#00FFFF')    # default text colour: banner, labels, readouts
green=$(count '#00FF00')   # trace colour and the green Stop button
echo "grid pixels: $grid, text pixels: $text, green pixels: $green"
[ "$grid" -gt 2000 ] || { echo "FAIL: no graticule"; exit 1; }
[ "$text" -gt 200 ] || { echo "FAIL: no annotations"; exit 1; }
[ "$green" -gt 3000 ] || { echo "FAIL: not acquiring (no trace, no green Stop button)"; exit 1; }
