#!/usr/bin/env bash
# The source's rooms keep their bounds. The build holds most of them (a target
# sees only the headers of what it links); this checks what it cannot say:
# which folders build without Qt or without widgets, that no window reaches
# into another's headers, and what building and linking each program takes.
# Usage: architecture_test.sh SRC-FOLDER BUILD-FOLDER TESSARO TESSARO-RENDER TESSARO-CONVERT
set -uo pipefail
src=$1 build=$2 viewer=$3 render=$4 convert=$5
failed=0
fail() { echo "ARCHITECTURE: $*"; failed=1; }

# Each compile command of the build, as "file<TAB>command".
entries=$(awk '/"command":/ { sub(/^ *"command": "/, ""); command = $0 }
               /"file":/ { sub(/^ *"file": "/, ""); sub(/",?$/, ""); print $0 "\t" command }' \
    "$build/compile_commands.json")
[ -n "$entries" ] || fail "no compile commands in $build/compile_commands.json"
while IFS=$'\t' read -r file command; do
    case "$file" in
    "$src"/mesh/* | "$src"/threads/* | "$src"/layout/* | "$src"/cli/* | "$src"/convert/*)
        [[ $command == *qt6* || $command == *Qt6* ]] && fail "$file is compiled with Qt on its include path" ;;
    "$src"/render/* | "$src"/toolkit/* | "$src"/programs/render/*)
        [[ $command == *QtWidgets* ]] && fail "$file is compiled with QtWidgets on its include path" ;;
    esac
done <<<"$entries"
for folder in mesh threads layout cli convert render; do
    grep -q "$src/$folder/" <<<"$entries" || fail "no compile command for src/$folder"
done

# Includes that would tie a room to one it must not know, or get round the
# include roots with a relative path.
forbidden() { # folder pattern what
    local hits
    hits=$(grep -rnE "^#include [\"<]($2)" "$src/$1" 2>/dev/null)
    [ -z "$hits" ] || fail "src/$1 includes $3:"$'\n'"$hits"
}
windows='main_window/|group_assistant/|view3d/'
forbidden mesh 'Q|render/|widgets/|desktop/|'"$windows" "Qt or code above the reader"
# Of threads/, the reader asks only how many CPUs it may use (to read ahead).
hits=$(grep -rnE '^#include ["<]threads/' "$src/mesh" | grep -vF '#include "threads/usable_cpus.h"')
[ -z "$hits" ] || fail "src/mesh includes more of threads/ than the CPU count:"$'\n'"$hits"
forbidden render 'QtWidgets|QWidget|QApplication|QDialog|QLabel|QSlider|QPushButton|widgets/|desktop/|'"$windows" \
    "widgets or windows"
forbidden widgets "desktop/|$windows" "a window or a desktop service"
forbidden desktop "widgets/|$windows" "a window or a widget"
forbidden group_assistant 'main_window/|view3d/' "another window"
forbidden view3d 'main_window/|group_assistant/' "another window"
hits=$(grep -rnE '^#include "\.\./' "$src")
[ -z "$hits" ] || fail "relative includes get round the folders' bounds:"$'\n'"$hits"

# What building each program takes: the converter none of the toolkit, the
# picture program none of the widgets.
building() { ninja -C "$build" -t commands "$1"; }
commands=$(building tessaro-convert) || fail "ninja cannot list the commands for tessaro-convert"
for word in moc autogen Qt6 qt6 X11 xcb '/render/' '/widgets/' '/desktop/' '/toolkit/' \
    '/main_window/' '/group_assistant/' '/view3d/'; do
    grep -qF -- "$word" <<<"$commands" && fail "building tessaro-convert takes '$word':"$'\n'"$(grep -F -- "$word" <<<"$commands" | head -n 3)"
done
commands=$(building tessaro-render) || fail "ninja cannot list the commands for tessaro-render"
for word in QtWidgets X11 xcb '/widgets/' '/desktop/' '/main_window/' '/group_assistant/' '/view3d/'; do
    grep -qF -- "$word" <<<"$commands" && fail "building tessaro-render takes '$word':"$'\n'"$(grep -F -- "$word" <<<"$commands" | head -n 3)"
done
commands=$(building tessaro) || fail "ninja cannot list the commands for tessaro"
grep -qF 'main_window/viewer_window.cpp' <<<"$commands" || fail "the check reads no window in the viewer's build"

# And what each links.
needs() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
grep -E 'libQt6|libX|libxcb' <<<"$(needs "$convert")" && fail "tessaro-convert links the toolkit or X11"
grep -E 'libQt6Widgets|libxcb' <<<"$(needs "$render")" && fail "tessaro-render links the widgets or X11"
grep -q 'libQt6Widgets' <<<"$(needs "$viewer")" || fail "the check sees no widgets in the viewer's links"

[ "$failed" -eq 0 ] && echo "Architecture holds: each folder builds with what it links, no window includes another," \
    "tessaro-convert takes no Qt and tessaro-render no widgets"
exit "$failed"
