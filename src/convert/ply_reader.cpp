/*
 * Reads a PLY source in two stages: the header becomes a list of elements with typed properties,
 * then the body is walked in that same order, as text lines or as binary records. The role given
 * to each property in the header decides what the body loops keep; other values are only stepped
 * over to hold the place. Points and faces go to the MeshBuilder, which is finished once nothing
 * is left over in the file. A fault at any stage ends the read by an exception.
 */
#include "convert/source_readers.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace convert {

namespace {

// None has two uses: typeNamed() returns it for an unknown name, and as a property's countType it
// marks a single value rather than a list.
enum class Type : char { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64, None };

Type typeNamed(std::string_view name)
{
    // Each type goes by two names, so "uchar" and "uint8" give the same one. The match is exact,
    // case included.
    static constexpr std::pair<std::string_view, Type> kNames[] = {
        {"char", Type::Int8},      {"int8", Type::Int8},       {"uchar", Type::UInt8},    {"uint8", Type::UInt8},
        {"short", Type::Int16},    {"int16", Type::Int16},     {"ushort", Type::UInt16},  {"uint16", Type::UInt16},
        {"int", Type::Int32},      {"int32", Type::Int32},     {"uint", Type::UInt32},    {"uint32", Type::UInt32},
        {"float", Type::Float32},  {"float32", Type::Float32}, {"double", Type::Float64}, {"float64", Type::Float64}};
    for (const auto& [n, type] : kNames)
        if (n == name)
            return type;
    return Type::None;
}

// The size in bytes of one value in a binary body; record offsets and list lengths are reckoned
// from it. The header refuses properties of type None, so the 0 is not met there.
std::size_t sizeOf(Type type)
{
    switch (type) {
    case Type::Int8:
    case Type::UInt8:
        return 1;
    case Type::Int16:
    case Type::UInt16:
        return 2;
    case Type::Int32:
    case Type::UInt32:
    case Type::Float32:
        return 4;
    case Type::Float64:
        return 8;
    case Type::None:
        break;
    }
    return 0;
}

// None counts as whole here, so a caller must rule it out first, as the header does for a list's
// count.
bool whole(Type type)
{
    return type != Type::Float32 && type != Type::Float64;
}

// The order matters: X, Y and Z are 1, 2 and 3, and the readers take role - 1 as the index into
// xyz. The header check also counts properties by these numbers, up to Corners at 4.
enum class Role : char { Other, X, Y, Z, Corners };

struct Property {
    std::string name;
    Type type = Type::None;      // of the value, or of a list's items
    Type countType = Type::None; // a list's count; None for a single value
    Role role = Role::Other;
};

// One element line of the header with the properties that follow it. The line number is kept
// because its properties can be checked only after the whole header is read.
struct Element {
    std::string name;
    std::uint64_t count = 0;
    std::int64_t line = 0;
    std::vector<Property> properties;
    bool isVertex() const { return name == "vertex"; }
    bool isFace() const { return name == "face"; }
};

enum class Encoding { Text, Little, Big };

// A value of the body, as raw bytes of the file's order.
template <typename T> T load(const char* p, bool swap)
{
    T value;
    // Copied rather than read through a cast pointer, since a value in a packed record may lie at
    // any address.
    std::memcpy(&value, p, sizeof value);
    if (swap) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof value);
        // Swaps from both ends inward: the bytes 00 00 01 02 become 02 01 00 00, which a
        // little-endian machine reads as 258. A single byte has no pair to swap and stays as it
        // is.
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        std::memcpy(&value, bytes, sizeof value);
    }
    return value;
}

// A whole value; false for the float types, whose values are not whole by type.
std::int64_t loadWhole(const char* p, Type type, bool swap)
{
    // Each whole type fits in 64 signed bits, so a uint32 of 4294967295 stays positive and an int8
    // of -1 stays negative, and callers can test for a negative count or index.
    switch (type) {
    case Type::Int8:
        return load<std::int8_t>(p, swap);
    case Type::UInt8:
        return load<std::uint8_t>(p, swap);
    case Type::Int16:
        return load<std::int16_t>(p, swap);
    case Type::UInt16:
        return load<std::uint16_t>(p, swap);
    case Type::Int32:
        return load<std::int32_t>(p, swap);
    case Type::UInt32:
        return load<std::uint32_t>(p, swap);
    default:
        return 0;
    }
}

