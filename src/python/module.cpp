// The C++ half of the Python package `tessaro`: the project's reader and the
// converter's writer with numpy arrays on the Python side. The package's
// __init__.py gives them their Python faces.
#include "cli/messages.h"
#include "cli/output_file.h"
#include "convert/group_building.h"
#include "convert/msh_output.h"
#include "convert/weld.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_writer.h"
#include "python/filled_array.h"
#include "render/constants.h"
#include "render/mesh_picture.h"
#include "render/shaded_picture.h"
#include "toolkit/toolkit_environment.h"

#include <QGuiApplication>
#include <QImage>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <unistd.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <vector>

namespace py = pybind11;

namespace {

// Table entries a triangle may name: as many as Quick draw's table holds.
constexpr std::size_t kTableSize = kPanelTableSize;

using pyarrays::FilledArray;

// The first `size` values as numpy's rows of 3, which unmaps them when done.
template <typename T> py::array_t<T> releaseToNumpy(pyarrays::FilledArray<T>& array, std::size_t size)
{
    auto* mapping = new typename pyarrays::FilledArray<T>::Mapping(array.release(size));
    py::capsule owner(mapping, [](void* m) {
        const auto* held = static_cast<typename pyarrays::FilledArray<T>::Mapping*>(m);
        ::munmap(held->at, held->bytes);
        delete held;
    });
    const auto rows = static_cast<py::ssize_t>(size / 3);
    return py::array_t<T>({rows, py::ssize_t{3}}, {py::ssize_t{3 * sizeof(T)}, py::ssize_t{sizeof(T)}},
                          static_cast<T*>(mapping->at), owner);
}

// Where a part writes in a FilledArray, three values at a time.
template <typename T> class Cursor {
public:
    Cursor(FilledArray<T>& array, bool later)
        : at_(array.data() + (later ? array.room() : 0)), first_(at_), end_(at_ + array.room())
    {
    }
    void push(T a, T b, T c)
    {
        if (end_ - at_ < 3) [[unlikely]]
            throw std::length_error("the file grew while it was read");
        at_[0] = a;
        at_[1] = b;
        at_[2] = c;
        at_ += 3;
    }
    std::size_t size() const { return static_cast<std::size_t>(at_ - first_); }
    T* first() { return first_; }

private:
    T* at_;
    T* first_;
    T* end_;
};

// Both parts' arrays. A file of `bytes` holds at most a vertex or a triangle
// every 6 bytes ("0 0 0" and a line end), and one origin.
struct Arrays {
    explicit Arrays(std::uint64_t bytes) : points(3 * (bytes / 6 + 1)), triangles(3 * (bytes / 6 + 1)) {}
    FilledArray<float> points;
    FilledArray<std::int64_t> triangles;
};

// Every vertex in file order, and every triangle by those numbers as the
// viewer's vertex table resolves them: a number names the last vertex read
// into its table entry, in this group or an earlier one, and an entry never
// written holds the origin, added as a point the first time one is named
// (as the converter's exports number them).
//
// A later part numbers its own vertices from 0 and keeps a number its part
// has not written as -(entry + 1); the join moves its values behind the first
// part's and resolves those numbers by the first part's table. Where one
// would need an origin the first part has not added, the origin would fall
// inside the later part: the join says so, and the file is read again on
// one thread.
class ArraysSink : public mesh::MeshSink {
public:
    struct Group {
        std::string name;
        std::int64_t first = 0, count = 0;
    };

    ArraysSink(Arrays& arrays, bool later)
        : arrays_(arrays), points_(arrays.points, later), triangles_(arrays.triangles, later), later_(later)
    {
    }

