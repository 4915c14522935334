#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root without installing
# it, and runs tessaro-render from there.
# Usage: package_test.sh BUILD-DIR EXAMPLES-DIR
set -uo pipefail
build=$1
examples=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "PACKAGE FAILED: $*"; exit 1; }
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(ls "$scratch"/out/tessaro_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no .deb was made"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libassimp5; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# The description names what the programs take, in lines that run on.
description=$(dpkg-deb -f "$deb" Description)
for format in OBJ STL PLY OFF glTF 3MF COLLADA; do
    grep -qw "$format" <<<"$description" || fail "the description does not name $format: $description"
done
short=$(sed '1d;$d' <<<"$description" | awk 'length($0) < 50')
[ -z "$short" ] || fail "the description breaks a line early: '$short'"
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/tessaro ./usr/bin/tessaro-render ./usr/bin/tessaro-convert \
    ./usr/share/man/man1/tessaro-convert.1.gz ./usr/share/applications/tessaro.desktop \
    ./usr/share/mime/packages/tessaro.xml ./usr/share/thumbnailers/tessaro.thumbnailer \
    ./usr/share/man/man1/tessaro-render.1.gz ./usr/share/metainfo/org.example.Tessaro.metainfo.xml \
    ./usr/share/man/man1/tessaro.1.gz ./usr/share/doc/tessaro/copyright ./usr/share/doc/tessaro/changelog.Debian.gz \
    ./usr/lib/python3/dist-packages/tessaro/__init__.py; do
    grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
# Debian's own checker, at its default level: no error and no warning.
command -v lintian >/dev/null || fail "lintian is not installed"
lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
    fail "lintian finds faults in the package: $(grep -E '^[EW]:' "$scratch/lintian.log")"
dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/root/usr/bin/tessaro-render" --fit "$examples/sample.msh" \
    "$scratch/picture.png" 2>"$scratch/stderr" || fail "the packaged tessaro-render failed: $(cat "$scratch/stderr")"
[ "$(od -An -c -j1 -N3 "$scratch/picture.png" | tr -d ' ')" = "PNG" ] || fail "no PNG from the packaged program"
"$scratch/root/usr/bin/tessaro-convert" "$examples/cube.msh" "$scratch/cube.obj" 2>"$scratch/stderr" &&
    grep -q '^f ' "$scratch/cube.obj" || fail "the packaged tessaro-convert failed: $(cat "$scratch/stderr")"
grep -q "python3-numpy" <<<"$depends" || fail "Depends lacks python3-numpy: $depends"
# Debian's python3 finds the package where it is installed.
PYTHONPATH=$scratch/root/usr/lib/python3/dist-packages PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c \
    "import tessaro, sys; m = tessaro.read(sys.argv[1]); print(len(m.triangles))" "$examples/cube.msh" \
    >"$scratch/python.out" 2>&1 && [ "$(cat "$scratch/python.out")" = 12 ] ||
    fail "the packaged Python package failed: $(cat "$scratch/python.out")"
echo "package passed: $(basename "$deb")"
