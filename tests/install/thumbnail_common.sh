# Sourced by the thumbnail service tests, which define fail().

# install_for_service BUILD-DIR EXAMPLES-DIR: the programs installed under
# $scratch/prefix, with the file types known there, and sample.msh in $scratch.
install_for_service() {
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    prefix=$scratch/prefix
    cmake --install "$1" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
    update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "update-mime-database failed"
    mkdir -p "$scratch/home"
    cp "$2/sample.msh" "$scratch/sample.msh"
}

# A thumbnail of sample.msh must be its one fitted view at the service's
# size, not the main window shrunk.
# check_thumbnail_look FILE SIZE: prints what is wrong, returns non-zero.
check_thumbnail_look() {
    local file=$1 size=$2 look colours
    command -v identify >/dev/null || { echo "ImageMagick's identify is not installed"; return 1; }
    look=$(identify -format '%m %w %h' "$file" 2>&1)
    read -r format width height <<<"$look"
    [ "$format" = PNG ] || { echo "not a PNG: $look"; return 1; }
    # The sample mesh is wider than high: its width is the service's size.
    [ "$width" = "$size" ] && [ "$height" -lt "$size" ] && [ "$height" -ge $((size / 4)) ] ||
        { echo "$width x $height, wanted $size wide and less high"; return 1; }
    # A lit surface: a transparent background and many shades of the one
    # steel blue (176, 196, 222), nothing else: no window grey, no caption
    # text, no blur from scaling, no solid silhouette.
    colours=$(convert "$file" -format %c histogram:info:- |
        sed -nE 's/^ *[0-9]+: \( *([0-9.]+), *([0-9.]+), *([0-9.]+), *([0-9.]+)\).*/\1 \2 \3 \4/p' |
        awk '$4 == 0 { clear = 1; next }
             $4 != 255 { odd = odd " alpha " $4; next }
             { b = $3 / 222; if ($1 < 176 * b - 1.5 || $1 > 176 * b + 1.5 || $2 < 196 * b - 1.5 || $2 > 196 * b + 1.5 || b < 0.29)
                   odd = odd " (" $1 "," $2 "," $3 ")"
               shades++ }
             END { if (!clear) print "no transparent background"; if (shades < 8) print shades " shades";
                   if (odd != "") print "colours not of the surface:" odd }')
    [ -z "$colours" ] || { echo "$colours"; return 1; }
}
