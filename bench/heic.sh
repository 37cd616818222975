#!/bin/sh
# Phone photos: the command line against vipsthumbnail on HEIC pictures made
# from the bench photographs with heif-enc, in one run, and the peak memory of
# both on one 48-megapixel HEIC (a phone's largest).
# Usage: bench/heic.sh   (as root on Debian 12; installs what is missing)
# Environment: BUILD (build folder, default build/), ROUNDS (default 5),
#              PHOTOS (how many of the shipped photographs, default 8).
# The HEICs are encoded with x265's fastest preset: its default takes minutes a
# photograph on two cores, and the decoder's work is much the same.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
ROUNDS=${ROUNDS:-5}
PHOTOS=${PHOTOS:-8}
. "$ROOT/bench/sets.sh"

bench_prepare time libheif-examples

WORK=$(mktemp -d /tmp/skalvo-heic.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
bench_sets "$WORK"

# ---- the pictures -----------------------------------------------------------
# heic:  the first PHOTOS shipped photographs as HEIC (quality 85, as phones)
# large: one photograph scaled up with Lanczos to 8000 x 6000, as HEIC
mkdir -p "$WORK/heic" "$WORK/large48"
for f in $(ls "$WORK/shipped"/*.jpg | head -n "$PHOTOS"); do
    heif-enc -q 85 -p preset=ultrafast "$f" -o "$WORK/heic/$(basename "${f%.*}").heic" > /dev/null
done
first=$(ls "$WORK/shipped"/*.jpg | head -n 1)
convert "$first" -filter Lanczos -resize '8000x6000!' -quality 95 "$WORK/large48.jpg"
heif-enc -q 85 -p preset=ultrafast "$WORK/large48.jpg" -o "$WORK/large48/phone48.heic" > /dev/null

calc() { awk "BEGIN { print $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -g | tail -n 1; }
timed() { /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.txt" "$@"; }

echo
echo "$(nproc) cores; width 500, JPEG quality 70; whole processes timed; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "command: skalvo convert --width 500 --subfolder bench_out --quiet FOLDER"
echo "peer:    vipsthumbnail -s 500x (its default threads; it reads HEIC through the same libheif)"

# One set, the rounds alternating the two programs.
run_set() {
    set_name=$1; rounds=$2
    pictures="$WORK/$set_name"
    count=$(ls "$pictures" | grep -ci '\.heic$')
    : > "$WORK/$set_name.command"; : > "$WORK/$set_name.vips"
    echo
    echo "== $set_name: $count HEIC pictures, $rounds rounds"
    for round in $(seq 1 "$rounds"); do
        rm -rf "$pictures/bench_out" "$WORK/vips"
        mkdir -p "$WORK/vips"
        timed vipsthumbnail -s 500x -o "$WORK/vips/%s_v.jpg[Q=70]" "$pictures"/*.heic
        cat "$WORK/time.txt" >> "$WORK/$set_name.vips"
        timed "$APPDIR/skalvo" convert --width 500 --subfolder bench_out --quiet "$pictures" > /dev/null
        cat "$WORK/time.txt" >> "$WORK/$set_name.command"
        written=$(ls "$pictures/bench_out" | grep -c '\.jpg$')
        if [ "$written" -ne "$count" ]; then
            echo "the command line wrote $written of $count pictures" >&2
            exit 1
        fi
    done
    vmed=$(cut -d' ' -f1 "$WORK/$set_name.vips" | median)
    cmed=$(cut -d' ' -f1 "$WORK/$set_name.command" | median)
    printf '  command line   median %.2f s, peak %d MB; ratio %.2f of vipsthumbnail\n' \
        "$cmed" $(($(cut -d' ' -f4 "$WORK/$set_name.command" | largest) / 1024)) "$(calc "$cmed / $vmed")"
    printf '  vipsthumbnail  median %.2f s, peak %d MB\n' \
        "$vmed" $(($(cut -d' ' -f4 "$WORK/$set_name.vips" | largest) / 1024))
}

run_set heic "$ROUNDS"
run_set large48 "$ROUNDS"
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
