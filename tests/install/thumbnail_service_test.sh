#!/usr/bin/env bash
# Thunar's thumbnail service (tumbler), asked over D-Bus as a file manager asks
# it, makes a thumbnail of a mesh with our thumbnailer entry. tumbler creates
# the output file itself and reads the picture back through its own handle.
# Runs in a session bus, home and cache of its own.
# Usage: thumbnail_service_test.sh BUILD-DIR EXAMPLES-DIR
set -uo pipefail
build=$1
examples=$2
. "$(dirname "$0")/thumbnail_common.sh"
fail() { echo "THUMBNAIL SERVICE FAILED: $*"; exit 1; }
for tool in gdbus dbus-run-session update-mime-database; do
    command -v $tool >/dev/null || fail "$tool is not installed"
done
[ -x /usr/lib/x86_64-linux-gnu/tumbler-1/tumblerd ] || ls /usr/lib/*/tumbler-1/tumblerd >/dev/null 2>&1 ||
    fail "tumbler is not installed"
install_for_service "$build" "$examples"
uri="file://$scratch/sample.msh"
export HOME=$scratch/home XDG_CACHE_HOME=$scratch/home/.cache XDG_CONFIG_HOME=$scratch/home/.config
export XDG_DATA_DIRS="$prefix/share:/usr/share" PATH="$prefix/bin:$PATH"
unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR

# Queue the file as a file manager does, and wait for the thumbnail in the cache.
md5=$(printf '%s' "$uri" | md5sum | cut -d' ' -f1)
thumbnail=$XDG_CACHE_HOME/thumbnails/normal/$md5.png
# shellcheck disable=SC2016
dbus-run-session -- bash -c '
    uri=$1 thumbnail=$2
    gdbus monitor --session --dest org.freedesktop.thumbnails.Thumbnailer1 >"$HOME/signals" 2>&1 &
    monitor=$!
    gdbus call --session --dest org.freedesktop.thumbnails.Thumbnailer1 \
        --object-path /org/freedesktop/thumbnails/Thumbnailer1 \
        --method org.freedesktop.thumbnails.Thumbnailer1.Queue \
        "[\"$uri\"]" "[\"model/x-tessaro-mesh\"]" normal default "uint32 0" || exit 1
    for _ in $(seq 600); do
        [ -s "$thumbnail" ] && break
        sleep 0.1
    done
    sleep 0.3
    kill $monitor
' bash "$uri" "$thumbnail" >"$scratch/session.log" 2>&1 ||
    fail "the service did not take the request: $(cat "$scratch/session.log")"
[ -s "$thumbnail" ] ||
    fail "tumbler made no thumbnail ($thumbnail); what it said: $(grep -iE -A2 'error|ready|finished' "$HOME/signals")"
wrong=$(check_thumbnail_look "$thumbnail" 128) || fail "the thumbnail: $wrong"
echo "thumbnail service passed: tumbler made $(wc -c <"$thumbnail") bytes of PNG"
