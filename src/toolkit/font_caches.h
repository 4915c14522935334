// Fontconfig writes a cache for each font folder whose cache is missing or
// out of date, into the first cache folder it may write (the system's, for
// the superuser), and prints an error for each where it may write none.
// Where any cache is missing or stale, this finds the fonts by reading them
// into a configuration of our own that has the system's rules but no font or
// cache folder, so nothing is written and nothing said. Where all are in
// order (as after a package's install) it changes nothing. Call it before
// the toolkit starts.
#pragma once

void useFontsWithoutWritingCaches();
