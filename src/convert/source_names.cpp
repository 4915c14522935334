/*
 * Collects, for two XML-based formats, which name belongs to which id. namesById makes a TagNames
 * for the tags that matter and streams the file into it: a COLLADA file as it stands, a 3MF
 * package by way of its zip directory and zlib. TagNames::feed cuts the stream into tags, holding
 * back one that a block end splits, and tag records the id and name of those wanted. No XML tree
 * is built, and a file that cannot be opened or understood gives fewer names or none, not an
 * error.
 */
#include "convert/source_names.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace convert {

namespace {

// The five entities XML predefines, and numeric ones of one byte.
std::string decoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        // An ampersand with no semicolon after it begins no entity, so the rest of the text is
        // kept as it stands.
        if (end == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        const std::string_view entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            const long code = entity[1] == 'x' ? std::strtol(std::string(entity.substr(2)).c_str(), nullptr, 16)
                                               : std::strtol(std::string(entity.substr(1)).c_str(), nullptr, 10);
            // "&#65;" and "&#x41;" both give "A". Codes from 128 up, and those that do not parse
            // and so come out as 0, become an underscore. Entities with an unknown name are copied
            // unchanged below.
            out += code > 0 && code < 128 ? static_cast<char>(code) : '_';
        } else {
            out += text.substr(i, end - i + 1);
        }
        // Leaves i on the semicolon; the loop's own step moves past it.
        i = end;
    }
    return out;
}

// The value of attribute `name` in a tag's text, if it has one.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name)
{
    // The name may turn up inside another attribute or a value, so a hit counts only with a blank
    // before it and "=" and a quote after it. Looking for "id" in <node sid="a" id="b"> passes
    // over the one in "sid" and gives b.
    for (std::size_t at = 0; (at = tag.find(name, at)) != std::string_view::npos; at += name.size()) {
        const bool starts = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' ||
                                      tag[at - 1] == '\r');
        std::size_t p = at + name.size();
        while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t' || tag[p] == '\n' || tag[p] == '\r'))
            ++p;
        if (!starts || p >= tag.size() || tag[p] != '=')
            continue;
        ++p;
        while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t' || tag[p] == '\n' || tag[p] == '\r'))
            ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\''))
            continue;
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside. Without a closing quote there is no value.
        const std::size_t end = tag.find(tag[p], p + 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        return tag.substr(p + 1, end - p - 1);
    }
    return std::nullopt;
}

void readCollada(const std::string& path, TagNames& names)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    // The last read usually comes up short and fails the stream, but gcount still tells what
    // arrived, and that is fed before the loop ends. If the file did not open, the loop does not
    // run.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        names.feed(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    }
}

// Reads a little-endian number of up to four bytes, as zip stores them, whatever the machine: 50
// 4B 05 06 gives 0x06054b50.
std::uint32_t little(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int b = bytes - 1; b >= 0; --b)
        v = v << 8 | p[b];
    return v;
}

