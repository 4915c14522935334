#!/usr/bin/env bash
# The source's rooms keep their bounds: src/mesh builds without Qt, src/render
# with QtGui but no widgets, and no window reaches into another's headers.
# Usage: architecture_test.sh SRC-FOLDER COMPILE-COMMANDS-JSON
set -uo pipefail
src=$1 commands=$2
failed=0
fail() { echo "ARCHITECTURE: $*"; failed=1; }

# Each compile command of the build, as "file<TAB>command".
entries=$(awk '/"command":/ { sub(/^ *"command": "/, ""); command = $0 }
               /"file":/ { sub(/^ *"file": "/, ""); sub(/",?$/, ""); print $0 "\t" command }' "$commands")
[ -n "$entries" ] || fail "no compile commands in $commands"
while IFS=$'\t' read -r file command; do
    case "$file" in
    "$src"/mesh/*)
        [[ $command == *qt6* || $command == *Qt6* ]] && fail "$file is compiled with Qt on its include path" ;;
    "$src"/render/*)
        [[ $command == *QtWidgets* ]] && fail "$file is compiled with QtWidgets on its include path" ;;
    esac
done <<<"$entries"
for folder in mesh render; do
    grep -q "$src/$folder/" <<<"$entries" || fail "no compile command for src/$folder"
done

# Includes that would tie a room to one it must not know.
forbidden() { # folder pattern what
    local hits
    hits=$(grep -rnE "^#include [\"<]($2)" "$src/$1" 2>/dev/null)
    [ -z "$hits" ] || fail "src/$1 includes $3:"$'\n'"$hits"
}
forbidden mesh 'Q|render/|widgets/|main_window/|group_assistant/|view3d/' "Qt or code above the reader"
forbidden render 'QtWidgets|QWidget|QApplication|QDialog|QLabel|QSlider|QPushButton|widgets/|main_window/|group_assistant/|view3d/' \
    "widgets or windows"
forbidden widgets 'main_window/|group_assistant/|view3d/' "a window"
forbidden group_assistant 'main_window/|view3d/' "another window"
forbidden view3d 'main_window/|group_assistant/' "another window"

[ "$failed" -eq 0 ] && echo "Architecture holds: mesh without Qt, render without widgets, no window includes another"
exit "$failed"
