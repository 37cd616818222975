#!/bin/sh
# Starts the real program from a copy of the application folder under a
# virtual X server and checks what a person would see first:
#  - the shipped folder: the main window appears, 502 x 281, mapped;
#  - a language folder without aktualisieren02.jpg: no main window, and the
#    missing file is named on standard error.
# Needs Xvfb and xwininfo (Debian: xvfb, x11-utils); skipped without them.
#
# usage: startup_smoke.sh APPLICATION_FOLDER
set -u
SKIP=77
app_dir=$1

if [ "${SKALVO_SMOKE_INNER:-}" != 1 ]; then
    command -v xwininfo >/dev/null 2>&1 || { echo "xwininfo not installed: skipped"; exit $SKIP; }
    SKALVO_SMOKE_INNER=1 exec sh "$(dirname "$0")/../../with_xvfb.sh" sh "$0" "$app_dir"
fi

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Polls `$1` (a shell condition) every tenth of a second, for at most 30 seconds.
wait_for() {
    tries=300
    while [ $tries -gt 0 ]; do
        if eval "$1"; then return 0; fi
        tries=$((tries - 1))
        sleep 0.1
    done
    return 1
}

main_window_shown() {
    xwininfo -name "Orvek - Skalvo" 2>/dev/null | grep -q "Map State: IsViewable"
}

start() {
    (cd "$1" && exec ./skalvo >"$work/out" 2>"$work/err") &
    pid=$!
}

stop() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The shipped application folder starts and shows its window.
cp -a "$app_dir" "$work/shipped"
start "$work/shipped"
if wait_for main_window_shown; then
    size=$(xwininfo -name "Orvek - Skalvo" | sed -n 's/^ *Width: *//p;s/^ *Height: *//p' | tr '\n' 'x')
    [ "$size" = "502x281x" ] || fail "the main window is ${size%x}, not 502x281"
else
    fail "the main window did not appear"; cat "$work/err"
fi
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
stop

# A missing button picture ends start-up before the window is shown.
cp -a "$app_dir" "$work/broken"
language=$(sed -n 's/^language=//p' "$work/broken/config.ini" | tr -d '\r')
rm "$work/broken/lang/$language/aktualisieren02.jpg"
start "$work/broken"
wait_for 'grep -q aktualisieren02.jpg "$work/err"' || fail "standard error does not name the missing picture"
main_window_shown && fail "the main window appeared although a picture is missing"
stop

[ $failures -eq 0 ] && echo "PASS"
exit $failures
