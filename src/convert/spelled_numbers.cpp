/*
 * Reads the vertices of a text source twice over, with the library's fast parser and with correct
 * rounding, and keeps a table from the one reading to the other. One scanner per format walks the
 * lines and hands each vertex it can read, as a pair of readings, to a callback; lines it cannot
 * read are passed over without an error. A first pass over the file fills the table with the
 * vertices whose readings differ, and a second, run after the table is complete, marks the entries
 * that a rightly read vertex also lands on. Lookups then swap a known, unmarked reading for its
 * exact one and hand back anything else unchanged.
 */
#include "convert/spelled_numbers.h"

#include "convert/text_words.h"

#include <assimp/fast_atof.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <vector>

namespace convert {

namespace {

// The library's parser throws on text that is no number; here that text is
// simply not put right.
struct NotANumber {
    // The library's parser builds its exception from message pieces of its own choosing, so any
    // arguments are taken and dropped.
    template <typename... Words>
    explicit NotANumber(Words&&...)
    {
    }
};

// The library's parser reads past the token's end until a non-digit, so it
// gets a terminated copy.
template <typename Real>
bool libraryReading(std::string_view token, Real& value)
{
    // Room for 79 characters and the terminator. A longer token is refused, never cut short, since
    // a cut number would be a different number; its vertex is then passed over.
    char text[80];
    if (token.empty() || token.size() >= sizeof text)
        return false;
    std::memcpy(text, token.data(), token.size());
    text[token.size()] = '\0';
    try {
        Assimp::fast_atoreal_move<Real, NotANumber>(text, value);
        return true;
    } catch (const NotANumber&) {
        return false;
    }
}

// Correctly rounded: a plain decimal (sign, digits, point, exponent) read
// whole. Anything else is left as the library reads it.
bool exactReading(std::string_view token, float& value)
{
    // std::from_chars takes a leading minus but no leading plus.
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    // Keeps out "inf" and "nan", which std::from_chars would otherwise accept as numbers.
    if (token.empty() || token.find_first_not_of("0123456789.eE+-") != std::string_view::npos)
        return false;
    const char* end = token.data() + token.size();
    const auto [at, error] = std::from_chars(token.data(), end, value);
    // Both tests matter: a value out of float's range, such as 1e999, sets the error, and "1.5-2"
    // parses without one but stops before the end.
    return error == std::errc() && at == end;
}

// One vertex in both readings, index by index, after any division by its weight.
struct Spelled {
    float library[3];
    float exact[3];
};

using Words = std::vector<std::string_view>;

// The type a coordinate is parsed at. None stands for a declared type that is neither float nor
// double: such a coordinate is given no exact reading of its own.
enum class Precision { Single, Double, None };

// Three coordinates, as the library reads each at its precision, and a
// fourth dividing them where given.
bool spell(const std::string_view (&token)[3], const Precision (&precision)[3], const std::string_view* weight,
           Spelled& out)
{
    for (int k = 0; k < 3; ++k) {
        if (precision[k] == Precision::Double) {
            double wide = 0;
            if (!libraryReading(token[k], wide))
                return false;
            // Parsed wide and then narrowed, which can land on another float than parsing at
            // single precision would; the table is keyed by this result.
            out.library[k] = static_cast<float>(wide);
        } else if (!libraryReading(token[k], out.library[k])) {
            return false;
        }
        // Falling back to the library's value makes the two readings equal, so this coordinate
        // alone does not count its vertex as misread.
        if (precision[k] == Precision::None || !exactReading(token[k], out.exact[k]))
            out.exact[k] = out.library[k];
    }
    if (weight) {
        float library = 0, exact = 0;
        if (!libraryReading(*weight, library))
            return false;
        if (!exactReading(*weight, exact))
            exact = library;
        // A weight of zero in either reading drops the vertex, so neither division below is by
        // zero.
        if (library == 0 || exact == 0)
            return false;
        // Each reading is divided by its own weight, so an error in the weight shows up in the
        // coordinates too. `2 4 6 2` gives 1, 2, 3.
        for (int k = 0; k < 3; ++k) {
            out.library[k] /= library;
            out.exact[k] /= exact;
        }
    }
    return true;
}

constexpr Precision kSingle[3] = {Precision::Single, Precision::Single, Precision::Single};

// `v x y z`, `v x y z w` and `v x y z r g b`; a line ending in a backslash
// goes on in the next.
void objVertices(std::istream& in, const std::function<void(const Spelled&)>& vertex)
{
    std::string line, joined;
    Words words;
    while (std::getline(in, line)) {
        // The carriage return of a CRLF line has to go first, or it would hide a backslash in
        // front of it.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.back() == '\\') {
            // A blank in the backslash's place keeps the last word of this line apart from the
            // first of the next.
            line.back() = ' ';
            joined += line;
            continue;
        }
        if (!joined.empty()) {
            joined += line;
            line.swap(joined);
            joined.clear();
        }
        const std::size_t start = line.find_first_not_of(" \t");
        // The blank after the `v` is what tells a vertex from `vt` and `vn` lines.
        if (start == std::string::npos || line[start] != 'v' || start + 1 >= line.size() ||
            (line[start + 1] != ' ' && line[start + 1] != '\t'))
            continue;
        std::string_view rest = std::string_view(line).substr(start + 1);
        rest = rest.substr(0, rest.find('#'));
        splitWords(rest, words);
        if (words.size() != 3 && words.size() != 4 && words.size() != 6)
            continue;
        // Four words carry a weight; with six the last three are colours and are ignored. Five
        // words fit neither form and were passed over above.
        Spelled s;
        if (spell({words[0], words[1], words[2]}, kSingle, words.size() == 4 ? &words[3] : nullptr, s))
            vertex(s);
    }
}

// `vertex x y z`, in a text STL; a binary one (its size as its count
// makes it) spells nothing.
void stlVertices(std::istream& in, const std::function<void(const Spelled&)>& vertex)
{
    char head[84];
    in.read(head, sizeof head);
    if (in.gcount() == sizeof head) {
        std::uint32_t count = 0;
        // The count is little-endian, so it is built from its highest byte down, whatever the
        // machine's own order: bytes 2, 1, 0, 0 give 1 * 256 + 2 = 258.
        for (int b = 3; b >= 0; --b)
            count = count << 8 | static_cast<unsigned char>(head[80 + b]);
        in.seekg(0, std::ios::end);
        // 84 bytes of header and count, then 50 a triangle: a count of 2 makes 184 bytes. The
        // product is taken in 64 bits, as a large count would overflow 32.
        if (static_cast<std::uint64_t>(in.tellg()) == 84 + 50 * std::uint64_t{count})
            return;
    }
    // A file shorter than 84 bytes leaves the stream failed, and seeking back would fail too
    // without this.
    in.clear();
    in.seekg(0);
    std::string line;
    Words words;
    while (std::getline(in, line)) {
        splitWords(line, words);
        // The words are views with no terminator, so the length is checked before six characters
        // are compared. Case is ignored.
        if (words.size() < 4 || words[0].size() != 6 || strncasecmp(words[0].data(), "vertex", 6) != 0)
            continue;
        Spelled s;
        if (spell({words[1], words[2], words[3]}, kSingle, nullptr, s))
            vertex(s);
    }
}

// The vertex element of a text PLY, an instance a line, its x, y and z
// where the header puts them.
void plyVertices(std::istream& in, const std::function<void(const Spelled&)>& vertex)
{
    struct Property {
        bool list = false;
        std::string name;
        Precision precision = Precision::None;
    };
    struct Element {
        std::string name;
        std::uint64_t count = 0;
        std::vector<Property> properties;
    };
    std::vector<Element> elements;
    std::string line;
    Words words;
    bool ascii = false;
    while (std::getline(in, line)) {
        splitWords(line, words);
        if (words.empty())
            continue;
        if (words[0] == "end_header")
            break;
        if (words[0] == "format" && words.size() > 1)
            ascii = words[1] == "ascii";
        std::uint64_t count = 0;
        if (words[0] == "element" && words.size() == 3 &&
            std::from_chars(words[2].data(), words[2].data() + words[2].size(), count).ec == std::errc())
            elements.push_back({std::string(words[1]), count, {}});
        // A property belongs to the element declared last, so the order of the header lines is the
        // order of the words in an instance's line.
        if (words[0] == "property" && words.size() >= 3 && !elements.empty()) {
            Property p;
            p.list = words[1] == "list";
            p.name = words.back();
            if (words[1] == "float" || words[1] == "float32")
                p.precision = Precision::Single;
            else if (words[1] == "double" || words[1] == "float64")
                p.precision = Precision::Double;
            elements.back().properties.push_back(p);
        }
    }
    if (!ascii)
        return;
    for (const Element& e : elements) {
        const bool isVertex = e.name == "vertex";
        // Elements follow each other in header order, so the lines of those before the vertices
        // must be read past one by one.
        for (std::uint64_t i = 0; i < e.count; ++i) {
            if (!std::getline(in, line))
                return;
            if (!isVertex)
                continue;
            splitWords(line, words);
            std::string_view token[3];
            Precision precision[3] = {Precision::None, Precision::None, Precision::None};
            int found = 0;
            std::size_t at = 0;
            for (const Property& p : e.properties) {
                if (at >= words.size())
                    break;
                if (p.list) {
                    std::uint64_t items = 0;
                    std::from_chars(words[at].data(), words[at].data() + words[at].size(), items);
                    // A list takes its count word and that many items: `3 7 8 9` moves on by four
                    // words. The count is capped at the words in the line, so a huge one cannot
                    // wrap the index round.
                    at += 1 + std::min<std::uint64_t>(items, words.size());
                    continue;
                }
                const int axis = p.name == "x" ? 0 : p.name == "y" ? 1 : p.name == "z" ? 2 : -1;
                // The first property of a name gives the coordinate; a repeated one is stepped
                // over.
                if (axis >= 0 && token[axis].empty()) {
                    token[axis] = words[at];
                    precision[axis] = p.precision;
                    ++found;
                }
                ++at;
            }
            Spelled s;
            // A line too short to reach all three axes yields no vertex.
            if (found == 3 && spell(token, precision, nullptr, s))
                vertex(s);
        }
        if (isVertex)
            return;
    }
}

// The vertex lines after an OFF header (comments and empty lines skipped);
// `4OFF` divides by a fourth number, `nOFF` is left alone.
void offVertices(std::istream& in, const std::function<void(const Spelled&)>& vertex)
{
    std::string line;
    Words words;
    // Loads the next line that has words. The words are views into that line, so each call makes
    // the earlier ones invalid.
    const auto next = [&] {
        while (std::getline(in, line)) {
            splitWords(std::string_view(line).substr(0, line.find('#')), words);
            if (!words.empty())
                return true;
        }
        return false;
    };
    if (!next())
        return;
    const std::string_view head = words[0];
    if (head.size() < 3 || head.substr(head.size() - 3) != "OFF" || head.find('n') != std::string_view::npos)
        return;
    // Settled before next() can refill the line that the header word is a view into.
    const bool homogeneous = head.find('4') != std::string_view::npos;
    words.erase(words.begin());
    // The counts may stand on the header's own line, as in `OFF 8 6 12`, or on the next one with
    // words.
    if (words.empty() && !next())
        return;
    std::uint64_t count = 0;
    if (std::from_chars(words[0].data(), words[0].data() + words[0].size(), count).ec != std::errc())
        return;
    // A line with too few numbers still uses up its place in the count, so reading does not run on
    // into the faces.
    for (std::uint64_t v = 0; v < count && next(); ++v) {
        if (words.size() < (homogeneous ? 4u : 3u))
            continue;
        Spelled s;
        if (spell({words[0], words[1], words[2]}, kSingle, homogeneous ? &words[3] : nullptr, s))
            vertex(s);
    }
}

// Compares bits, not values: 0 and -0 differ here, and a NaN equals itself where the bits agree.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

Point pointOf(const float (&v)[3])
{
    return {v[0], v[1], v[2]};
}

} // namespace

