#!/usr/bin/env bash
# Runs the command blocks of the README's "Run it", tessaro-render and
# tessaro-convert sections, as written, in a fresh copy of the source with no
# build folder, so the README cannot drift from what the commands do. The test
# command itself is left out (it is what runs this), and the viewer runs in its
# headless form (no DISPLAY), where it saves screenshots instead of staying open.
# Usage: readme_commands_test.sh SOURCE-DIR
set -uo pipefail
source_dir=$1
fail() { echo "README COMMANDS FAILED: $*"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/tessaro
mkdir -p "$copy"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy") ||
    fail "cannot copy the source"
[ ! -e "$copy/build" ] || fail "the copy has a build folder already"

# The sh blocks of the sections whose titles begin with these words.
blocks() {
    awk '
        /^## / { keep = ($0 ~ /^## Run it/ || $0 ~ /^## Pictures without a display/ || $0 ~ /^## Meshes in and out/ ||
                         $0 ~ /^## Python/) }
        keep && /^```sh$/ { inside = 1; next }
        inside && /^```$/ { inside = 0; print "#END"; next }
        keep && inside { print }
    ' "$copy/README.md"
}
count=$(blocks | grep -c '^#END')
[ "$count" -ge 3 ] || fail "found $count command blocks in the README's sections, expected at least 3"

output=$scratch/output
ran=0
block=""
while IFS= read -r line; do
    if [ "$line" = "#END" ]; then
        echo "== README block:"
        printf '%s\n' "$block"
        (cd "$copy" && env -u DISPLAY -u WAYLAND_DISPLAY bash -euo pipefail -c "$block") >>"$output" 2>&1 ||
            { tail -n 30 "$output"; fail "this README block failed: $block"; }
        block=""
        continue
    fi
    # The test command runs this test; it is not run again from here.
    [[ $line =~ ^bash\ tools/run-tests ]] && continue
    block+="$line"$'\n'
    ran=$((ran + 1))
done < <(blocks)
[ "$ran" -ge 4 ] || fail "ran only $ran README commands"

# What the commands promise in the README's words.
grep -q 'ran the viewer on a virtual screen' "$output" || fail "run-viewer did not run the viewer headless"
grep -q '^832 points, 1536 triangles in 4 groups$' "$output" || fail "the Python example did not print what it reads"
[ -s "$copy/build/copy.msh" ] || fail "the Python example wrote no copy"
ls "$copy"/build/screenshots/*.png >/dev/null 2>&1 || fail "run-viewer saved no screenshots"
for program in tessaro tessaro-render tessaro-convert; do
    [ -x "$copy/build/$program" ] || fail "run-viewer did not build $program"
done
promised=$(grep -A1 'the second command above ends with' "$copy/README.md" | grep -o '`[^`]*`' | head -n 1 | tr -d '`')
[ -n "$promised" ] || fail "the README no longer says what the convert command ends with"
grep -qF -- "$promised" "$output" || fail "the convert command did not end with \"$promised\" as the README says"
echo "README commands passed: $ran commands in $count blocks"