    mesh::ReadMode chooseMode(const mesh::GroupHeader&) override { return mesh::ReadMode::Triangles; }
    std::optional<mesh::ReadMode> everyGroup() const override { return mesh::ReadMode::Triangles; }
    void groupStarted(const mesh::GroupHeader& header) override
    {
        groups.push_back({mesh::headerNameOf(header.text), static_cast<std::int64_t>(triangles_.size() / 3), header.triangleCount});
    }
    void tableVertex(std::size_t entry, const mesh::Vertex& v) override
    {
        slots_[entry] = static_cast<std::int64_t>(points_.size() / 3);
        points_.push(v.x, v.y, v.z);
    }
    void fullTriangle(std::size_t a, std::size_t b, std::size_t c) override
    {
        triangles_.push(numberOf(a), numberOf(b), numberOf(c));
    }
    std::unique_ptr<mesh::MeshSink> laterPart() override
    {
        return later_ || points_.size() != 0 ? nullptr : std::make_unique<ArraysSink>(arrays_, true);
    }
    void joinLater(mesh::MeshSink& laterPart) override
    {
        auto& later = static_cast<ArraysSink&>(laterPart);
        const auto pointBase = static_cast<std::int64_t>(points_.size() / 3);
        const std::size_t triangleBase = triangles_.size();
        // Resolved before the move: the later part's values lie where it wrote them.
        std::int64_t* numbers = later.triangles_.first();
        for (std::size_t i = 0; i < later.triangles_.size(); ++i) {
            const std::int64_t n = numbers[i];
            if (n >= 0)
                numbers[i] = n + pointBase;
            else if (const std::int64_t resolved = slots_[static_cast<std::size_t>(-n - 1)]; resolved >= 0)
                numbers[i] = resolved;
            else if (origin_ >= 0)
                numbers[i] = origin_;
            else
                needsOneThread = true;
        }
        arrays_.points.closeUp(points_.size(), later.points_.size());
        arrays_.triangles.closeUp(triangleBase, later.triangles_.size());
        joinedPoints_ = later.points_.size();
        joinedTriangles_ = later.triangles_.size();
        for (Group g : later.groups) {
            g.first += static_cast<std::int64_t>(triangleBase / 3);
            groups.push_back(std::move(g));
        }
    }

    std::size_t pointValues() const { return points_.size() + joinedPoints_; }
    std::size_t triangleValues() const { return triangles_.size() + joinedTriangles_; }

    std::vector<Group> groups;
    bool needsOneThread = false;

private:
    std::int64_t numberOf(std::size_t entry)
    {
        if (slots_[entry] >= 0)
            return slots_[entry];
        if (later_)
            return -static_cast<std::int64_t>(entry) - 1;
        if (origin_ < 0) {
            origin_ = static_cast<std::int64_t>(points_.size() / 3);
            points_.push(0.0f, 0.0f, 0.0f);
        }
        return origin_;
    }

