// CUIManager: the windows and controls drawn over the scene.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class CUIManager : public CSubsystem
{
public:
    void SetResolution(int width, int height) {}
};

extern CUIManager* g_UIManager;
