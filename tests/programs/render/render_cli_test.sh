#!/usr/bin/env bash
# tessaro-render as a user runs it: with no display, its exits, what it leaves
# on disk after a failure and elsewhere, and what a thumbnail reads.
# Usage: render_cli_test.sh TESSARO-RENDER EXAMPLES-DIR
set -uo pipefail
render=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# No display of any kind, as on a build server.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$render" "$@" >"$work/stdout" 2>"$work/stderr"; }
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }
# Where the toolkit would put a runtime folder under a temporary folder it
# cannot find: no run may leave one there.
stray=/runtime-$(id -un)
stray_before=$(ls -d "$stray" 2>/dev/null)

run --help
[ $? -eq 0 ] && grep -q -- '--thumbnail' "$work/stdout" || fail "--help"
run --version
[ $? -eq 0 ] && grep -q '^tessaro-render ' "$work/stdout" || fail "--version"

# The pictures each view gives, at their sizes.
cases=(
    "441x577|"
    "800x600|--size 800x600 --show"
    "1024x768|--size=1024x768 --fit --group 0"
    "267x267|--3d --pitch 3 --yaw -4"
    "600x400|--3d --fit --size 600x400"
)
for entry in "${cases[@]}"; do
    size=${entry%%|*}
    read -r -a options <<<"${entry#*|}"
    out="$work/picture.png"
    rm -f "$out"
    run "${options[@]}" "$examples/sample.msh" "$out"
    status=$?
    if [ $status -ne 0 ] || ! is_png "$out" || [ "$(png_size "$out")" != "$size" ]; then
        fail "'${options[*]}': status $status, $(cat "$work/stderr")"
    fi
done

# Bad options: status 2, the usage line, nothing written.
for options in "--zoom 0" "--zoom 501" "--size 10x10" "--size 800" "--quick --show" "--pitch 3" \
    "--3d --group 1" "--fit --zoom 3" "--frobnicate" "--up"; do
    read -r -a words <<<"$options"
    run "${words[@]}" "$examples/sample.msh" "$work/bad.png"
    status=$?
    [ $status -eq 2 ] && grep -q '^Usage: tessaro-render' "$work/stderr" && [ ! -e "$work/bad.png" ] ||
        fail "'$options' gave status $status or wrote a picture"
done
run "$examples/sample.msh"
[ $? -eq 2 ] || fail "one file name is not a usage error"

# A bad file: its fault on stderr, status 1, an existing picture untouched and no leftovers.
printf 'GEOM 3 1\n0 0 0\n1 x 0\n0 1 0\n0 1 2\n' >"$work/bad.msh"
printf 'an earlier picture' >"$work/kept.png"
run "$work/bad.msh" "$work/kept.png"
status=$?
[ $status -eq 1 ] || fail "a bad file gave status $status"
grep -q '^tessaro-render: Line 3: ' "$work/stderr" || fail "no line fault: $(cat "$work/stderr")"
[ "$(cat "$work/kept.png")" = "an earlier picture" ] || fail "the existing picture was changed"
# A file with no group is no mesh: refused, for a picture and a thumbnail.
printf 'just some words\n' >"$work/words.msh"
for options in "" "--thumbnail 64"; do
    # shellcheck disable=SC2086
    run $options "$work/words.msh" "$work/new.png"
    [ $? -eq 1 ] && grep -qF 'holds no mesh: no line begins with "GEOM "' "$work/stderr" && [ ! -e "$work/new.png" ] ||
        fail "a file with no group, $options: $(cat "$work/stderr")"
done
rm "$work/words.msh"
run "$work/missing.msh" "$work/new.png"
[ $? -eq 1 ] && [ ! -e "$work/new.png" ] || fail "a missing file wrote a picture"
run --group 7 "$examples/sample.msh" "$work/new.png"
[ $? -eq 1 ] && grep -q 'no group 7' "$work/stderr" && [ ! -e "$work/new.png" ] || fail "an absent group"
[ "$(ls "$work" | grep -cv -e '^bad.msh$' -e '^kept.png$' -e '^std' -e '^picture.png$')" -eq 0 ] ||
    fail "a failed run left files behind: $(ls "$work")"

