#!/bin/sh
# How true the colours of print pictures come out, against vipsthumbnail: the
# photographs of bench/sets.sh made into print pictures with a real press
# profile (Ghostscript's SWOP profile, through lcms2's jpgicc), then each
# program's output of a print picture scored against its own output of the
# sRGB photograph it was made from.
# Usage: bench/cmyk.sh   (as root on Debian 12; installs what is missing)
# Environment: BUILD (build folder, default build/); SKIP_PREPARE=1 uses the
# build and packages as they are.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
. "$ROOT/bench/sets.sh"

if [ "${SKIP_PREPARE:-}" != 1 ]; then
    bench_prepare python3-numpy liblcms2-utils libgs-common
fi
PRESS=/usr/share/color/icc/ghostscript/default_cmyk.icc

WORK=$(mktemp -d /tmp/skalvo-cmyk.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# The shipped set of bench/sets.sh: the wallpapers' photographs.
mkdir -p "$WORK/shipped"
dpkg -L $WALLPAPERS | grep -iE '\.jpe?g$' | sort -u | while read -r f; do
    [ -f "$f" ] && cp "$f" "$WORK/shipped/$(basename "$f")"
done
# YCCK with the Adobe marker (inverted ink), as print programs write them:
# relative: made with relative colorimetric and black point compensation,
# print programs' default, the profile embedded; perceptual: made with the
# perceptual intent, the profile embedded; bare: as relative, without it.
mkdir -p "$WORK/relative" "$WORK/perceptual" "$WORK/bare"
for f in "$WORK/shipped"/*.jpg; do
    name=$(basename "$f")
    jpgicc -t1 -b -q 95 -e -o"$PRESS" "$f" "$WORK/relative/$name" > /dev/null 2>&1
    jpgicc -t0 -q 95 -e -o"$PRESS" "$f" "$WORK/perceptual/$name" > /dev/null 2>&1
    jpgicc -t1 -b -q 95 -o"$PRESS" "$f" "$WORK/bare/$name" > /dev/null 2>&1
done

# Each program's outputs of one set, width 500, at JPEG quality 70 (the batch's).
outputs() {
    set_name=$1
    mkdir -p "$WORK/out/$set_name/skalvo" "$WORK/out/$set_name/vips"
    "$BUILD/Skalvo/skalvo" convert --quiet --width 500 --into "$WORK/out/$set_name/skalvo" "$WORK/$set_name"/*.jpg
    vipsthumbnail -s 500x -o "$WORK/out/$set_name/vips/%s.jpg[Q=70]" "$WORK/$set_name"/*.jpg
}
for set_name in shipped relative perceptual bare; do
    outputs "$set_name"
done
for tool in skalvo vips; do
    mkdir -p "$WORK/ref/$tool"
    for f in "$WORK/out/shipped/$tool"/*.jpg; do
        djpeg "$f" > "$WORK/ref/$tool/$(basename "$f").ppm"
    done
done

echo
echo "$(ls "$WORK/shipped" | grep -c '\.jpg$') photographs made into print pictures with $PRESS"
echo "psnr: each program's output of the print picture against its own output of the sRGB photograph"
for set_name in relative perceptual bare; do
    echo "== $set_name"
    /usr/bin/python3 "$ROOT/bench/quality.py" Skalvo "$WORK/out/$set_name/skalvo" "$WORK/ref/skalvo"
    /usr/bin/python3 "$ROOT/bench/quality.py" vipsthumbnail "$WORK/out/$set_name/vips" "$WORK/ref/vips"
done
