// Writing .msh text: group headers, vertices and triangles, with numbers the
// reader takes back exactly whatever the locale.
#pragma once

#include "mesh/buffered_output.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace mesh {

// The fewest digits that read back as the same single-precision value, with
// a point as the decimal separator. `out` holds at least 32 characters.
std::size_t formatFloat(float value, char* out);

// A name that cannot change how its header reads: tabs, semicolons and
// control characters become '_', leading and trailing blanks go.
std::string headerName(std::string_view name);
// The name after a header item's counts, as headerName gives it, or "" when
// it has none.
std::string headerNameOf(std::string_view header);

// .msh lines appended to a string, as MeshWriter writes them: text made in
// pieces, on several threads, to be written in order.
class MeshText {
public:
    // Lines go after what `out` holds; `out` is whole again once this is gone.
    explicit MeshText(std::string& out) : out_(out), used_(out.size()) {}
    ~MeshText() { out_.resize(used_); }
    MeshText(const MeshText&) = delete;
    MeshText& operator=(const MeshText&) = delete;

    // "GEOM <vertices> <triangles>[ name]"
    void header(std::size_t vertices, std::size_t triangles, std::string_view name);
    void vertex(float x, float y, float z);
    void triangle(std::size_t a, std::size_t b, std::size_t c);

private:
    // Room for `n` characters at the end: lines are written in place, not
    // appended one by one.
    char* room(std::size_t n)
    {
        if (out_.size() - used_ < n) [[unlikely]]
            grow(n);
        return out_.data() + used_;
    }
    void grow(std::size_t n);

    std::string& out_;
    std::size_t used_;
};

// .msh text to a FILE; a write failure is told at the end, with its reason.
class MeshWriter {
public:
    explicit MeshWriter(std::FILE* file) : out_(file) {}
    ~MeshWriter() { flush(); }
    MeshWriter(const MeshWriter&) = delete;
    MeshWriter& operator=(const MeshWriter&) = delete;

    // "GEOM <vertices> <triangles>[ name]"
    void header(std::size_t vertices, std::size_t triangles, std::string_view name);
    void vertex(float x, float y, float z);
    void triangle(std::size_t a, std::size_t b, std::size_t c);
    // Lines as MeshText made them.
    void lines(std::string_view text) { put(text); }
    // False when any write failed.
    bool flush() { return out_.flush(); }
    // The system's reason for the first failed write; 0 while none failed.
    int error() const { return out_.error(); }

private:
    void put(std::string_view text) { out_.text(text); }

    BufferedOutput out_;
};

} // namespace mesh