# The mesh itself is never the picture, under any of its names.
cp "$examples/sample.msh" "$work/mesh.msh"
ln -s mesh.msh "$work/link.png"
before=$(md5sum <"$work/mesh.msh")
for target in "$work/mesh.msh" "$work/./mesh.msh" "$work/link.png"; do
    run --format png "$work/mesh.msh" "$target"
    [ $? -eq 1 ] || fail "writing over the mesh as $target was not refused"
done
[ "$(md5sum <"$work/mesh.msh")" = "$before" ] || fail "the mesh was changed"

# A folder that is not there, or is a file: said with the path as typed, for
# a plain picture and a thumbnail alike.
for target in "$work/absent/x.png" "$work/mesh.msh/x.png"; do
    folder=${target%/x.png}
    for options in "" "--thumbnail 64"; do
        # shellcheck disable=SC2086
        run $options "$examples/sample.msh" "$target"
        [ $? -eq 1 ] && grep -qF -e "\"$folder\" does not exist" -e "\"$folder\" is not a folder" "$work/stderr" ||
            fail "$options into $target: $(cat "$work/stderr")"
    done
done
[ ! -e "$work/absent" ] || fail "the missing folder was made"

# OUT a pipe: refused and left a pipe. A symbolic link: written through, the
# link kept. A file replaced: its permissions kept.
mkfifo "$work/pipe.png"
run "$examples/sample.msh" "$work/pipe.png"
[ $? -eq 1 ] && grep -qF "it is a named pipe, not a file" "$work/stderr" && [ -p "$work/pipe.png" ] ||
    fail "a pipe as OUT: $(cat "$work/stderr")"
rm "$work/pipe.png"
echo "an earlier picture" >"$work/real.png"
ln -s real.png "$work/to-real.png"
echo "an earlier picture" >"$work/private.png"
chmod 640 "$work/private.png"
run "$examples/sample.msh" "$work/to-real.png" && run "$examples/sample.msh" "$work/private.png"
[ $? -eq 0 ] && [ -L "$work/to-real.png" ] && is_png "$work/real.png" && [ "$(stat -c %a "$work/private.png")" = 640 ] ||
    fail "through a link, or keeping permissions: $(cat "$work/stderr")"
rm "$work/to-real.png" "$work/real.png" "$work/private.png"

# A write that fails, as it fails for root too (a file size limit): status 1,
# the reason, and the earlier picture as it was, with nothing beside it.
echo "an earlier picture" >"$work/limited.png"
(
    trap '' XFSZ
    ulimit -f 1
    run "$examples/sample.msh" "$work/limited.png"
)
status=$?
[ $status -eq 1 ] && grep -qF 'cannot write "'"$work/limited.png"'": File too large.' "$work/stderr" &&
    [ "$(cat "$work/limited.png")" = "an earlier picture" ] && [ -z "$(ls -A "$work" | grep '^\.limited')" ] ||
    fail "a failed write: status $status $(cat "$work/stderr")"
rm "$work/limited.png"

# A folder that cannot be written: status 1 and a reason.
mkdir "$work/closed" && chmod 555 "$work/closed"
if [ "$(id -u)" -ne 0 ]; then
    run "$examples/sample.msh" "$work/closed/x.png"
    [ $? -eq 1 ] && grep -q 'cannot write' "$work/stderr" || fail "an unwritable folder"
fi

# A thumbnail reads the whole file, not a first part of it: a fault at the
# end of 70 MB is an error and no picture. Only a budget that ran out may
# leave it unread, and then the picture must say it is partial.
{
    yes $'GEOM 3 1\n0 0 0\n40 0 0\n0 40 0\n0 1 2' | head -n $((5 * 2400000))
    printf 'GEOM 3 1\n0 0 0\nbroken\n'
} >"$work/large.msh"
[ "$(stat -c %s "$work/large.msh")" -gt $((64 << 20)) ] || fail "the large file is too small"
run --thumbnail 128 "$work/large.msh" "$work/thumb.png"
status=$?
if [ $status -eq 0 ]; then
    grep -qa 'Tessaro::Partial' "$work/thumb.png" ||
        fail "a thumbnail drawn without the fault at the end of the file, not marked partial"
else
    [ $status -eq 1 ] && grep -q 'Line 12000003' "$work/stderr" && [ ! -s "$work/thumb.png" ] ||
        fail "thumbnail of a large bad file: status $status $(cat "$work/stderr")"
