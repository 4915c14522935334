"""The Python package: arrays against a plain reading of the text, round
trips, faults, argument checks and meshio, as a script's author meets them."""
import os
import pathlib
import threading
import time

import numpy as np
import pytest

import tessaro

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def plain_reading(text):
    """The file as the format describes it, read line by line with no code
    of the package: points in file order, each triangle's numbers resolved
    through a table that keeps what earlier groups left, the origin added as
    a point the first time a number nobody wrote is named."""
    lines = [line.strip() for line in text.splitlines()]
    points, triangles, groups = [], [], []
    table = {}
    origin = None
    i = 0
    while i < len(lines):
        if not lines[i].startswith("GEOM "):
            i += 1
            continue
        fields = lines[i][5:].replace(";", " ").split(" ", 2)
        vertices, count = int(fields[0]), int(fields[1])
        groups.append((fields[2].strip() if len(fields) > 2 else "", len(triangles), count))
        for k in range(vertices):
            table[k] = len(points)
            points.append([np.float32(float(x)) for x in lines[i + 1 + k].split()])
        for k in range(count):
            row = []
            for number in map(int, lines[i + 1 + vertices + k].split()[:3]):
                if number not in table:
                    if origin is None:
                        origin = len(points)
                        points.append([np.float32(0)] * 3)
                    row.append(origin)
                else:
                    row.append(table[number])
            triangles.append(row)
        i += 1 + vertices + count
    return np.array(points, dtype=np.float32).reshape(-1, 3), np.array(triangles, dtype=np.int64).reshape(-1, 3), groups


def test_arrays_are_the_files_own_numbers(tmp_path):
    # The second group names its own vertices, one the first group left at
    # number 3, and number 7, which no group wrote.
    text = ("GEOM 4 2;first part\n0.1 0.2 0.3\n1e3 -2.5 3\n-7 8 9.125\n4 5 6\n0 1 2\n2 3 0\n"
            "not a header\n"
            "GEOM 3 2\n10 11 12\n13 14 15\n16.5 17 1e-7\n0 1 3\n2 7 1\n")
    path = tmp_path / "groups.msh"
    path.write_text(text)
    mesh = tessaro.read(path)
    points, triangles, groups = plain_reading(text)
    assert mesh.points.dtype == np.float32 and mesh.triangles.dtype == np.int64
    assert np.array_equal(mesh.points, points)
    assert np.array_equal(mesh.triangles, triangles)
    assert [tuple(g) for g in mesh.groups] == groups
    assert mesh.groups[0].name == "first part" and mesh.groups[1].name == ""
    # The numbers resolved by hand: group 2's vertices are points 4 to 6, the origin point 7.
    assert mesh.triangles[2:].tolist() == [[4, 5, 3], [6, 7, 5]]


@pytest.mark.parametrize("name", ["sample.msh", "cube.msh", "groups.msh", "annotated.msh"])
def test_the_examples_read_as_plain_text_says(name):
    text = (EXAMPLES / name).read_text()
    mesh = tessaro.read(EXAMPLES / name)
    points, triangles, groups = plain_reading(text)
    assert np.array_equal(mesh.points, points)
    assert np.array_equal(mesh.triangles, triangles)
    assert [(g.first, g.count) for g in mesh.groups] == [(g[1], g[2]) for g in groups]


def random_mesh(seed, groups):
    rng = np.random.default_rng(seed)
    points = rng.normal(scale=rng.choice([1e-3, 1.0, 1e6]), size=(400, 3)).astype(np.float32)
    triangles = np.array([rng.choice(400, size=3, replace=False) for _ in range(700)], dtype=np.int64)
    cuts = sorted(rng.choice(np.arange(1, 700), size=groups - 1, replace=False)) if groups > 1 else []
    bounds = [0, *cuts, 700]
    named = [(f"part {k}", int(bounds[k]), int(bounds[k + 1] - bounds[k])) for k in range(groups)]
    return points, triangles, named


