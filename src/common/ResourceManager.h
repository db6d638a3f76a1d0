// CResourceManager: every shared asset, found or loaded by name, counted by reference.
// Not built yet: an empty manager in its place; it holds no resource.
#pragma once

#include "common/CmdHandler.h"

class CResourceManager : public CCmdHandler
{
public:
    bool Init() { return true; }
    void Shutdown() {}
    void UnloadUnreferenced() {}
    void UnloadAll() {}
};

extern CResourceManager* g_ResourceManager;
