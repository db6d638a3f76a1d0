// Counts the glyphs handed to glCallLists while it lives; the calls still reach GL. For
// the programs that draw text on a real GL context (gfx and the libraries above it).
#pragma once

#include "gfx/GLDispatch.h"

#include <cstddef>

class GlyphCounter
{
public:
    GlyphCounter()
    {
        saved = g_GL.CallLists;
        g_GL.CallLists = &Count;
        glyphs = 0;
    }
    ~GlyphCounter() { g_GL.CallLists = saved; }
    GlyphCounter(const GlyphCounter&) = delete;
    GlyphCounter& operator=(const GlyphCounter&) = delete;

    static inline size_t glyphs = 0;

private:
    static void APIENTRY Count(GLsizei n, GLenum type, const GLvoid* lists)
    {
        glyphs += size_t(n);
        saved(n, type, lists);
    }
    static inline decltype(g_GL.CallLists) saved = nullptr;
};