@pytest.mark.parametrize("seed,groups", [(1, 1), (2, 3), (3, 7)])
def test_a_written_file_reads_back_and_writes_again_bit_for_bit(tmp_path, seed, groups):
    points, triangles, named = random_mesh(seed, groups)
    first, second = tmp_path / "first.msh", tmp_path / "second.msh"
    tessaro.write(first, points, triangles, named)
    mesh = tessaro.read(first)
    # The converter joins and orders, so the arrays are the same surface:
    # every triangle's corners, as positions, in the same group.
    def corners(p, t):
        return sorted(tuple(sorted(tuple(p[i].tolist()) for i in row)) for row in t)
    assert corners(mesh.points, mesh.triangles) == corners(points, triangles)
    assert sorted({g.name for g in mesh.groups}) == sorted({name for name, _, _ in named})
    for name, first_row, count in named:
        written = [g for g in mesh.groups if g.name == name]
        rows = np.concatenate([mesh.triangles[g.first:g.first + g.count] for g in written])
        assert corners(mesh.points, rows) == corners(points, triangles[first_row:first_row + count])
    tessaro.write(second, mesh.points, mesh.triangles, mesh.groups)
    assert first.read_bytes() == second.read_bytes()


@pytest.mark.parametrize("name", ["sample.msh", "cube.msh", "groups.msh"])
def test_the_examples_round_trip_bit_for_bit_once_written(tmp_path, name):
    mesh = tessaro.read(EXAMPLES / name)
    tessaro.write(tmp_path / "a.msh", mesh.points, mesh.triangles, mesh.groups)
    again = tessaro.read(tmp_path / "a.msh")
    tessaro.write(tmp_path / "b.msh", again.points, again.triangles, again.groups)
    assert (tmp_path / "a.msh").read_bytes() == (tmp_path / "b.msh").read_bytes()


@pytest.mark.parametrize("text,line,words", [
    ("GEOM 3 1\n0 0 0\nx 1 1\n0 1 2\n", 3, "is not a number"),
    ("GEOM 3 1\n0 0 0\n1 1\n2 2 2\n0 1 2\n", 3, "too few fields"),
    ("GEOM 3 1\n0 0 0\n1 1 1\n2 2 2\n0 1 100001\n", 5, "out of range"),
    ("GEOM 3 2\n0 0 0\n1 1 1\n2 2 2\n0 1 2\n", 5, ""),
    ("GEOM 3 1\n0 0 0\n1e39 0 0\n2 2 2\n0 1 2\n", 3, ""),
    ("no mesh here\n", 0, "holds no mesh"),
    ("$MeshFormat\n2.2 0 8\n$EndMeshFormat\n", 0, "Gmsh"),
])
def test_a_bad_file_is_a_mesh_error_with_its_line(tmp_path, text, line, words):
    path = tmp_path / "bad.msh"
    path.write_text(text)
    with pytest.raises(tessaro.MeshError) as caught:
        tessaro.read(path)
    error = caught.value
    assert isinstance(error, ValueError)
    assert error.path == str(path) and error.line == line
    assert words in str(error)
    if line:
        assert str(error).startswith(f"Line {line}: ")


def test_missing_files_folders_and_pipes(tmp_path):
    with pytest.raises(FileNotFoundError):
        tessaro.read(tmp_path / "none.msh")
    with pytest.raises(tessaro.MeshError, match="is a folder"):
        tessaro.read(tmp_path)
    fifo = tmp_path / "pipe.msh"
    os.mkfifo(fifo)
    with pytest.raises(tessaro.MeshError, match="not a regular file"):
        tessaro.read(fifo)
    points, triangles, _ = random_mesh(4, 1)
    with pytest.raises(OSError, match="will not write to .*: it is a named pipe"):
        tessaro.write(fifo, points, triangles)
    with pytest.raises(OSError, match="cannot write"):
        tessaro.write(tmp_path / "no folder" / "out.msh", points, triangles)


