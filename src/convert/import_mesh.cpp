#include "convert/import_mesh.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace convert {

namespace {

class Progress : public Assimp::ProgressHandler {
public:
    explicit Progress(const std::function<void(double)>& report) : report_(report) {}
    bool Update(float percentage) override
    {
        if (report_ && percentage >= 0)
            report_(std::min(1.0, double(percentage)));
        return true;
    }

private:
    const std::function<void(double)>& report_;
};

// Plain files only, also for those a source names (an OBJ's material
// library): a pipe would block the read, a device might never end.
// (The library's own existence test opens the file, which blocks on a pipe.)
class PlainFilesOnly : public Assimp::DefaultIOSystem {
public:
    bool Exists(const char* file) const override
    {
        struct stat info;
        return ::stat(file, &info) == 0 && S_ISREG(info.st_mode);
    }
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override
    {
        return Exists(file) ? DefaultIOSystem::Open(file, mode) : nullptr;
    }
};

struct Walk {
    const aiScene& scene;
    SourceMesh& mesh;
    ImportResult& result;
    bool finite = true;

    void node(const aiNode& n, const aiMatrix4x4& parent)
    {
        const aiMatrix4x4 transform = parent * n.mTransformation;
        for (unsigned i = 0; i < n.mNumMeshes; ++i)
            addMesh(*scene.mMeshes[n.mMeshes[i]], transform, n.mName.length ? n.mName.C_Str() : "");
        for (unsigned i = 0; i < n.mNumChildren; ++i)
            node(*n.mChildren[i], transform);
    }

    void addMesh(const aiMesh& m, const aiMatrix4x4& transform, const std::string& nodeName)
    {
        // The object's name where it has one, else its material's.
        std::string name = m.mName.length ? m.mName.C_Str() : nodeName;
        if (name.empty() || name == "defaultobject") {
            aiString material;
            if (m.mMaterialIndex < scene.mNumMaterials &&
                scene.mMaterials[m.mMaterialIndex]->Get(AI_MATKEY_NAME, material) == AI_SUCCESS && material.length)
                name = material.C_Str();
        }
        if (name == "DefaultMaterial" || name == "defaultobject")
            name.clear();
        const auto base = static_cast<std::uint32_t>(mesh.points.size());
        for (unsigned i = 0; i < m.mNumVertices; ++i) {
            const aiVector3D p = transform * m.mVertices[i];
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            mesh.points.push_back({p.x, p.y, p.z});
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
                mesh.triangles.push_back({base + face.mIndices[0], base + face.mIndices[1], base + face.mIndices[2]});
            }
        }
        // A run of no triangles names nothing.
        if (mesh.objects.back().firstTriangle == mesh.triangles.size())
            mesh.objects.pop_back();
    }
};

// The import library reads a PLY file whose header promises more than its
// body holds as far as it goes; such a file is refused here.
std::string checkPlyCounts(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line, format;
    struct Property {
        bool list = false;
        int countSize = 0, itemSize = 0;
    };
    struct Element {
        std::string name;
        std::uint64_t count = 0;
        std::vector<Property> properties;
    };
    std::vector<Element> elements;
    const auto sizeOf = [](const std::string& type) {
        if (type == "char" || type == "uchar" || type == "int8" || type == "uint8")
            return 1;
        if (type == "short" || type == "ushort" || type == "int16" || type == "uint16")
            return 2;
        if (type == "int" || type == "uint" || type == "float" || type == "int32" || type == "uint32" ||
            type == "float32")
            return 4;
        if (type == "double" || type == "float64")
            return 8;
        return 0;
    };
    if (!std::getline(in, line) || line.rfind("ply", 0) != 0)
        return {};
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "format") {
            words >> format;
        } else if (word == "element") {
            Element e;
            words >> e.name >> e.count;
            elements.push_back(e);
        } else if (word == "property" && !elements.empty()) {
            Property p;
            std::string type;
            words >> type;
            if (type == "list") {
                std::string countType, itemType;
                words >> countType >> itemType;
                p.list = true;
                p.countSize = sizeOf(countType);
                p.itemSize = sizeOf(itemType);
            } else {
                p.itemSize = sizeOf(type);
            }
            elements.back().properties.push_back(p);
        } else if (word == "end_header") {
            break;
        }
    }
    const auto shortOf = [](const Element& e) {
        return "the PLY header announces " + std::to_string(e.count) + " " + e.name +
               " elements, more than the file holds";
    };
    if (format == "ascii") {
        // One line per element.
        std::uint64_t lines = 0;
        while (std::getline(in, line))
            lines += line.find_first_not_of(" \t\r") != std::string::npos;
        std::uint64_t needed = 0;
        for (const Element& e : elements) {
            needed += e.count;
            if (lines < needed)
                return shortOf(e);
        }
        return {};
    }
    // Binary: walk the elements, list lengths included, through the bytes there are.
    const bool little = format == "binary_little_endian";
    for (const Element& e : elements)
        for (std::uint64_t i = 0; i < e.count; ++i)
            for (const Property& p : e.properties) {
                if (p.itemSize == 0 || (p.list && p.countSize == 0))
                    return {}; // a type the check does not know: left to the library
                std::uint64_t items = 1;
                if (p.list) {
                    unsigned char raw[8] = {};
                    if (!in.read(reinterpret_cast<char*>(raw), p.countSize))
                        return shortOf(e);
                    items = 0;
                    for (int b = 0; b < p.countSize; ++b)
                        items |= std::uint64_t(raw[little ? b : p.countSize - 1 - b]) << (8 * b);
                }
                if (!in.ignore(static_cast<std::streamsize>(items * std::uint64_t(p.itemSize))) ||
                    in.gcount() != static_cast<std::streamsize>(items * std::uint64_t(p.itemSize)))
                    return shortOf(e);
            }
    return {};
}

} // namespace

ImportResult importMesh(const std::string& path, Format format, const std::function<void(double)>& progress)
{
    ImportResult result;
    if (format == Format::Ply)
        if (std::string shortfall = checkPlyCounts(path); !shortfall.empty()) {
            result.error = shortfall;
            return result;
        }
    Assimp::Importer importer;
    importer.SetIOHandler(new PlainFilesOnly);             // the importer owns it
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
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        result.error = importer.GetErrorString();
        if (result.error.empty())
            result.error = "the file holds no mesh";
        return result;
    }
    SourceMesh mesh;
    Walk walk{*scene, mesh, result};
    walk.node(*scene->mRootNode, aiMatrix4x4());
    if (!walk.finite) {
        result.error = "the file holds a coordinate that is not a finite number";
        return result;
    }
    result.mesh = std::move(mesh);
    return result;
}

} // namespace convert
