#include "convert/import_mesh.h"

#include "convert/position_table.h"
#include "convert/source_names.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <sys/stat.h>
#include <vector>

namespace convert {

namespace {

class Progress : public Assimp::ProgressHandler {
public:
    explicit Progress(const ImportProgress& report) : report_(report) {}
    bool Update(float percentage) override
    {
        if (report_ && percentage >= 0)
            report_(ImportStep::Reading, std::min(1.0, double(percentage)));
        return true;
    }

private:
    const ImportProgress& report_;
};

// Files a source names (glTF buffers and images, an OBJ's material library)
// are opened only when they are plain files in the source's own folder or one
// below it: a name such as "/etc/passwd" or "../../secret" would otherwise
// copy any readable file into the mesh, a pipe would block the read and a
// device might never end. (The library's own existence test opens the file,
// which blocks on a pipe.)
class FilesOfTheSource : public Assimp::DefaultIOSystem {
public:
    explicit FilesOfTheSource(const std::string& source)
    {
        std::error_code error;
        const std::filesystem::path file = std::filesystem::weakly_canonical(std::filesystem::absolute(source), error);
        source_ = file.string();
        folder_ = file.parent_path().string();
    }

    bool Exists(const char* file) const override { return allowed(file, false); }
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override
    {
        return allowed(file, true) ? DefaultIOSystem::Open(file, mode) : nullptr;
    }

    // What the source named and was refused, in the order first refused.
    const std::vector<std::string>& refused() const { return refused_; }

private:
    bool allowed(const char* file, bool opening) const
    {
        struct stat info;
        if (::stat(file, &info) != 0)
            return false;
        std::error_code error;
        const std::string real = std::filesystem::canonical(file, error).string();
        const bool inside = !error && (real == source_ || real.rfind(folder_ + "/", 0) == 0 || folder_ == "/");
        if (inside && S_ISREG(info.st_mode))
            return true;
        // Named but not taken: said once, however the library spells it.
        const std::string key = error ? std::string(file) : real;
        if ((opening || !inside) && std::find(refusedKeys_.begin(), refusedKeys_.end(), key) == refusedKeys_.end()) {
            refusedKeys_.push_back(key);
            refused_.push_back(file);
        }
        return false;
    }

    std::string source_, folder_;
    mutable std::vector<std::string> refused_, refusedKeys_;
};

struct Walk {
    const aiScene& scene;
    Format format;
    const std::unordered_map<std::string, std::string>& givenNames;
    SourceMesh& mesh;
    ImportResult& result;
    const ImportProgress& progress;
    std::size_t vertices = 0, total = 0;
    bool finite = true;
    // The library gives each face corners of its own. Corners it read the
    // same are joined here, before they are sent: a sixth of the numbers to
    // send for a typical mesh.
    PositionTable readings{};
    std::vector<std::uint32_t> joined{};

    void node(const aiNode& n, const aiMatrix4x4& parent)
    {
        const aiMatrix4x4 transform = parent * n.mTransformation;
        for (unsigned i = 0; i < n.mNumMeshes; ++i)
            addMesh(*scene.mMeshes[n.mMeshes[i]], transform, n.mName.length ? n.mName.C_Str() : "");
        for (unsigned i = 0; i < n.mNumChildren; ++i)
            node(*n.mChildren[i], transform);
    }

    // The name the source gives: the node's, else its mesh's; never an id
    // or a name the library made up (left empty, for the file's stem).
    std::string nameOf(const aiMesh& m, const std::string& nodeName) const
    {
        if (format == Format::Dae || format == Format::ThreeMf) {
            // The library names these by id; the file's own names are looked up.
            for (const std::string& id : {nodeName, std::string(m.mName.C_Str())})
                if (const auto given = givenNames.find(id); given != givenNames.end())
                    return given->second;
            return {};
        }
        // glTF: "nodes[3]" and "meshes[0]" are the library's for what the file leaves unnamed.
        const auto made = [](const std::string& n) {
            for (const std::string_view kind : {"nodes[", "meshes["})
                if (n.rfind(kind, 0) == 0 && n.back() == ']' &&
                    n.find_first_not_of("0123456789", kind.size()) == n.size() - 1)
                    return true;
            return false;
        };
        for (const std::string& name : {nodeName, std::string(m.mName.C_Str())})
            if (!name.empty() && !made(name))
                return name;
        return {};
    }

