// ARB and GLSL programs, register combiners, the program objects and the program file
// names. Every load first unloads, so a reload never leaks the previous GL object, and
// a load that fails deletes whatever GL object it had made.
#include "gfx/GPUProgram.h"

#include "common/Archive.h"
#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"
#include "platform/NvParse.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
const char* const PROGRAM_SOURCE = "..\\gfx\\GPUProgram";
constexpr int INFO_LOG_SIZE = 4096;

// The whole file as raw bytes, terminated by a zero byte. False when it cannot be read;
// an allocation failure is the fatal out-of-memory error.
bool ReadProgramText(const char* path, std::string* text)
{
    Archive archive;
    if (!archive.Open(path, true, true))
        return false;
    int size = archive.GetSize();
    if (size < 0)
        return false;
    try
    {
        text->assign(size_t(size), '\0');
    }
    catch (const std::bad_alloc&)
    {
        FatalError(FATAL_OUT_OF_MEMORY, PROGRAM_SOURCE, __LINE__);
        return false;
    }
    return size == 0 || archive.SerializeBytes(&(*text)[0], size);
}

bool GLErrorPending()
{
    return g_GL.GetError() != GL_NO_ERROR;
}

// Makes the program the current one of its stage, or none; without a device (a bare GL
// context in tools and tests) the program is switched directly.
void MakeCurrent(CVertexProgram* program, CVertexProgram* previous)
{
    if (g_RenderDevice)
    {
        g_RenderDevice->BindVertexProgram(program);
        return;
    }
    if (program)
    {
        program->Enable();
        program->Bind();
    }
    else if (previous)
        previous->Disable();
}

void MakeCurrent(CFragmentProgram* program, CFragmentProgram* previous)
{
    if (g_RenderDevice)
    {
        g_RenderDevice->BindFragmentProgram(program);
        return;
    }
    if (program)
    {
        program->Enable();
        program->Bind();
    }
    else if (previous)
        previous->Disable();
}

void NoShader()
{
    if (g_RenderDevice)
        g_RenderDevice->BindShader(nullptr);
}

// ARB load for either stage; `makeCurrent` switches the stage to the program or to none.
template <typename Program> bool LoadARBProgram(Program* program, GLenum target)
{
    if (!program->HasPath())
        return false;
    program->Unload();
    if (!g_GL.GenProgramsARB || !g_GL.ProgramStringARB || GLErrorPending())
        return false;
    std::string text;
    if (!ReadProgramText(program->GetPath(), &text))
        return false;

    g_GL.GenProgramsARB(1, &program->handle);
    NoShader();
    MakeCurrent(program, nullptr);
    g_GL.ProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.data());
    MakeCurrent(static_cast<Program*>(nullptr), program);
    if (GLErrorPending())
    {
        if (g_GL.DeleteProgramsARB)
            g_GL.DeleteProgramsARB(1, &program->handle);
        program->handle = 0;
        return false;
    }
    program->loaded = 1;
    return true;
}

template <typename Program> void UnloadARBProgram(Program* program)
{
    if (program->loaded && program->handle && g_GL.DeleteProgramsARB)
        g_GL.DeleteProgramsARB(1, &program->handle);
    program->handle = 0;
    program->loaded = 0;
}

// GLSL compile for either stage; the log of a failed compile goes to the log only.
template <typename Program>
bool LoadGLSLShader(Program* program, GLenum type, const char* errorFormat)
{
    if (!program->HasPath())
        return false;
    program->Unload();
    if (!g_GL.CreateShaderObjectARB || !g_GL.ShaderSourceARB || !g_GL.CompileShaderARB ||
        !g_GL.GetObjectParameterivARB || GLErrorPending())
        return false;
    std::string text;
    if (!ReadProgramText(program->GetPath(), &text))
        return false;

    GLhandleARB shader = g_GL.CreateShaderObjectARB(type);
    const GLcharARB* source = text.c_str();
    g_GL.ShaderSourceARB(shader, 1, &source, nullptr);
    g_GL.CompileShaderARB(shader);
    GLint compiled = 0;
    g_GL.GetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if (!compiled)
    {
        char log[INFO_LOG_SIZE] = {};
        if (g_GL.GetInfoLogARB)
            g_GL.GetInfoLogARB(shader, INFO_LOG_SIZE, nullptr, log);
        LogPrintf(errorFormat, log);
        if (g_GL.DeleteObjectARB)
            g_GL.DeleteObjectARB(shader);
        g_GL.GetError();
        return false;
    }
    if (GLErrorPending())
    {
        if (g_GL.DeleteObjectARB)
            g_GL.DeleteObjectARB(shader);
        return false;
    }
    program->handle = shader;
    program->loaded = 1;
    return true;
}