namespace {

PositionTable::Key keyOf(const Point& p)
{
    return PositionTable::keyOf(p.x, p.y, p.z);
}

} // namespace

// Each new reading adds one entry, which keeps entries_ in step with the table's numbers. Meeting
// the same pair again changes nothing; a different exact point for a known reading marks it, and
// it is counted just the first time.
void SpelledPoints::learn(const Point& library, const Point& exact)
{
    const auto [number, added] = readings_.insert(keyOf(library));
    if (added) {
        entries_.push_back({exact, false});
        return;
    }
    Entry& known = entries_[number];
    if (!known.ambiguous && keyOf(known.exact) != keyOf(exact)) {
        known.ambiguous = true;
        ++ambiguous_;
    }
}

// For a vertex the library reads right. If a misread one has the same reading, correcting it would
// move this vertex away from its true place, so the entry is marked.
void SpelledPoints::markIfKnown(const Point& library)
{
    const auto number = readings_.find(keyOf(library));
    if (number && !entries_[*number].ambiguous) {
        entries_[*number].ambiguous = true;
        ++ambiguous_;
    }
}

SpelledPoints SpelledPoints::read(const std::string& path, Format format, const std::function<void(double)>& progress)
{
    std::function<void(std::istream&, const std::function<void(const Spelled&)>&)> scan;
    switch (format) {
    case Format::Obj:
        scan = objVertices;
        break;
    case Format::Stl:
        scan = stlVertices;
        break;
    case Format::Ply:
        scan = plyVertices;
        break;
    case Format::Off:
        scan = offVertices;
        break;
    default:
        // An empty table corrects nothing: correct() returns each point as it came.
        return {};
    }
    const auto misread = [](const Spelled& s) {
        return !sameBits(s.library[0], s.exact[0]) || !sameBits(s.library[1], s.exact[1]) ||
               !sameBits(s.library[2], s.exact[2]);
    };
    SpelledPoints points;
    std::error_code unknown;
    // With an error code given, a failed size does not throw here; a file that cannot be opened
    // simply yields no vertices.
    const auto size = static_cast<double>(std::filesystem::file_size(path, unknown));
    // Each pass over the file is half the work.
    const auto scanTelling = [&](double from, const std::function<void(const Spelled&)>& vertex) {
        std::ifstream in(path, std::ios::binary);
        std::size_t seen = 0;
        if (progress)
            progress(from);
        scan(in, [&](const Spelled& s) {
            vertex(s);
            // Told once in 65536 vertices, by the place in the file. Halfway through the second
            // pass this is 0.5 + 0.5 * 0.5 = 0.75.
            if (progress && (++seen & 0xFFFF) == 0 && size > 0)
                progress(from + 0.5 * std::min(1.0, double(in.tellg()) / size));
        });
    };
    // First what the library misreads; then whether a vertex it reads right
    // comes to one of those readings too, which leaves that one in doubt.
    scanTelling(0, [&](const Spelled& s) {
        if (misread(s))
            points.learn(pointOf(s.library), pointOf(s.exact));
    });
    // With no misread vertex there is nothing to mark, and the second pass is spared.
    if (!points.entries_.empty())
        scanTelling(0.5, [&](const Spelled& s) {
            if (!misread(s))
                points.markIfKnown(pointOf(s.library));
        });
    if (progress)
        progress(1.0);
    return points;
}

Point SpelledPoints::correct(const Point& libraryRead) const
{
    const auto number = readings_.find(keyOf(libraryRead));
    return !number || entries_[*number].ambiguous ? libraryRead : entries_[*number].exact;
}

} // namespace convert
