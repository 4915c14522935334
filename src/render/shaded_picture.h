// A mesh file drawn as a lit surface: every triangle filled, hidden surfaces
// removed, from one camera (see shaded_view.h). Pictures and desktop
// thumbnails; needs no application object, as nothing is drawn with fonts.
//
// The file is read twice: once for the box of its vertices, reading past
// the triangles, once to draw fitted to it. When vertices that no triangle
// uses widened the box, it is drawn once more, fitted to the others. Under a
// time budget the first read stops at 2/5 of it and the others at its end,
// each once past its first block; a picture drawn from less than the whole
// file is marked partial. A fault met
// before the budget ran out is the outcome, whichever read meets it, and it
// is the file's first.
#pragma once

#include "mesh/mesh_reader.h"
#include "render/shaded_view.h"

#include <QImage>

#include <chrono>
#include <optional>
#include <string>

namespace shaded {

struct Request {
    Camera camera = fixedCamera();
    int width = 0, height = 0; // a picture's size; for an icon, its longer side is `width`
    bool icon = false;         // the other side as the mesh's proportions ask
    bool transparent = true;   // else a white background, for formats with no alpha
    std::chrono::milliseconds time{0}; // 0: no budget
    bool split = true; // a large file may be read on two threads; tests compare with one
};

struct Outcome {
    QImage image; // ARGB; null only with a fault
    std::optional<mesh::ReadFault> fault;
    bool partial = false; // the budget ran out before the whole file was drawn
};

Outcome render(const std::string& path, const Request& request);

// Tags a partial picture in its PNG text, for whoever shows it.
void markPartial(QImage& image);
inline constexpr const char* kPartialKey = "Tessaro::Partial";

} // namespace shaded
