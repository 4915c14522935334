#!/usr/bin/env bash
# GNOME's thumbnail factory (the one Files uses), asked through its own
# library, makes a thumbnail of a mesh with our thumbnailer entry. It runs
# thumbnailers in a bubblewrap sandbox that sees only /usr of the machine, so
# the installed programs are laid over /usr/local in a mount namespace of
# this test's own; the machine's /usr/local is left untouched.
# Usage: gnome_thumbnail_test.sh BUILD-DIR EXAMPLES-DIR
set -uo pipefail
build=$1
examples=$2
here=$(dirname "$0")
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "GNOME THUMBNAILER FAILED: $*"; exit 1; }
python=/usr/bin/python3
$python -c 'import gi; gi.require_version("GnomeDesktop", "3.0")' 2>/dev/null ||
    fail "python3-gi and gir1.2-gnomedesktop-3.0 are not installed"
command -v bwrap >/dev/null || fail "bubblewrap is not installed"
# The factory's own sandbox, less its seccomp filter.
bwrap --ro-bind /usr /usr --symlink usr/lib /lib --symlink usr/lib64 /lib64 --symlink usr/bin /bin \
    --proc /proc --dev /dev --unshare-all --die-with-parent true 2>"${TMPDIR:-/tmp}/bwrap.$$" || {
    reason=$(cat "${TMPDIR:-/tmp}/bwrap.$$")
    rm -f "${TMPDIR:-/tmp}/bwrap.$$"
    skip "the thumbnail factory's sandbox (bubblewrap) cannot start on this machine: $reason"
}
rm -f "${TMPDIR:-/tmp}/bwrap.$$"
unshare --mount true 2>/dev/null || skip "no private mount namespace here (needs root) to lay the install over /usr/local"

. "$here/thumbnail_common.sh"
install_for_service "$build" "$examples"
cat >"$scratch/generate.py" <<'PY'
import sys
import gi
gi.require_version("GnomeDesktop", "3.0")
from gi.repository import GnomeDesktop
uri, mime, out = sys.argv[1:4]
factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
if not factory.can_thumbnail(uri, mime, 0):
    sys.exit("the factory knows no thumbnailer for " + mime)
picture = factory.generate_thumbnail(uri, mime, None)
picture.savev(out, "png", [], [])
PY
# shellcheck disable=SC2016
unshare --mount bash -c '
    mount --make-rprivate / && mount --bind "$1/prefix" /usr/local || exit 3
    export HOME=$1/home XDG_CACHE_HOME=$1/home/.cache XDG_DATA_DIRS=/usr/local/share:/usr/share
    export PATH=/usr/local/bin:$PATH G_MESSAGES_DEBUG=GnomeDesktop
    unset DBUS_SESSION_BUS_ADDRESS
    exec "$2" "$1/generate.py" "file://$1/sample.msh" model/x-tessaro-mesh "$1/thumbnail.png"
' bash "$scratch" "$python" >"$scratch/factory.log" 2>&1 || fail "the factory made no thumbnail: $(cat "$scratch/factory.log")"
grep -q 'About to launch script: bwrap' "$scratch/factory.log" ||
    fail "the factory ran the thumbnailer outside its sandbox: $(cat "$scratch/factory.log")"
wrong=$(check_thumbnail_look "$scratch/thumbnail.png" 128) || fail "the thumbnail: $wrong"
echo "GNOME thumbnail factory passed: a 128-pixel thumbnail made in its sandbox"