@pytest.mark.parametrize("points,triangles,groups,error,argument", [
    (np.zeros((3, 3), dtype=np.int32), [[0, 1, 2]], None, TypeError, "points"),
    (np.zeros((3, 2)), [[0, 1, 2]], None, ValueError, "points"),
    ([[0, 0, 0], [1, 0, np.nan], [0, 1, 0]], [[0, 1, 2]], None, ValueError, "points"),
    ([[0, 0, 0], [1, 0, np.inf], [0, 1, 0]], [[0, 1, 2]], None, ValueError, "points"),
    ([[0, 0, 0], [1e300, 0, 0], [0, 1, 0]], [[0, 1, 2]], None, ValueError, "points"),
    (np.eye(3), [[0.0, 1.0, 2.0]], None, TypeError, "triangles"),
    (np.eye(3), [[0, 1]], None, ValueError, "triangles"),
    (np.eye(3), [[0, 1, 3]], None, ValueError, "triangles"),
    (np.eye(3), [[0, -1, 2]], None, ValueError, "triangles"),
    (np.eye(3), np.zeros((0, 3), dtype=np.int64), None, ValueError, "triangles"),
    (np.eye(3), [[0, 1, 2]] * 2, [("a", 0, 1)], ValueError, "groups"),
    (np.eye(3), [[0, 1, 2]] * 2, [("a", 0, 1), ("b", 0, 1)], ValueError, "groups"),
    (np.eye(3), [[0, 1, 2]] * 2, [(1, 0, 2)], TypeError, "groups"),
    (np.eye(3), [[0, 1, 2]] * 2, [("a", 0)], TypeError, "groups"),
])
def test_wrong_arguments_are_named_and_nothing_is_written(tmp_path, points, triangles, groups, error, argument):
    path = tmp_path / "out.msh"
    with pytest.raises(error, match=f"^{argument}: "):
        tessaro.write(path, points, triangles, groups)
    assert not path.exists()


def test_reading_lets_other_threads_run(tmp_path):
    # About 60 MB in 80 large groups, so nearly all of the call is the read
    # itself: a thread holding the interpreter's lock for it would leave this
    # one standing still for all but a few milliseconds.
    vertices = "".join(f"{k}.5 {k % 7}.25 -{k % 13}.125\n" for k in range(16000))
    triangles = "".join(f"{k % 16000} {(k + 1) % 16000} {(k + 2) % 16000}\n" for k in range(32000))
    path = tmp_path / "large.msh"
    path.write_text(("GEOM 16000 32000\n" + vertices + triangles) * 80)

    def steps_for(seconds):
        steps, end = 0, time.perf_counter() + seconds
        while time.perf_counter() < end:
            steps += 1
        return steps / seconds

    alone = steps_for(0.05)
    reading, done = threading.Event(), threading.Event()

    def read():
        reading.set()
        tessaro.read(path)
        done.set()

    reader = threading.Thread(target=read)
    reader.start()
    reading.wait()
    steps = 0
    started = time.perf_counter()
    while not done.is_set():
        time.perf_counter()
        steps += 1
    elapsed = time.perf_counter() - started
    reader.join()
    assert elapsed > 0.03, "the read was too quick to tell"
    assert steps / elapsed > 0.15 * alone, f"{steps} steps in {elapsed:.3f} s beside the read, {alone:.0f}/s alone"


def test_meshio_reads_and_writes_tessaro_meshes_and_gmsh_stays_gmsh(tmp_path, capsys):
    meshio = pytest.importorskip("meshio")
    mesh = meshio.read(EXAMPLES / "sample.msh")
    ours = tessaro.read(EXAMPLES / "sample.msh")
    assert np.array_equal(mesh.points, ours.points)
    assert np.array_equal(mesh.cells_dict["triangle"], ours.triangles)
    assert list(mesh.cell_sets) == [g.name for g in ours.groups]
    written = tmp_path / "through meshio.msh"
    meshio.write(written, mesh, file_format="tessaro")
    again = tessaro.read(written)
    assert [g.name for g in again.groups] == [g.name for g in ours.groups]
    assert len(again.triangles) == len(ours.triangles)

    gmsh = tmp_path / "gmsh.msh"
    meshio.write(gmsh, meshio.Mesh(np.eye(3), [("triangle", np.array([[0, 1, 2]]))]), file_format="gmsh22",
                 binary=False)
    read = meshio.read(gmsh)
    assert any(key.startswith("gmsh:") for key in read.cell_data)
    capsys.readouterr()


