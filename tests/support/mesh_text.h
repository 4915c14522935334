// Writing small mesh files for tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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
