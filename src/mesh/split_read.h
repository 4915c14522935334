// A whole-file read in two parts, the later one on a thread of its own.
//
// The contract, for the reader and for whoever reads its results:
// - Where: the cut is the first line from the search start (the middle, or
//   where the learnt balance puts it) that begins with the header tag right
//   after a line feed and is short enough for both threads to see it whole.
//   No such line within a few megabytes: no cut.
// - What is delivered: the later part is read into a sink of its own (the
//   sink's `laterPart`) and joined only when the first part reaches the cut
//   between groups, at exactly that byte, and the later part read to the
//   file's end without a fault and was not abandoned. Then the sink's
//   `joinLater` takes it in as if it had come in file order, so pictures are
//   those of a read on one thread.
// - Faults and line numbers: the later part numbers its lines afresh, so
//   none of its faults is ever shown. Whatever goes wrong with it (a fault,
//   a stop, no thread, memory or descriptor to be had), its work is dropped
//   and the first thread reads on past the cut itself: every fault, its line
//   and what was delivered before it are those of a read on one thread.
// - One part only: files below the size the reader is set to split from,
//   sources other than a whole file, text that does not pass its bytes as
//   they are, sinks that offer no later part, and no cut found.
// - Stopping: while the first part waits for the later one, it asks the
//   reader's stop check every 30 ms and throws ReadStopped when told to.
#pragma once

#include "mesh/mesh_reader.h"
#include "mesh/text_source.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mesh {

// Thrown out of a read when its stop check says so.
struct ReadStopped {};

// Where the reading thread may hand the rest of the file to the later part:
// the header item at `offset`, met between groups.
struct Handoff {
    std::uint64_t offset;
    std::function<bool()> take; // true when the later part was joined
};

struct SplitSettings {
    std::uint64_t minimumSize = 0;  // 0: never split
    std::uint64_t searchFrom = MeshGroupReader::kFromMiddle;
    SplitBalance* balance = nullptr; // where to search from, learnt; may be null
    std::size_t tableCapacity = 0;  // the later part's vertex table; 0: none
    std::function<bool()> stopCheck;
    bool readAhead = false; // the later part read ahead as well
    MeshGroupReader::ParseAheadSettings parseAhead; // and parsed ahead so
};

class LaterRead;

// The later part of one read, running from when it is made; its thread ends
// with it.
class TwoPartRead {
public:
    // Null where the file is read in one part (see above).
    static std::unique_ptr<TwoPartRead> start(const FileSource& file, const std::string& path, MeshSink& sink,
                                              const SplitSettings& settings);
    ~TwoPartRead();
    TwoPartRead(const TwoPartRead&) = delete;
    TwoPartRead& operator=(const TwoPartRead&) = delete;

    // For the reading thread's scan.
    const Handoff& handoff() const { return handoff_; }

private:
    TwoPartRead() = default;
    std::unique_ptr<LaterRead> later_;
    Handoff handoff_{};
};

} // namespace mesh
