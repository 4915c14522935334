#include "convert/mesh_builder.h"

#include "convert/polygon_cut.h"

namespace convert {

void MeshBuilder::tooManyPoints(std::int64_t line)
{
    faultAt(line, "the file holds more than 4,294,967,295 vertices, more than a mesh can number");
}

void MeshBuilder::startObject(std::string_view name)
{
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
    // Room for its triangles now, so the runs of the objects stay right; they are cut at the end.
    polygons_.push_back({mesh_.triangles.size(), polygonCorners_.size(), static_cast<std::uint32_t>(count), line});
    polygonCorners_.insert(polygonCorners_.end(), corners, corners + count);
    mesh_.triangles.resize(mesh_.triangles.size() + count - 2);
}

void MeshBuilder::finish(const char* faceWord)
{
    std::vector<Point> at;
    std::vector<std::array<std::uint32_t, 3>> cut;
    for (const Polygon& p : polygons_) {
        const std::uint32_t* corners = polygonCorners_.data() + p.firstCorner;
        at.resize(p.corners);
        for (std::uint32_t k = 0; k < p.corners; ++k)
            at[k] = mesh_.points[corners[k]];
        cut.clear();
        if (!cutPolygon(at, cut))
            throw SourceFault{std::string(faceWord) + " " + std::to_string(p.line) + ": a polygon of " +
                              std::to_string(p.corners) + " corners too intricate to cut into triangles"};
        for (std::size_t t = 0; t < cut.size(); ++t)
            mesh_.triangles[p.firstTriangle + t] = {corners[cut[t][0]], corners[cut[t][1]], corners[cut[t][2]]};
    }
    std::vector<Polygon>().swap(polygons_);
    std::vector<std::uint32_t>().swap(polygonCorners_);
    if (mesh_.objects.empty() || mesh_.objects.front().firstTriangle != 0)
        mesh_.objects.insert(mesh_.objects.begin(), SourceMesh::Object{});
    // A run of no triangles names nothing.
    std::vector<SourceMesh::Object> kept;
    for (std::size_t o = 0; o < mesh_.objects.size(); ++o) {
        const std::size_t end =
            o + 1 < mesh_.objects.size() ? mesh_.objects[o + 1].firstTriangle : mesh_.triangles.size();
        if (end > mesh_.objects[o].firstTriangle)
            kept.push_back(std::move(mesh_.objects[o]));
    }
    mesh_.objects = std::move(kept);
    result_.mesh = std::move(mesh_);
}

} // namespace convert
