// links: tnh_gfx
// Arbitrary bytes as a DDS file: the reader must end without reading past the bytes,
// and a loaded image must hold exactly the data its size, kind and levels call for.
#include "FuzzImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzimage::Check(IMAGE_DDS, data, size);
    return 0;
}
