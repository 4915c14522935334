// Which vector instructions the reader's 64-byte scans use, chosen once from
// what the processor offers: AVX2 (with POPCNT and BMI) where it has them,
// else SSE2, which every x86-64 processor has, else a byte-at-a-time way that
// runs anywhere. Every level finds the same bits; tests hold the faster ones
// to the portable one by forcing it on a processor that has them all.
#pragma once

namespace mesh {

enum class ScanLevel { Portable, Sse2, Avx2 };

// The fastest level this processor runs.
ScanLevel supportedScanLevel();
// The level a reader made now uses; the supported one unless set lower.
ScanLevel scanLevel();
// Readers made from now on use `level`, or the supported one where that is lower.
void setScanLevel(ScanLevel level);

} // namespace mesh
