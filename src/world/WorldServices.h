// What the world code reaches above itself: the engine's kind and running time, and the
// editor's selection handles. The engine installs the hooks at start-up, the editor its
// handle provider at its Init (and removes it at shutdown). Without them the world acts
// as in a kind without an editor, at engine time 0.
#pragma once

// The editor's handle naming one object for picking (the meshes' handle record).
#include "gfx/MeshHooks.h"

class CSelHandleProvider
{
public:
    virtual ~CSelHandleProvider() = default;
    // World objects ask with kind 0.
    virtual SelHandle* CreateSelHandle(int kind, void* owner) = 0;
    virtual void FreeSelHandle(SelHandle* handle) = 0;
};

struct WorldEngineHooks
{
    // The engine kind (2 is the editor); 0 when unknown.
    int (*engineKind)() = nullptr;
    // The engine's running time in seconds.
    float (*engineTime)() = nullptr;
};

// The engine kind value of the editor.
constexpr int WORLD_ENGINE_EDITOR = 2;

void SetWorldEngineHooks(const WorldEngineHooks& hooks);
void SetSelHandleProvider(CSelHandleProvider* provider);
CSelHandleProvider* GetSelHandleProvider();
int WorldEngineKind();
float WorldEngineTime();
