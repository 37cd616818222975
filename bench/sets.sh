# Shared by the benchmarks (sourced, not run): what they need, the build, and
# the sets of real photographs they measure. The caller sets ROOT and BUILD.
WALLPAPERS="lomiri-wallpapers-16.04 lomiri-wallpapers-20.04"

# Installs what is missing (the project's own packages, the wallpapers, the
# peer and the tools, plus the caller's extra packages), then builds the batch.
bench_prepare() {
    make -C "$ROOT" deps
    missing=""
    for p in $WALLPAPERS libvips-tools libjpeg-turbo-progs imagemagick "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing="$missing $p"
    done
    if [ -n "$missing" ]; then
        echo "Installing:$missing"
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
    fi
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$BUILD" --target batch_bench skalvo_register skalvo -j"$(nproc)"
    APPDIR="$BUILD/Skalvo"
    DRIVER="$BUILD/bench/batch_bench"
}

# Makes the three sets in the folder $1:
# shipped:  the JPEG photographs the wallpaper packages ship (mostly progressive)
# baseline: the same photographs as baseline JPEGs, as cameras write them
# large:    two of them scaled up with Lanczos to 6000 x 3750 (22 megapixels)
bench_sets() {
    mkdir -p "$1/shipped" "$1/baseline" "$1/large"
    dpkg -L $WALLPAPERS | grep -iE '\.jpe?g$' | sort -u | while read -r f; do
        [ -f "$f" ] || continue
        name=$(basename "$f")
        cp "$f" "$1/shipped/$name"
        jpegtran -copy all -outfile "$1/baseline/${name%.*}.jpg" "$f"
    done
    for f in $(ls "$1/shipped"/*.jpg | head -n 2); do
        convert "$f" -filter Lanczos -resize '6000x3750!' -quality 92 "$1/large/$(basename "$f")"
    done
}