template <typename Program> void UnloadGLSLShader(Program* program)
{
    if (program->loaded && program->handle && g_GL.DeleteObjectARB)
        g_GL.DeleteObjectARB(program->handle);
    program->handle = 0;
    program->programObject = 0;
    program->loaded = 0;
}

void SetUniform(GLuint programObject, const char* name, const float value[4])
{
    if (!programObject || !name || !g_GL.GetUniformLocationARB || !g_GL.Uniform4fvARB)
        return;
    GLint location = g_GL.GetUniformLocationARB(programObject, name);
    if (location >= 0)
        g_GL.Uniform4fvARB(location, 1, value);
}

std::string WithExtension(const char* name, const char* extension)
{
    std::string file = name ? name : "";
    if (file.find('.') == std::string::npos)
        file += extension;
    return file;
}
} // namespace

// ---- Bases

void CVertexProgram::LeaveCache()
{
    if (g_RenderDevice && g_RenderDevice->GetRenderState() &&
        g_RenderDevice->GetRenderState()->vertexProgram == this)
        g_RenderDevice->BindVertexProgram(nullptr);
}

void CFragmentProgram::LeaveCache()
{
    if (g_RenderDevice && g_RenderDevice->GetRenderState() &&
        g_RenderDevice->GetRenderState()->fragmentProgram == this)
        g_RenderDevice->BindFragmentProgram(nullptr);
}

// ---- ARB

CVertexProgramARB::CVertexProgramARB()
{
    kind = VPRType_ARB;
}

CVertexProgramARB::~CVertexProgramARB()
{
    CVertexProgramARB::Unload();
}

bool CVertexProgramARB::Load()
{
    return LoadARBProgram(this, GL_VERTEX_PROGRAM_ARB);
}

void CVertexProgramARB::Unload()
{
    LeaveCache();
    UnloadARBProgram(this);
}

void CVertexProgramARB::SetConstant(const float value[4], int index, const char*)
{
    if (g_GL.ProgramLocalParameter4fvARB)
        g_GL.ProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, GLuint(index), value);
}

void CVertexProgramARB::Bind()
{
    if (g_GL.BindProgramARB)
        g_GL.BindProgramARB(GL_VERTEX_PROGRAM_ARB, handle);
}

void CVertexProgramARB::Enable()
{
    g_GL.Enable(GL_VERTEX_PROGRAM_ARB);
}

void CVertexProgramARB::Disable()
{
    g_GL.Disable(GL_VERTEX_PROGRAM_ARB);
}

CFragmentProgramARB::CFragmentProgramARB()
{
    kind = FPRType_ARB;
}

CFragmentProgramARB::~CFragmentProgramARB()
{
    CFragmentProgramARB::Unload();
}

bool CFragmentProgramARB::Load()
{
    return LoadARBProgram(this, GL_FRAGMENT_PROGRAM_ARB);
}

void CFragmentProgramARB::Unload()
{
    LeaveCache();
    UnloadARBProgram(this);
}

void CFragmentProgramARB::SetConstant(const float value[4], int index, const char*)
{
    if (g_GL.ProgramLocalParameter4fvARB)
        g_GL.ProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, GLuint(index), value);
}

void CFragmentProgramARB::Bind()
{
    if (g_GL.BindProgramARB)
        g_GL.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, handle);
}

void CFragmentProgramARB::Enable()
{
    g_GL.Enable(GL_FRAGMENT_PROGRAM_ARB);
}

void CFragmentProgramARB::Disable()
{
    g_GL.Disable(GL_FRAGMENT_PROGRAM_ARB);
}

// ---- GLSL

CVertexProgramGL2::CVertexProgramGL2()
{
    kind = VPRType_GLSlang;
}

CVertexProgramGL2::~CVertexProgramGL2()
{
    CVertexProgramGL2::Unload();
}

bool CVertexProgramGL2::Load()
{
    return LoadGLSLShader(this, GL_VERTEX_SHADER_ARB, "GLSlang vertex shader error: %s\n");
}

void CVertexProgramGL2::Unload()
{
    LeaveCache();
    UnloadGLSLShader(this);
}

void CVertexProgramGL2::SetConstant(const float value[4], int, const char* name)
{
    SetUniform(programObject, name, value);
}

