// links: tnh_world
// Arbitrary bytes as an object record, the first byte choosing the reader: 0 a property
// block, 1 a path, 2 a path blocker, 3 a plain object's common record (read inside a
// world, so that path controllers make their paths). A reader either refuses the bytes
// or leaves an object that saves again and whose blocker triangles lie inside its
// vertices; resetting the object gives back every path it made.
#include "common/StoreBuffer.h"
#include "world/ObjectProperties.h"
#include "world/Path.h"
#include "world/PathBlocker.h"
#include "world/World.h"
#include "world/WorldObject.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    CStoreBuffer buffer;
    buffer.WriteData(data + 1, int(size - 1));
    CStoreBuffer saved;
    switch (data[0] % 4)
    {
    case 0:
    {
        CObjectProperties list;
        if (list.Load(&buffer) && !list.Save(&saved))
            std::abort();
        break;
    }
    case 1:
    {
        CPath path;
        if (path.Load(&buffer))
        {
            if (path.posIpol.numKeys != path.rotIpol.numKeys || !path.Save(&saved))
                std::abort();
        }
        break;
    }
    case 2:
    {
        CPathBlocker blocker;
        if (blocker.Load(&buffer))
        {
            if (blocker.numIndices % 3 != 0 || !blocker.Save(&saved))
                std::abort();
            for (int i = 0; i < blocker.numIndices; ++i)
                if (blocker.indices[i] < 0 || blocker.indices[i] >= blocker.numVertices)
                    std::abort();
            CSegment segment(vector3(0, 0, 1), vector3(0, 0, -1));
            blocker.IntersectSegment(segment, true);
            blocker.IntersectRay(segment);
        }
        break;
    }
    default:
    {
        CWorld world;
        CWorldObject object;
        object.world = &world;
        if (object.Load(&buffer))
        {
            if (!object.Save(&saved))
                std::abort();
            object.Update(1, 0.1f);
        }
        object.Reset();
        if (world.GetPathCount() != 0)
            std::abort();
        break;
    }
    }
    return 0;
}
