"""Tessaro's .msh meshes to and from numpy arrays.

A .msh file is a series of groups, each a header line "GEOM <vertices>
<triangles>", that many vertex lines "X Y Z" and that many triangle lines
"a b c" numbering the group's vertices from 0.

    >>> import tessaro
    >>> mesh = tessaro.read("part.msh")
    >>> mesh.points.shape, mesh.triangles.shape
    ((832, 3), (1536, 3))
    >>> tessaro.write("copy.msh", mesh.points, mesh.triangles, mesh.groups)

render() draws a file as tessaro-render does, into a numpy picture.

read() gives the points as float32 (exactly the floats the file spells),
the triangles as int64 indices into them (numpy's and meshio's usual index
type) and the groups in file order. write() takes the same and writes with
tessaro-convert's rules. A file that cannot be read raises MeshError with
the viewer's message; a missing one FileNotFoundError.
"""

import os
from collections import namedtuple

import numpy as np

__all__ = ["read", "write", "render", "Mesh", "Group", "MeshError"]


class MeshError(ValueError):
    """A .msh file that cannot be read.

    str(error) is the viewer's message, line included; .path is the file
    and .line the line it names (0 where the file could not be opened).
    """

    def __init__(self, message, path, line):
        super().__init__(message)
        self.path = path
        self.line = line


Group = namedtuple("Group", "name first count")
Group.__doc__ = """A group of a mesh: its name ("" where its header has
none) and its triangles, `count` of them from row `first` of the triangles."""

Mesh = namedtuple("Mesh", "points triangles groups")
Mesh.__doc__ = """A mesh as arrays: points (N x 3 float32), triangles
(M x 3 int64 rows into points) and groups (a list of Group in file order)."""

from . import _tessaro  # noqa: E402  (MeshError must exist first: the module raises it)


def read(path):
    """Reads a .msh file into arrays: a Mesh of points, triangles and groups.

    The points are every vertex of every group in file order, each the float
    the file spells. A triangle's numbers name its group's vertices as the
    viewer resolves them: a number past the group's vertices names the last
    vertex an earlier group left at that number, or the origin, which is then
    added once as a point of its own.

    Raises MeshError (a ValueError) with the viewer's message and the line
    for a file that is not a mesh or has a fault; FileNotFoundError for a
    path that does not exist. A folder, pipe or device is a MeshError.

    Example:
        mesh = tessaro.read("part.msh")
        print(len(mesh.points), "points,", len(mesh.triangles), "triangles")
    """
    points, triangles, groups = _tessaro.read(os.fsdecode(os.fspath(path)))
    return Mesh(points, triangles, [Group(*g) for g in groups])


def _points(points):
    array = np.asarray(points)
    if array.dtype.kind != "f":
        raise TypeError(f"points: floating-point coordinates are needed, not {array.dtype}")
    if array.ndim != 2 or array.shape[1] != 3:
        raise ValueError(f"points: an N x 3 array is needed, not one of shape {array.shape}")
    if not np.isfinite(array).all():
        raise ValueError("points: every coordinate must be finite (no NaN or infinity)")
    with np.errstate(over="ignore"):
        narrowed = np.ascontiguousarray(array, dtype=np.float32)
    if not np.isfinite(narrowed).all():
        raise ValueError("points: a coordinate is beyond single precision's range")
    return narrowed


def _triangles(triangles, point_count):
    array = np.asarray(triangles)
    if array.dtype.kind not in "iu":
        raise TypeError(f"triangles: integer indices are needed, not {array.dtype}")
    if array.ndim != 2 or array.shape[1] != 3:
        raise ValueError(f"triangles: an M x 3 array is needed, not one of shape {array.shape}")
    if len(array) == 0:
        raise ValueError("triangles: there is no triangle to write")
    if len(array) > _tessaro.most_triangles:
        raise ValueError(f"triangles: at most {_tessaro.most_triangles} can be written, not {len(array)}")
    low, high = array.min(), array.max()
    if low < 0 or high >= point_count:
        raise ValueError(f"triangles: indices must lie from 0 to {point_count - 1}, not {low} to {high}")
    return np.ascontiguousarray(array, dtype=np.int64)


def _groups(groups, triangle_count):
    if groups is None:
        return [("", 0)]
    kept = []
    expected = 0
    for group in groups:
        try:
            name, first, count = group
        except (TypeError, ValueError):
            raise TypeError("groups: each group is (name, first, count)") from None
        if not isinstance(name, str):
            raise TypeError(f"groups: a name is a str, not {type(name).__name__}")
        if int(first) != expected or int(count) < 0:
            raise ValueError(f"groups: each group must follow the one before it; {name!r} begins at "
                             f"{first} with {count} triangles where {expected} was next")
        kept.append((name, int(first)))
        expected += int(count)
    if expected != triangle_count:
        raise ValueError(f"groups: they hold {expected} triangles, not the {triangle_count} given")
    return kept


