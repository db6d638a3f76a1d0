// links: tnh_gfx
// Arbitrary bytes through the PNG and the JPEG readers (libpng and libjpeg with the
// loader's limits): each must end with a failure or a complete image, never a crash, a
// leak or a read past the bytes.
#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzimage::Check(IMAGE_PNG, data, size);
    fuzzimage::Check(IMAGE_JPG, data, size);
    return 0;
}
