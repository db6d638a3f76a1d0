// links: tnh_gfx
// Arbitrary bytes as a whole ".fsh" file for the ATI fragment shader reader. No GL
// context exists: the reader's GL entries record their calls, and glGetError answers
// from the input's last byte, so refused calls are exercised too. The reader must end
// without reading outside the text, and a call must only carry values of its classes.
#include "gfx/ATIShaderFile.h"
#include "gfx/GLDispatch.h"

#include <cstdint>
#include <cstdlib>

namespace
{
GLenum g_error = GL_NO_ERROR;

bool Register(GLuint v)
{
    return v >= GL_REG_0_ATI && v <= GL_REG_31_ATI;
}

void Install()
{
    g_GL.GetError = []() -> GLenum { return g_error; };
    g_GL.PassTexCoordATI = [](GLuint d, GLuint, GLenum)
    {
        if (!Register(d))
            std::abort();
    };
    g_GL.SampleMapATI = [](GLuint d, GLuint, GLenum)
    {
        if (!Register(d))
            std::abort();
    };
    g_GL.ColorFragmentOp1ATI = [](GLenum, GLuint d, GLuint mask, GLuint, GLuint, GLuint, GLuint)
    {
        if (!Register(d) || mask > 7)
            std::abort();
    };
    g_GL.ColorFragmentOp2ATI =
        [](GLenum, GLuint d, GLuint mask, GLuint, GLuint, GLuint, GLuint, GLuint, GLuint, GLuint)
    {
        if (!Register(d) || mask > 7)
            std::abort();
    };
    g_GL.ColorFragmentOp3ATI = [](GLenum, GLuint d, GLuint mask, GLuint, GLuint, GLuint, GLuint,
                                  GLuint, GLuint, GLuint, GLuint, GLuint, GLuint)
    {
        if (!Register(d) || mask > 7)
            std::abort();
    };
    g_GL.AlphaFragmentOp1ATI = [](GLenum, GLuint d, GLuint, GLuint, GLuint, GLuint)
    {
        if (!Register(d))
            std::abort();
    };
    g_GL.AlphaFragmentOp2ATI =
        [](GLenum, GLuint d, GLuint, GLuint, GLuint, GLuint, GLuint, GLuint, GLuint)
    {
        if (!Register(d))
            std::abort();
    };
    g_GL.AlphaFragmentOp3ATI = [](GLenum, GLuint d, GLuint, GLuint, GLuint, GLuint, GLuint, GLuint,
                                  GLuint, GLuint, GLuint, GLuint)
    {
        if (!Register(d))
            std::abort();
    };
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool installed = (Install(), true);
    (void)installed;
    g_error = size > 0 && data[size - 1] == 0x7f ? GL_INVALID_OPERATION : GL_NO_ERROR;
    RunATIFragmentShaderText(reinterpret_cast<const char*>(data), size);
    return 0;
}