// A coordinate of any type as the float nearest it; NaN for one beyond single precision.
float loadCoordinate(const char* p, Type type, bool swap)
{
    if (type == Type::Float32)
        return load<float>(p, swap);
    if (type == Type::Float64) {
        const double v = load<double>(p, swap);
        const float f = static_cast<float>(v);
        // A double of 1e39 is finite but has no finite float, so it gives NaN. An infinity in the
        // file stays one; callers refuse both with the same isfinite test.
        return std::isfinite(v) && !std::isfinite(f) ? NAN : f;
    }
    // Whole numbers beyond 2^24 may round: 16777217 becomes 16777216.
    return static_cast<float>(loadWhole(p, type, swap));
}

// Reads one file once. It holds references only, so the file, the builder and the tick must
// outlive it.
class PlyReader {
public:
    PlyReader(SourceFile& file, MeshBuilder& mesh, const ReadTick& tick) : file_(file), mesh_(mesh), tick_(tick) {}

    void read()
    {
        readHeader();
        // A binary body has no lines, so the number passed with a face is its place among the
        // faces, and a failed cut has to say so.
        if (encoding_ != Encoding::Text)
            mesh_.setFaceWord("face");
        // The body holds the elements in header order, whatever that is. Faces may come before
        // vertices: corner() checks against the announced count, and the builder puts off polygons
        // whose points are not read yet.
        for (const Element& e : elements_) {
            if (encoding_ == Encoding::Text)
                readTextElement(e);
            else
                readBinaryElement(e);
        }
        if (encoding_ == Encoding::Text) {
            std::string_view line;
            // Blank lines after the last element are allowed; a line with any word on it is a
            // fault.
            while (file_.nextLine(line))
                if (Words(line).rest().size())
                    faultAt(file_.lineNumber(), "more lines than the header's elements announce");
        } else if (!file_.atEnd()) {
            fault("bytes follow the last of the elements the header announces");
        }
        // Polygons put off are cut here, so every vertex element must have been read by now.
        mesh_.finish();
    }

private:
    // Fills encoding_, elements_ and vertices_, on which the body loops rely without checking
    // again. Leaving the loop at end_header puts the file at the start of the body.
    void readHeader()
    {
        file_.checkText();
        std::string_view line, key, word;
        if (!file_.nextLine(line) || Words(line).rest() != "ply")
            fault("it does not begin with the line \"ply\"");
        bool formatSeen = false;
        for (;;) {
            if (!file_.nextLine(line))
                fault("the header has no end_header line");
            // Taken once per line, so that every fault below, and the element itself, names the
            // same line.
            const std::int64_t number = file_.lineNumber();
            Words words(line);
            if (!words.next(key))
                continue;
            if (key == "end_header")
                break;
            if (key == "comment" || key == "obj_info")
                continue;
            if (key == "format") {
                if (!words.next(word))
                    faultAt(number, "the format line names no format");
                // Words after the format's name, such as the version, are not looked at.
                if (word == "ascii")
                    encoding_ = Encoding::Text;
                else if (word == "binary_little_endian")
                    encoding_ = Encoding::Little;
                else if (word == "binary_big_endian")
                    encoding_ = Encoding::Big;
                else
                    faultAt(number, "the format " + quoted(word) +
                                        " is none of ascii, binary_little_endian and binary_big_endian");
                formatSeen = true;
            } else if (key == "element") {
                Element e;
                e.line = number;
                std::string_view count;
                if (!words.next(word) || !words.next(count))
                    faultAt(number, "an element needs a name and a count");
                e.name = word;
                const std::int64_t n = wholeAt(count, number, "an element's count");
                // The count is read as signed so that a negative one is refused here; cast
                // unchecked, -1 would become an enormous count.
                if (n < 0)
                    faultAt(number, "the element " + quoted(word) + " has a negative count");
                e.count = static_cast<std::uint64_t>(n);
                elements_.push_back(std::move(e));
            } else if (key == "property") {
                // A property belongs to the last element announced, so there must be one.
                if (elements_.empty())
                    faultAt(number, "a property before any element");
                Property p;
                if (!words.next(word))
                    faultAt(number, "the property has no type");
                if (word == "list") {
                    std::string_view countType, itemType;
                    if (!words.next(countType) || !words.next(itemType))
                        faultAt(number, "a list property needs the types of its count and of its items");
                    p.countType = typeNamed(countType);
                    p.type = typeNamed(itemType);
                    if (p.countType == Type::None || p.type == Type::None)
                        faultAt(number, quoted(p.countType == Type::None ? countType : itemType) +
                                            " is no PLY type");
                    // Comes after the test for None, which whole() would let through.
                    if (!whole(p.countType))
                        faultAt(number, "a list's count must be of a whole type, not " + quoted(countType));
                } else {
                    p.type = typeNamed(word);
                    if (p.type == Type::None)
                        faultAt(number, quoted(word) + " is no PLY type");
                }
                if (!words.next(word))
                    faultAt(number, "the property has no name");
                p.name = word;
                Element& e = elements_.back();
                // Only a single value can be a coordinate: a list named x keeps the role Other and
                // the vertex then fails the check for x, y and z.
                if (e.isVertex() && p.countType == Type::None)
                    p.role = p.name == "x" ? Role::X : p.name == "y" ? Role::Y : p.name == "z" ? Role::Z : Role::Other;
                // Both names are in use for the corner list. Lists by any other name, such as
                // texture coordinates, are read past.
                if (e.isFace() && p.countType != Type::None && (p.name == "vertex_indices" || p.name == "vertex_index")) {
                    if (!whole(p.type))
                        faultAt(number, "the faces' corners must be of a whole type");
                    p.role = Role::Corners;
                }
                e.properties.push_back(std::move(p));
            } else {
                faultAt(number, quoted(key) + " is no word of a PLY header");
            }
        }
        if (!formatSeen)
            fault("the header names no format");
        // Left until the header ends, because an element's properties come on the lines after it.
        for (const Element& e : elements_) {
            int roles[5] = {};
            for (const Property& p : e.properties)
                ++roles[static_cast<int>(p.role)];
            if (e.isVertex()) {
                vertices_ = e.count;
                // Exactly one of each: a second x would overwrite the first without a word, and a
                // missing one would leave 0.
                if (roles[1] != 1 || roles[2] != 1 || roles[3] != 1)
                    faultAt(e.line, "the vertices need one property each of x, y and z");
                // Keeps vertices_ within 32 bits, which the cast in corner() depends on.
                if (e.count > UINT32_MAX)
                    faultAt(e.line, "more vertices than a mesh can number");
            }
            if (e.isFace() && roles[4] != 1)
                faultAt(e.line, "the faces need one list property vertex_indices");
        }
    }

