#!/usr/bin/env python3
"""Writes the sample meshes in examples/. Run from the repository's top."""
import math

def torus_groups(columns_per_group=12, groups=4, rings=16, R=700.0, r=300.0, tilt=math.radians(35)):
    total = columns_per_group * groups
    out = []
    for g in range(groups):
        verts, tris = [], []
        for i in range(columns_per_group + 1):
            u = 2 * math.pi * (g * columns_per_group + i) / total
            for j in range(rings):
                v = 2 * math.pi * j / rings
                x = (R + r * math.cos(v)) * math.cos(u)
                y = (R + r * math.cos(v)) * math.sin(u)
                z = r * math.sin(v)
                # tilt about the X axis so every projection shows something
                y, z = y * math.cos(tilt) - z * math.sin(tilt), y * math.sin(tilt) + z * math.cos(tilt)
                verts.append((x, y, z))
        idx = lambda i, j: i * rings + (j % rings)
        for i in range(columns_per_group):
            for j in range(rings):
                p00, p10, p11, p01 = idx(i, j), idx(i + 1, j), idx(i + 1, j + 1), idx(i, j + 1)
                tris.append((p00, p10, p11))  # draws the edge along the ring
                tris.append((p00, p01, p11))  # draws the edge across it
        out.append((f"torus part {g}", verts, tris))
    return out

def write(path, groups, between=None):
    with open(path, "w", newline="\n") as f:
        for n, (name, verts, tris) in enumerate(groups):
            if between:
                f.write(between(n))
            f.write(f"GEOM {len(verts)} {len(tris)};{name}\n" if name else f"GEOM {len(verts)} {len(tris)}\n")
            for v in verts:
                f.write(" ".join(f"{c:.6g}" for c in v) + "\n")
            for t in tris:
                f.write(f"{t[0]} {t[1]} {t[2]}\n")

cube_v = [(x, y, z) for x in (-400, 400) for y in (-400, 400) for z in (-400, 400)]
cube_t = [(0, 1, 3), (0, 2, 3), (4, 5, 7), (4, 6, 7), (0, 4, 5), (0, 1, 5),
          (2, 6, 7), (2, 3, 7), (0, 2, 6), (0, 4, 6), (1, 3, 7), (1, 5, 7)]

write("examples/sample.msh", torus_groups())
write("examples/cube.msh", [(None, cube_v, cube_t)])
shifted = lambda dx: [(x + dx, y, z) for x, y, z in cube_v]
write("examples/groups.msh", [("left", shifted(-1000), cube_t), ("middle", cube_v, cube_t),
                             ("right", shifted(1000), cube_t)])
write("examples/annotated.msh",
      [("base", [(0, 0, 0), (600, 0, 0), (0, 600, 0), (0, 0, 600)], [(0, 1, 2), (0, 2, 3), (0, 3, 1)]),
       ("tip", [(0, 0, 600), (300, 300, 900), (-300, 300, 900)], [(0, 1, 2), (1, 2, 0)])],
      between=lambda n: ["Exported by hand.\nTwo tetrahedron-like pieces follow.\n\n",
                         "  note: the tip below names its vertices 0 to 2 again\n"][n])
