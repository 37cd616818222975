#!/bin/sh
# Starts the real program under a virtual X server with a session bus of its
# own and the accessibility bus and registry that bus starts, and reads the
# window as a screen reader does, through AT-SPI (atspi_tree.py, pyatspi): the
# check that Qt's bridge carries what the window tells assistive technology.
# Skipped where Xvfb, dbus-run-session, the AT-SPI bus launcher or pyatspi is
# missing, or where no accessibility bus can start.
#
# usage: atspi_tree.sh APPLICATION_FOLDER
set -u
SKIP=77
app_dir=$1
here=$(cd "$(dirname "$0")" && pwd)

if [ "${SKALVO_ATSPI_INNER:-}" != 1 ]; then
    command -v dbus-run-session >/dev/null 2>&1 || { echo "dbus-run-session not installed: skipped"; exit $SKIP; }
    # Debian's Python, whose pyatspi the package python3-pyatspi gives, where
    # another python3 comes first on the path.
    python=
    for candidate in python3 /usr/bin/python3; do
        if [ -z "$python" ] && "$candidate" -c 'import pyatspi' 2>/dev/null; then python=$candidate; fi
    done
    [ -n "$python" ] || { echo "pyatspi not installed: skipped"; exit $SKIP; }
    launcher=
    for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
        [ -x "$candidate" ] && launcher=$candidate
    done
    [ -n "$launcher" ] || { echo "at-spi-bus-launcher not installed: skipped"; exit $SKIP; }
    SKALVO_ATSPI_INNER=1 SKALVO_ATSPI_PYTHON=$python exec dbus-run-session -- sh "$here/../../with_xvfb.sh" sh "$0" "$app_dir"
fi

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
# The program's own copy of the application folder, so its settings stay its own.
cp -a "$app_dir" "$work/app"
# The bridge comes up when the desktop asks for assistive technology; here the
# bus is asked as a screen reader's start would ask it.
if ! gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null 2>&1 \
   && ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1; then
    echo "the accessibility bus does not start: skipped"
    exit $SKIP
fi
cd "$work/app" && exec env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$SKALVO_ATSPI_PYTHON" "$here/atspi_tree.py" ./skalvo
