// CRenderDevice: the window and the OpenGL device of the game and editor kinds.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class CRenderDevice : public CSubsystem
{
public:
    int GetWidth() const { return 0; }
    int GetHeight() const { return 0; }
};

extern CRenderDevice* g_RenderDevice;