// Every .model part of a 3MF package (a zip archive), stored or deflated.
void read3mf(const std::string& path, TagNames& names)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    // The end record alone takes 22 bytes, so no zip archive is smaller. The stream is tested
    // before the size is used, since tellg gives -1 for a file that did not open.
    if (!in || size < 22)
        return;
    // The end of the central directory: its record, and a comment of up to 64 KB after it.
    const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 65535);
    std::vector<unsigned char> end(tail);
    in.seekg(static_cast<std::streamoff>(size - tail));
    in.read(reinterpret_cast<char*>(end.data()), static_cast<std::streamsize>(tail));
    // Searches backwards from the last place where a whole record fits; an archive without a
    // comment matches there at once. For a file of 1000 bytes the first place tried is 978.
    // Starting no later than that keeps the reads of the record's fields inside the buffer.
    std::size_t record = tail - 22 + 1;
    do {
        --record;
    } while (record > 0 && little(&end[record], 4) != 0x06054b50);
    // The loop also stops at position 0 without a match, so the signature is tested once more.
    if (little(&end[record], 4) != 0x06054b50)
        return;
    const std::uint32_t entries = little(&end[record + 10], 2);
    const std::uint32_t directorySize = little(&end[record + 12], 4);
    const std::uint32_t directoryAt = little(&end[record + 16], 4);
    // Added in 64 bits so that the sum cannot wrap, and tested before a buffer of the announced
    // size is made.
    if (std::uint64_t{directoryAt} + directorySize > size)
        return;
    std::vector<unsigned char> directory(directorySize);
    in.seekg(directoryAt);
    in.read(reinterpret_cast<char*>(directory.data()), directorySize);
    std::size_t at = 0;
    // Each entry has 46 fixed bytes, then its name, extra field and comment. A wrong signature or
    // a name that runs past the directory ends the whole walk, because the place of the next entry
    // is then unknown; a part that merely cannot be used is skipped.
    for (std::uint32_t e = 0; e < entries && at + 46 <= directory.size(); ++e) {
        const unsigned char* d = &directory[at];
        if (little(d, 4) != 0x02014b50)
            return;
        const std::uint32_t method = little(d + 10, 2), packed = little(d + 20, 4);
        const std::uint32_t nameLength = little(d + 28, 2), extra = little(d + 30, 2), comment = little(d + 32, 2);
        const std::uint32_t local = little(d + 42, 4);
        if (at + 46 + nameLength > directory.size())
            return;
        const std::string name(reinterpret_cast<const char*>(d + 46), nameLength);
        // Moves to the next entry before any continue below can skip this one. d still points to
        // the current entry.
        at += 46 + nameLength + extra + comment;
        if (name.size() < 6 || name.compare(name.size() - 6, 6, ".model") != 0 || (method != 0 && method != 8))
            continue;
        unsigned char header[30];
        // Reading an earlier part may have left the stream failed, and seekg does nothing on a
        // failed stream.
        in.clear();
        in.seekg(local);
        if (!in.read(reinterpret_cast<char*>(header), 30) || little(header, 4) != 0x04034b50)
            continue;
        // The data begins after the local header's own name and extra field. Their lengths are
        // taken from that header, because its extra field may differ in length from the one in the
        // directory.
        in.seekg(local + 30 + little(header + 26, 2) + little(header + 28, 2));
        z_stream z{};
        // A negative window size tells zlib to expect raw deflate data, as zip stores it, without
        // a zlib header. Stored parts skip the setup and the matching inflateEnd.
        if (method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK)
            continue;
        std::vector<char> packedBlock(1 << 16), text(1 << 18);
        // The packed size comes from the directory, since a zip written as a stream may have zero
        // in the local header.
        std::uint64_t left = packed;
        int status = Z_OK;
        while (left > 0 && status != Z_STREAM_END) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, packedBlock.size()));
            if (!in.read(packedBlock.data(), static_cast<std::streamsize>(want)))
                break;
            left -= want;
            if (method == 0) {
                names.feed(std::string_view(packedBlock.data(), want));
                continue;
            }
            z.next_in = reinterpret_cast<Bytef*>(packedBlock.data());
            z.avail_in = static_cast<uInt>(want);
            // A full output buffer may mean that more is waiting, so inflate is called again
            // before new input is read. When nothing was waiting it answers Z_BUF_ERROR, which
            // here means "needs more input" and is no failure.
            do {
                z.next_out = reinterpret_cast<Bytef*>(text.data());
                z.avail_out = static_cast<uInt>(text.size());
                status = inflate(&z, Z_NO_FLUSH);
                if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                    break;
                names.feed(std::string_view(text.data(), text.size() - z.avail_out));
            } while (z.avail_out == 0 && status == Z_OK);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                break;
        }
        // Every break out of the loop arrives here, so zlib's state is freed after damaged or
        // cut-off data too.
        if (method == 8)
            inflateEnd(&z);
    }
}

} // namespace

// Takes the text in pieces of any size. An unfinished tag waits in carry_ and is completed by the
// next call: "<node id" followed by "=..." and ">" is seen as one tag. Text between tags is
// dropped.
void TagNames::feed(std::string_view text)
{
    std::size_t at = 0;
    if (!carry_.empty()) {
        const std::size_t close = text.find('>');
        if (close == std::string_view::npos) {
            // A tag longer than any name needs is read past.
            if (carry_.size() < (1 << 16))
                carry_.append(text);
            return;
        }
        carry_.append(text.substr(0, close + 1));
        // tag works on a view of carry_, so carry_ is cleared only afterwards.
        tag(carry_);
        carry_.clear();
        at = close + 1;
    }
    for (;;) {
        const std::size_t open = text.find('<', at);
        if (open == std::string_view::npos)
            return;
        const std::size_t close = text.find('>', open);
        if (close == std::string_view::npos) {
            carry_.assign(text.substr(open));
            return;
        }
        tag(text.substr(open, close - open + 1));
        at = close + 1;
    }
}

void TagNames::tag(std::string_view text)
{
    // "<name" followed by a blank, "/" or ">", with any namespace prefix.
    std::size_t end = 1;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r' &&
           text[end] != '/' && text[end] != '>')
        ++end;
    // "<c:node id=...>" gives "node". In a closing tag the slash comes first, so the name is empty
    // and matches none of the wanted tags.
    std::string_view name = text.substr(1, end - 1);
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    if (std::find(tags_.begin(), tags_.end(), name) == tags_.end())
        return;
    const std::optional<std::string_view> id = attribute(text, "id");
    const std::optional<std::string_view> given = attribute(text, "name");
    // Both attributes are needed, and an empty name counts as none. emplace leaves an id that is
    // already present alone, so the first name given to it stays.
    if (id && given && !given->empty())
        names_.emplace(decoded(*id), decoded(*given));
}

// Ids and names come back with their entities decoded. Other formats give an empty map, just as a
// file without named tags does.
std::unordered_map<std::string, std::string> namesById(const std::string& path, Format format)
{
    if (format == Format::Dae) {
        TagNames names{"node", "geometry"};
        readCollada(path, names);
        return names.names();
    }
    if (format == Format::ThreeMf) {
        TagNames names{"object"};
        read3mf(path, names);
        return names.names();
    }
    return {};
}

} // namespace convert
