// A QImage as the raster functions write it.
#pragma once

#include "render/raster.h"

#include <QImage>

// The image's pixels, detached from any copy; empty for a null image. The
// image must be 32-bit RGB.
raster::PixelBuffer pixelsOf(QImage& image);