fi
# Sizes past the thumbnail standard's largest are drawn at 1024.
run --thumbnail 2048 "$examples/sample.msh" "$work/thumb.png"
[ $? -eq 0 ] && [ "$(png_size "$work/thumb.png")" = "1024x763" ] || fail "a 2048 thumbnail: $(png_size "$work/thumb.png")"
# A shaded picture: 512x512 unless --size says, transparent in PNG and
# white in formats with no transparency, turned by the 3D angles.
run --shaded "$examples/sample.msh" "$work/shaded.png"
[ $? -eq 0 ] && [ "$(identify -format '%wx%h %[opaque]' "$work/shaded.png" 2>&1 | tr A-Z a-z)" = "512x512 false" ] ||
    fail "--shaded: $(identify -format '%wx%h %[opaque]' "$work/shaded.png" 2>&1) $(cat "$work/stderr")"
run --shaded --size 300x200 "$examples/sample.msh" "$work/shaded.jpg"
[ $? -eq 0 ] && [ "$(identify -format '%m %wx%h %[pixel:p{0,0}]' "$work/shaded.jpg" 2>&1)" = "JPEG 300x200 srgb(255,255,255)" ] ||
    fail "--shaded into JPEG: $(identify -format '%m %wx%h %[pixel:p{0,0}]' "$work/shaded.jpg" 2>&1)"
run --shaded --pitch 10 "$examples/sample.msh" "$work/above.png"
[ $? -eq 0 ] && ! cmp -s "$work/shaded.png" "$work/above.png" || fail "--shaded --pitch 10 drew the same picture"
run "$work/large.msh" "$work/full.png"
[ $? -eq 1 ] && [ ! -e "$work/full.png" ] || fail "the full read of the large file did not fail"

