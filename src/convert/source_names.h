// Names a COLLADA or 3MF file gives its parts, which the import library
// replaces by their ids: read from the file's own XML, by id.
#pragma once

#include "convert/formats.h"

#include <string>
#include <string_view>
#include <optional>
#include <unordered_map>
#include <vector>

namespace convert {

// The name attribute of every COLLADA node and geometry, and of every 3MF
// object, by its id; none where the file names none or cannot be read here
// (the import library then says what is wrong with it).
std::unordered_map<std::string, std::string> namesById(const std::string& path, Format format);

// Collects the id and name of the tags it is told of from XML given in
// pieces of any size.
class TagNames {
public:
    explicit TagNames(std::initializer_list<std::string_view> tags) : tags_(tags) {}
    void feed(std::string_view text);
    const std::unordered_map<std::string, std::string>& names() const { return names_; }

private:
    void tag(std::string_view text);

    std::vector<std::string_view> tags_;
    std::string carry_; // a tag cut by the end of a piece
    std::unordered_map<std::string, std::string> names_;
};

} // namespace convert
