// CObjectResource: the raw bytes of an object file (".psys", ".fx", ".bbrd" and the
// like), held in memory so that several users read object records from one load. The
// file starts with the object's name (a text of at most 47 characters) and continues
// with the object's record; users read both from `buffer` with the object kinds'
// readers. The resource manager creates and finds object resources by file name in
// `objectsdir` (CResourceManager::LoadObjectResource) through the factory installed
// here; each find rewinds the buffer for its new reader.
#pragma once

#include "common/Resource.h"
#include "common/StoreBuffer.h"

class CResourceManager;

class CObjectResource : public CResource
{
public:
    // Only with a path: unloads, reads the whole file (false for an empty one), loaded.
    bool Load() override;
    void Unload() override;

    CStoreBuffer buffer;
};

// The factory of RES_OBJECT_RESOURCES; the engine installs it at start-up in every kind.
void InstallObjectResourceFactory(CResourceManager* manager);
void RemoveObjectResourceFactory(CResourceManager* manager);
