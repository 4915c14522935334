/*
 * Collects points, triangles and object runs into one mesh as a reader feeds them in. A polygon
 * whose points are all present is cut at once; any other gets blank triangles as placeholders and
 * waits in polygons_ until finish() fills them. Objects are kept only as the index of their first
 * triangle, so triangles already placed must not move. finish() has to be the last call, because
 * it moves the mesh into the result.
 */
#include "convert/mesh_builder.h"

#include "convert/polygon_cut.h"
#include "convert/work_parts.h"

#include <algorithm>
#include <cstdint>

namespace convert {

void MeshBuilder::tooManyPoints(std::int64_t line)
{
    faultAt(line, "the file holds more than 4,294,967,295 vertices, more than a mesh can number");
}

std::pair<Point*, std::array<std::uint32_t, 3>*> MeshBuilder::placeSoup(std::size_t triangles, unsigned parts)
{
    // Reserving first fixes the address, so the pages faulted in are the ones the resize fills and
    // the returned pointers name.
    mesh_.points.reserve(3 * triangles);
    mesh_.triangles.reserve(triangles);
    // The zeros a resize writes would fault in every page on this one core.
    faultInParts(mesh_.points.data(), 3 * triangles * sizeof(Point), parts);
    faultInParts(mesh_.triangles.data(), triangles * sizeof(mesh_.triangles[0]), parts);
    mesh_.points.resize(3 * triangles);
    mesh_.triangles.resize(triangles);
    return {mesh_.points.data(), mesh_.triangles.data()};
}

void MeshBuilder::startObject(std::string_view name)
{
    // A name that arrives before the last run has a triangle replaces that run's name, so two
    // names in a row leave one entry.
    if (!mesh_.objects.empty() && mesh_.objects.back().firstTriangle == mesh_.triangles.size())
        mesh_.objects.back().name = name;
    else
        mesh_.objects.push_back({std::string(name), mesh_.triangles.size()});
}

void MeshBuilder::addOtherFace(const std::uint32_t* corners, std::size_t count, std::int64_t line)
{
    if (count == 1)
        return dropPoint();
    if (count == 2)
        return dropLine();
    if (count < 3)
        return;
    // Where every corner is known (as when vertices come before faces), cut at once.
    if (*std::max_element(corners, corners + count) < mesh_.points.size()) {
        at_.resize(count);
        for (std::size_t k = 0; k < count; ++k)
            at_[k] = mesh_.points[corners[k]];
        cut(corners, line);
        return;
    }
    // Else room for its triangles now, so the runs of the objects stay right; they are cut at the end.
    polygons_.push_back({mesh_.triangles.size(), polygonCorners_.size(), static_cast<std::uint32_t>(count), line});
    polygonCorners_.insert(polygonCorners_.end(), corners, corners + count);
    // A polygon of n corners takes n - 2 triangles: with 10 triangles present, one of 5 corners
    // holds places 10 to 12 and the next face starts at 13.
    mesh_.triangles.resize(mesh_.triangles.size() + count - 2);
}

void MeshBuilder::cut(const std::uint32_t* corners, std::int64_t line, std::size_t into)
{
    cut_.clear();
    if (!cutPolygon(at_, cut_))
        throw SourceFault{std::string(faceWord_) + " " + std::to_string(line) + ": a polygon of " +
                          std::to_string(at_.size()) + " corners too intricate to cut into triangles"};
    for (std::size_t t = 0; t < cut_.size(); ++t) {
        const std::array<std::uint32_t, 3> triangle{corners[cut_[t][0]], corners[cut_[t][1]], corners[cut_[t][2]]};
        if (into == SIZE_MAX)
            mesh_.triangles.push_back(triangle);
        else
            mesh_.triangles[into + t] = triangle;
    }
}

void MeshBuilder::finish()
{
    for (const Polygon& p : polygons_) {
        const std::uint32_t* corners = polygonCorners_.data() + p.firstCorner;
        at_.resize(p.corners);
        // Corners are used as indexes unchecked here, so the reader must have made sure that each
        // names a point.
        for (std::uint32_t k = 0; k < p.corners; ++k)
            at_[k] = mesh_.points[corners[k]];
        cut(corners, p.line, p.firstTriangle);
    }
    std::vector<Polygon>().swap(polygons_);
    std::vector<std::uint32_t>().swap(polygonCorners_);
    // Triangles that came before the first name get an unnamed run, so that the runs cover the
    // mesh from triangle 0.
    if (mesh_.objects.empty() || mesh_.objects.front().firstTriangle != 0)
        mesh_.objects.insert(mesh_.objects.begin(), SourceMesh::Object{});
    // A run of no triangles names nothing.
    std::vector<SourceMesh::Object> kept;
    for (std::size_t o = 0; o < mesh_.objects.size(); ++o) {
        // A run ends where the next begins. With 12 triangles and starts 0, 5 and 12, the runs 0
        // to 5 and 5 to 12 stay and the last, being empty, goes.
        const std::size_t end =
            o + 1 < mesh_.objects.size() ? mesh_.objects[o + 1].firstTriangle : mesh_.triangles.size();
        if (end > mesh_.objects[o].firstTriangle)
            kept.push_back(std::move(mesh_.objects[o]));
    }
    mesh_.objects = std::move(kept);
    result_.mesh = std::move(mesh_);
}

} // namespace convert
