#!/bin/sh
# Runs a benchmark as a user of a screen reader has the program: a session
# bus with an AT-SPI bus of its own, an X server of 1366x768, Qt's bridge
# on (as a desktop with accessibility switched on starts it) and a screen
# reader listening:
#
#   bench/with_screen_reader.sh build/bench/waterfall_window_bench [its arguments]
#
# The screen reader is Orca where it is installed (its speech, if any, goes
# nowhere), else atspi_reader, a stand-in that asks for the events Orca
# asks for and reads back each object an event names, and prints its tally
# of events and questions. RVA_SCREEN_READER=stand-in picks the stand-in,
# RVA_SCREEN_READER=stand-in-ancestors the stand-in that also walks up
# each object's ancestors;
# it is taken from beside the benchmark or from $ATSPI_READER (when the
# command is a wrapper such as perf). Needs dbus-daemon, at-spi2-core and
# xvfb.
set -eu
case "${RVA_SCREEN_READER_STEP:-}" in
"")
    RVA_SCREEN_READER_STEP=bus exec dbus-run-session -- "$0" "$@" ;;
bus)
    RVA_SCREEN_READER_STEP=display exec xvfb-run -a -s '-screen 0 1366x768x24' "$0" "$@" ;;
esac

/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
sleep 1
reader_options=
[ "${RVA_SCREEN_READER:-}" = stand-in-ancestors ] && reader_options=--ancestors
if [ "${RVA_SCREEN_READER:-}" = "" ] && command -v orca >/dev/null; then
    echo "screen reader: Orca"
    orca --replace >/dev/null 2>&1 &
    sleep 5
else
    echo "screen reader: atspi_reader"
    "${ATSPI_READER:-$(dirname "$1")/atspi_reader}" $reader_options &
    sleep 1
fi
reader=$!
status=0
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@" || status=$?
sleep 2
kill "$reader" 2>/dev/null || true
wait "$reader" 2>/dev/null || true
kill "$launcher" 2>/dev/null || true
exit "$status"
