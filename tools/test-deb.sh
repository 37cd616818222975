#!/bin/sh
# Checks the Debian package as Debian's tools and a new user's machine see it:
#  - builds the .deb (make package) and runs lintian on it: no error, no
#    warning, and no hardening tag even among the informational ones;
#  - looks inside: no maintainer scripts and no conffiles, the menu entry
#    passes desktop-file-validate and does not claim folders
#    (inode/directory), the metainfo passes appstreamcli validate --pedantic,
#    the icon in every size of the icon theme and as a drawing, the manual
#    pages, the copyright file and the changelog;
#  - makes a fresh Debian 12 with debootstrap, installs the package there with
#    apt-get (which must pull in every dependency), starts the program the way
#    the menu entry does (its Exec line, %f given a folder) under a virtual X
#    server and checks that the main window appears;
#  - removes it with apt-get remove and checks that nothing is left: the
#    package is gone from dpkg's list (no state "rc"), and no file of it or
#    named after it remains.
# Needs root, lintian, debootstrap and network access to a Debian mirror.
#
# usage: tools/test-deb.sh [BUILD_DIR]      (default: build-deb, as make package)
# environment: MIRROR (default http://deb.debian.org/debian), KEEP_ROOT=1 keeps
# the chroot for a look afterwards.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-deb}
mirror=${MIRROR:-http://deb.debian.org/debian}
app_id=example.skalvo.Skalvo

say() { printf '== %s\n' "$*"; }
fail() { echo "FAIL: $*"; exit 1; }

[ "$(id -u)" = 0 ] || { echo "run as root (debootstrap and chroot need it)"; exit 1; }
for tool in lintian debootstrap desktop-file-validate appstreamcli; do
    command -v $tool >/dev/null || { echo "$tool is missing (apt-get install lintian debootstrap desktop-file-utils appstream)"; exit 1; }
done

say "building the package"
make package PACKAGE_BUILD="$build" >/dev/null
deb=$(ls -t "$build"/skalvo_*.deb | head -n 1)
say "package: $deb"
dpkg-deb -f "$deb" Package Version Depends Recommends

root=$(mktemp -d /var/tmp/skalvo-deb-test.XXXXXX)
look=$(mktemp -d /var/tmp/skalvo-deb-look.XXXXXX)
cleanup() {
    for m in proc sys dev/pts dev; do umount "$root/$m" 2>/dev/null || true; done
    rm -rf "$look"
    if [ "${KEEP_ROOT:-}" = 1 ]; then echo "chroot kept in $root"; else rm -rf "$root"; fi
}
trap cleanup EXIT

say "lintian"
lintian --display-info --fail-on error,warning "$deb" >"$look/lintian.txt" 2>&1 || { cat "$look/lintian.txt"; fail "lintian"; }
cat "$look/lintian.txt"
! grep -q 'hardening-' "$look/lintian.txt" || fail "hardening flags missing"

say "inside the package"
dpkg-deb -x "$deb" "$look/files"
dpkg-deb -e "$deb" "$look/control"
members=$(ls "$look/control" | tr '\n' ' ')
[ "$members" = "control md5sums " ] || fail "control members besides control and md5sums: $members"
desktop="$look/files/usr/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "desktop entry"
grep -q '^Exec=skalvo %f$' "$desktop" || fail "Exec line"
! grep -q '^MimeType=.*inode/directory' "$desktop" || fail "the menu entry claims folders"
for type in image/jpeg image/gif image/bmp; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "MimeType $type"
done
appstreamcli validate --pedantic --no-net "$look/files/usr/share/metainfo/$app_id.metainfo.xml" || fail "metainfo"
grep -q '<screenshot ' "$look/files/usr/share/metainfo/$app_id.metainfo.xml" || fail "no screenshots in the metainfo"
for size in 16 24 32 48 64 128 256; do
    icon="$look/files/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    file "$icon" | grep -q "PNG image data, $size x $size," || fail "icon $size: $(file "$icon")"
done
file "$look/files/usr/share/icons/hicolor/scalable/apps/$app_id.svg" | grep -q SVG || fail "scalable icon"
for page in skalvo skalvo-com; do
    zcat "$look/files/usr/share/man/man1/$page.1.gz" | head -n 1 | grep -q '^\.TH' || fail "manual page $page"
done
head -n 1 "$look/files/usr/share/doc/skalvo/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "copyright file is not machine-readable"
zcat "$look/files/usr/share/doc/skalvo/changelog.Debian.gz" | head -n 1 | grep -q "^skalvo ($(dpkg-deb -f "$deb" Version))" \
    || fail "changelog does not start with this version"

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
! in_root dpkg -s skalvo | grep -q '^Conffiles:' || fail "the package has conffiles"
for f in /usr/bin/skalvo /usr/bin/skalvo-com /usr/lib/skalvo/janGraphics.so /usr/lib/skalvo/qbProgressBar.so \
         /usr/lib/skalvo/components.ini /usr/share/skalvo/config.ini /usr/share/skalvo/lang/English/help.html \
         /usr/share/skalvo/lang/English/umwandeln01@2x.jpg \
         /usr/share/applications/$app_id.desktop /usr/share/metainfo/$app_id.metainfo.xml \
         /usr/share/icons/hicolor/48x48/apps/$app_id.png /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
         /usr/share/man/man1/skalvo.1.gz /usr/share/doc/skalvo/copyright; do
    [ -e "$root$f" ] || fail "missing after install: $f"
done
in_root skalvo --version
if in_root sh -c 'command -v xdg-mime' >/dev/null; then
    opener=$(in_root xdg-mime query default inode/directory || true)
    echo "program for folders: ${opener:-none}"
    [ "$opener" != "$app_id.desktop" ] || fail "skalvo became the program that opens folders"
fi

say "starting it from the menu entry's Exec line under a virtual X server"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils >/dev/null
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$app_id.desktop")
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
status=$(in_root dpkg-query -W -f '${db:Status-Abbrev}' skalvo 2>/dev/null || true)
case "$status" in
    ''|un*) ;;
    *) fail "dpkg still lists skalvo after remove, state \"$status\"" ;;
esac
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' | while read -r f; do
    case "$f" in */) continue ;; esac
    [ ! -e "$root$f" ] || fail "left after remove: $f"
done
# The user's own files (/root) and the test's (/tmp) are not the package's.
left=$(find "$root" -mindepth 1 -xdev \( -path "$root/tmp" -o -path "$root/root" -o -path "$root/proc" \) -prune \
            -o -iname '*skalvo*' -print)
[ -z "$left" ] || fail "left after remove: $left"
say "PASS: lintian clean, installed with its dependencies, started from the menu entry, removed without a trace"