def write(path, points, triangles, groups=None):
    """Writes arrays as a .msh file any Tessaro program reads.

    points is N x 3 of floats (float64 is narrowed to float32), triangles
    M x 3 of integer indices into points, groups a list of (name, first,
    count) in order covering every triangle, or None for one unnamed run.
    The mesh is written as tessaro-convert writes one: vertices at the same
    position joined, each group cut to what the format allows and ordered so
    Quick draw shows most edges, each float in its shortest exact spelling.
    The file appears whole or not at all; a folder, pipe or device is
    refused.

    Raises TypeError or ValueError naming the argument for wrong shapes,
    types, NaN or infinite coordinates, indices out of range or groups that
    do not cover the triangles, before anything is written; OSError where
    the file cannot be written.

    Example:
        tessaro.write("tetra.msh", [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1.0]],
                      [[0, 1, 2], [0, 1, 3], [0, 2, 3], [1, 2, 3]])
    """
    path = os.fsdecode(os.fspath(path))
    points = _points(points)
    triangles = _triangles(triangles, len(points))
    _tessaro.write(path, points, triangles, _groups(groups, len(triangles)))


_VIEWS = ("quick", "show", "3d", "shaded")


def _whole(name, value, low, high):
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name}: a whole number is needed, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name}: a number from {low} to {high} is needed, not {value}")
    return int(value)


def render(path, size=(800, 700), view="quick", *, fit=False, zoom=1, up=0, right=0, pitch=None, yaw=None,
           group=None):
    """Draws a .msh file as tessaro-render draws it, into an array.

    Returns the picture as uint8, height x width x 3 (red, green, blue),
    pixel for pixel what tessaro-render writes for the same options:
    view "quick" (the wireframe, the default), "show" (every vertex as a red
    point), "3d" (the 3D view's oblique wireframe) or "shaded" (the object as
    a lit surface, on white). size is (width, height). fit chooses zoom and
    pan so the whole mesh shows; zoom (1 to 500), up and right (pan steps)
    set them yourself; pitch (0 to 10) and yaw (-10 to 10) turn the 3D and
    shaded views; group draws that group (numbered from 0) in green.

    Raises MeshError for a file that cannot be read, FileNotFoundError for a
    missing one, TypeError or ValueError naming an option that is wrong.

    Example:
        picture = tessaro.render("part.msh", fit=True)
        print(picture.shape)  # (700, 800, 3)
    """
    if view not in _VIEWS:
        raise ValueError(f"view: one of {', '.join(_VIEWS)} is needed, not {view!r}")
    try:
        width, height = size
    except (TypeError, ValueError):
        raise TypeError("size: (width, height) is needed") from None
    width, height = _whole("size", width, 1, 8192), _whole("size", height, 1, 8192)
    zoom = _whole("zoom", zoom, 1, 500)
    up, right = _whole("up", up, -10**9, 10**9), _whole("right", right, -10**9, 10**9)
    turned = pitch is not None or yaw is not None
    pitch = _whole("pitch", 0 if pitch is None else pitch, 0, 10)
    yaw = _whole("yaw", 0 if yaw is None else yaw, -10, 10)
    group = -1 if group is None else _whole("group", group, 0, 2**62)
    if turned and view not in ("3d", "shaded"):
        raise ValueError("pitch: the 3D and shaded views turn; this one does not")
    if view in ("3d", "shaded") and (up or right or group >= 0):
        raise ValueError("group: the 3D and shaded views have no pan and no group display")
    if view == "shaded" and zoom != 1:
        raise ValueError("zoom: the shaded view always shows the whole mesh")
    if fit and (zoom != 1 or up or right):
        raise ValueError("fit: it chooses zoom and pan itself")
    return _tessaro.render(os.fsdecode(os.fspath(path)), view, width, height, bool(fit), zoom, up, right, pitch,
                           yaw, turned, group)


def _register_with_meshio():
    """Makes meshio read and write Tessaro meshes: the format "tessaro" for
    .msh files, tried after meshio's own Gmsh reader, each group a cell set."""
    try:
        import meshio
    except ImportError:
        return

    def read_meshio(filename):
        try:
            mesh = read(filename)
        except (MeshError, OSError) as error:
            raise meshio.ReadError(str(error)) from error
        sets = {}
        for number, group in enumerate(mesh.groups):
            name = group.name if group.name and group.name not in sets else f"group {number}"
            sets[name] = [np.arange(group.first, group.first + group.count)]
        return meshio.Mesh(mesh.points, [("triangle", mesh.triangles)], cell_sets=sets)

    def write_meshio(filename, mesh, **kwargs):
        blocks = [block for block in mesh.cells if block.type == "triangle"]
        others = sorted({block.type for block in mesh.cells} - {"triangle"})
        if not blocks or others:
            raise meshio.WriteError("a Tessaro mesh holds triangles only"
                                    + (f", not {', '.join(others)}" if others else ""))
        offsets = np.cumsum([0] + [len(block.data) for block in mesh.cells])
        triangles = np.concatenate([block.data for block in blocks])
        # Cell sets that cut the triangles into runs, one after another, become the groups.
        runs = []
        for name, parts in (mesh.cell_sets or {}).items():
            indices = np.concatenate([np.asarray(part) + offsets[i] for i, part in enumerate(parts)
                                      if part is not None and mesh.cells[i].type == "triangle"] or [[]])
            if len(indices) and np.array_equal(indices, np.arange(indices[0], indices[0] + len(indices))):
                runs.append((int(indices[0]), name, len(indices)))
        runs.sort()
        groups = [(name, first, count) for first, name, count in runs]
        if sum(count for _, _, count in groups) != len(triangles) or any(
                first != sum(count for _, _, count in groups[:i]) for i, (_, first, _) in enumerate(groups)):
            groups = None
        write(filename, mesh.points, triangles, groups)

    meshio.register_format("tessaro", [".msh"], read_meshio, {"tessaro": write_meshio})


_register_with_meshio()
