#include "gfx/WindowSwap.h"

#include <SDL/SDL.h>

static BeforeSwapHook s_beforeSwap = nullptr;

void SetBeforeSwapHook(BeforeSwapHook hook)
{
    s_beforeSwap = hook;
}

void SwapWindowBuffers()
{
    if (s_beforeSwap)
        s_beforeSwap();
    SDL_GL_SwapBuffers();
}
