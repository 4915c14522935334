// Fontconfig writes a cache for each font folder whose cache is missing or
// out of date, into the first cache folder it may write (the system's, for
// the superuser), and prints an error for each where it may write none.
// Where any cache is missing or stale, this makes a configuration of our own
// with the system's rules and cache folders, whose font folders are only
// those with caches in order; the fonts of the others are read one by one,
// with no cache, so nothing is written and nothing said. Where all are in
// order (as after a package's install) it changes nothing. Call it before
// the toolkit starts.
#pragma once

void useFontsWithoutWritingCaches();
