/*
 * Fills property sheets for the map, the camera's sector and the global sky and layered fog, and
 * applies the edited sheets back. Getters empty the list and add values under a group and a name;
 * setters look values up by the same pair, so both sides must use identical strings. The map and
 * sector setters apply only entries marked as modified, while the one for global objects compares
 * the sheet with what exists and creates, updates or destroys to match.
 */
#include "common/Camera.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "world/ObjectProperties.h"
#include "world/Sector.h"
#include "world/SkyObject.h"
#include "world/VolumetricFog.h"

#include <cstdio>

namespace
{
// Given to values that the matching setter reads back.
constexpr int EDITABLE = 1;  // PROPERTY_ARCHIVE
// Given to values that are only shown, such as the statistics and the sector's name.
constexpr int READ_ONLY = 2; // PROPERTY_NOSET

// The index is the play time slot, and the texts are the property names in both the getter and the
// setter.
const char* const PLAY_TIMES[4] = {"Difficulty0 Play Time", "Difficulty1 Play Time",
                                   "Difficulty2 Play Time", "Difficulty3 Play Time"};
} // namespace

// Title, author, play times and world size come from the map header, the other values from the
// editor or the live world. Without a world the list is left as it was, not emptied.
void CEditor::MapGetProperties(CObjectProperties* list)
{
    if (!list || !world)
        return;
    CWorldEditor* map = GetMapWorld();
    list->RemoveAll();
    list->AddS("Map", "FileName", mapName, EDITABLE);
    list->AddS("Map", "Map Title", GetHeaderText(TITLE_OFFSET), EDITABLE);
    list->AddS("Map", "Author", GetHeaderText(AUTHOR_OFFSET), EDITABLE);
    for (int i = 0; i < 4; ++i)
        list->AddI("Map", PLAY_TIMES[i], GetPlayTime(i), EDITABLE);
    list->AddVec3("World", "Size", GetHeaderWorldSize(), EDITABLE);
    list->AddVec3("World", "Gravity", map->GetGravity(), EDITABLE);
    list->AddB("FogOfWar", "bEnable", map->fogOfWarEnabled != 0, EDITABLE);
    list->AddF("FogOfWar", "FogStart", map->fogOfWarStart, EDITABLE);
    list->AddF("FogOfWar", "FogEnd", map->fogOfWarEnd, EDITABLE);
    list->AddColor("FogOfWar", "FogColor", map->GetFogOfWarColor(), EDITABLE);
    list->AddI("Statistics", "Entities", map->GetEntityCount(), READ_ONLY);
    list->AddI("Statistics", "WorldMeshes", map->staticMeshes.GetCount(), READ_ONLY);
    list->AddI("Statistics", "WorldMeshes Polys", map->CountStaticMeshPolys(), READ_ONLY);
    list->AddI("Statistics", "Lights", map->lights.GetCount(), READ_ONLY);
    list->AddI("Statistics", "ParticleSystems", map->particleSystems.GetCount(), READ_ONLY);
    list->AddI("Statistics", "FXSystems", map->fxSystems.GetCount(), READ_ONLY);
    list->AddI("Statistics", "Billboards", map->billboards.GetCount(), READ_ONLY);
}

// Applies the modified entries of a sheet filled by MapGetProperties. Statistics have no branch
// here, so changes to them are ignored.
void CEditor::MapSetProperties(CObjectProperties* list)
{
    if (!list || !world)
        return;
    CWorldEditor* map = GetMapWorld();
    if (list->IsModified("Map", "FileName"))
    {
        const char* text = list->GetValS("Map", "FileName");
        // Longer names are cut to the buffer and stay terminated, and a null text becomes an empty
        // name.
        std::snprintf(mapName, sizeof(mapName), "%s", text ? text : "");
    }
    if (list->IsModified("Map", "Map Title"))
        SetHeaderText(TITLE_OFFSET, list->GetValS("Map", "Map Title"));
    if (list->IsModified("Map", "Author"))
        SetHeaderText(AUTHOR_OFFSET, list->GetValS("Map", "Author"));
    for (int i = 0; i < 4; ++i)
        if (list->IsModified("Map", PLAY_TIMES[i]))
            SetPlayTime(i, list->GetValI("Map", PLAY_TIMES[i]));
    if (list->IsModified("World", "Size"))
    {
        // The size is a minimum: the global sector still takes in every object.
        const vector3 size = list->GetValVec3("World", "Size");
        // The requested size is stored first and stands if no usable result comes back.
        SetHeaderWorldSize(size);
        const vector3 result = map->GetGlobalSectorSize(size.x, size.y, size.z);
        // A negative x marks a result that is not to be used. Asking for x = 100 and getting 250
        // stores 250; getting -1 keeps the 100.
        if (result.x >= 0.0f)
            SetHeaderWorldSize(result);
    }
    if (list->IsModified("World", "Gravity"))
        map->SetGravity(list->GetValVec3("World", "Gravity"));
    if (list->IsModified("FogOfWar", "bEnable"))
        map->SetFogOfWarEnabled(list->GetValB("FogOfWar", "bEnable"));
    if (list->IsModified("FogOfWar", "FogStart"))
        map->SetFogOfWarStart(list->GetValF("FogOfWar", "FogStart"));
    if (list->IsModified("FogOfWar", "FogEnd"))
        map->SetFogOfWarEnd(list->GetValF("FogOfWar", "FogEnd"));
    if (list->IsModified("FogOfWar", "FogColor"))
        map->SetFogOfWarColor(list->GetValColor("FogOfWar", "FogColor"));
}