    Arrays& arrays_;
    Cursor<float> points_;
    Cursor<std::int64_t> triangles_;
    bool later_;
    std::size_t joinedPoints_ = 0, joinedTriangles_ = 0;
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

// A missing MESH is FileNotFoundError, a Gmsh file a MeshError; else its
// size when it has one (the reader refuses what is no regular file).
std::uint64_t checkedInput(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str()); // FileNotFoundError, by errno
        throw py::error_already_set();
    }
    if (const std::optional<std::string> foreign = cli::foreignMesh(path))
        raiseMeshError(*foreign + ".", path, 0);
    return info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

py::tuple readMesh(const std::string& path)
{
    const std::uint64_t size = checkedInput(path);
    std::optional<Arrays> arrays;
    std::optional<ArraysSink> sink;
    std::optional<mesh::ReadFault> fault;
    {
        py::gil_scoped_release released;
        mesh::VertexTable table(kTableSize);
        // A large file on both cores; read again on one in the rare case the
        // parts cannot be joined as one read would number them.
        for (const bool split : {true, false}) {
            sink.reset();
            arrays.emplace(size);
            sink.emplace(*arrays, false);
            mesh::MeshGroupReader reader(&table);
            // Its reading threads only fill arrays: more workers pay.
            reader.setParseAhead(mesh::MeshGroupReader::ReadAhead::WherePaid, 0, 6);
            // The later part's values cost more (pages of their own, then the
            // move behind the first part's): it takes the smaller share.
            if (split)
                reader.setSplit(mesh::MeshGroupReader::kSplitFrom, size / 20 * 11);
            else
                reader.setSplit(0);
            fault = reader.read(path, *sink);
            if (!sink->needsOneThread)
                break;
        }
        if (!fault && sink->groups.empty())
            fault = mesh::holdsNoGroup(path);
    }
    if (fault)
        raiseMeshError(fault->message, path, fault->line);
    py::list groups;
    for (const ArraysSink::Group& g : sink->groups)
        groups.append(py::make_tuple(g.name, g.first, g.count));
    return py::make_tuple(releaseToNumpy(arrays->points, sink->pointValues()),
                          releaseToNumpy(arrays->triangles, sink->triangleValues()), groups);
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

// The toolkit, for the panels' captions: started once, offscreen, and kept
// to the end of the process, as an application object must outlive its use.
void startToolkit()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static ToolkitEnvironment environment;
    static int argc = 1;
    static char name[] = "tessaro";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    environment.started();
}

py::array_t<std::uint8_t> render(const std::string& path, const std::string& view, int width, int height, bool fit,
                                 int zoom, double up, double right, int pitch, int yaw, bool turned,
                                 std::int64_t group)
{
    checkedInput(path);
    QImage image;
    std::optional<mesh::ReadFault> fault;
    if (view == "shaded") {
        shaded::Request request;
        if (turned)
            request.camera = shaded::cameraFromAngles(pitch, yaw);
        request.width = width;
        request.height = height;
        request.transparent = false;
        py::gil_scoped_release released;
        shaded::Outcome outcome = shaded::render(path, request);
        image = std::move(outcome.image);
        fault = std::move(outcome.fault);
    } else {
        startToolkit();
        picture::Request request;
        request.view = view == "show" ? picture::View::Points
                       : view == "3d" ? picture::View::Oblique
                                      : picture::View::Wireframe;
        request.zoom = zoom;
        request.up = up;
        request.right = right;
        request.pitch = pitch;
        request.yaw = yaw;
        request.group = group;
        request.width = width;
        request.height = height;
        request.fit = fit;
        picture::Outcome outcome;
        {
            py::gil_scoped_release released;
            bool found = false;
            fault = mesh::findFirstGroup(path, found);
            if (!fault && !found)
                fault = mesh::holdsNoGroup(path);
            if (!fault) {
                outcome = picture::render(path, request);
                image = std::move(outcome.image);
                fault = std::move(outcome.fault);
            }
        }
        if (!fault && image.isNull()) {
            const QSize least = picture::minimumSize(request.view);
            throw py::value_error("size: this view needs at least " + std::to_string(least.width()) + " x " +
                                  std::to_string(least.height()) + " pixels");
        }
    }
    if (fault)
        raiseMeshError(fault->message, path, fault->line);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    py::array_t<std::uint8_t> pixels({py::ssize_t{rgb.height()}, py::ssize_t{rgb.width()}, py::ssize_t{3}});
    auto* to = pixels.mutable_data();
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(to + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgb.width()) * 3, rgb.constScanLine(y),
                    static_cast<std::size_t>(rgb.width()) * 3);
    return pixels;
}

} // namespace

PYBIND11_MODULE(_tessaro, m)
{
    m.doc() = "The C++ half of tessaro; use the package tessaro.";
    m.def("read", &readMesh, py::arg("path"));
    m.def("write", &writeMesh, py::arg("path"), py::arg("points"), py::arg("triangles"), py::arg("groups"));
    m.def("render", &render, py::arg("path"), py::arg("view"), py::arg("width"), py::arg("height"), py::arg("fit"),
          py::arg("zoom"), py::arg("up"), py::arg("right"), py::arg("pitch"), py::arg("yaw"), py::arg("turned"),
          py::arg("group"));
    m.attr("most_triangles") = convert::kMostTriangles;
}
