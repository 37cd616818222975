#!/bin/sh
# usage: install_tree.sh BUILD_DIR PROBE
# Installs the build into a temporary prefix and checks the installed program
# there (see CMakeLists.txt). Exit 77 (skipped) without desktop-file-validate
# or appstreamcli.
set -eu
build=$1
probe=$2
command -v desktop-file-validate >/dev/null 2>&1 || { echo "desktop-file-validate missing: skipped"; exit 77; }
command -v appstreamcli >/dev/null 2>&1 || { echo "appstreamcli missing: skipped"; exit 77; }

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

app_id=example.skalvo.Skalvo
for f in bin/skalvo bin/skalvo-com lib/skalvo/janGraphics.so lib/skalvo/qbProgressBar.so lib/skalvo/components.ini \
         share/skalvo/config.ini share/skalvo/lang/English/vals.ini share/skalvo/lang/English/help.html \
         share/skalvo/lang/Deutsch/vals.ini share/skalvo/lang/Deutsch/help.html \
         share/skalvo/lang/English/loeschen01.jpg share/skalvo/lang/Deutsch/umwandeln02.jpg \
         share/skalvo/lang/English/loeschen01@2x.jpg share/skalvo/lang/Deutsch/umwandeln02@2x.jpg \
         share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
         share/icons/hicolor/16x16/apps/$app_id.png share/icons/hicolor/24x24/apps/$app_id.png \
         share/icons/hicolor/32x32/apps/$app_id.png share/icons/hicolor/48x48/apps/$app_id.png \
         share/icons/hicolor/64x64/apps/$app_id.png share/icons/hicolor/128x128/apps/$app_id.png \
         share/icons/hicolor/256x256/apps/$app_id.png share/icons/hicolor/scalable/apps/$app_id.svg \
         share/man/man1/skalvo.1.gz share/man/man1/skalvo-com.1.gz \
         share/doc/skalvo/copyright share/doc/skalvo/changelog.Debian.gz share/bash-completion/completions/skalvo; do
    [ -f "$prefix/$f" ] || fail "$f was not installed"
done
for page in skalvo skalvo-com; do
    gzip -t "$prefix/share/man/man1/$page.1.gz" || fail "$page.1.gz is no gzip file"
done
# Nothing of the build tree leaks into the installed registry.
grep -q "$build" "$prefix/lib/skalvo/components.ini" && fail "components.ini names the build tree"

desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop entry"
grep -q '^Exec=skalvo %f$' "$prefix/share/applications/$app_id.desktop" || fail "Exec line"
for type in image/jpeg image/gif image/bmp; do
    grep -q "^MimeType=.*$type;" "$prefix/share/applications/$app_id.desktop" || fail "MimeType $type"
done
# A folder given on the command line is opened, but Skalvo must not become the
# desktop's program for opening folders.
grep -q "^MimeType=.*inode/directory" "$prefix/share/applications/$app_id.desktop" && fail "the menu entry claims folders"
appstreamcli validate --pedantic --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "metainfo"

# --version and --help need no display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/skalvo" --version) || fail "--version"
echo "$version" | grep -q '^Skalvo [0-9]' || fail "--version printed: $version"

# The install folder read-only (root writes anyway; the program must not).
cp "$probe" "$prefix/bin/"
chmod -R a-w "$prefix"
mkdir "$work/config"
(cd "$work" && env -u SKALVO_COMPONENT_REGISTRY -u SKALVO_APP_DIR XDG_CONFIG_HOME="$work/config" \
     QT_QPA_PLATFORM=offscreen "$prefix/bin/$(basename "$probe")") || fail "the probe in prefix/bin"
[ -f "$work/config/skalvo/config.ini" ] || fail "no per-user config.ini"

# The real program from the installed tree, shown under a virtual X server
# with a folder to open, as the menu entry starts it.
if command -v Xvfb >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1 && [ "${INSTALL_TREE_INNER:-}" != 1 ]; then
    mkdir "$work/Pictures"
    INSTALL_TREE_INNER=1 XDG_CONFIG_HOME="$work/config" PREFIX="$prefix" PICTURES="$work/Pictures" \
        sh "$(dirname "$0")/../with_xvfb.sh" sh -c '
        env -u SKALVO_COMPONENT_REGISTRY -u SKALVO_APP_DIR -u QT_QPA_PLATFORM "$PREFIX/bin/skalvo" "$PICTURES" &
        pid=$!
        tries=300
        while [ $tries -gt 0 ]; do
            if xwininfo -name "Orvek - Skalvo" 2>/dev/null | grep -q "Map State: IsViewable"; then
                kill $pid; exit 0
            fi
            kill -0 $pid 2>/dev/null || exit 1
            tries=$((tries - 1)); sleep 0.1
        done
        kill $pid; exit 1' || fail "the installed program did not show its window"
fi
echo "installed tree: PASS"
