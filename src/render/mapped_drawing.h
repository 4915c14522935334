// Points or segments between vertices already mapped into twips, drawn into
// one or more pictures in the order they arrive.
//
// Each vertex is mapped once, into every value the pictures take their ends
// from; each picture names which two values are its x and y. A large drawing
// hands its work in batches to drawing threads, each the only writer of its
// own pictures, so every picture receives its points or segments in the
// order given and ends pixel for pixel as drawn on one thread. The pictures
// may be read only after settle() (or destruction).
#pragma once

#include "render/raster.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct MappedVertex {
    double value[4] = {};
};

struct PictureTarget {
    raster::PixelBuffer pixels;
    int xValue = 0; // which of a MappedVertex's values is the picture's x
    int yValue = 1;
};

struct Threading {
    int threads = 0;            // drawing threads; 0 draws on the caller's thread
    std::size_t afterItems = 0; // items drawn on the caller's thread before threads start
};

// Drawing threads where the machine has a core to spare and the drawing is
// large enough to pay for them; small drawings stay on the caller's thread.
Threading defaultThreading(std::size_t pictures);

class MappedDrawing {
public:
    enum class Shape { Points, Segments };

    MappedDrawing(std::vector<PictureTarget> targets, Shape shape, std::uint32_t colour,
                  Threading threading = defaultThreading(1));
    ~MappedDrawing();
    MappedDrawing(const MappedDrawing&) = delete;
    MappedDrawing& operator=(const MappedDrawing&) = delete;

    void point(const MappedVertex& v)
    {
        if (batching_)
            add(v, v);
        else
            drawNow(v, v);
    }
    void segment(const MappedVertex& a, const MappedVertex& b)
    {
        if (batching_)
            add(a, b);
        else
            drawNow(a, b);
    }
    // Returns once everything given so far is in the pictures.
    void settle();

    // Whether threads have taken over the drawing.
    bool threaded() const { return !workers_.empty(); }

private:
    static constexpr std::size_t kBatchItems = 4096;
    static constexpr std::size_t kSlots = 4;

    struct Slot {
        std::vector<MappedVertex> ends; // two per item
        std::size_t items = 0;
        int pending = 0; // workers yet to draw it
    };

    void drawNow(const MappedVertex& a, const MappedVertex& b);
    void add(const MappedVertex& a, const MappedVertex& b)
    {
        Slot& slot = slots_[current_];
        slot.ends[2 * slot.items] = a;
        slot.ends[2 * slot.items + 1] = b;
        if (++slot.items == kBatchItems)
            publish();
    }
    void publish();
    void startThreads();
    void work(std::size_t first, std::size_t stride);
    void drawItem(const PictureTarget& target, const MappedVertex& a, const MappedVertex& b) const
    {
        const int x = target.xValue, y = target.yValue;
        if (shape_ == Shape::Points)
            raster::plotPoint(target.pixels, a.value[x], a.value[y], colour_);
        else
            raster::drawSegment(target.pixels, a.value[x], a.value[y], b.value[x], b.value[y], colour_);
    }
    void drawItems(const PictureTarget& target, const MappedVertex* ends, std::size_t items) const;

    std::vector<PictureTarget> targets_;
    Shape shape_;
    std::uint32_t colour_;
    Threading threading_;
    std::size_t drawnHere_ = 0;
    bool batching_ = false;

    std::vector<Slot> slots_;
    std::size_t current_ = 0;
    std::mutex mutex_;
    std::condition_variable work_, freed_;
    std::uint64_t published_ = 0; // batches handed over so far
    bool quit_ = false;
    std::vector<std::thread> workers_;
};
