// The import library reads decimals with a fast parser that often lands a
// step or more off the nearest float ("3.4028235e38" comes out one step below
// the largest float). Text sources are read once more here, each vertex both
// as the library reads it and correctly rounded, so the vertices the library
// gives can be put right.
//
// A vertex is known by the three floats the library made of it. Where two
// spellings in one file that read differently come to the same three floats
// for the library, there is no telling which one a vertex came from: those
// keep the library's reading, and are counted.
#pragma once

#include "convert/formats.h"
#include "convert/position_table.h"
#include "convert/source_mesh.h"

#include <functional>
#include <string>
#include <vector>

namespace convert {

class SpelledPoints {
public:
    // The vertices an OBJ, a text STL, a text PLY or an OFF spells out;
    // none for other kinds, and for binary files.
    // Tells the share of the reading done now and then.
    static SpelledPoints read(const std::string& path, Format format,
                              const std::function<void(double)>& progress = {});

    // The vertex the source spells for one the library read.
    Point correct(const Point& libraryRead) const;

    // Distinct library readings that stand for more than one spelled vertex.
    std::size_t ambiguous() const { return ambiguous_; }

private:
    struct Entry {
        Point exact;
        bool ambiguous = false;
    };
    void learn(const Point& library, const Point& exact);
    void markIfKnown(const Point& library);

    PositionTable readings_;     // what the library read
    std::vector<Entry> entries_; // by the reading's number
    std::size_t ambiguous_ = 0;
};

} // namespace convert
