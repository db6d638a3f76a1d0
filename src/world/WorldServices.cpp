/*
 * Keeps the installed hooks and the handle provider in file-wide slots that the getters read.
 */
#include "world/WorldServices.h"

namespace
{
WorldEngineHooks s_hooks;
CSelHandleProvider* s_selHandles = nullptr;
} // namespace

void SetWorldEngineHooks(const WorldEngineHooks& hooks)
{
    // The struct is copied, so a default-made one clears both hooks.
    s_hooks = hooks;
}

void SetSelHandleProvider(CSelHandleProvider* provider)
{
    s_selHandles = provider;
}

CSelHandleProvider* GetSelHandleProvider()
{
    return s_selHandles;
}

int WorldEngineKind()
{
    return s_hooks.engineKind ? s_hooks.engineKind() : 0;
}

float WorldEngineTime()
{
    return s_hooks.engineTime ? s_hooks.engineTime() : 0.0f;
}
