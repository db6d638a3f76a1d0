// ATI fragment shaders loaded from the engine's ".fsh" files (ATIShaderFile.h).
#include "common/Archive.h"
#include "common/ResourceManager.h"
#include "gfx/ATIShaderFile.h"
#include "gfx/GLDispatch.h"
#include "gfx/GPUProgram.h"
#include "gfx/RenderDevice.h"

#include <string>

namespace
{
// The file through the text path (CR LF ends read as LF), all of it.
bool ReadText(const char* path, std::string* text)
{
    Archive archive;
    if (!archive.Open(path, true, false))
        return false;
    uint8_t byte = 0;
    // The loop ends when SerializeByte returns false, so an empty file still returns true with the
    // text unchanged. Only a failed Open returns false.
    while (archive.SerializeByte(byte))
        *text += char(byte);
    return true;
}
} // namespace

CFragmentProgramATI::CFragmentProgramATI()
{
    kind = FPRType_ATI;
}

CFragmentProgramATI::~CFragmentProgramATI()
{
    CFragmentProgramATI::Unload();
}

bool CFragmentProgramATI::Load()
{
    // 1.
    if (!HasPath())
        return false;
    Unload();
    if (!g_GL.GenFragmentShadersATI || !g_GL.BeginFragmentShaderATI || !g_GL.EndFragmentShaderATI ||
        !g_GL.DeleteFragmentShaderATI)
        return false;

    // 2.
    handle = g_GL.GenFragmentShadersATI(1);
    if (handle == 0)
        return false;

    // 3.
    if (g_RenderDevice)
    {
        // Begin and End define whichever fragment shader is bound, so the new handle has to be
        // made current first, through the device or directly.
        g_RenderDevice->BindShader(nullptr);
        g_RenderDevice->BindFragmentProgram(this);
    }
    else
    {
        Enable();
        Bind();
    }

    // 4.
    std::string text;
    bool opened = ReadText(GetPath(), &text);
    // Begin and End stay paired even when the file did not open; in that case the interpreter is
    // skipped and the empty definition is deleted below.
    g_GL.BeginFragmentShaderATI();
    bool ran = opened && RunATIFragmentShaderText(text.data(), text.size());
    g_GL.EndFragmentShaderATI();

    // 5-6.
    if (g_RenderDevice)
        g_RenderDevice->BindFragmentProgram(nullptr);
    else
        Disable();
    if (!ran)
    {
        // The handle is deleted here because Unload deletes it only when loaded is set, and loaded
        // is still 0.
        g_GL.DeleteFragmentShaderATI(handle);
        handle = 0;
        // Reading the error takes it off GL, so a failed run does not leave it for the next check.
        g_GL.GetError();
        return false;
    }
    if (g_GL.GetError() != GL_NO_ERROR)
    {
        g_GL.DeleteFragmentShaderATI(handle);
        handle = 0;
        return false;
    }
    loaded = 1;
    return true;
}

void CFragmentProgramATI::Unload()
{
    LeaveCache();
    if (loaded && handle && g_GL.DeleteFragmentShaderATI)
        g_GL.DeleteFragmentShaderATI(handle);
    handle = 0;
    loaded = 0;
}

void CFragmentProgramATI::SetConstant(const float value[4], int index, const char*)
{
    // The slot is chosen by index alone and the name is ignored: index 3 addresses GL_CON_3_ATI.
    if (g_GL.SetFragmentShaderConstantATI)
        g_GL.SetFragmentShaderConstantATI(GL_CON_0_ATI + GLuint(index), value);
}

void CFragmentProgramATI::Bind()
{
    if (g_GL.BindFragmentShaderATI)
        g_GL.BindFragmentShaderATI(handle);
}

void CFragmentProgramATI::Enable()
{
    g_GL.Enable(GL_FRAGMENT_SHADER_ATI);
}

void CFragmentProgramATI::Disable()
{
    g_GL.Disable(GL_FRAGMENT_SHADER_ATI);
}
