// The C++ half of the Python package `tessaro`: the project's reader and the
// converter's writer with numpy arrays on the Python side. The package's
// __init__.py gives them their Python faces.
#include "cli/messages.h"
#include "cli/output_file.h"
#include "convert/group_building.h"
#include "convert/msh_output.h"
#include "convert/weld.h"
#include "mesh/mesh_reader.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace py = pybind11;

namespace {

// Table entries a triangle may name, as the viewer's Quick draw holds them.
constexpr std::size_t kTableSize = 100001;

// Every vertex in file order, and every triangle by those numbers as the
// viewer's vertex table resolves them: a number names the last vertex read
// into its table entry, in this group or an earlier one, and an entry never
// written holds the origin, added as a point the first time one is named
// (as the converter's exports number them).
class ArraysSink : public mesh::MeshSink {
public:
    struct Group {
        std::string name;
        std::int64_t first = 0, count = 0;
    };

    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Triangles; }
    void groupStarted(const mesh::GroupHeader& header) override
    {
        groups.push_back({nameOf(header.text), static_cast<std::int64_t>(triangles.size() / 3), header.triangleCount});
    }
    void tableVertex(std::size_t entry, const mesh::Vertex& v) override
    {
        slots_[entry] = static_cast<std::int64_t>(points.size() / 3);
        points.insert(points.end(), {v.x, v.y, v.z});
    }
    void fullTriangle(std::size_t a, std::size_t b, std::size_t c) override
    {
        triangles.insert(triangles.end(), {numberOf(a), numberOf(b), numberOf(c)});
    }

    std::vector<float> points;
    std::vector<std::int64_t> triangles;
    std::vector<Group> groups;

private:
    std::int64_t numberOf(std::size_t entry)
    {
        if (slots_[entry] >= 0)
            return slots_[entry];
        if (origin_ < 0) {
            origin_ = static_cast<std::int64_t>(points.size() / 3);
            points.insert(points.end(), {0.0f, 0.0f, 0.0f});
        }
        return origin_;
    }
    // The name after a header's counts, or "" when it has none.
    static std::string nameOf(std::string_view text)
    {
        std::string_view rest = text.substr(mesh::kHeaderTag.size());
        const std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos)
            return {};
        rest.remove_prefix(blank + 1);
        const int end = mesh::FindFieldEnd(rest);
        if (end == 0)
            return {};
        rest.remove_prefix(static_cast<std::size_t>(end));
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == ';'))
            rest.remove_prefix(1);
        return std::string(rest);
    }

    std::vector<std::int64_t> slots_ = std::vector<std::int64_t>(kTableSize, -1);
    std::int64_t origin_ = -1;
};

// tessaro.MeshError, which the package's __init__.py defines.
[[noreturn]] void raiseMeshError(const std::string& message, const std::string& path, std::int64_t line)
{
    const py::object type = py::module_::import("tessaro").attr("MeshError");
    const py::object error = type(message, path, line);
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

[[noreturn]] void raiseOSError(const std::string& message)
{
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

template <typename T> py::array_t<T> arrayOf(std::vector<T>&& values, py::ssize_t rows, py::ssize_t columns)
{
    // The vector moves into a capsule that the array keeps: no copy.
    auto* kept = new std::vector<T>(std::move(values));
    py::capsule owner(kept, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>({rows, columns}, {static_cast<py::ssize_t>(columns * sizeof(T)),
                                            static_cast<py::ssize_t>(sizeof(T))},
                          kept->data(), owner);
}

py::tuple readMesh(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str()); // FileNotFoundError, by errno
        throw py::error_already_set();
    }
    if (const std::optional<std::string> foreign = cli::foreignMesh(path))
        raiseMeshError(*foreign + ".", path, 0);
    ArraysSink sink;
    std::optional<mesh::ReadFault> fault;
    {
        py::gil_scoped_release released;
        mesh::VertexTable table(kTableSize);
        mesh::MeshGroupReader reader(&table);
        reader.setSplit(0); // the numbering of vertices follows the file from its start
        fault = reader.read(path, sink);
        if (!fault && sink.groups.empty())
            fault = mesh::holdsNoGroup(path);
    }
    if (fault)
        raiseMeshError(fault->message, path, fault->line);
    py::list groups;
    for (const ArraysSink::Group& g : sink.groups)
        groups.append(py::make_tuple(g.name, g.first, g.count));
    const auto pointCount = static_cast<py::ssize_t>(sink.points.size() / 3);
    const auto triangleCount = static_cast<py::ssize_t>(sink.triangles.size() / 3);
    return py::make_tuple(arrayOf(std::move(sink.points), pointCount, 3),
                          arrayOf(std::move(sink.triangles), triangleCount, 3), groups);
}

// Checked by __init__.py for shape, type and range; here only what it hands over.
void writeMesh(const std::string& path, py::array_t<float, py::array::c_style> points,
           py::array_t<std::int64_t, py::array::c_style> triangles, const py::list& groups)
{
    if (const std::optional<std::string> refusal = cli::outputRefusal(path))
        raiseOSError(*refusal + ".");
    convert::SourceMesh source;
    const auto pointRows = static_cast<std::size_t>(points.shape(0));
    const auto triangleRows = static_cast<std::size_t>(triangles.shape(0));
    source.points.resize(pointRows);
    const float* p = points.data();
    for (std::size_t i = 0; i < pointRows; ++i)
        source.points[i] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
    source.triangles.resize(triangleRows);
    const std::int64_t* t = triangles.data();
    for (std::size_t i = 0; i < triangleRows; ++i)
        for (int k = 0; k < 3; ++k)
            source.triangles[i][static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(t[3 * i + k]);
    for (const py::handle group : groups) {
        const py::tuple g = py::reinterpret_borrow<py::tuple>(group);
        source.objects.push_back({g[0].cast<std::string>(), g[1].cast<std::size_t>()});
    }
    std::optional<std::string> reason;
    {
        py::gil_scoped_release released;
        convert::weld(source);
        const convert::BuiltMesh built = convert::buildGroups(std::move(source));
        reason = convert::writeBuiltMesh(built, path);
    }
    if (reason)
        raiseOSError("cannot write \"" + path + "\": " + *reason + ".");
}

} // namespace

PYBIND11_MODULE(_tessaro, m)
{
    m.doc() = "The C++ half of tessaro; use the package tessaro.";
    m.def("read", &readMesh, py::arg("path"));
    m.def("write", &writeMesh, py::arg("path"), py::arg("points"), py::arg("triangles"), py::arg("groups"));
    m.attr("most_triangles") = convert::kMostTriangles;
}
