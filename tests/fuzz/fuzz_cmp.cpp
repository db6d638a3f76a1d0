// links: tnh_misc
// Arbitrary bytes as a whole .cmp file: the property record reads what the bytes hold,
// never more sub-mesh records than the bytes could carry, and a whole record written
// back reads the same.
#include "common/StoreBuffer.h"
#include "misc/ModelResource.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    CStoreBuffer buffer;
    if (size > 0)
        buffer.WriteData(data, int(size));
    buffer.SetReadPos(0);
    CModelMeshProperties properties;
    if (!properties.Read(&buffer))
        return 0;
    if (int64_t(properties.GetSubMeshCount()) * 2 + 14 > int64_t(size))
        std::abort();
    CStoreBuffer out;
    if (!properties.Write(&out))
        std::abort();
    out.SetReadPos(0);
    CModelMeshProperties again;
    if (!again.Read(&out) || again.GetSubMeshCount() != properties.GetSubMeshCount() ||
        again.shadowMode != properties.shadowMode)
        std::abort();
    return 0;
}