command -v identify >/dev/null || fail "ImageMagick's identify is not installed"
# Each format by its extension, read back by another program (ImageMagick);
# "-" pipes PNG; a name that says no known format is a usage error naming them.
for case in png:PNG jpg:JPEG jpeg:JPEG bmp:BMP3 ppm:PPM; do
    extension=${case%:*} expected=${case#*:}
    run --fit "$examples/sample.msh" "$work/picture.$extension"
    status=$?
    [ $status -eq 0 ] || fail ".$extension: status $status $(cat "$work/stderr")"
    got=$(identify -format '%m %wx%h' "$work/picture.$extension" 2>&1)
    [ "$got" = "$expected 441x577" ] || fail ".$extension was read back as \"$got\", not $expected 441x577"
done
"$render" --fit "$examples/sample.msh" - 2>"$work/stderr" | identify -format '%m %wx%h' - >"$work/piped" 2>&1
[ "$(cat "$work/piped")" = "PNG 441x577" ] || fail "\"-\" did not pipe a PNG: $(cat "$work/piped" "$work/stderr")"
run "$examples/sample.msh" "$work/picture.gif"
[ $? -eq 2 ] && grep -q 'png, jpg' "$work/stderr" && [ ! -e "$work/picture.gif" ] ||
    fail "an unknown extension was not a usage error naming the formats: $(cat "$work/stderr")"
run --fit "$examples/sample.msh" "$work/picture.webp"
status=$?
if [ $status -eq 0 ]; then
    [ "$(identify -format '%m' "$work/picture.webp" 2>&1)" = "WEBP" ] || fail ".webp is not a WebP picture"
else
    [ $status -eq 1 ] && grep -q 'qt6-image-formats-plugins' "$work/stderr" && [ ! -e "$work/picture.webp" ] ||
        fail "without the WebP plugin: status $status, $(cat "$work/stderr")"
fi

# A thumbnailer writes its output and nothing else: no cache, settings or
# runtime folder in a home, temporary folder or XDG folder of its own; and a
# picture with captions neither, and says nothing about what the
# environment lacks.
for options in "--thumbnail 128" "--quick" "--shaded"; do
    rm -rf "$work/quiet"
    mkdir -p "$work/quiet/home" "$work/quiet/tmp" "$work/quiet/out"
    HOME=$work/quiet/home TMPDIR=$work/quiet/tmp XDG_CACHE_HOME=$work/quiet/home/.cache \
        XDG_CONFIG_HOME=$work/quiet/home/.config XDG_DATA_HOME=$work/quiet/home/.local/share \
        env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS \
        "$render" $options "$examples/sample.msh" "$work/quiet/out/thumb.png" >"$work/stdout" 2>"$work/stderr"
    status=$?
    left=$(cd "$work/quiet" && find . -mindepth 1 | sort | tr '\n' ' ')
    [ $status -eq 0 ] && [ "$left" = "./home ./out ./out/thumb.png ./tmp " ] && [ ! -s "$work/stderr" ] ||
        fail "$options: status $status, left $left $(cat "$work/stderr")"
done

# Fontconfig's caches are read, never written: with a font folder that has
# no cache, a picture writes none and says nothing, and draws what it draws
# once the folder has one.
mkdir -p "$work/fc/fonts" "$work/fc/cache"
cp /usr/share/fonts/truetype/liberation/LiberationSans-*.ttf "$work/fc/fonts/"
cat >"$work/fc/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fc/fonts</dir>
  <cachedir>$work/fc/cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
EOF
FONTCONFIG_FILE=$work/fc/fonts.conf run --fit "$examples/sample.msh" "$work/fc/scanned.png"
status=$?
[ $status -eq 0 ] && [ ! -s "$work/stderr" ] && [ -z "$(ls -A "$work/fc/cache")" ] ||
    fail "fonts with no cache: status $status, cache $(ls -A "$work/fc/cache") $(cat "$work/stderr")"
FONTCONFIG_FILE=$work/fc/fonts.conf fc-cache "$work/fc/fonts"
[ -n "$(ls -A "$work/fc/cache")" ] || fail "fc-cache made no cache for the test's fonts"
FONTCONFIG_FILE=$work/fc/fonts.conf run --fit "$examples/sample.msh" "$work/fc/cached.png"
[ $? -eq 0 ] && cmp -s "$work/fc/scanned.png" "$work/fc/cached.png" ||
    fail "the picture with fonts read past their missing cache differs from the one with the cache"
# A second folder with no cache beside the cached one: still nothing written.
mkdir -p "$work/fc/more"
cp /usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf "$work/fc/more/"
sed -i "s|<dir>$work/fc/fonts</dir>|&<dir>$work/fc/more</dir>|" "$work/fc/fonts.conf"
caches=$(ls -A "$work/fc/cache")
FONTCONFIG_FILE=$work/fc/fonts.conf run --fit "$examples/sample.msh" "$work/fc/mixed.png"
status=$?
[ $status -eq 0 ] && [ ! -s "$work/stderr" ] && [ "$(ls -A "$work/fc/cache")" = "$caches" ] &&
    cmp -s "$work/fc/scanned.png" "$work/fc/mixed.png" ||
    fail "a cached and an uncached font folder: status $status, cache $(ls -A "$work/fc/cache") $(cat "$work/stderr")"

# A named pipe as MESH is refused at once, not waited on for a writer.
mkfifo "$work/pipe.msh"
for options in "" "--thumbnail 64" "--shaded"; do
    timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY "$render" $options "$work/pipe.msh" "$work/pipe.png" \
        >"$work/stdout" 2>"$work/stderr"
    status=$?
    [ $status -eq 1 ] && grep -q 'not a regular file' "$work/stderr" ||
        fail "a pipe as MESH ($options): status $status $(cat "$work/stderr")"
done

# A thumbnail service creates the output file and reads the picture back
# through the handle it holds: the picture must land in that very file.
: >"$work/held.png"
exec 3<"$work/held.png"
run --thumbnail 64 "$examples/sample.msh" "$work/held.png"
status=$?
head -c 8 <&3 >"$work/through-handle"
exec 3<&-
[ $status -eq 0 ] && [ "$(od -An -c -j1 -N3 "$work/through-handle" | tr -d ' ')" = "PNG" ] ||
    fail "a thumbnail into a file held open: status $status, read back $(od -An -c "$work/through-handle")"

# A file-size limit is a failed write like any other: said with OUT's name
# and the system's reason, the earlier picture whole, nothing left beside it.
printf 'an earlier picture' >"$work/limited.png"
(ulimit -f 4 && run --size 1600x1200 "$examples/sample.msh" "$work/limited.png")
status=$?
[ $status -eq 1 ] && grep -qx "tessaro-render: cannot write \"$work/limited.png\": File too large." "$work/stderr" &&
    [ "$(cat "$work/limited.png")" = "an earlier picture" ] && [ -z "$(ls -A "$work" | grep '^\.limited')" ] ||
    fail "under a file-size limit: status $status, $(cat "$work/stderr")"
# Too little memory is a message and status 1, never a signal nor a picture
# with parts missing, from too little to start to enough. (A sanitizer's
# shadow memory rules out an address-space limit.)
if ! readelf -d "$render" | grep -q 'NEEDED.*libasan'; then
    run --size 4000x3000 "$examples/sample.msh" "$work/memory-whole.png" || fail "a picture of 4000x3000"
    for mb in 40 80 100 120 140 160 240 320; do
        (ulimit -v $((mb * 1024)) && run --size 4000x3000 "$examples/sample.msh" "$work/memory.png")
        status=$?
        { [ $status -eq 127 ] || { [ $status -eq 1 ] && [ -s "$work/stderr" ] && [ ! -e "$work/memory.png" ]; } ||
            { [ $status -eq 0 ] && cmp -s "$work/memory.png" "$work/memory-whole.png"; }; } ||
            fail "under a $mb MB address-space limit: status $status, $(cat "$work/stderr")"
        rm -f "$work/memory.png"
    done
fi
# A Gmsh mesh is named as such; an OUT that is a loop of links is refused and left.
printf '$MeshFormat\n4.1 0 8\n$EndMeshFormat\n' >"$work/gmsh.msh"
run "$work/gmsh.msh" "$work/gmsh.png"
status=$?
[ $status -eq 1 ] && grep -q "^tessaro-render: \"$work/gmsh.msh\" is a Gmsh mesh, not a Tessaro one" "$work/stderr" ||
    fail "a Gmsh mesh: status $status, $(cat "$work/stderr")"
ln -s loop-b.png "$work/loop-a.png" && ln -s loop-a.png "$work/loop-b.png"
run "$examples/sample.msh" "$work/loop-a.png"
status=$?
[ $status -eq 1 ] && grep -qx "tessaro-render: cannot write \"$work/loop-a.png\": Too many levels of symbolic links." \
    "$work/stderr" && [ -L "$work/loop-a.png" ] || fail "a loop of links as OUT: status $status, $(cat "$work/stderr")"

# The manual's examples, run as written on the sample mesh: each draws
# something that a mesh far outside every picture does not.
page=$examples/../data/man/tessaro-render.1
printf 'GEOM 3 1\n1e30 1e30 1e30\n1e30 1e30 1e30\n1e30 1e30 1e30\n0 1 2\nGEOM 3 1\n1e30 1e30 1e30\n1e30 1e30 1e30\n1e30 1e30 1e30\n0 1 2\n' \
    >"$work/far.msh"
ran=0
while IFS= read -r example; do
    read -r -a words <<<"$(sed -e 's/\\-/-/g' -e 's/ | display -$//' <<<"$example")"
    [ "${words[0]}" = tessaro-render ] || { fail "an example that is no tessaro-render command: $example"; continue; }
    drawn=()
    for mesh in "$examples/sample.msh" "$work/far.msh"; do
        args=("${words[@]:1}")
        for i in "${!args[@]}"; do
            [ "${args[$i]}" = sample.msh ] && args[$i]=$mesh
        done
        if [ "${args[-1]}" = - ]; then
            out=$work/stdout # the picture, piped
        else
            out=$work/${args[-1]}
            args[-1]=$out
        fi
        run "${args[@]}"
        status=$?
        if [ "$mesh" = "$examples/sample.msh" ]; then
            [ $status -eq 0 ] && [ -s "$out" ] || fail "the example '$example': status $status, $(cat "$work/stderr")"
        fi
        drawn+=("$(cat "$out" 2>/dev/null | md5sum)")
        rm -f "$out"
    done
    [ "${drawn[0]}" != "${drawn[1]}" ] || fail "the example '$example' draws nothing of the sample mesh"
    ran=$((ran + 1))
done < <(sed -n '/^\.EX$/,/^\.EE$/{/^\.E[XE]$/d;p}' "$page")
[ $ran -ge 6 ] || fail "only $ran examples found in $page"

if [ -z "$stray_before" ] && [ -e "$stray" ]; then
    rm -rf "$stray"
    fail "a run made $stray"
fi

[ $failures -eq 0 ] && echo "render command passed"
exit $((failures > 0))