    // Takes one line per element. Blank lines are not skipped, so one in place of a vertex or face
    // is refused for holding too few values.
    void readTextElement(const Element& e)
    {
        std::string_view line, word;
        std::vector<std::uint32_t> corners;
        for (std::uint64_t i = 0; i < e.count; ++i) {
            if (!file_.nextLine(line))
                fault("the file ends after " + std::to_string(i) + " of the " + std::to_string(e.count) + " " +
                      e.name + " elements the header announces");
            const std::int64_t number = file_.lineNumber();
            // Progress is told once every 65,536 lines, as telling it at each would slow the loop.
            if ((number & 0xFFFF) == 0)
                tick_();
            Words words(line);
            float xyz[3] = {};
            corners.clear();
            for (const Property& p : e.properties) {
                if (!words.next(word))
                    faultAt(number, "the line holds fewer values than the " + e.name + " element's properties");
                // A single value that is no coordinate is passed over unread, so its text is not
                // checked against its type.
                if (p.countType == Type::None) {
                    if (p.role == Role::X || p.role == Role::Y || p.role == Role::Z)
                        xyz[static_cast<int>(p.role) - 1] =
                            whole(p.type) ? static_cast<float>(wholeAt(word, number, "this property"))
                                          : coordinateAt(word, number);
                    continue;
                }
                const std::int64_t n = wholeAt(word, number, "a list's count");
                if (n < 0)
                    faultAt(number, "a list of " + std::to_string(n) + " items");
                // No room is set aside for n items: a huge count on a short line stops at the
                // first missing word, before memory is spent.
                for (std::int64_t k = 0; k < n; ++k) {
                    if (!words.next(word))
                        faultAt(number, "the list announces " + std::to_string(n) + " items but holds " +
                                            std::to_string(k));
                    // Items of other lists are still stepped over one by one, so that the next
                    // property starts at the right word.
                    if (p.role == Role::Corners)
                        corners.push_back(corner(wholeAt(word, number, "a vertex number"), number));
                }
            }
            if (words.next(word))
                faultAt(number, "the line holds more values than the " + e.name + " element's properties");
            // An element that is neither vertex nor face has been checked for its number of values
            // and adds nothing to the mesh.
            if (e.isVertex())
                mesh_.addPoint(xyz[0], xyz[1], xyz[2], number);
            else if (e.isFace())
                mesh_.addFace(corners.data(), corners.size(), number);
        }
    }