CFragmentProgramGL2::CFragmentProgramGL2()
{
    kind = FPRType_GLSlang;
}

CFragmentProgramGL2::~CFragmentProgramGL2()
{
    CFragmentProgramGL2::Unload();
}

bool CFragmentProgramGL2::Load()
{
    return LoadGLSLShader(this, GL_FRAGMENT_SHADER_ARB, "GLSlang fragment shader error: %s\n");
}

void CFragmentProgramGL2::Unload()
{
    LeaveCache();
    UnloadGLSLShader(this);
}

void CFragmentProgramGL2::SetConstant(const float value[4], int, const char* name)
{
    SetUniform(programObject, name, value);
}

// ---- Register combiners

CRegisterCombiners::CRegisterCombiners()
{
    kind = FPRType_nvRC;
}

CRegisterCombiners::~CRegisterCombiners()
{
    CRegisterCombiners::Unload();
}

bool CRegisterCombiners::Load()
{
    if (!HasPath())
        return false;
    Unload();
    std::string text;
    if (!ReadProgramText(GetPath(), &text))
        return false;

    handle = g_GL.GenLists(1);
    NoShader();
    g_GL.NewList(handle, GL_COMPILE);
    platform::NvParse(text.c_str());
    g_GL.EndList();

    bool failed = false;
    for (const char* const* error = platform::NvParseErrors(); *error; ++error)
    {
        char line[256];
        std::snprintf(line, sizeof(line), "nvparse error: %s\n", *error);
        OutputPrintf(OUT_BOTH, "%s", line);
        failed = true;
    }
    if (failed || GLErrorPending())
    {
        g_GL.DeleteLists(handle, 1);
        handle = 0;
        return false;
    }
    loaded = 1;
    return true;
}

void CRegisterCombiners::Unload()
{
    LeaveCache();
    if (loaded && handle)
        g_GL.DeleteLists(handle, 1);
    handle = 0;
    loaded = 0;
}

void CRegisterCombiners::SetConstant(const float value[4], int index, const char*)
{
    if (g_GL.CombinerParameterfvNV)
        g_GL.CombinerParameterfvNV(index == 0 ? GL_CONSTANT_COLOR0_NV : GL_CONSTANT_COLOR1_NV,
                                   value);
}

void CRegisterCombiners::Bind()
{
    g_GL.Enable(GL_REGISTER_COMBINERS_NV);
    g_GL.CallList(handle);
}

void CRegisterCombiners::Enable()
{
    g_GL.Enable(GL_REGISTER_COMBINERS_NV);
}

void CRegisterCombiners::Disable()
{
    g_GL.Disable(GL_REGISTER_COMBINERS_NV);
}

// ---- Program objects

CGPUProgramObject::~CGPUProgramObject() = default;

void CGPUProgramObject::Release()
{
    if (g_ResourceManager)
    {
        if (vertexProgram)
            g_ResourceManager->ReleaseVertexProgram(vertexProgram);
        if (fragmentProgram)
            g_ResourceManager->ReleaseFragmentProgram(fragmentProgram);
    }
    vertexProgram = nullptr;
    fragmentProgram = nullptr;
}

CGPUProgramObjectStandardGL::CGPUProgramObjectStandardGL()
{
    kind = KIND_STANDARD;
    linked = 1;
}

CGPUProgramObjectStandardGL::~CGPUProgramObjectStandardGL()
{
    if (g_RenderDevice && g_RenderDevice->GetRenderState() &&
        g_RenderDevice->GetRenderState()->programObject == this)
        g_RenderDevice->BindShader(nullptr);
    Release();
}

void CGPUProgramObjectStandardGL::Bind()
{
    if (!g_RenderDevice)
        return;
    g_RenderDevice->BindVertexProgram(vertexProgram);
    g_RenderDevice->BindFragmentProgram(fragmentProgram);
}

void CGPUProgramObjectStandardGL::Unbind()
{
    if (!g_RenderDevice)
        return;
    g_RenderDevice->BindVertexProgram(nullptr);
    g_RenderDevice->BindFragmentProgram(nullptr);
}

CGPUProgramObjectGL2::CGPUProgramObjectGL2()
{
    kind = KIND_GLSL;
}

CGPUProgramObjectGL2::~CGPUProgramObjectGL2()
{
    if (g_RenderDevice && g_RenderDevice->GetRenderState() &&
        g_RenderDevice->GetRenderState()->programObject == this)
        g_RenderDevice->BindShader(nullptr);
    CGPUProgramObjectGL2::Release();
}

