/*
 * Looks over a source file with plain stream reads and returns either a refusal, worded to follow
 * the file's name, or nothing. checkSource is the one entry: it tests the encoding of the plain
 * text formats first, then hands the path to the check for STL, PLY or OFF; other formats pass
 * with no look inside. Each check opens the file anew, so none depends on where another stopped
 * reading. An empty result means that no fault was found or that the check does not know this
 * variant and leaves it to the library. The OFF check also fills in the triangle count.
 */
#include "convert/source_checks.h"

#include "convert/text_words.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace convert {

namespace {

// Picks the noun by number for messages: 1 gives "1 byte", 0 and 2 give "0 bytes" and "2 bytes".
std::string counted(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Text the import library would misread: with a byte-order mark, or UTF-16.
std::optional<std::string> checkEncoding(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[3] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // A file shorter than three bytes leaves the rest of head zero, so each test below first asks
    // how many bytes really came.
    const std::streamsize got = in.gcount();
    if (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
        return std::string("it is UTF-16 text, which the import library cannot read; save it as UTF-8 or ASCII "
                           "and convert that");
    if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
        return std::string("it begins with a UTF-8 byte-order mark, which the import library takes for part of "
                           "its first line; save it without the mark and convert that");
    return std::nullopt;
}

// Binary when the size is what the header's triangle count makes it; else
// text, which begins with "solid".
std::optional<std::string> checkStl(const std::string& path, std::uint64_t size)
{
    std::ifstream in(path, std::ios::binary);
    char head[84] = {};
    in.read(head, sizeof head);
    // The view ends at the bytes actually read, so the zeros that pad a short file are not
    // searched. Leading blanks are skipped before looking for "solid".
    const std::string_view start(head, static_cast<std::size_t>(in.gcount()));
    const std::size_t text = start.find_first_not_of(" \t\r\n");
    const bool saysSolid = text != std::string_view::npos && start.substr(text, 5) == "solid";
    // A binary STL has an 80-byte header and a 4-byte count, so below 84 bytes it can be nothing
    // but text. Returning here also means that the count below is read from real bytes.
    if (size < 84)
        return saysSolid ? std::nullopt
                         : std::optional<std::string>("at " + counted(size, "byte", "bytes") +
                                                      " it is too short for a binary STL and does not begin with "
                                                      "\"solid\" as a text STL does");
    std::uint32_t count = 0;
    // The count is little-endian at bytes 80 to 83. Going from the highest byte down makes the
    // result the same on any machine: 0C 00 00 00 gives 12.
    for (int b = 3; b >= 0; --b)
        count = count << 8 | static_cast<unsigned char>(head[80 + b]);
    // Each triangle takes 50 bytes: twelve floats and a 2-byte attribute. Twelve triangles make 84
    // + 600 = 684 bytes. The sum is done in 64 bits because a 32-bit count times 50 can pass 32
    // bits. The size is compared before "solid" is considered, so a binary file whose header says
    // "solid" still passes as binary.
    const std::uint64_t binarySize = 84 + 50 * std::uint64_t{count};
    if (binarySize == size)
        return std::nullopt;
    // A text STL's first bytes are printable; a binary header may say "solid" too.
    const bool printable = std::all_of(head, head + 84, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\n' || u == '\r' || u == '\t' || (u >= 32 && u < 127);
    });
    if (saysSolid && printable)
        return std::nullopt;
    // Asked only once the file is neither binary nor text by the tests above. A UTF-16 or marked
    // text file would otherwise get the message about triangle counts, which would not tell the
    // user what to change.
    if (std::optional<std::string> encoding = checkEncoding(path))
        return encoding;
    return "as a binary STL it announces " + counted(count, "triangle", "triangles") + ", which take " +
           std::to_string(binarySize) + " bytes, but it holds " + std::to_string(size) + " bytes; " +
           (saysSolid ? "it begins with \"solid\" as a text STL does, but holds bytes no text does"
                      : "nor does it begin with \"solid\" as a text STL does");
}

// The header: only PLY's keywords, ending in end_header. Then the body must
// hold what the header promises (the library reads on past the end).
std::optional<std::string> checkPly(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line, format;
    // For a list, countSize is the width of the length stored before the items and itemSize that
    // of one item; for a plain property countSize stays 0. A size of 0 where one is needed marks a
    // type that sizeOf does not know.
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
    constexpr std::streamoff kLongestHeader = 1 << 20;
    // getline strips the LF but leaves the CR of a CR LF file, so both spellings of the first line
    // are accepted.
    if (!std::getline(in, line) || (line != "ply" && line != "ply\r"))
        return "it does not begin with the line \"ply\"";
    bool ended = false;
    // Counting starts at 2 because the "ply" line has been read already. The ended test comes
    // before getline, so the stream stays at the first byte of the body once end_header is seen;
    // the body checks below start from there.
    for (int number = 2; !ended && std::getline(in, line); ++number) {
        // Bounds the search in a file that has no end_header. It is tested after each line, by the
        // position in the file and not by the number of lines.
        if (in.tellg() > kLongestHeader)
            return std::string("its header runs on past its first megabyte without an end_header line");
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string word;
        words >> word;
        const std::string where = "line " + std::to_string(number) + " of the PLY header";
        if (word == "format") {
            words >> format;
            if (format != "ascii" && format != "binary_little_endian" && format != "binary_big_endian")
                return where + " names the format \"" + format +
                       "\", not ascii, binary_little_endian or binary_big_endian";
        } else if (word == "element") {
            Element e;
            // The extraction fails when the name is missing or the count does not start as a
            // number, so "element vertex" alone is refused here.
            if (!(words >> e.name >> e.count))
                return where + " gives an element without a name and a count";
            elements.push_back(e);
        } else if (word == "property") {
            // A property belongs to the element named last, and elements.back() below needs one to
            // exist.
            if (elements.empty())
                return where + " gives a property before any element";
            // An unknown type is no fault at this point: its size becomes 0, and the walk over a
            // binary body gives up there. For an ascii body the sizes are not used at all.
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
            ended = true;
        } else if (word != "comment" && word != "obj_info" && !word.empty()) {
            return where + " begins with \"" + word + "\", which is not a PLY keyword";
        }
    }
    if (!ended)
        return std::string("its header ends without an end_header line");
    if (format.empty())
        return std::string("its header has no format line");

    const auto shortOf = [](const Element& e) {
        return "the PLY header announces " + std::to_string(e.count) + " " + e.name +
               " elements, more than the file holds";
    };
    if (format == "ascii") {
        // One line per element.
        std::uint64_t lines = 0;
        // Blank lines do not count as elements. The comparison adds 1 for each line with something
        // on it.
        while (std::getline(in, line))
            lines += line.find_first_not_of(" \t\r") != std::string::npos;
        std::uint64_t needed = 0;
        for (const Element& e : elements) {
            // The elements follow one another, so each needs its own lines and those of all before
            // it. With 8 vertices and 12 faces, 15 lines cover the 8 but not the 20, and the
            // message names the faces.
            needed += e.count;
            if (lines < needed)
                return shortOf(e);
        }
        return std::nullopt;
    }
    // Binary: walk the elements, list lengths included, through the bytes there are.
    const bool little = format == "binary_little_endian";
    // The size of a binary body cannot be worked out from the header when there are lists, because
    // each list has its own length. So every property is stepped over in file order, and the first
    // one that runs out names its element.
    for (const Element& e : elements)
        for (std::uint64_t i = 0; i < e.count; ++i)
            for (const Property& p : e.properties) {
                if (p.itemSize == 0 || (p.list && p.countSize == 0))
                    return std::nullopt; // a type the check does not know: left to the library
                std::uint64_t items = 1;
                if (p.list) {
                    unsigned char raw[8] = {};
                    if (!in.read(reinterpret_cast<char*>(raw), p.countSize))
                        return shortOf(e);
                    items = 0;
                    // Puts the length together from its lowest byte up. In a big-endian file the
                    // lowest byte comes last: 00 00 00 03 takes raw[3] first and gives 3 items.
                    for (int b = 0; b < p.countSize; ++b)
                        items |= std::uint64_t(raw[little ? b : p.countSize - 1 - b]) << (8 * b);
                }
                // ignore reaching the end sets eofbit but not failbit, so the stream still tests
                // as good. Comparing gcount is what catches a body that stops inside a property.
                if (!in.ignore(static_cast<std::streamsize>(items * std::uint64_t(p.itemSize))) ||
                    in.gcount() != static_cast<std::streamsize>(items * std::uint64_t(p.itemSize)))
                    return shortOf(e);
            }
    return std::nullopt;
}

// True when the whole word is digits. from_chars takes no sign for an unsigned type and stops at
// the first other character, so "-1", "3.0" and an empty word are refused.
bool wholeNumber(std::string_view text, std::uint64_t& value)
{
    const char* end = text.data() + text.size();
    return !text.empty() && std::from_chars(text.data(), end, value).ptr == end;
}

// The counts against the file's size and what it holds; every face's
// corners among the vertices (the library would quietly take another).
std::optional<std::string> checkOff(const std::string& path, std::uint64_t size, SourceCounts& counts)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::int64_t number = 0;
    // The next line with something on it, comments dropped, as words (views
    // into `line`, valid until the next call).
    std::vector<std::string_view> words;
    const auto next = [&] {
        while (std::getline(in, line)) {
            // Counts blank and comment lines too, so that messages give the line a text editor
            // shows.
            ++number;
            splitWords(std::string_view(line).substr(0, line.find('#')), words);
            if (!words.empty())
                return true;
        }
        return false;
    };
    // Looks at the end of the first word, so variants with a prefix, such as "COFF", are checked
    // as well.
    if (!next() || words[0].size() < 3 || words[0].compare(words[0].size() - 3, 3, "OFF") != 0)
        return std::nullopt; // not the plain OFF this checks: left to the library
    // The counts may stand on the header's own line or on the next one. With the header word
    // removed, both cases leave them at words[0] and words[1].
    words.erase(words.begin());
    if (words.empty() && !next())
        return std::string("it ends before the OFF header's counts");
    std::uint64_t vertices = 0, faces = 0;
    if (words.size() < 2 || !wholeNumber(words[0], vertices) || !wholeNumber(words[1], faces))
        return "line " + std::to_string(number) + " should give the numbers of vertices and faces";
    // At least "0 0 0" and a line end per vertex, "3 0 1 2" and one per face.
    if (vertices > size / 6 || faces > size / 8 || vertices * 6 + faces * 8 > size)
        return "the OFF header announces " + counted(vertices, "vertex", "vertices") + " and " +
               counted(faces, "face", "faces") + ", more than its " + counted(size, "byte", "bytes") + " can hold";
    // Vertex lines are counted, but their coordinates are not looked at.
    for (std::uint64_t v = 0; v < vertices; ++v)
        if (!next())
            return "the OFF header announces " + counted(vertices, "vertex", "vertices") + "; the file holds " +
                   std::to_string(v);
    std::uint64_t triangles = 0;
    for (std::uint64_t f = 0; f < faces; ++f) {
        if (!next())
            return "the OFF header announces " + counted(faces, "face", "faces") + "; the file holds " +
                   std::to_string(f);
        const auto where = [&] { return "line " + std::to_string(number); };
        std::uint64_t corners = 0;
        if (!wholeNumber(words[0], corners))
            return where() + " should begin a face with its number of corners";
        // More words than corners are allowed, since a face may carry a colour after them. Fewer
        // would make words[c] below read past the end.
        if (words.size() - 1 < corners)
            return where() + " gives a face of " + std::to_string(corners) + " corners and lists " +
                   std::to_string(words.size() - 1);
        for (std::uint64_t c = 1; c <= corners; ++c) {
            std::uint64_t corner = 0;
            // Indices start at 0, so with 8 vertices the corner 8 is refused. With no vertices
            // every corner is refused, and the message leaves out the range because vertices - 1
            // would wrap.
            if (!wholeNumber(words[c], corner) || corner >= vertices)
                return where() + " names the corner \"" + std::string(words[c]) + "\", not one of the " +
                       counted(vertices, "vertex", "vertices") +
                       (vertices ? " (0 to " + std::to_string(vertices - 1) + ")" : std::string());
        }
        // A face of n corners splits into n - 2 triangles: a quad gives 2. Faces of one or two
        // corners are accepted and add none.
        if (corners >= 3)
            triangles += corners - 2;
    }
    // Set only after every face has been read; on any earlier return the count stays as the caller
    // passed it.
    counts.triangles = triangles;
    return std::nullopt;
}

} // namespace

// STL is left out of the first encoding test because a binary one may begin with any bytes;
// checkStl asks about the encoding itself once the size rules binary out.
std::optional<std::string> checkSource(const std::string& path, Format format, std::uint64_t size,
                                       SourceCounts& counts)
{
    // Plain text formats; XML and JSON readers take a mark, binary ones have none.
    if (format == Format::Obj || format == Format::Off || format == Format::Ply)
        if (std::optional<std::string> encoding = checkEncoding(path))
            return encoding;
    switch (format) {
    case Format::Stl:
        return checkStl(path, size);
    case Format::Ply:
        return checkPly(path);
    case Format::Off:
        return checkOff(path, size, counts);
    default:
        return std::nullopt;
    }
}

} // namespace convert
