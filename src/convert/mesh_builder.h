// What our readers make of a source as they read it: points, triangles, the
// objects that name runs of them, and polygons to cut once every point is known.
#pragma once

#include "convert/import_mesh.h"
#include "convert/source_file.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace convert {

class MeshBuilder {
public:
    // `faceWord` says what the number of a face that cannot be cut counts
    // ("line", or "face" in a binary file).
    MeshBuilder(ImportResult& result, const char* faceWord) : result_(result), faceWord_(faceWord) {}

    std::size_t pointCount() const { return mesh_.points.size(); }
    void reservePoints(std::uint64_t n) { mesh_.points.reserve(static_cast<std::size_t>(n)); }
    void reserveTriangles(std::uint64_t n) { mesh_.triangles.reserve(static_cast<std::size_t>(n)); }
    void addPoint(float x, float y, float z, std::int64_t line)
    {
        if (mesh_.points.size() == UINT32_MAX) [[unlikely]]
            tooManyPoints(line);
        mesh_.points.push_back({x, y, z});
    }
    // A run of triangles named `name` begins here.
    void startObject(std::string_view name);
    // A face of `count` corners, each a point's number; `line` (or the face's
    // number in a binary file) names it if its cut fails. A polygon whose
    // corners are not all read yet is cut at the end.
    void addFace(const std::uint32_t* corners, std::size_t count, std::int64_t line)
    {
        if (count == 3) [[likely]] {
            mesh_.triangles.push_back({corners[0], corners[1], corners[2]});
            return;
        }
        addOtherFace(corners, count, line);
    }
    // Room for a soup of `triangles` triangles, each of three points of its
    // own, for `parts` to fill in place: the points, then the triangles, which
    // must name their points 3t, 3t + 1, 3t + 2. Nothing may be added before.
    std::pair<Point*, std::array<std::uint32_t, 3>*> placeSoup(std::size_t triangles, unsigned parts);
    void dropPoint() { ++result_.droppedPoints; }
    void dropLine() { ++result_.droppedLines; }
    // Cuts the polygons left, drops runs without triangles and hands the mesh
    // to the result.
    void finish();
    void setFaceWord(const char* word) { faceWord_ = word; }

private:
    [[noreturn]] static void tooManyPoints(std::int64_t line);
    void addOtherFace(const std::uint32_t* corners, std::size_t count, std::int64_t line);
    // Cuts the polygon at at_ into triangles, put at `into` or else appended.
    void cut(const std::uint32_t* corners, std::int64_t line, std::size_t into = SIZE_MAX);

    struct Polygon {
        std::size_t firstTriangle;
        std::size_t firstCorner;
        std::uint32_t corners;
        std::int64_t line;
    };
    ImportResult& result_;
    const char* faceWord_;
    SourceMesh mesh_;
    std::vector<Point> at_;
    std::vector<std::array<std::uint32_t, 3>> cut_;
    std::vector<Polygon> polygons_;
    std::vector<std::uint32_t> polygonCorners_;
};

} // namespace convert
