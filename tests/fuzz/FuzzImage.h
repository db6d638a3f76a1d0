// The check every image fuzz target makes: decode, then hold the image to its
// invariants, then free it.
#pragma once

#include "gfx/Image.h"

#include <cstdint>
#include <cstdlib>

namespace fuzzimage
{
inline void Check(ImageFormat format, const uint8_t* data, size_t size)
{
    CImage image;
    if (!image.Decode(format, data, size))
    {
        if (image.IsLoaded() || image.dataSize != 0)
            std::abort();
        return;
    }
    if (image.width <= 0 || image.height <= 0 || image.width > CImage::MAX_DIMENSION ||
        image.height > CImage::MAX_DIMENSION)
        std::abort();
    const int levels = image.mipLevels > 0 ? image.mipLevels : 1;
    if (image.dataSize !=
        CImage::MipmapsSize(image.width, image.height, 0, levels, image.pixelKind))
        std::abort();
    // Touch every byte, so a short buffer shows under the address sanitizer.
    unsigned sum = 0;
    for (int64_t i = 0; i < image.dataSize; ++i)
        sum += image.data[i];
    // Mip building grows the data by a third: only for small images, to keep runs fast.
    if (image.pixelKind <= PIXEL_RGB565 && int64_t(image.width) * image.height <= (1 << 20))
    {
        image.FlipVertical();
        image.BuildMipmaps();
    }
    (void)sum;
    image.Unload();
}
} // namespace fuzzimage
