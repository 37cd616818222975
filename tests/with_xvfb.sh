#!/bin/sh
# Runs a command under a virtual X server of its own. Xvfb picks a free
# display itself (-displayfd) and says which once it takes connections, so
# tests running at the same time never race for one display, as two
# `xvfb-run -a` can (both choose :99; the loser's program cannot connect).
#
# usage: with_xvfb.sh COMMAND [ARGUMENT...]
# The command's exit status; 77 (a skipped test) where Xvfb is not installed.
set -u
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not installed: skipped"; exit 77; }

here=$(mktemp -d)
mkfifo "$here/display"
# -noreset: an X server resets when its last client leaves, and a client
# connecting meanwhile is refused; a test that looks at the display (xwininfo)
# while its program starts would otherwise race with that reset.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$here/display" 2>"$here/log" &
xvfb=$!
# Blocks until Xvfb writes its display number; empty when it failed to start.
read -r number <"$here/display" || number=
if [ -z "$number" ]; then
    echo "Xvfb did not start:"; cat "$here/log"
    wait "$xvfb" 2>/dev/null
    rm -rf "$here"
    exit 1
fi

# The command starts once the server answers a client, so a server that
# failed shows as such here, with its log, not as the test's failure.
tries=100
until xwininfo -root -display ":$number" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ $tries -le 0 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb on :$number does not answer:"; cat "$here/log"
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
        rm -rf "$here"
        exit 1
    fi
    sleep 0.1
done

env -u XAUTHORITY DISPLAY=":$number" "$@"
status=$?
# What the server said, where the command failed.
[ $status -eq 0 ] || [ $status -eq 77 ] || { [ -s "$here/log" ] && { echo "Xvfb's log:"; cat "$here/log"; }; }
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -rf "$here"
exit $status