// The shaders still carry the handle they were linked into: neither was reloaded since.
bool CGPUProgramObjectGL2::LinkCurrent() const
{
    if (!linked || !programObject)
        return false;
    auto* vertex = static_cast<CVertexProgramGL2*>(vertexProgram);
    auto* fragment = static_cast<CFragmentProgramGL2*>(fragmentProgram);
    return (!vertex || vertex->programObject == programObject) &&
           (!fragment || fragment->programObject == programObject);
}

bool CGPUProgramObjectGL2::Link()
{
    // 1.
    if (!vertexProgram && !fragmentProgram)
        return false;
    if (!g_GL.CreateProgramObjectARB || !g_GL.AttachObjectARB || !g_GL.LinkProgramARB ||
        !g_GL.GetObjectParameterivARB)
        return false;
    auto* vertex = static_cast<CVertexProgramGL2*>(vertexProgram);
    auto* fragment = static_cast<CFragmentProgramGL2*>(fragmentProgram);
    // A program object left by an earlier, failed link in this context goes; one whose
    // shaders were reloaded belonged to a context that no longer exists.
    bool sameContext = (!vertex || vertex->programObject == programObject) &&
                       (!fragment || fragment->programObject == programObject);
    if (programObject && sameContext && g_GL.DeleteObjectARB)
        g_GL.DeleteObjectARB(programObject);
    programObject = 0;
    linked = 0;

    // 2.
    programObject = g_GL.CreateProgramObjectARB();
    if (vertex)
    {
        g_GL.AttachObjectARB(programObject, vertex->handle);
        vertex->programObject = programObject;
    }
    if (fragment)
    {
        g_GL.AttachObjectARB(programObject, fragment->handle);
        fragment->programObject = programObject;
    }

    // 3.
    g_GL.LinkProgramARB(programObject);
    GLint status = 0;
    g_GL.GetObjectParameterivARB(programObject, GL_OBJECT_LINK_STATUS_ARB, &status);
    char log[INFO_LOG_SIZE] = {};
    if (g_GL.GetInfoLogARB)
        g_GL.GetInfoLogARB(programObject, INFO_LOG_SIZE, nullptr, log);
    if (log[0])
    {
        size_t length = std::strlen(log);
        OutputPrintf(OUT_BOTH, log[length - 1] == '\n' ? "%s" : "%s\n", log);
    }

    // 4.
    if (!status)
        return false;
    linked = 1;
    return true;
}

void CGPUProgramObjectGL2::Bind()
{
    if (!LinkCurrent() && !Link())
        return;
    if (g_GL.UseProgramObjectARB)
        g_GL.UseProgramObjectARB(programObject);
}

void CGPUProgramObjectGL2::Unbind()
{
    if (g_GL.UseProgramObjectARB)
        g_GL.UseProgramObjectARB(0);
}

void CGPUProgramObjectGL2::Release()
{
    auto* vertex = static_cast<CVertexProgramGL2*>(vertexProgram);
    auto* fragment = static_cast<CFragmentProgramGL2*>(fragmentProgram);
    bool sameContext = (!vertex || vertex->programObject == programObject) &&
                       (!fragment || fragment->programObject == programObject);
    CGPUProgramObject::Release();
    if (programObject && sameContext && g_GL.DeleteObjectARB)
        g_GL.DeleteObjectARB(programObject);
    programObject = 0;
    linked = 0;
}

// ---- File names

std::string VertexProgramFileName(const char* name, int kind)
{
    switch (kind)
    {
    case VPRType_ARB:
        return WithExtension(name, ".vpr");
    case VPRType_CgARB:
    case VPRType_CgNV20:
    case VPRType_CgNV30:
        return WithExtension(name, ".cgv");
    case VPRType_GLSlang:
        return WithExtension(name, ".vert");
    default:
        return name ? name : "";
    }
}

std::string FragmentProgramFileName(const char* name, int kind)
{
    switch (kind)
    {
    case FPRType_ARB:
        return WithExtension(name, ".fpr");
    case FPRType_ATI:
        return WithExtension(name, ".fsh");
    case FPRType_CgARB:
    case FPRType_CgNV20:
    case FPRType_CgNV30:
        return WithExtension(name, ".cgf");
    case FPRType_GLSlang:
        return WithExtension(name, ".frag");
    case FPRType_nvRC:
        return WithExtension(name, ".nvrc");
    default:
        return name ? name : "";
    }
}
