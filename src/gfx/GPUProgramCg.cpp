// Cg programs by profile, over the runtime layer of src/platform. Here that layer has no
// compiler and never gives a context, so every Cg load fails at its first step; the
// bodies still follow the runtime's protocol so that a runtime with a compiler needs no
// change here.
#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/GPUProgram.h"
#include "gfx/RenderDevice.h"
#include "platform/Cg.h"

namespace cg = platform::cg;

namespace
{
// On success *program holds a program that the caller must destroy; on failure it is null, so a
// caller can return at once with nothing to release.
bool CreateProgram(CResource* resource, void** program, int profile, const char* const* arguments)
{
    *program = cg::CreateProgramFromFile(g_RenderDevice->GetCgContext(), resource->GetPath(),
                                         profile, arguments);
    // The error is read right after the create call, before another runtime call can replace it.
    int error = cg::GetError();
    if (error != cg::CG_NO_ERROR)
    {
        OutputPrintf(OUT_BOTH, "%s File: %s\n", cg::GetErrorString(error), resource->GetName());
        // An error can come together with a handle, so the handle is destroyed before it is
        // cleared.
        if (*program)
            cg::DestroyProgram(*program);
        *program = nullptr;
        return false;
    }
    // A null handle without a reported error is a failure too, though nothing is printed for it.
    if (!*program)
        return false;
    // The runtime may already have compiled the program while creating it; an explicit compile is
    // asked for only when it has not.
    if (!cg::IsProgramCompiled(*program))
        cg::CompileProgram(*program);
    return true;
}

bool CanLoad(const CResource* resource)
{
    return resource->HasPath();
}

bool ContextReady()
{
    // A GL error still pending from earlier work fails the load here, so the check after
    // GLLoadProgram sees errors raised since this point. The device is tested before its context,
    // which lets CreateProgram and both Load methods use g_RenderDevice without testing it again.
    return g_GL.GetError() == GL_NO_ERROR && g_RenderDevice && g_RenderDevice->GetCgContext();
}

// The state matrices a Cg vertex program may take, by parameter name.
const struct
{
    // The name must match the parameter in the Cg source. Matrix picks the GL matrix and transform
    // how it is handed over: matModelViewIT, for instance, receives the inverse transpose of the
    // modelview matrix.
    const char* name;
    int matrix;
    int transform;
} kStateMatrices[] = {
    {"matModelView", cg::CG_GL_MODELVIEW_MATRIX, cg::CG_GL_MATRIX_IDENTITY},
    {"matProj", cg::CG_GL_PROJECTION_MATRIX, cg::CG_GL_MATRIX_IDENTITY},
    {"matModelViewProj", cg::CG_GL_MODELVIEW_PROJECTION_MATRIX, cg::CG_GL_MATRIX_IDENTITY},
    {"matTexture", cg::CG_GL_TEXTURE_MATRIX, cg::CG_GL_MATRIX_IDENTITY},
    {"matModelViewI", cg::CG_GL_MODELVIEW_MATRIX, cg::CG_GL_MATRIX_INVERSE},
    {"matModelViewT", cg::CG_GL_MODELVIEW_MATRIX, cg::CG_GL_MATRIX_TRANSPOSE},
    {"matModelViewIT", cg::CG_GL_MODELVIEW_MATRIX, cg::CG_GL_MATRIX_INVERSE_TRANSPOSE},
};
} // namespace

// ---- Vertex

CVertexProgramCg::CVertexProgramCg(int kindCode, int profileCode)
{
    // The derived classes pass kind and profile as a pair. Load tests the kind for position
    // invariance, while the runtime calls use the profile, so the two have to agree.
    kind = kindCode;
    profile = profileCode;
}

CVertexProgramCg::~CVertexProgramCg()
{
    CVertexProgramCg::Unload();
}

bool CVertexProgramCg::Load()
{
    // 1.
    if (!CanLoad(this))
        return false;
    Unload();
    if (!ContextReady())
        return false;
    // 2-4. The NV40 profile is never position invariant.
    static const char* const kPosInv[] = {"-posinv", nullptr};
    // With positionInvariant set, a VPRType_CgARB program is created with the list {"-posinv",
    // nullptr}, whose null entry ends it. Without the flag, or for VPRType_CgNV40, the argument
    // list itself is null.
    bool posinv = positionInvariant && kind != VPRType_CgNV40;
    if (!CreateProgram(this, &cgProgram, profile, posinv ? kPosInv : nullptr))
        return false;
    // 5.
    g_RenderDevice->BindVertexProgram(nullptr);
    // The load comes after the device has let go of its current vertex program, and its outcome is
    // judged by the GL error state just below.
    cg::GLLoadProgram(cgProgram);
    // 6.
    if (g_GL.GetError() != GL_NO_ERROR)
    {
        // Loaded is not set yet, so Unload would clear the pointer without destroying the program;
        // it has to be destroyed here.
        cg::DestroyProgram(cgProgram);
        cgProgram = nullptr;
        return false;
    }
    loaded = 1;
    return true;
}

