#!/bin/sh
# How sharp the batch's pictures are, and how many bytes they take, against
# vipsthumbnail on the same real photographs.
# Usage: bench/quality.sh   (as root on Debian 12; installs what is missing)
# Environment: BUILD (build folder, default build/).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
. "$ROOT/bench/sets.sh"

# ---- what the benchmark needs ------------------------------------------------
bench_prepare python3-numpy

# ---- the photographs (the sets of bench/sets.sh) ---------------------------------
WORK=$(mktemp -d /tmp/skalvo-quality.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
bench_sets "$WORK"
mkdir -p "$WORK/cache"

# The reference for one output: the source decoded whole, turned upright,
# scaled with a Lanczos-3 filter in linear light to the output's exact size.
# Sources with the same pixels (a baseline copy and its original) share it.
reference() {
    source=$1; output=$2; target=$3
    size=$(vipsheader -f width "$output")x$(vipsheader -f height "$output")
    key=$(djpeg "$source" | md5sum | cut -d' ' -f1)_$size
    if [ ! -f "$WORK/cache/$key.ppm" ]; then
        convert "$source" -auto-orient -colorspace RGB -filter Lanczos -resize "$size!" -colorspace sRGB \
            -depth 8 "ppm:$WORK/cache/$key.ppm"
    fi
    ln -sf "$WORK/cache/$key.ppm" "$target"
}

echo
echo "width 500; the batch at JPEG quality 70 (batch_bench --window); vipsthumbnail -s 500x at Q=70"
echo "reference: full decode, -auto-orient -colorspace RGB -filter Lanczos -resize WxH! -colorspace sRGB"
echo "psnr: mean over the pictures of the PSNR over R, G and B; ssim: mean SSIM of the luma"

for set_name in shipped baseline large; do
    photos="$WORK/$set_name"
    out="$WORK/out-$set_name"
    mkdir -p "$out/vips" "$out/skalvo-ref" "$out/vips-ref"
    rm -rf "$photos/bench_out"
    vipsthumbnail -s 500x -o "$out/vips/%s_v.jpg[Q=70]" "$photos"/*.jpg
    if ! "$DRIVER" --window "$APPDIR" "$photos" > "$WORK/batch.txt" 2> "$WORK/batch.err"; then
        cat "$WORK/batch.err" >&2
        exit 1
    fi
    case "$(awk '/^seconds:/ { print "missing " $6 ", messages " $8 }' "$WORK/batch.txt")" in
        "missing 0, messages 0") ;;
        *) echo "the batch did not convert every picture:" >&2; cat "$WORK/batch.txt" "$WORK/batch.err" >&2; exit 1 ;;
    esac
    mv "$photos/bench_out" "$out/skalvo"
    for f in "$photos"/*.jpg; do
        name=$(basename "$f")
        reference "$f" "$out/skalvo/$name" "$out/skalvo-ref/$name.ppm"
        reference "$f" "$out/vips/${name%.*}_v.jpg" "$out/vips-ref/${name%.*}_v.jpg.ppm"
    done
    echo
    echo "== $set_name: $(ls "$photos" | grep -c '\.jpg$') photographs"
    /usr/bin/python3 "$ROOT/bench/quality.py" Skalvo "$out/skalvo" "$out/skalvo-ref"
    /usr/bin/python3 "$ROOT/bench/quality.py" vipsthumbnail "$out/vips" "$out/vips-ref"
done
echo
echo "Targets: on every set the batch's psnr and ssim at least vipsthumbnail's, its bytes at most vipsthumbnail's."
