/*
 * Connects FX systems to code that knows them as plain CWorldObjects. InstallFXSystemFamily fills
 * a table of callbacks and registers it with CWorldRenderable under FAMILY_FXSYS, while
 * InstallFXSystemPool gives the pool manager the maker for POOL_FXSYS. Each callback that takes an
 * object passes it through AsFX first, so null or an object of another type is ignored.
 */
#include "fx/FXFamily.h"

#include "fx/FXSystem.h"
#include "world/WorldObjectsPoolMgr.h"
#include "world/WorldRenderable.h"

#include <new>

namespace
{
CFXSystemObject* AsFX(CWorldObject* object)
{
    return object && object->type == WorldObj_FXSystem ? static_cast<CFXSystemObject*>(object)
                                                       : nullptr;
}

CWorldObject* CreateSystem(int kind)
{
    // Kind 0 is the one kind this family makes. Null means either another kind or a failed
    // allocation.
    return kind == 0 ? new (std::nothrow) CFXSystemObject : nullptr;
}

CWorldObject* MakePooled()
{
    return new (std::nothrow) CFXSystemObject;
}
} // namespace

void InstallFXSystemFamily()
{
    RenderableFamily family;
    family.create = CreateSystem;
    family.linkStages = [](CWorldObject* o)
    {
        if (CFXSystemObject* fx = AsFX(o))
            fx->LinkStageObjects();
    };
    family.relinkStages = [](CWorldObject* o)
    {
        if (CFXSystemObject* fx = AsFX(o))
            fx->RelinkStageObjects();
    };
    family.unlinkStages = [](CWorldObject* o)
    {
        if (CFXSystemObject* fx = AsFX(o))
            fx->UnlinkStageObjects();
    };
    family.setMatFinalRenderTechnique = [](CWorldObject* o, const char* technique)
    {
        CFXSystemObject* fx = AsFX(o);
        // False can mean that the object is no FX system or that the system itself returned false.
        return fx && fx->SetMatFinalRenderTechnique(technique);
    };
    family.setMatTransIpolTime = [](CWorldObject* o, float time)
    {
        if (CFXSystemObject* fx = AsFX(o))
            fx->SetMatTransIpolTime(time);
    };
    family.setMatTransIpolPaused = [](CWorldObject* o, bool paused)
    {
        if (CFXSystemObject* fx = AsFX(o))
            fx->SetMatTransIpolPaused(paused);
    };
    family.setMatShaderConstIpolTime = [](CWorldObject* o, const char* constant, float time)
    {
        if (CFXSystemObject* fx = AsFX(o))
            fx->SetMatShaderConstIpolTime(constant, time);
    };
    CWorldRenderable::SetFamily(FAMILY_FXSYS, family);
}

void InstallFXSystemPool(CWorldObjectsPoolMgr* pools)
{
    if (pools)
        pools->SetFactory(POOL_FXSYS, MakePooled);
}
