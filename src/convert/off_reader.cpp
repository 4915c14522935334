/*
 * Reads text OFF: the keyword, the counts, then exactly as many vertex and face lines as the
 * counts announce. The keyword's prefix tells whether the points carry a weight and whether a
 * dimension stands before the counts. Every vertex is read before the first face and every corner
 * is checked against the vertex count, so the builder can cut each polygon as it arrives. Words
 * are views into the current line, so whatever must outlast the next read is copied.
 */
#include "convert/source_readers.h"

#include <cmath>

namespace convert {

namespace {

// The next line with words on it, comments dropped.
bool nextWords(SourceFile& file, std::string_view& line)
{
    while (file.nextLine(line)) {
        line = Words(beforeComment(line)).rest();
        if (!line.empty())
            return true;
    }
    return false;
}

// A coordinate of a 4OFF point: the quotient of the two floats read, which is
// the float read itself where the weight is 1, as it almost always is.
float divided(std::string_view x, std::string_view w, std::int64_t line)
{
    // Each coordinate is divided by the weight: 3 with weight 2 gives 1.5.
    const float fx = coordinateAt(x, line), fw = coordinateAt(w, line);
    if (fw == 1.0f)
        return fx;
    if (fw == 0.0f)
        faultAt(line, "a point with weight 0 lies at infinity");
    // Divided in double and rounded to float once. Two good floats can still give too large a
    // quotient: 1e30 over 1e-30 is 1e60, which the test below refuses.
    const double v = double(fx) / double(fw);
    const float f = static_cast<float>(v);
    if (!std::isfinite(f))
        faultAt(line, "the point's coordinate " + quoted(x) + " / " + quoted(w) + " is beyond single precision");
    return f;
}

} // namespace

void readOff(SourceFile& file, MeshBuilder& mesh, const ReadTick& tick)
{
    file.checkText();
    std::string_view line, word;
    if (!nextWords(file, line))
        fault("it is empty, where an OFF file begins with \"OFF\"");
    // [ST][C][N][4][n]OFF, with the counts on the same line or the next.
    Words head(line);
    head.next(word);
    std::string_view key = word;
    if (key.size() < 3 || key.substr(key.size() - 3) != "OFF")
        faultAt(file.lineNumber(), "an OFF file begins with \"OFF\" (or COFF, NOFF, 4OFF, nOFF and the like), not " +
                                       quoted(word));
    std::string_view prefix = key.substr(0, key.size() - 3);
    // Takes the flag off the front of the prefix if it is there. The calls below must therefore
    // run in the keyword's own order: "STCN4" is used up completely, while "NC" leaves "C" behind
    // and is refused.
    const auto has = [&](std::string_view flag) {
        if (prefix.substr(0, flag.size()) != flag)
            return false;
        prefix.remove_prefix(flag.size());
        return true;
    };
    const bool texture = has("ST"), colour = has("C"), normal = has("N"), weighted = has("4"), dimensioned = has("n");
    (void)texture, (void)colour, (void)normal;
    if (!prefix.empty())
        faultAt(file.lineNumber(), quoted(key) + " is no OFF keyword");
    std::vector<std::string_view> counts;
    std::string rest; // the words after the keyword, kept past the next read
    // Copied because line changes with the next read, while counts holds views into this string.
    rest = head.rest();
    if (rest == "BINARY")
        faultAt(file.lineNumber(), "binary OFF is not read; save it as text OFF and convert that");
    Words after(rest);
    while (after.next(word))
        counts.push_back(word);
    std::int64_t countsLine = file.lineNumber();
    std::string more;
    // Adds whole lines until at least n words are there, so "OFF" alone followed by "8 6 12" gives
    // all three counts. Appending may move the string's memory, which is why the views are made
    // afresh each time. countsLine follows the last line read, for the faults below.
    const auto needWords = [&](std::size_t n) {
        while (counts.size() < n) {
            if (!nextWords(file, line))
                fault("the file ends before the OFF header's counts");
            more.assign(line);
            countsLine = file.lineNumber();
            // Keep the earlier words: rebuild the list over strings that stay put.
            rest += ' ';
            rest += more;
            counts.clear();
            Words all(rest);
            while (all.next(word))
                counts.push_back(word);
        }
    };
    std::size_t dimension = 3;
    std::size_t first = 0;
    if (dimensioned) {
        needWords(1);
        const std::int64_t d = wholeAt(counts[0], countsLine, "a dimension");
        if (d != 3)
            faultAt(countsLine, "the points have " + std::to_string(d) + " dimensions; a mesh here has 3");
        // The dimension takes the first place and moves the counts by one, as in "nOFF 3 8 6 12".
        first = 1;
    }
    needWords(first + 3);
    const std::int64_t vertices = wholeAt(counts[first], countsLine, "a vertex count");
    const std::int64_t faces = wholeAt(counts[first + 1], countsLine, "a face count");
    // Read only so that a word that is no whole number is a fault; the value is not used.
    wholeAt(counts[first + 2], countsLine, "an edge count");
    // Lines are taken in whole, so a vertex put on the same line as the counts is caught here.
    if (counts.size() > first + 3)
        faultAt(countsLine, "the counts line holds more than the vertex, face and edge counts");
    if (vertices < 0 || faces < 0)
        faultAt(countsLine, "a count is negative");
    if (vertices > std::int64_t{UINT32_MAX})
        faultAt(countsLine, "more vertices than a mesh can number");
    // weighted adds one: four values for a 4OFF point, with the weight in c[3].
    const std::size_t coordinates = dimension + weighted;
    // Room for what the header announces, as far as the file's size can hold
    // it: a vertex takes at least 6 bytes ("0 0 0\n"), a triangle 8.
    mesh.reservePoints(std::min<std::uint64_t>(static_cast<std::uint64_t>(vertices), file.bytesLeft() / 6));
    // Only a first guess at the size, kept in bounds by the file: a header that announces a
    // billion faces with 800 bytes left gets room for 100. Faces of more than three corners can
    // still make the list grow.
    mesh.reserveTriangles(std::min<std::uint64_t>(static_cast<std::uint64_t>(faces), file.bytesLeft() / 8));

    // Views into the current line, good only until the next one is read.
    std::string_view c[4];
    for (std::int64_t v = 0; v < vertices; ++v) {
        if (!nextWords(file, line))
            fault("the file ends after " + std::to_string(v) + " of the " + std::to_string(vertices) +
                  " vertices its header announces");
        const std::int64_t number = file.lineNumber();
        if ((number & 0xFFFF) == 0)
            tick();
        Words words(line);
        std::size_t got = 0;
        while (got < coordinates && words.next(c[got]))
            ++got;
        if (got < coordinates)
            faultAt(number, "a vertex needs " + std::to_string(coordinates) + " coordinates; this one has " +
                                std::to_string(got));
        // Normals, colours and texture coordinates after them are read past.
        if (weighted)
            mesh.addPoint(divided(c[0], c[3], number), divided(c[1], c[3], number), divided(c[2], c[3], number),
                          number);
        else
            mesh.addPoint(coordinateAt(c[0], number), coordinateAt(c[1], number), coordinateAt(c[2], number),
                          number);
    }
    std::vector<std::uint32_t> corners;
    for (std::int64_t f = 0; f < faces; ++f) {
        if (!nextWords(file, line))
            fault("the file ends after " + std::to_string(f) + " of the " + std::to_string(faces) +
                  " faces its header announces");
        const std::int64_t number = file.lineNumber();
        if ((number & 0xFFFF) == 0)
            tick();
        Words words(line);
        words.next(word);
        const std::int64_t n = wholeAt(word, number, "a face's corner count");
        if (n < 1)
            faultAt(number, "a face of " + std::to_string(n) + " corners");
        corners.clear();
        // The list grows with the words that are really there, so a huge corner count ends in a
        // fault at the first missing word and not in a huge allocation.
        for (std::int64_t k = 0; k < n; ++k) {
            if (!words.next(word))
                faultAt(number, "the face announces " + std::to_string(n) + " corners but lists " +
                                    std::to_string(k));
            std::int64_t index = 0;
            if (!plainIndex(word.data(), word.data() + word.size(), ' ', index))
                index = wholeAt(word, number, "a vertex number");
            // All announced vertices have been read by now, so a number below the count has its
            // point. The cast below fits too, as the count is at most UINT32_MAX.
            if (index < 0 || index >= vertices)
                faultAt(number, "the face names vertex " + std::to_string(index) + " of " +
                                    std::to_string(vertices) + " (numbered from 0)");
            corners.push_back(static_cast<std::uint32_t>(index));
        }
        // A colour may follow: an index into a colour map, or three or four values.
        std::size_t extra = 0;
        while (words.next(word))
            ++extra;
        // One, three or four numbers more pass as a colour; any other surplus points to a wrong
        // corner count. "3 0 1 2 255 0 0" is a triangle with a colour, while "3 0 1 2 3 4" is
        // refused.
        if (extra == 2 || extra > 4)
            faultAt(number, "the face announces " + std::to_string(n) + " corners but lists " +
                                std::to_string(n + std::int64_t(extra)) + " numbers (or a colour of " +
                                std::to_string(extra) + " values)");
        mesh.addFace(corners.data(), corners.size(), number);
    }
    // Blank lines and comments may still follow; anything else means that the counts do not match
    // the file.
    if (nextWords(file, line))
        faultAt(file.lineNumber(), "more lines than the " + std::to_string(vertices) + " vertices and " +
                                       std::to_string(faces) + " faces the header announces");
    mesh.finish();
}

} // namespace convert
