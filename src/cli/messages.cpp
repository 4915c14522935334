/*
 * Makes text fit for a terminal and recognises a Gmsh mesh by its first bytes. printable() walks
 * the text, asking printableSequence() at each position how many bytes may pass unchanged; on 0 it
 * escapes one byte and tries again at the next. foreignMesh() works apart from them and returns
 * nothing when the file cannot be opened or read.
 */
#include "cli/messages.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// The length of the UTF-8 sequence at `at` that is a printable character, or 0.
std::size_t printableSequence(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead >= 0x20 && lead < 0x7F)
        return 1;
    std::size_t length = 0;
    char32_t code = 0;
    // C0 and C1 could only begin overlong forms, and F5 and above only codes past 0x10FFFF, so
    // they are no lead bytes here.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07;
    else
        return 0;
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // Overlong forms are refused: E0 80 AF would decode to 0x2F, below 0x800.
    const bool shortest = length == 2 || (length == 3 && code >= 0x800) || (length == 4 && code >= 0x10000);
    const bool c1 = code >= 0x80 && code < 0xA0;
    const bool surrogate = code >= 0xD800 && code < 0xE000;
    return shortest && !c1 && !surrogate && code <= 0x10FFFF ? length : 0;
}

} // namespace

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // Only a newline at the very end is kept; one further in becomes "\x0A".
        if (text[at] == '\n' && at + 1 == text.size()) { // a message's own line end
            out += '\n';
            break;
        }
        if (const std::size_t length = printableSequence(text, at)) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        // Four characters and the terminating null.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[at]));
        out += escaped;
        ++at;
    }
    return out;
}

std::optional<std::string> foreignMesh(const std::string& path)
{
    // Not blocking: opening a named pipe to read waits for a writer. Anything
    // but a regular file is the reader's to refuse.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    // The 11 characters of "$MeshFormat" and the line end after them.
    std::string first(12, '\0');
    std::size_t got = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        while (got < first.size()) {
            // A read may return fewer bytes than asked for, so it is repeated until 12 are there
            // or the file ends.
            const ssize_t n = ::read(fd, first.data() + got, first.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
    ::close(fd);
    if (got < first.size())
        return std::nullopt;
    if (first.rfind("$MeshFormat", 0) == 0 && (first[11] == '\n' || first[11] == '\r'))
        return "\"" + path + "\" is a Gmsh mesh, not a Tessaro one: Tessaro reads its own .msh text, whose groups "
                             "begin with \"GEOM\" lines (tessaro-convert cannot read Gmsh either)";
    return std::nullopt;
}

} // namespace cli
