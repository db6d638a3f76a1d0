// What the frame renderer's sources share: the render variables by value, and whether a
// render set draws a kind.
#pragma once

#include "common/VarSystem.h"
#include "gfx/RenderDevice.h"

#include <cstdlib>

namespace frame_renderer
{
inline int Var(RenderVar id)
{
    CVar* var = g_RenderDevice ? g_RenderDevice->GetVar(id) : nullptr;
    return var && var->value ? std::atoi(var->value) : 0;
}

// renderSet 0 draws every kind.
inline bool Draws(int renderSet, int bit)
{
    return renderSet == 0 || (renderSet & bit) != 0;
}
} // namespace frame_renderer