def render_program(*options, tmp_path):
    """tessaro-render's picture, as a PPM it writes and plain Python reads."""
    import subprocess
    out = tmp_path / "picture.ppm"
    program = os.environ.get("TESSARO_RENDER", str(pathlib.Path(tessaro.__file__).parents[2] / "tessaro-render"))
    subprocess.run([program, *options, str(out)], check=True, capture_output=True,
                   env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    data = out.read_bytes()
    fields = data.split(maxsplit=4)
    assert fields[0] == b"P6" and fields[3] == b"255"
    width, height = int(fields[1]), int(fields[2])
    return np.frombuffer(fields[4], dtype=np.uint8, count=width * height * 3).reshape(height, width, 3)


@pytest.mark.parametrize("options,kwargs", [
    (["--fit"], dict(fit=True)),
    (["--size", "800x700"], dict()),
    (["--show", "--zoom", "3", "--up", "2", "--right", "-5", "--size", "500x600"],
     dict(view="show", zoom=3, up=2, right=-5, size=(500, 600))),
    (["--group", "1", "--fit"], dict(group=1, fit=True, size=(441, 577))),
    (["--3d", "--pitch", "4", "--yaw", "-3", "--zoom", "2"], dict(view="3d", pitch=4, yaw=-3, zoom=2, size=(267, 267))),
    (["--shaded", "--size", "300x200"], dict(view="shaded", size=(300, 200))),
    (["--shaded", "--pitch", "7", "--size", "120x160"], dict(view="shaded", pitch=7, size=(120, 160))),
])
def test_pictures_are_tessaro_renders_pixel_for_pixel(tmp_path, options, kwargs):
    if "size" not in kwargs and "--size" not in options:
        options = [*options, "--size", "800x700"]
    expected = render_program(*options, str(EXAMPLES / "sample.msh"), tmp_path=tmp_path)
    picture = tessaro.render(EXAMPLES / "sample.msh", **kwargs)
    assert picture.dtype == np.uint8 and picture.shape == expected.shape
    assert np.array_equal(picture, expected)


@pytest.mark.parametrize("kwargs,error,argument", [
    (dict(view="wire"), ValueError, "view"),
    (dict(size=(0, 10)), ValueError, "size"),
    (dict(size=800), TypeError, "size"),
    (dict(zoom=501), ValueError, "zoom"),
    (dict(zoom=2.5), TypeError, "zoom"),
    (dict(pitch=3), ValueError, "pitch"),
    (dict(view="3d", yaw=11), ValueError, "yaw"),
    (dict(view="shaded", group=0), ValueError, "group"),
    (dict(fit=True, zoom=2), ValueError, "fit"),
])
def test_wrong_picture_options_are_named(kwargs, error, argument):
    with pytest.raises(error, match=f"^{argument}: "):
        tessaro.render(EXAMPLES / "sample.msh", **kwargs)


def test_a_picture_of_a_bad_file_is_its_fault(tmp_path):
    path = tmp_path / "bad.msh"
    path.write_text("GEOM 3 1\n0 0 0\n1 1\n2 2 2\n0 1 2\n")
    with pytest.raises(tessaro.MeshError) as caught:
        tessaro.render(path, fit=True)
    assert caught.value.line == 3
    with pytest.raises(FileNotFoundError):
        tessaro.render(tmp_path / "none.msh")


@pytest.mark.parametrize("origin", ["in the first half", "only in the second half", "nowhere"])
def test_a_large_file_read_on_both_cores_is_numbered_as_one_read_numbers_it(tmp_path, origin):
    # Over the size at which the reader splits a file: groups that name
    # vertices earlier groups left behind, across the middle too, and the
    # origin (a number no group wrote) first named where the case says.
    def run(named_origin):
        groups = []
        for k in range(7000):
            vertices = 4 if k % 3 == 1 else 6  # groups of 4 name numbers 4 and 5 that the group before left
            lines = [f"GEOM {vertices} 4;g{k}"]
            lines += [f"{k}.{j} {j * 0.5} -{k % 17}.25" for j in range(vertices)]
            lines += ["0 1 2", "2 3 4", "4 5 0", "1 3 99" if named_origin and k == 3500 else "1 3 5"]
            groups.append("\n".join(lines) + "\n")
        return "".join(groups)

    plain, named = run(False), run(True)
    runs = {"in the first half": [named] + [plain] * 11, "only in the second half": [plain] * 11 + [named],
            "nowhere": [plain] * 12}[origin]
    text = "".join(runs)
    assert len(text) > 5 << 20
    path = tmp_path / "large.msh"
    path.write_text(text)
    mesh = tessaro.read(path)
    points, triangles, groups = plain_reading(text)
    assert np.array_equal(mesh.points, points)
    assert np.array_equal(mesh.triangles, triangles)
    assert [tuple(g) for g in mesh.groups] == groups
