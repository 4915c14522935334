#!/usr/bin/env bash
# Installs into a scratch prefix and checks what lands where a desktop expects it.
# Usage: install_test.sh BUILD-DIR
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "INSTALL FAILED: $*"; exit 1; }
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is not installed"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
[ -x "$prefix/bin/tessaro" ] || fail "no bin/tessaro"
entry="$prefix/share/applications/tessaro.desktop"
[ -f "$entry" ] || fail "no share/applications/tessaro.desktop"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=tessaro %f' "$entry" || fail "the desktop entry does not run 'tessaro %f'"
grep -qx 'Categories=Graphics;Viewer;3DGraphics;' "$entry" || fail "the desktop entry is not in Graphics and Viewer"
for size in 16 32 48 64 128 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/tessaro.png" ] || fail "no ${size}x${size} icon"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/tessaro.svg" ] || fail "no scalable icon"
"$prefix/bin/tessaro" --version | grep -q '^tessaro ' || fail "the installed binary does not answer --version"
echo "install passed"
