/*
 * Hands CWorldRenderable two tables of callbacks, one for fogs and one for skies, through which it
 * makes objects from kind numbers, asks an object its kind and loads its material. Both tables
 * share Prepare, while only the fog table gets the fog-of-war setter and getter. The callbacks
 * that take an object cast it without a run-time check, so an object may go only to the callbacks
 * of its own family.
 */
#include "world/FogSkyFamilies.h"

#include "world/SceneFog.h"
#include "world/SkyObject.h"
#include "world/VolumetricFog.h"
#include "world/WorldRenderable.h"

#include <new>

namespace
{
CWorldObject* CreateFog(int kind)
{
    switch (kind)
    {
    case VOLFOG_LAYERED:
        return new (std::nothrow) CLayeredFog;
    case VOLFOG_FOG_OF_WAR:
        return new (std::nothrow) CFogOfWar;
    case VOLFOG_SPHERE:
        return new (std::nothrow) CVolumetricFogSphere;
    case VOLFOG_CUBE:
        return new (std::nothrow) CVolumetricFogCube;
    default:
        // Null stands for an unknown kind here and, because of nothrow, for a failed allocation
        // above.
        return nullptr;
    }
}

CWorldObject* CreateSky(int kind)
{
    switch (kind)
    {
    case SKY_BOX:
        return new (std::nothrow) CSkyBox;
    case SKY_SPHERE:
        return new (std::nothrow) CSkySphere;
    case SKY_PATCH:
        return new (std::nothrow) CSkyPatch;
    case SKY_MESH:
        return new (std::nothrow) CSkyMesh;
    default:
        return nullptr;
    }
}

int FogKind(const CWorldObject* object)
{
    return static_cast<const CVolumetricFog*>(object)->GetKind();
}

int SkyKind(const CWorldObject* object)
{
    return static_cast<const CSkyObject*>(object)->GetKind();
}

bool Prepare(CWorldObject* object, int)
{
    return static_cast<CVisualFXObject*>(object)->LoadMaterial();
}

// Only a scene fog carries ranges; any other fog of that name is left alone.
CSceneVolFog* SceneFog(const CWorldObject* object)
{
    const CVolumetricFog* fog = static_cast<const CVolumetricFog*>(object);
    const int kind = fog->GetKind();
    // The const is dropped so that the setter and the getter can share this function; GetFogOfWar
    // takes the result as const again.
    return kind == VOLFOG_LAYERED || kind == VOLFOG_FOG_OF_WAR
               ? static_cast<CSceneVolFog*>(const_cast<CVolumetricFog*>(fog))
               : nullptr;
}

void SetFogOfWar(CWorldObject* object, float start, float end, const color4& colour)
{
    if (CSceneVolFog* fog = SceneFog(object))
    {
        fog->SetLowRange(start);
        fog->SetHighRange(end);
        fog->fogColor = colour;
    }
}

void GetFogOfWar(const CWorldObject* object, float& start, float& end, color4& colour)
{
    // For a sphere or cube the three outputs keep their old values, so the caller must fill them
    // first.
    if (const CSceneVolFog* fog = SceneFog(object))
    {
        start = fog->lowRange;
        end = fog->highRange;
        colour = fog->fogColor;
    }
}
} // namespace

void InstallFogSkyFamilies()
{
    RenderableFamily fogs;
    fogs.create = CreateFog;
    fogs.kindOf = FogKind;
    fogs.prepare = Prepare;
    fogs.setFogOfWar = SetFogOfWar;
    fogs.getFogOfWar = GetFogOfWar;
    CWorldRenderable::SetFamily(FAMILY_VOLFOG, fogs);

    RenderableFamily skies;
    skies.create = CreateSky;
    skies.kindOf = SkyKind;
    skies.prepare = Prepare;
    CWorldRenderable::SetFamily(FAMILY_SKY, skies);
}
