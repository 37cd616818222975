#!/bin/sh
# Tries the Debian package as a new user's machine would get it: builds the
# .deb (make package), makes a fresh Debian 12 with debootstrap, installs the
# package there with apt-get (which must pull in every dependency), starts the
# program the way the menu entry does (its Exec line, %f given a folder) under
# a virtual X server, checks that the main window appears, and removes the
# package again. Needs root and network access to a Debian mirror.
#
# usage: tools/test-deb.sh [BUILD_DIR]      (default: build)
# environment: MIRROR (default http://deb.debian.org/debian), KEEP_ROOT=1 keeps
# the chroot for a look afterwards.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
mirror=${MIRROR:-http://deb.debian.org/debian}

say() { printf '== %s\n' "$*"; }

[ "$(id -u)" = 0 ] || { echo "run as root (debootstrap and chroot need it)"; exit 1; }
command -v debootstrap >/dev/null || { echo "debootstrap is not installed (apt-get install debootstrap)"; exit 1; }

say "building the package"
make package BUILD="$build" >/dev/null
deb=$(ls -t "$build"/skalvo_*.deb | head -n 1)
say "package: $deb"
dpkg-deb -f "$deb" Package Version Depends Recommends

root=$(mktemp -d /var/tmp/skalvo-deb-test.XXXXXX)
cleanup() {
    for m in proc sys dev/pts dev; do umount "$root/$m" 2>/dev/null || true; done
    if [ "${KEEP_ROOT:-}" = 1 ]; then echo "chroot kept in $root"; else rm -rf "$root"; fi
}
trap cleanup EXIT

say "making a fresh Debian 12 in $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
    || { tail -n 20 "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }

say "apt-get install ./$(basename "$deb")"
in_root apt-get update -qq
in_root sh -c "cd /tmp && apt-get install -y -qq ./$(basename "$deb")" >/dev/null
in_root dpkg -s skalvo | grep -E '^(Status|Version):'
for f in /usr/bin/skalvo /usr/bin/skalvo-com /usr/lib/skalvo/janGraphics.so /usr/lib/skalvo/qbProgressBar.so \
         /usr/lib/skalvo/components.ini /usr/share/skalvo/config.ini /usr/share/skalvo/lang/English/help.html \
         /usr/share/applications/example.skalvo.Skalvo.desktop /usr/share/metainfo/example.skalvo.Skalvo.metainfo.xml \
         /usr/share/icons/hicolor/48x48/apps/example.skalvo.Skalvo.png; do
    [ -e "$root$f" ] || { echo "missing after install: $f"; exit 1; }
done
in_root skalvo --version

say "starting it from the menu entry's Exec line under a virtual X server"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils >/dev/null
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/example.skalvo.Skalvo.desktop")
in_root mkdir -p /root/Pictures
command=$(printf '%s' "$exec_line" | sed 's|%f|/root/Pictures|')
echo "Exec=$exec_line -> $command"
cat >"$root/tmp/start.sh" <<SCRIPT
#!/bin/sh
$command >/tmp/skalvo.log 2>&1 &
pid=\$!
tries=300
while [ \$tries -gt 0 ]; do
    if xwininfo -name "Orvek - Skalvo" 2>/dev/null | grep -q "Map State: IsViewable"; then
        echo "main window shown"; kill \$pid; exit 0
    fi
    kill -0 \$pid 2>/dev/null || break
    tries=\$((tries - 1)); sleep 0.1
done
echo "no main window; the program said:"; cat /tmp/skalvo.log; kill \$pid 2>/dev/null; exit 1
SCRIPT
chmod +x "$root/tmp/start.sh"
in_root xvfb-run -a -s "-screen 0 1024x768x24" /tmp/start.sh

say "apt-get remove skalvo"
in_root apt-get remove -y -qq skalvo >/dev/null
for f in /usr/bin/skalvo /usr/lib/skalvo /usr/share/skalvo /usr/share/applications/example.skalvo.Skalvo.desktop; do
    [ ! -e "$root$f" ] || { echo "left after remove: $f"; exit 1; }
done
say "PASS: installed with its dependencies, started from the menu entry, removed"
