#!/bin/sh
# The batch against vipsthumbnail on the same real photographs, in one run.
# Usage: bench/run.sh   (as root on Debian 12; installs what is missing)
# Environment: BUILD (build folder, default build/), ROUNDS (default 3).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
ROUNDS=${ROUNDS:-3}
WALLPAPERS="lomiri-wallpapers-16.04 lomiri-wallpapers-20.04"

# ---- what the benchmark needs ------------------------------------------------
make -C "$ROOT" deps
missing=""
for p in $WALLPAPERS libvips-tools libjpeg-turbo-progs time; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

# Configured every time: folders that gained a CMakeLists.txt since the last run join the build.
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets="batch_bench skalvo_register"
cmake --build "$BUILD" --target help | grep -q '^\.\.\. skalvo$' && targets="$targets skalvo"
cmake --build "$BUILD" --target $targets -j"$(nproc)"
APPDIR="$BUILD/Skalvo"
DRIVER="$BUILD/bench/batch_bench"

# ---- the photographs: as shipped, and once more as baseline JPEGs ---------------
WORK=$(mktemp -d /tmp/skalvo-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
PHOTOS="$WORK/photos"
mkdir -p "$PHOTOS"
dpkg -L $WALLPAPERS | grep -iE '\.jpe?g$' | sort -u | while read -r f; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    cp "$f" "$PHOTOS/$name"
    jpegtran -copy all -outfile "$PHOTOS/${name%.*}_baseline.jpg" "$f"
done
count=$(ls "$PHOTOS" | wc -l)
megapixels=$(for f in "$PHOTOS"/*; do vipsheader -f width "$f"; vipsheader -f height "$f"; done |
             paste - - | awk '{ s += $1 * $2 } END { printf "%.0f", s / 1e6 }')

if "$DRIVER" 2>&1 | grep -q -- '--window'; then
    set -- --window "$APPDIR" "$PHOTOS"
    mode="the main window, offscreen: folder chosen, all selected, convert clicked"
else
    set -- --component "$APPDIR" "$PHOTOS" "$PHOTOS/bench_out"
    mode="ConvertEx through the component, as the batch calls it"
fi

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }

echo
echo "$count photographs, $megapixels megapixels in all, width 500, JPEG quality 70, $(nproc) cores"
echo "batch: $mode"
best_batch=""; best_vips=""; peak=0
for round in $(seq 1 "$ROUNDS"); do
    rm -rf "$PHOTOS/bench_out" "$WORK/vips"
    mkdir -p "$WORK/vips"
    start=$(now)
    vipsthumbnail -s 500x -o "$WORK/vips/%s_v.jpg[Q=70]" "$PHOTOS"/*.jpg
    vips=$(calc "$(now) - $start")

    if ! /usr/bin/time -v -o "$WORK/time.txt" "$DRIVER" "$@" > "$WORK/batch.txt" 2> "$WORK/batch.err"; then
        cat "$WORK/batch.err" >&2
        exit 1
    fi
    batch=$(awk '/^seconds:/ { print $2 }' "$WORK/batch.txt")
    rss=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$WORK/time.txt")
    check=$(awk '/^seconds:/ { print "missing " $6 ", messages " $8 }' "$WORK/batch.txt")
    printf 'round %d: batch %.3f s (%s, peak %d MB), vipsthumbnail %.3f s\n' \
        "$round" "$batch" "$check" $((rss / 1024)) "$vips"
    if [ -z "$best_batch" ] || [ "$(calc "$batch < $best_batch")" = 1 ]; then best_batch=$batch; fi
    if [ -z "$best_vips" ] || [ "$(calc "$vips < $best_vips")" = 1 ]; then best_vips=$vips; fi
    if [ "$rss" -gt "$peak" ]; then peak=$rss; fi
done

echo
printf 'batch          %.3f s (best of %d)\n' "$best_batch" "$ROUNDS"
printf 'vipsthumbnail  %.3f s (best of %d)\n' "$best_vips" "$ROUNDS"
printf 'ratio          %.2f (target <= 1.0)\n' "$(calc "$best_batch / $best_vips")"
printf 'batch peak     %d MB maximum resident set (target < 150 MB)\n' $((peak / 1024))
