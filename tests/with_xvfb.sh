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
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$here/display" 2>"$here/log" &
xvfb=$!
# Blocks until Xvfb writes its display number; empty when it failed to start.
read -r number <"$here/display" || number=
if [ -z "$number" ]; then
    echo "Xvfb did not start:"; cat "$here/log"
    wait "$xvfb" 2>/dev/null
    rm -rf "$here"
    exit 1
fi

env -u XAUTHORITY DISPLAY=":$number" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -rf "$here"
exit $status
