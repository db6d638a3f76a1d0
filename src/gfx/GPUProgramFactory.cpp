/*
 * Turns a numeric program kind into a new, not yet loaded program object, with separate switches
 * for the vertex and the fragment stage. Two stateless factory objects wrap these switches behind
 * the resource manager's factory interface and also unbind their stage through the render device.
 * Registration hands the manager the addresses of the two objects, and unregistration takes them
 * out again. Loading is left to the caller, so options that affect it are set at creation.
 */
#include "gfx/GPUProgramFactory.h"

#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "gfx/GPUProgram.h"
#include "gfx/RenderDevice.h"

#include <new>

namespace
{
// Null means either an unknown kind or a failed allocation, since new (std::nothrow) returns null
// instead of throwing. The caller cannot tell the two apart.
CVertexProgram* NewVertexProgram(int kind)
{
    switch (kind)
    {
    case VPRType_ARB:
        return new (std::nothrow) CVertexProgramARB;
    case VPRType_CgARB:
        return new (std::nothrow) CVertexProgramCgARB;
    case VPRType_CgNV20:
        return new (std::nothrow) CVertexProgramCgNV20;
    case VPRType_CgNV30:
        return new (std::nothrow) CVertexProgramCgNV30;
    case VPRType_CgNV40:
        return new (std::nothrow) CVertexProgramCgNV40;
    case VPRType_GLSlang:
        return new (std::nothrow) CVertexProgramGL2;
    default:
        return nullptr;
    }
}

CFragmentProgram* NewFragmentProgram(int kind)
{
    switch (kind)
    {
    case FPRType_ARB:
        return new (std::nothrow) CFragmentProgramARB;
    case FPRType_ATI:
        return new (std::nothrow) CFragmentProgramATI;
    case FPRType_CgARB:
        return new (std::nothrow) CFragmentProgramCgARB;
    case FPRType_CgNV20:
        return new (std::nothrow) CFragmentProgramCgNV20;
    case FPRType_CgNV30:
        return new (std::nothrow) CFragmentProgramCgNV30;
    case FPRType_CgNV40:
        return new (std::nothrow) CFragmentProgramCgNV40;
    case FPRType_GLSlang:
        return new (std::nothrow) CFragmentProgramGL2;
    case FPRType_nvRC:
        return new (std::nothrow) CRegisterCombiners;
    default:
        return nullptr;
    }
}

class CVertexProgramFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest& request) override
    {
        CVertexProgram* program = NewVertexProgram(request.kind);
        // The option has to be stored before Load, which reads it when it builds the compiler
        // arguments. The static_cast is unchecked, so every kind from VPRType_CgARB to
        // VPRType_CgNV40 must create a class derived from CVertexProgramCg; the ARB and GLSlang
        // classes are kept out by the switch and this range.
        if (program && request.kind >= VPRType_CgARB && request.kind <= VPRType_CgNV40)
            static_cast<CVertexProgramCg*>(program)->positionInvariant = request.option;
        return program;
    }
    void Describe(const CResource*, ResourceInfo*) const override {}
    void Unbind() override
    {
        // Without a render device there is no binding to drop, so the call does nothing.
        if (g_RenderDevice)
            g_RenderDevice->BindVertexProgram(nullptr);
    }
};

class CFragmentProgramFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest& request) override
    {
        // The request's option is not used for fragment programs.
        return NewFragmentProgram(request.kind);
    }
    void Describe(const CResource*, ResourceInfo*) const override {}
    void Unbind() override
    {
        if (g_RenderDevice)
            g_RenderDevice->BindFragmentProgram(nullptr);
    }
};

// The manager is given these addresses, not copies, so the objects have static storage and outlive
// any one registration.
CVertexProgramFactory s_vertexFactory;
CFragmentProgramFactory s_fragmentFactory;
} // namespace

void RegisterProgramResources(CResourceManager* manager)
{
    if (!manager)
        return;
    manager->SetFactory(RES_VERTEX_PROGRAMS, &s_vertexFactory);
    manager->SetFactory(RES_FRAGMENT_PROGRAMS, &s_fragmentFactory);
}

void UnregisterProgramResources(CResourceManager* manager)
{
    if (!manager)
        return;
    // The slot is cleared only if it still holds this factory, so one installed later by someone
    // else stays in place.
    if (manager->GetFactory(RES_VERTEX_PROGRAMS) == &s_vertexFactory)
        manager->SetFactory(RES_VERTEX_PROGRAMS, nullptr);
    if (manager->GetFactory(RES_FRAGMENT_PROGRAMS) == &s_fragmentFactory)
        manager->SetFactory(RES_FRAGMENT_PROGRAMS, nullptr);
}
