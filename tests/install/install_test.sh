#!/usr/bin/env bash
# Installs into a scratch prefix and checks what lands where a desktop expects it.
# Usage: install_test.sh BUILD-DIR
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "INSTALL FAILED: $*"; exit 1; }
for tool in desktop-file-validate appstreamcli update-mime-database xdg-mime mimetype man mandoc; do
    command -v $tool >/dev/null || fail "$tool is not installed"
done
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
[ -x "$prefix/bin/tessaro" ] || fail "no bin/tessaro"
entry="$prefix/share/applications/tessaro.desktop"
[ -f "$entry" ] || fail "no share/applications/tessaro.desktop"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=tessaro %f' "$entry" || fail "the desktop entry does not run 'tessaro %f'"
grep -qx 'Exec=tessaro --watch %f' "$entry" || fail "the desktop entry has no action that follows the file"
grep -qx 'Categories=Graphics;Viewer;3DGraphics;' "$entry" || fail "the desktop entry is not in Graphics and Viewer"
for size in 16 32 48 64 128 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/tessaro.png" ] || fail "no ${size}x${size} icon"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/tessaro.svg" ] || fail "no scalable icon"
"$prefix/bin/tessaro" --version | grep -q '^tessaro ' || fail "the installed binary does not answer --version"
"$prefix/bin/tessaro-render" --version | grep -q '^tessaro-render ' || fail "no working bin/tessaro-render"
for program in tessaro tessaro-render tessaro-convert; do
    help=$("$prefix/bin/$program" --help) || fail "$program --help failed"
    [ "$("$prefix/bin/$program" -h)" = "$help" ] || fail "$program -h does not print what --help prints"
done
grep -qx 'MimeType=model/x-tessaro-mesh;' "$entry" || fail "the desktop entry names no file type"

share=$prefix/share
"$prefix/bin/tessaro-convert" --version | grep -q '^tessaro-convert ' || fail "no working bin/tessaro-convert"
# The manual pages as man shows them, with every warning groff and mandoc have.
for page in tessaro tessaro-render tessaro-convert; do
    file=$share/man/man1/$page.1.gz
    [ -f "$file" ] || fail "no compressed manual page $page.1.gz"
    shown=$(MANWIDTH=80 man --warnings=all -l "$file" 2>"$prefix/man-warnings") || fail "man -l $page.1.gz failed"
    [ ! -s "$prefix/man-warnings" ] || fail "man warns on $page.1.gz: $(cat "$prefix/man-warnings")"
    lint=$(zcat "$file" | mandoc -T lint -W all 2>&1) || true
    [ -z "$lint" ] || fail "mandoc -T lint on $page.1.gz: $lint"
    for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
        grep -q "^$section\$" <<<"$shown" || fail "$page(1) has no $section section"
    done
done
shown=$(MANWIDTH=80 man -l "$share/man/man1/tessaro.1.gz" 2>/dev/null)
for section in 'THE FILE FORMAT' 'MOUSE AND KEYS' ENVIRONMENT FILES; do
    grep -q "^$section\$" <<<"$shown" || fail "tessaro(1) has no $section section"
done
for program in tessaro-render tessaro-convert; do
    shown=$(MANWIDTH=80 man -l "$share/man/man1/$program.1.gz" 2>/dev/null)
    for option in $("$prefix/bin/$program" --help | grep -oE '^  (-h, )?--[a-z0-9]+' | grep -oE -- '--[a-z0-9]+'); do
        grep -q -- "$option" <<<"$shown" || fail "$program(1) does not describe $option"
    done
done
grep -q '^License: Expat$' "$share/doc/tessaro/copyright" || fail "no machine-readable copyright"
grep -q 'Permission is hereby granted' "$share/doc/tessaro/copyright" || fail "the copyright lacks the licence's text"
metainfo=$share/metainfo/org.example.Tessaro.metainfo.xml
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "the metainfo does not validate"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo names no licence"
thumbnailer=$share/thumbnailers/tessaro.thumbnailer
grep -qx 'Exec=tessaro-render --thumbnail %s %i %o' "$thumbnailer" || fail "no thumbnailer entry"

# The file type, as a desktop's file manager finds it: by content first, so a
# Gmsh file with the same extension is not taken for ours.
update-mime-database "$share/mime" >/dev/null 2>&1 || fail "update-mime-database failed"
files=$(mktemp -d)
trap 'rm -rf "$prefix" "$files"' EXIT
printf 'GEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n' >"$files/ours.msh"
printf 'made by hand\nGEOM 3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n' >"$files/annotated.msh"
cp "$files/ours.msh" "$files/no-extension"
printf '$MeshFormat\n4.1 0 8\n$EndMeshFormat\n' >"$files/gmsh.msh"
printf 'plain words\n' >"$files/notes.txt"
expect_type() {
    local got
    got=$(XDG_DATA_HOME="$share" XDG_DATA_DIRS="$share:/usr/share" XDG_CURRENT_DESKTOP= \
        xdg-mime query filetype "$files/$1" 2>/dev/null)
    [ "$got" = "$2" ] || fail "$1 is typed as '$got', not $2"
}
expect_type ours.msh model/x-tessaro-mesh
expect_type annotated.msh model/x-tessaro-mesh
expect_type no-extension model/x-tessaro-mesh
expect_type gmsh.msh text/x-gmsh
expect_type notes.txt text/plain
echo "install passed"
