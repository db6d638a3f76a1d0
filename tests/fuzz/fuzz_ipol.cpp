// links: tnh_common
// Arbitrary bytes as a curve record: a load must stay within the bytes, and a curve that
// loads saves to a record that loads again into the same curve.
#include "common/Ipol.h"
#include "common/StoreBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CStoreBuffer in;
    if (size > 0 && !in.WriteData(data, int(size)))
        return 0;
    in.SetReadPos(0);
    CIpol curve;
    if (!curve.Load(&in))
        return 0;
    if (in.GetReadPos() > int(size))
        std::abort();
    for (float t : {-1.0f, 0.0f, 0.5f, 3.0f, 1e9f})
        curve.Evaluate(t);
    CStoreBuffer out;
    if (!curve.Save(&out))
        std::abort();
    out.SetReadPos(0);
    CIpol again;
    if (!again.Load(&out) || again.numKeys != curve.numKeys || out.GetRemaining() != 0)
        std::abort();
    CStoreBuffer twice;
    again.Save(&twice);
    if (twice.GetLength() != out.GetLength() ||
        std::memcmp(twice.GetData(), out.GetData(), size_t(out.GetLength())) != 0)
        std::abort();
    return 0;
}
