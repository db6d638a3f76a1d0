#include "misc/ObjectResource.h"

#include "common/Archive.h"
#include "common/Messages.h"
#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"

#include <new>

bool CObjectResource::Load()
{
    if (!HasPath())
        return false;
    Unload();
    Archive archive;
    if (!archive.Open(path, true, true))
    {
        OutputPrintf(OUT_BOTH, "ObjectResource: Failed to open '%s' for reading.\n", path);
        return false;
    }
    bool read = archive.SerializeBuffer(&buffer);
    archive.Close();
    if (!read || buffer.GetLength() == 0)
    {
        buffer.Free();
        return false;
    }
    buffer.SetReadPos(0);
    loaded = 1;
    return true;
}

void CObjectResource::Unload()
{
    if (!loaded)
        return;
    buffer.Free();
    loaded = 0;
}

namespace
{
class CObjectResourceFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest&) override
    {
        return new (std::nothrow) CObjectResource;
    }
    void Describe(const CResource* resource, ResourceInfo* info) const override
    {
        info->dataSize = static_cast<const CObjectResource*>(resource)->buffer.GetLength();
    }
    // Every user reads the file from its start.
    void OnFound(CResource* resource) override
    {
        static_cast<CObjectResource*>(resource)->buffer.SetReadPos(0);
    }
};

CObjectResourceFactory s_factory;
} // namespace

void InstallObjectResourceFactory(CResourceManager* manager)
{
    if (manager)
        manager->SetFactory(RES_OBJECT_RESOURCES, &s_factory);
}

void RemoveObjectResourceFactory(CResourceManager* manager)
{
    if (manager && manager->GetFactory(RES_OBJECT_RESOURCES) == &s_factory)
        manager->SetFactory(RES_OBJECT_RESOURCES, nullptr);
}