void CVertexProgramCg::Unload()
{
    LeaveCache();
    // Both tests matter: the destructor and Load also call this on an object that holds no
    // program. Clearing the pointer and the flag afterwards makes a second call harmless.
    if (loaded && cgProgram)
        cg::DestroyProgram(cgProgram);
    cgProgram = nullptr;
    loaded = 0;
}

void CVertexProgramCg::SetConstant(const float value[4], int, const char* name)
{
    // The constant is found by name and the index is ignored. A name the program does not have
    // gives a null parameter and the value is dropped silently.
    if (cg::Parameter parameter = cg::GetNamedParameter(cgProgram, name))
        cg::GLSetParameter4f(parameter, value[0], value[1], value[2], value[3]);
}

void CVertexProgramCg::Bind()
{
    cg::GLBindProgram(cgProgram);
}

void CVertexProgramCg::Enable()
{
    // Enabling switches the whole profile on, whereas Bind picks the program used within it, so
    // drawing with this program needs both.
    cg::GLEnableProfile(profile);
}

void CVertexProgramCg::Disable()
{
    cg::GLDisableProfile(profile);
}

void CVertexProgramCg::BindStateMatrices()
{
    // Each table name is looked up in this program and absent ones are skipped, so a shader
    // declares just the matrices it uses. The Cg runtime copies the GL matrices as they stand at
    // the call, so it has to be repeated after they change.
    for (const auto& entry : kStateMatrices)
        if (cg::Parameter parameter = cg::GetNamedParameter(cgProgram, entry.name))
            cg::GLSetStateMatrixParameter(parameter, entry.matrix, entry.transform);
}

// ---- Fragment

CFragmentProgramCg::CFragmentProgramCg(int kindCode, int profileCode)
{
    kind = kindCode;
    profile = profileCode;
}

CFragmentProgramCg::~CFragmentProgramCg()
{
    CFragmentProgramCg::Unload();
}

bool CFragmentProgramCg::Load()
{
    if (!CanLoad(this))
        return false;
    Unload();
    if (!ContextReady())
        return false;
    // Fragment programs are created without compiler arguments; position invariance concerns the
    // vertex stage alone.
    if (!CreateProgram(this, &cgProgram, profile, nullptr))
        return false;
    g_RenderDevice->BindFragmentProgram(nullptr);
    // The profile is on only for the duration of the load and is switched off before the error
    // check, so success and failure both leave it disabled. Drawing has to call Enable itself.
    cg::GLEnableProfile(profile);
    cg::GLLoadProgram(cgProgram);
    cg::GLDisableProfile(profile);
    if (g_GL.GetError() != GL_NO_ERROR)
    {
        // As in the vertex class, a program that failed to load is destroyed here because Unload
        // skips it while loaded is 0.
        cg::DestroyProgram(cgProgram);
        cgProgram = nullptr;
        return false;
    }
    loaded = 1;
    return true;
}

void CFragmentProgramCg::Unload()
{
    LeaveCache();
    if (loaded && cgProgram)
        cg::DestroyProgram(cgProgram);
    cgProgram = nullptr;
    loaded = 0;
}

void CFragmentProgramCg::SetConstant(const float value[4], int, const char* name)
{
    if (cg::Parameter parameter = cg::GetNamedParameter(cgProgram, name))
        cg::GLSetParameter4f(parameter, value[0], value[1], value[2], value[3]);
}

void CFragmentProgramCg::Bind()
{
    cg::GLBindProgram(cgProgram);
}

void CFragmentProgramCg::Enable()
{
    cg::GLEnableProfile(profile);
}

void CFragmentProgramCg::Disable()
{
    cg::GLDisableProfile(profile);
}

// ---- The classes of the kind table

CVertexProgramCgARB::CVertexProgramCgARB() : CVertexProgramCg(VPRType_CgARB, cg::CG_PROFILE_ARBVP1)
{
}
CVertexProgramCgNV20::CVertexProgramCgNV20() : CVertexProgramCg(VPRType_CgNV20, cg::CG_PROFILE_VP20)
{
}
CVertexProgramCgNV30::CVertexProgramCgNV30() : CVertexProgramCg(VPRType_CgNV30, cg::CG_PROFILE_VP30)
{
}
// This is the kind for which Load leaves out the -posinv argument, whatever positionInvariant
// says.
CVertexProgramCgNV40::CVertexProgramCgNV40() : CVertexProgramCg(VPRType_CgNV40, cg::CG_PROFILE_VP40)
{
}
CFragmentProgramCgARB::CFragmentProgramCgARB()
    : CFragmentProgramCg(FPRType_CgARB, cg::CG_PROFILE_ARBFP1)
{
}
CFragmentProgramCgNV20::CFragmentProgramCgNV20()
    : CFragmentProgramCg(FPRType_CgNV20, cg::CG_PROFILE_FP20)
{
}
CFragmentProgramCgNV30::CFragmentProgramCgNV30()
    : CFragmentProgramCg(FPRType_CgNV30, cg::CG_PROFILE_FP30)
{
}
CFragmentProgramCgNV40::CFragmentProgramCgNV40()
    : CFragmentProgramCg(FPRType_CgNV40, cg::CG_PROFILE_FP40)
{
}
