// Every command allocates the same few megabytes (the reader's block buffer
// and vertex tables, the drawing's tables and pictures) and frees them when
// it ends. By default the C library hands such blocks back to the kernel and
// each command faults them in again, page by page, which cost about a quarter
// of a 3D redraw of a 1M-triangle mesh. Called once at start, before any
// thread, this keeps freed blocks of up to a few megabytes in the process for
// the next command, in at most two arenas whatever the number of cores, so
// that what is kept stays bounded.
#pragma once

void keepFreedMemoryForReuse();