CSector* CEditor::CameraSector() const
{
    // The model editor's camera in its world; the map's default camera in any other mode.
    if (editMode == 2)
        return modelWorld && modelCamera ? modelWorld->FindCameraSector(modelCamera) : nullptr;
    if (!world || !defaultCamera)
        return nullptr;
    return world->FindCameraSector(defaultCamera);
}

// The list is emptied before the sector is looked up, so a camera outside any sector shows an
// empty sheet rather than the previous sector's values.
void CEditor::SectorGetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    list->RemoveAll();
    CSector* sector = CameraSector();
    if (!sector)
        return;
    list->AddS("Sector", "Name", sector->GetName(), READ_ONLY);
    list->AddColor("Sector", "AmbientColor", sector->GetAmbientColor(), EDITABLE);
    list->AddF("Sector", "ModelsAmbientScale", sector->GetModelsAmbientScale(), EDITABLE);
}

// The sector is looked up again from the camera's present position, not remembered from when the
// sheet was filled.
void CEditor::SectorSetProperties(CObjectProperties* list)
{
    CSector* sector = list ? CameraSector() : nullptr;
    if (!sector)
        return;
    if (list->IsModified("Sector", "AmbientColor"))
        sector->SetAmbientColor(list->GetValColor("Sector", "AmbientColor"));
    if (list->IsModified("Sector", "ModelsAmbientScale"))
        sector->SetModelsAmbientScale(list->GetValF("Sector", "ModelsAmbientScale"));
}

namespace
{
const char* const SKY = "Sky";
const char* const LAYERED_FOG = "Layered Fog";
const char* const ENABLED = "bEnabled";
} // namespace

// Returns the first sky among the map's global objects, or null if there is none or no map.
CWorldObject* CEditor::FindSky() const
{
    CWorldEditor* map = GetMapWorld();
    if (!map)
        return nullptr;
    for (int i = 0; i < map->GetGlobalObjectCount(); ++i)
    {
        CWorldObject* object = map->GetGlobalObject(i);
        if (object->GetType() == WorldObj_Sky)
            return object;
    }
    return nullptr;
}

CWorldObject* CEditor::FindLayeredFog() const
{
    CWorldEditor* map = GetMapWorld();
    if (!map)
        return nullptr;
    for (int i = 0; i < map->GetGlobalObjectCount(); ++i)
    {
        CWorldObject* object = map->GetGlobalObject(i);
        // The type test must come first, since the cast to CVolumetricFog is valid only for that
        // type. Fogs of other kinds are passed over.
        if (object->GetType() == WorldObj_VolumetricFog &&
            static_cast<CVolumetricFog*>(object)->GetKind() == VOLFOG_LAYERED)
            return object;
    }
    return nullptr;
}

// The enabled entries are added whether or not the objects exist, so a missing sky or fog can be
// switched on from the sheet. Further entries come from the object itself, and only if there is
// one.
void CEditor::GetGlobalWorldObjsProperties(CObjectProperties* list)
{
    if (!list)
        return;
    list->RemoveAll();
    CWorldObject* sky = FindSky();
    list->AddB(SKY, ENABLED, sky != nullptr, EDITABLE);
    if (sky)
        sky->GetProperties(list);
    CWorldObject* fog = FindLayeredFog();
    list->AddB(LAYERED_FOG, ENABLED, fog != nullptr, EDITABLE);
    if (fog)
        fog->GetProperties(list);
}

// Brings the sky and the layered fog into line with the sheet, each on its own. Enabled and
// present means update, enabled and absent means create, disabled and present means destroy.
void CEditor::SetGlobalWorldObjsProperties(CObjectProperties* list)
{
    CWorldEditor* map = GetMapWorld();
    if (!list || !map)
        return;
    CWorldObject* sky = FindSky();
    if (list->GetValB(SKY, ENABLED))
    {
        int kind = list->GetValEnumI(SKY, "Type");
        // A kind no sky has changes nothing rather than dropping the sky.
        if (kind < 0 || kind >= SKY_KIND_COUNT)
            kind = sky ? static_cast<CSkyObject*>(sky)->GetKind() : SKY_BOX;
        // The kind is compared because a sky of the same kind can be updated in place, while
        // another kind needs a new object. The sheet's other values are applied only in the first
        // case.
        if (sky && static_cast<CSkyObject*>(sky)->GetKind() == kind)
            sky->SetProperties(list, false);
        else
        {
            // A sky of another kind gives way to one of the listed kind.
            if (sky)
                map->DestroyObject(sky);
            // The new sky is found by FindSky only once it is a global object of the map, so it is
            // linked right after being made; a failed creation is not linked.
            if (CWorldObject* made = map->CreateSky(SKY, kind, true))
                map->LinkObject(made, false);
        }
    }
    else if (sky)
        map->DestroyObject(sky);

    CWorldObject* fog = FindLayeredFog();
    // The fog needs no kind comparison, since FindLayeredFog returns layered fogs only.
    if (list->GetValB(LAYERED_FOG, ENABLED))
    {
        if (fog)
            fog->SetProperties(list, false);
        else if (CWorldObject* made = map->CreateVolFog("LayeredFog", VOLFOG_LAYERED, true))
            map->LinkObject(made, false);
    }
    else if (fog)
        map->DestroyObject(fog);
}