    // Reads an element's records by one of two ways: whole, when each property is a single value
    // and all records have one size, or property by property when a list makes the sizes differ.
    void readBinaryElement(const Element& e)
    {
        // Bytes are swapped only when the file's order differs from the machine's: on a
        // little-endian machine a big-endian file is swapped and a little-endian one is not.
        const bool swap = (encoding_ == Encoding::Big) != (std::endian::native == std::endian::big);
        const bool vertex = e.isVertex(), face = e.isFace(); // asked once: each is a comparison of names
        std::vector<std::uint32_t> corners;
        // Here i counts from 0 and the message from 1. Callers go on to use the pointer they
        // tested, so this must not return.
        const auto ended = [&](std::uint64_t i) {
            fault("the file ends inside " + e.name + " " + std::to_string(i + 1) + " of the " +
                  std::to_string(e.count) + " the header announces");
        };
        // Where each property begins in a record of scalars only (a vertex as
        // most files have it): a record is then taken whole.
        std::size_t record = 0;
        // Three floats x, y, z and three uchar colours begin at 0, 4, 8, 12, 13 and 14, and make a
        // record of 15 bytes.
        std::vector<std::size_t> at;
        for (const Property& p : e.properties) {
            at.push_back(record);
            record = p.countType == Type::None ? record + sizeOf(p.type) : 0;
            if (p.countType != Type::None)
                break;
        }
        // A list sets record to 0 and ends the loop, even as the last property, so 0 means there
        // is no fixed size. The division below takes at least 1 for that reason.
        const bool scalars = record != 0 && at.size() == e.properties.size();
        // Without this a count in the billions would keep the loop turning with no bytes read to
        // stop it.
        if (e.properties.empty())
            return; // no bytes, however many it announces
        // Room for what the header announces, as far as the file's size can hold it.
        if (vertex)
            mesh_.reservePoints(std::min<std::uint64_t>(e.count, file_.bytesLeft() / std::max<std::size_t>(record, 1)));
        // Reckons with the smallest useful face, a count and three corners: with a uchar count and
        // int corners that is 13 bytes, so 1,300 bytes left reserve at most 100 triangles whatever
        // the header claims. Larger polygons may need more, and the vector then grows.
        if (face)
            for (const Property& p : e.properties)
                if (p.role == Role::Corners)
                    mesh_.reserveTriangles(
                        std::min<std::uint64_t>(e.count, file_.bytesLeft() / (sizeOf(p.countType) + 3 * sizeOf(p.type))));
        for (std::uint64_t i = 0; i < e.count; ++i) {
            if ((i & 0xFFFF) == 0xFFFF)
                tick_();
            float xyz[3] = {};
            if (scalars) {
                const char* r = file_.take(record);
                if (!r)
                    ended(i);
                if (vertex) {
                    for (std::size_t k = 0; k < e.properties.size(); ++k) {
                        const Property& p = e.properties[k];
                        // A vertex property has no role but Other, X, Y or Z, so the index stays
                        // within 0 to 2.
                        if (p.role != Role::Other)
                            xyz[static_cast<int>(p.role) - 1] = loadCoordinate(r + at[k], p.type, swap);
                    }
                    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
                        fault("vertex " + std::to_string(i + 1) + " has a coordinate that is not a finite "
                                                                  "number in single precision");
                    mesh_.addPoint(xyz[0], xyz[1], xyz[2], static_cast<std::int64_t>(i + 1));
                }
                // Records of other elements are done once taken. A face never comes this way, as
                // the header requires it to have a list.
                continue;
            }
            // The vector is kept from face to face, so its memory is used again.
            corners.clear();
            for (const Property& p : e.properties) {
                if (p.countType == Type::None) {
                    const char* v = file_.take(sizeOf(p.type));
                    if (!v)
                        ended(i);
                    if (p.role == Role::X || p.role == Role::Y || p.role == Role::Z) {
                        const float c = loadCoordinate(v, p.type, swap);
                        if (!std::isfinite(c))
                            fault("vertex " + std::to_string(i + 1) + " has a coordinate that is not a finite "
                                                                      "number in single precision");
                        xyz[static_cast<int>(p.role) - 1] = c;
                    }
                    continue;
                }
                const char* c = file_.take(sizeOf(p.countType));
                if (!c)
                    ended(i);
                const std::int64_t n = loadWhole(c, p.countType, swap);
                // Signed count types can hold a negative number, which must be refused before the
                // cast to unsigned below.
                if (n < 0)
                    fault(e.name + " " + std::to_string(i + 1) + " has a list of " + std::to_string(n) + " items");
                const std::size_t size = sizeOf(p.type);
                // A list is taken whole; one longer than the rest of the file ends it. A
                // count is at most 32 bits and an item 8 bytes: the product fits, and
                // costs less than a division.
                if (static_cast<std::uint64_t>(n) * size > file_.bytesLeft())
                    ended(i);
                const char* items = file_.take(static_cast<std::size_t>(n) * size);
                if (!items)
                    ended(i);
                // The items of other lists have been taken with the rest, which is all that is
                // needed to reach the next property.
                if (p.role == Role::Corners)
                    for (std::int64_t k = 0; k < n; ++k)
                        corners.push_back(corner(loadWhole(items + k * size, p.type, swap), static_cast<std::int64_t>(i + 1)));
            }
            // A vertex gets here only if it has a list among its properties; its coordinates were
            // tested one by one above.
            if (vertex)
                mesh_.addPoint(xyz[0], xyz[1], xyz[2], static_cast<std::int64_t>(i + 1));
            else if (face)
                mesh_.addFace(corners.data(), corners.size(), static_cast<std::int64_t>(i + 1));
        }
    }

    // Turns a corner into a point's number, or faults. The limit is the header's vertex count, not
    // the points read so far: of 8 vertices, 7 passes and 8 is refused. With no vertex element the
    // count is 0 and every corner is refused.
    std::uint32_t corner(std::int64_t index, std::int64_t where) const
    {
        if (index < 0 || static_cast<std::uint64_t>(index) >= vertices_) {
            const std::string what = "a face names vertex " + std::to_string(index) + " of " +
                                     std::to_string(vertices_) + " (numbered from 0)";
            // `where` is a line number in a text file and the face's number, from 1, in a binary
            // one, so the message is worded to match.
            if (encoding_ == Encoding::Text)
                faultAt(where, what);
            fault("face " + std::to_string(where) + ": " + what);
        }
        return static_cast<std::uint32_t>(index);
    }

    SourceFile& file_;
    MeshBuilder& mesh_;
    const ReadTick& tick_;
    Encoding encoding_ = Encoding::Text;
    std::vector<Element> elements_;
    std::uint64_t vertices_ = 0;
};

} // namespace

void readPly(SourceFile& file, MeshBuilder& mesh, const ReadTick& tick)
{
    PlyReader(file, mesh, tick).read();
}

} // namespace convert
