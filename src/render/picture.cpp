#include "render/picture.h"

raster::PixelBuffer pixelsOf(QImage& image)
{
    if (image.isNull())
        return {};
    // bits() detaches the image from any copy a paint event may still hold.
    auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
    return {bits, image.width(), image.height(), image.bytesPerLine() / 4};
}
