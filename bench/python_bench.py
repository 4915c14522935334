"""The Python package against itself and meshio, as a script uses them.

    python3 python_bench.py WHAT MESH [OBJ]

Prints one figure for tessaro_bench: WHAT is "read" (median milliseconds
of tessaro.read of MESH), "memory" (peak resident memory that read adds to
the process, over the arrays' own bytes), "write" (median milliseconds of
tessaro.write of MESH's arrays), "meshio-read" (meshio.read of OBJ, the same
mesh) or "meshio-write" (meshio.write of MESH's arrays as OBJ). Each figure
uses what it made, so nothing measured is dropped unseen.
"""
import os
import resource
import statistics
import sys
import tempfile
import time

import numpy as np

import tessaro


def median_ms(action, runs):
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        action()
        times.append((time.perf_counter() - started) * 1000)
    return statistics.median(times)


def main():
    what, mesh = sys.argv[1], sys.argv[2]
    checksum = 0.0
    if what == "read":
        def read():
            nonlocal checksum
            m = tessaro.read(mesh)
            checksum += float(m.points[-1, 0]) + int(m.triangles[-1, 2])
        print(f"{median_ms(read, 5):.1f}")
    elif what == "memory":
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        m = tessaro.read(mesh)
        added = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before  # KB
        checksum += float(m.points.sum(dtype=np.float64))
        print(f"{added * 1024 / (m.points.nbytes + m.triangles.nbytes):.3f}")
    else:
        m = tessaro.read(mesh)
        with tempfile.TemporaryDirectory() as folder:
            if what == "write":
                out = os.path.join(folder, "out.msh")
                print(f"{median_ms(lambda: tessaro.write(out, m.points, m.triangles, m.groups), 3):.1f}")
                checksum += os.path.getsize(out)
            elif what == "meshio-read":
                import meshio

                def read():
                    nonlocal checksum
                    checksum += len(meshio.read(sys.argv[3]).points)
                print(f"{median_ms(read, 1):.1f}")
            elif what == "meshio-write":
                import meshio
                out = os.path.join(folder, "out.obj")
                mio = meshio.Mesh(m.points, [("triangle", m.triangles)])
                print(f"{median_ms(lambda: meshio.write(out, mio), 1):.1f}")
                checksum += os.path.getsize(out)
    # The work must be used; this goes where no figure is read.
    print(f"checksum {checksum}", file=sys.stderr)


if __name__ == "__main__":
    main()
