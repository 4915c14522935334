// Writing small mesh files for tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// `count` groups of three vertices and four triangles, named and numbered
// from `first`, every other one followed by a line between groups.
inline std::string sampleGroups(const char* lineEnd, int count, int first = 0)
{
    std::string text;
    for (int g = first; g < first + count; ++g) {
        text += "GEOM 3 4 part" + std::to_string(g) + lineEnd;
        for (int v = 0; v < 3; ++v)
            text += std::to_string(g) + "." + std::to_string(v) + " -" + std::to_string(v) + " 2e1" + lineEnd;
        for (int t = 0; t < 4; ++t)
            text += std::to_string(t % 3) + " " + std::to_string((t + 1) % 3) + " " + std::to_string(t % 2 ? 7 : 2) +
                    lineEnd;
        text += std::string(g % 2 ? "; between groups" : "") + lineEnd;
    }
    return text;
}

// A file in a fresh temporary folder, removed with the object.
class TempMesh {
public:
    explicit TempMesh(const std::string& content, const std::string& name = "mesh.msh")
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a mutable
        // string whose buffer it can edit.
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-test-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        path_ = folder_ / name;
        write(content);
    }
    // Removes the whole folder, including anything a test added beside the mesh, which is why
    // copying is deleted.
    ~TempMesh() { std::filesystem::remove_all(folder_); }
    TempMesh(const TempMesh&) = delete;
    TempMesh& operator=(const TempMesh&) = delete;

    void write(const std::string& content) const
    {
        // Truncating replaces the old content, so a test can rewrite the file under an open
        // window.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::string path() const { return path_.string(); }
    std::string folder() const { return folder_.string(); }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};