    void addMesh(const aiMesh& m, const aiMatrix4x4& transform, const std::string& nodeName)
    {
        const std::string name = nameOf(m, nodeName);
        const auto base = static_cast<std::uint32_t>(mesh.points.size());
        readings.reset(m.mNumVertices);
        joined.resize(m.mNumVertices);
        for (unsigned i = 0; i < m.mNumVertices; ++i) {
            const aiVector3D& v = m.mVertices[i];
            const auto [number, added] = readings.insert(PositionTable::keyOf(v.x, v.y, v.z));
            if (added) {
                const aiVector3D p = transform * v;
                finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
                mesh.points.push_back({p.x, p.y, p.z});
            }
            joined[i] = base + number;
            if (progress && (++vertices & 0xFFFFF) == 0)
                progress(ImportStep::Collecting, double(vertices) / double(total));
        }
        if (mesh.objects.empty() || mesh.objects.back().name != name ||
            mesh.objects.back().firstTriangle != mesh.triangles.size())
            mesh.objects.push_back({name, mesh.triangles.size()});
        for (unsigned f = 0; f < m.mNumFaces; ++f) {
            const aiFace& face = m.mFaces[f];
            if (face.mNumIndices == 1) {
                ++result.droppedPoints;
            } else if (face.mNumIndices == 2) {
                ++result.droppedLines;
            } else if (face.mNumIndices == 3) {
                mesh.triangles.push_back(
                    {joined[face.mIndices[0]], joined[face.mIndices[1]], joined[face.mIndices[2]]});
            }
        }
        // A run of no triangles names nothing.
        if (mesh.objects.back().firstTriangle == mesh.triangles.size())
            mesh.objects.pop_back();
    }
};

} // namespace

const char* stepName(ImportStep step)
{
    switch (step) {
    case ImportStep::Reading:
        return "reading";
    case ImportStep::Collecting:
        return "collecting";
    case ImportStep::Receiving:
        return "receiving";
    }
    return "";
}

ImportResult importMesh(const std::string& path, Format format, const ImportProgress& progress)
{
    ImportResult result;
    Assimp::Importer importer;
    auto* files = new FilesOfTheSource(path);
    importer.SetIOHandler(files);                          // the importer owns it
    importer.SetProgressHandler(new Progress(progress)); // and this
    // Points and lines come as meshes of their own; no normals or other extras are made.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, 0);
    const unsigned flags = aiProcess_Triangulate | aiProcess_ValidateDataStructure;

    const aiScene* scene = nullptr;
    if (formatOfPath(path) == format) {
        scene = importer.ReadFile(path, flags);
    } else {
        // Named otherwise than it holds: the bytes, with the format as a hint.
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            result.error = "cannot open the file";
            return result;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), flags, formatName(format));
    }
    result.refusedFiles = files->refused();
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        result.error = importer.GetErrorString();
        if (!result.refusedFiles.empty())
            result.error = "it names \"" + result.refusedFiles.front() +
                           "\", which is not a plain file in its own folder or one below it (" + result.error + ")";
        if (result.error.empty())
            result.error = "the file holds no mesh";
        return result;
    }
    SourceMesh mesh;
    const std::unordered_map<std::string, std::string> givenNames = namesById(path, format);
    Walk walk{*scene, format, givenNames, mesh, result, progress};
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        walk.total += scene->mMeshes[i]->mNumVertices;
    if (progress)
        progress(ImportStep::Collecting, 0);
    walk.node(*scene->mRootNode, aiMatrix4x4());
    if (!walk.finite) {
        result.error = "the file holds a coordinate that is not a finite number";
        return result;
    }
    if (progress)
        progress(ImportStep::Collecting, 1.0);
    result.mesh = std::move(mesh);
    return result;
}

} // namespace convert
