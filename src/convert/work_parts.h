// Work cut into parts, one for each CPU a conversion may use.
#pragma once

#include <cstddef>
#include <exception>
#include <vector>

namespace convert {

// Past this many, parts share the memory's bandwidth more than they gain.
constexpr unsigned kMostParts = 8;

// The CPUs this process may use, 1 to kMostParts.
unsigned workParts();

// How many of `parts` (1 to kMostParts) to cut `items` into, each at least
// `leastEach`: below that a thread costs more than it gives.
constexpr unsigned partsFor(std::size_t items, std::size_t leastEach, unsigned parts)
{
    const std::size_t most = parts < 1 ? 1 : parts > kMostParts ? kMostParts : parts;
    const std::size_t fit = items / leastEach;
    return static_cast<unsigned>(fit < 1 ? 1 : fit > most ? most : fit);
}

// Faults in the pages of [data, data + bytes), fresh memory not yet written,
// each part a share of them: what a first write would do on one core. Where
// the system cannot, the first write still does.
void faultInParts(void* data, std::size_t bytes, unsigned parts);

// Room for `n` items in `v`, its pages faulted in by parts.
template <typename T> void reserveInParts(std::vector<T>& v, std::size_t n, unsigned parts)
{
    v.reserve(n);
    faultInParts(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T), parts);
}

// `n` copies of `value`, the pages faulted in by parts before one core writes them.
template <typename T> std::vector<T> filledInParts(std::size_t n, const T& value, unsigned parts)
{
    std::vector<T> v;
    reserveInParts(v, n, parts);
    v.assign(n, value);
    return v;
}

// The first of `n` items that part `part` of `parts` takes.
constexpr std::size_t partBegin(std::size_t n, unsigned part, unsigned parts)
{
    return static_cast<std::size_t>(static_cast<unsigned __int128>(n) * part / parts);
}

// A part's work as onParts hands it on: `context` is the caller's, and the
// call throws nothing.
using PartCall = void (*)(void* context, unsigned part);

// Runs call(context, 0) to call(context, parts - 1), each on a thread of its
// own but the last, which runs here, as does any part no thread is left for.
void runParts(unsigned parts, PartCall call, void* context);

// Runs part(0) to part(parts - 1) at once, the last on this thread. Returns
// once all are done, with the failure of the lowest part that failed thrown
// here.
template <typename Part> void onParts(unsigned parts, const Part& part)
{
    if (parts <= 1) {
        part(0u);
        return;
    }
    struct Context {
        const Part& part;
        std::vector<std::exception_ptr> failed;
    } context{part, std::vector<std::exception_ptr>(parts)};
    runParts(
        parts,
        [](void* c, unsigned p) {
            Context& context = *static_cast<Context*>(c);
            try {
                context.part(p);
            } catch (...) {
                context.failed[p] = std::current_exception();
            }
        },
        &context);
    for (const std::exception_ptr& f : context.failed)
        if (f)
            std::rethrow_exception(f);
}

} // namespace convert
