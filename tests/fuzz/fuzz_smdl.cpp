// links: tnh_misc
// Arbitrary bytes as a whole .smdl file, read without a render device: the reader
// either refuses the file or keeps meshes whose every index lies inside its vertices
// and whose sub-meshes name a material of the file; what it keeps saves again.
#include "common/StoreBuffer.h"
#include "misc/StaticModelResource.h"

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
    CStaticModelResource model;
    model.SetPath("fuzz.smdl");
    model.loaded = 1;
    if (model.ReadFrom(&buffer))
    {
        for (int m = 0; m < model.GetMeshCount(); ++m)
        {
            const CMDLMesh* mesh = model.GetMesh(m);
            for (int i = 0; i < mesh->indexCount; ++i)
                if (mesh->indices[i] >= mesh->vertexCount)
                    std::abort();
            for (int s = 0; s < mesh->GetSubMeshCount(); ++s)
            {
                const CMDLSubMesh* sub = mesh->GetSubMesh(s);
                if (sub->materialIndex >= model.GetNumMaterials())
                    std::abort();
                for (int i = 0; i < sub->indexCount; ++i)
                    if (sub->indices[i] >= mesh->vertexCount)
                        std::abort();
            }
        }
        CStoreBuffer out;
        for (int m = 0; m < model.GetMeshCount(); ++m)
            if (!model.GetMesh(m)->Save(&out))
                std::abort();
    }
    model.Unload();
    return 0;
}
