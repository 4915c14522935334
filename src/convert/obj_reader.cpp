/*
 * Reads OBJ text statement by statement, joining continued lines, and passes points, faces and
 * object names to the MeshBuilder. Vertex numbers become zero-based on the way: negative ones are
 * resolved at once against the points read so far, while positive ones may point ahead and are
 * checked after the last line. That check must come before finish(), which looks points up without
 * testing their numbers.
 */
#include "convert/source_readers.h"

#include <cstring>

namespace convert {

void readObj(SourceFile& file, MeshBuilder& mesh, const ReadTick& tick)
{
    file.checkText();
    std::string_view line;
    std::string joined; // a statement continued over lines with a backslash
    std::vector<std::uint32_t> corners;
    // Faces may name vertices that come after them: the furthest is checked at the end.
    std::int64_t furthest = 0, furthestLine = 0;
    while (file.nextLine(line)) {
        const std::int64_t number = file.lineNumber();
        if ((number & 0xFFFF) == 0)
            tick();
        if (!line.empty() && line.back() == '\\') {
            // Copied, since the next read sets line anew. The backslash becomes a space, so "f 1
            // 2\" followed by "3" reads as "f 1 2 3". If the file ends after a backslash, the
            // statement is taken as it stands.
            joined.assign(line.substr(0, line.size() - 1));
            joined += ' ';
            while (!joined.empty() && file.nextLine(line)) {
                const bool more = !line.empty() && line.back() == '\\';
                joined.append(line.substr(0, line.size() - more));
                joined += ' ';
                if (!more)
                    break;
                if (joined.size() > SourceFile::kLongestLine)
                    faultAt(number, "the statement continues over lines for more than " +
                                        std::to_string(SourceFile::kLongestLine >> 20) + " MB; no mesh statement is that long");
            }
            // line now looks into joined, which must stay unchanged until this statement is done.
            // Faults name the statement's first line.
            line = joined;
        }
        Words words(line);
        std::string_view key;
        if (!words.next(key))
            continue;
        if (key == "v") {
            Words numbers(beforeComment(words.rest()));
            std::string_view word[3];
            int got = 0;
            // Stops after three values; a weight or colour behind them is not looked at.
            while (got < 3 && numbers.next(word[got]))
                ++got;
            if (got < 3)
                faultAt(number, "a vertex needs three coordinates; this one has " + std::to_string(got));
            mesh.addPoint(coordinateAt(word[0], number), coordinateAt(word[1], number), coordinateAt(word[2], number),
                          number);
        } else if (key == "f" || key == "fo") {
            Words list(beforeComment(words.rest()));
            corners.clear();
            std::string_view corner;
            const auto count = static_cast<std::int64_t>(mesh.pointCount());
            while (list.next(corner)) {
                const char* end = corner.data() + corner.size();
                std::int64_t index = 0;
                // What plainIndex turns down is read by wholeAt from the part before the first
                // slash: "7/2/3" gives "7", while "/2" gives nothing and is a fault.
                if (!plainIndex(corner.data(), end, '/', index)) {
                    const std::string_view head = corner.substr(0, corner.find('/'));
                    if (head.empty())
                        faultAt(number, "the corner " + quoted(corner) + " names no vertex");
                    index = wholeAt(head, number, "a vertex number");
                }
                if (index > 0) {
                    // Keeps the line that first named the highest vertex, for the fault at the
                    // end.
                    if (index > furthest)
                        furthest = index, furthestLine = number;
                    if (index > std::int64_t{UINT32_MAX})
                        faultAt(number, "the face names vertex " + std::to_string(index) +
                                            ", more than a mesh can number");
                    corners.push_back(static_cast<std::uint32_t>(index - 1));
                } else if (index < 0) {
                    if (-index > count)
                        faultAt(number, "the face names vertex " + std::to_string(index) + ", counting back past "
                                            "the first vertex: only " + std::to_string(count) + " come before it");
                    // Counts back from the points read so far: with 8 of them, -1 is index 7 and
                    // -8 is index 0.
                    corners.push_back(static_cast<std::uint32_t>(count + index));
                } else {
                    faultAt(number, "the face names vertex 0; OBJ numbers vertices from 1");
                }
            }
            if (corners.empty())
                faultAt(number, "the face names no vertex");
            // Faces of one or two corners are passed on too; the builder counts them as dropped
            // points or lines.
            mesh.addFace(corners.data(), corners.size(), number);
        } else if (key == "o" || key == "g") {
            mesh.startObject(words.rest());
        } else if (key == "l") {
            mesh.dropLine();
        } else if (key == "p") {
            mesh.dropPoint();
        }
        // Everything else (normals, texture coordinates, materials, smoothing,
        // curves, comments) is read past.
    }
    if (furthest > static_cast<std::int64_t>(mesh.pointCount()))
        faultAt(furthestLine, "the face names vertex " + std::to_string(furthest) + ", but the file has only " +
                                  std::to_string(mesh.pointCount()) + " vertices");
    mesh.finish();
}

} // namespace convert
