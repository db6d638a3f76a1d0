// CEditor: the world editor of the editor kind.
// So far a map handler that fills its object pools; it makes no world yet.
#pragma once

#include "world/MapHandler.h"

class CEditor : public CMapHandler
{
public:
    bool Init() override;
    void Shutdown() override;
    CWorld* CreateWorld() override { return nullptr; }
};

extern CEditor* g_Editor;

// Whether a key may be bound while the editor runs: every key code but the mouse
// buttons 1 to 5, Escape (27) and the console key (96).
bool CanBindKey(int code);
