// The lumps of the renderable world's kinds: light maps, lights, billboards, and the
// families made through installed tables (particle and FX systems, fogs, fluids, skies).
#include "world/WorldRenderable.h"

#include "common/Archive.h"
#include "common/StoreBuffer.h"
#include "gfx/LightMap.h"
#include "world/Billboard.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Sector.h"
#include "world/WorldLumps.h"
#include "world/WorldNodeTree.h"

#include <cstdint>

using namespace worldlumps;

namespace
{
// What a family's lump holds and says.
struct FamilyLump
{
    // The lump type that FamilyLumpOf searches for.
    int type;
    // Number handed to GetFamily, which gives the installed table holding the family's create,
    // prepare and kindOf entries.
    int family;
    // Set where the object's name is followed by a kind number. ReadFamilyLump and WriteFamilyLump
    // both go by this flag, so changing it for a row changes the stored layout of that family's
    // records.
    bool withKind;
    // This text and the three after it take one %s, filled with the object's name when the failure
    // is reported.
    const char* makeFailure;
    const char* loadFailure;
    const char* nameFailure;
    const char* saveFailure;
};

// Rows are found by type, so their order is free. A new row also needs a case in both family
// switches below: the reading one would otherwise make an FX system for it, and the writing one
// would find no list and pass the type to the base class.
const FamilyLump FAMILY_LUMPS[] = {
    {LUMP_PSYSTEMS, FAMILY_PSYS, false, "Failed to create particle system object '%s'\n",
     "Failed to load particle system '%s'\n", "Failed to save particle system name '%s'\n",
     "Failed to save particle system '%s'\n"},
    {LUMP_VOLFOGS, FAMILY_VOLFOG, true, "Failed to create volumetric fog object '%s'\n",
     "Failed to load volumetric fog '%s'\n", "Failed to save vol fog name '%s'\n",
     "Failed to save vol fog '%s'\n"},
    {LUMP_FLUIDS, FAMILY_FLUID, true, "Failed to create fluid effect object '%s'\n",
     "Failed to load fluid effect '%s'\n", "Failed to save fluid effect name '%s'\n",
     "Failed to save fluid effect '%s'\n"},
    {LUMP_SKYOBJECTS, FAMILY_SKY, true, "Failed to create sky object '%s'\n",
     "Failed to load sky object '%s'\n", "Failed to save sky object name '%s'\n",
     "Failed to save sky object '%s'\n"},
    {LUMP_FXSYSTEMS, FAMILY_FXSYS, false, "Failed to create fx system object '%s'\n",
     "Failed to load fx system object '%s'\n", "Failed to save fx system object name '%s'\n",
     "Failed to save fx system object '%s'\n"},
};

// The sectors' trees frozen while it lives.
class FrozenTrees
{
public:
    // Kept as a local, it thaws the trees in its destructor, so the early returns of a failing
    // load unfreeze them just as the normal end does. Copying is deleted because a copy that died
    // first would thaw the trees while the original still counts on them.
    explicit FrozenTrees(const CWorld& world) : world(world) { Set(true); }
    ~FrozenTrees() { Set(false); }
    FrozenTrees(const FrozenTrees&) = delete;
    FrozenTrees& operator=(const FrozenTrees&) = delete;

private:
    // Null sectors and sectors without a tree are passed over. Freezing and thawing walk the
    // sectors separately, so the set of trees must stay the same while the object lives, or the
    // two would no longer pair up.
    void Set(bool frozen)
    {
        for (int i = 0; i < world.GetSectorCount(); ++i)
            if (CSector* sector = world.GetSector(i); sector && sector->GetTree())
                sector->GetTree()->FreezeBoxes(frozen);
    }
    // Held by reference, so the world has to outlive this object.
    const CWorld& world;
};

// The result points into the static table, so nobody frees it. Null means that the type belongs to
// no family, and the callers then turn to the base class.
const FamilyLump* FamilyLumpOf(int type)
{
    for (const FamilyLump& lump : FAMILY_LUMPS)
        if (lump.type == type)
            return &lump;
    return nullptr;
}

// The objects of an FX system's stages are written inside its record; in their kind's
// lump they would come back a second time, beside the ones the FX system makes.
bool InStage(const CWorldObject* object)
{
    // All three conditions must hold. A light that hangs on an FX system without followsParent
    // still gets a record of its own, and so does one that follows another type of parent.
    return object->followsParent && object->GetParent() &&
           object->GetParent()->type == WorldObj_FXSystem;
}

// Uses the same test by which the writing loops skip objects. The two must stay alike, because the
// count stands in front of the records: with 5 lights, 2 of them in stages, it gives 3 and the
// loop writes 3.
int32_t CountOutsideStages(const CList& list)
{
    int32_t n = 0;
    for (CNode* node = list.GetHead(); node; node = node->GetNext())
        if (!InStage(static_cast<CWorldObject*>(node)))
            ++n;
    return n;
}

// A count below 0, or above what the payload could hold (every entry takes bytes),
// fails with the lump's count message.
bool CountFits(const CStoreBuffer& buffer, int32_t count, int type)
{
    // With 40 bytes left, a count of 40 passes and 41 fails. This is only a rough ceiling that
    // stops a damaged count before the loop starts; a record that is cut short shows up in the
    // reads that follow.
    if (count >= 0 && count <= buffer.GetRemaining())
        return true;
    Report(WordsOf(type).count);
    return false;
}
} // namespace

// The kinds with fixed classes are picked by the switch, the families by the table. What neither
// knows goes to the base class with the same size and skip flag.
bool CWorldRenderable::LoadOtherLump(Archive* archive, int type, int size, bool skip)
{
    switch (type)
    {
    case LUMP_LIGHTMAPS:
        return ReadLightmapsLump(archive, size, skip);
    case LUMP_STATICMESHES:
        return ReadStaticMeshesLump(archive, size, skip);
    case LUMP_LIGHTS:
        return ReadLightsLump(archive, size, skip);
    case LUMP_BILLBOARDS:
        return ReadBillboardsLump(archive, size, skip);
    default:
        break;
    }
    // A family without an installed create function cannot make its objects, so its lump is left
    // to the base class instead of failing here.
    if (const FamilyLump* lump = FamilyLumpOf(type))
        if (GetFamily(lump->family).create)
            return ReadFamilyLump(archive, type, size, skip);
    return CWorld::LoadOtherLump(archive, type, size, skip);
}

bool CWorldRenderable::SaveOtherLump(Archive* archive, int type)
{
    switch (type)
    {
    case LUMP_LIGHTMAPS:
        return WriteLightmapsLump(archive);
    case LUMP_STATICMESHES:
        return WriteStaticMeshesLump(archive);
    case LUMP_LIGHTS:
        return WriteLightsLump(archive);
    case LUMP_BILLBOARDS:
        return WriteBillboardsLump(archive);
    default:
        break;
    }
    // Unlike loading, saving does not ask for a create function: WriteFamilyLump works from the
    // objects already in the list, and an empty list gives a lump with a count of 0.
    if (FamilyLumpOf(type))
        return WriteFamilyLump(archive, type);
    return CWorld::SaveOtherLump(archive, type);
}

// A record is the id, the width, the height and then the pixels that ReadData takes from the
// buffer. A 64 by 64 map must have at least 64 * 64 * 3 = 12288 bytes left after its three
// numbers.
bool CWorldRenderable::ReadLightmapsLump(Archive* archive, int size, bool skip)
{
    CStoreBuffer buffer;
    int32_t count = 0;
    // The result has three outcomes: above 0 the records follow, 0 ends the lump with success and
    // nothing more to read, and below 0 is a failure. The other readers here treat it alike.
    int begun = BeginCountedLump(archive, LUMP_LIGHTMAPS, size, skip, buffer, count);
    if (begun <= 0)
        return begun == 0;
    if (!CountFits(buffer, count, LUMP_LIGHTMAPS))
        return false;
    for (int i = 0; i < count; ++i)
    {
        int32_t mapId = 0, width = 0, height = 0;
        if (!buffer.ReadLong(mapId) || !buffer.ReadLong(width) || !buffer.ReadLong(height))
        {
            Report("Failed to load lightmap\n");
            return false;
        }
        // The pixels must be there before anything is made for them. Both sides are
        // positive first, so the product (below 3 * 2^62) fits unsigned 64 bits.
        if (width <= 0 || height <= 0 ||
            uint64_t(width) * uint64_t(height) * 3 > uint64_t(buffer.GetRemaining()))
        {
            Report("Failed to load lightmap\n");
            return false;
        }
        CLightMap* map = CreateLightmap(width, height, false);
        if (!map)
        {
            Report("Failed to create lightmap\n");
            return false;
        }
        if (!map->ReadData(buffer))
        {
            Report("Failed to load lightmap\n");
            return false;
        }
        // The stored id is put on the map after its data has been read, so that whatever refers to
        // the map by number finds it under the same one.
        map->lightMapId = mapId;
        // Ids handed out later stay clear of the stored ones.
        if (mapId > lightMapIdCounter)
            lightMapIdCounter = mapId;
    }
    return true;
}

// The records are gathered in a memory buffer and reach the archive through the single WriteLump
// at the end, so a record that fails leaves the archive without a half-written lump. The field
// order must match ReadLightmapsLump.
bool CWorldRenderable::WriteLightmapsLump(Archive* archive)
{
    Report(WordsOf(LUMP_LIGHTMAPS).saving);
    CStoreBuffer buffer;
    buffer.WriteLong(lightMaps.GetCount());
    for (int i = 0; i < lightMaps.GetCount(); ++i)
    {
        const CLightMap* map = lightMaps[i];
        if (!buffer.WriteLong(map->lightMapId))
        {
            Report("Failed to save lightmap id\n");
            return false;
        }
        if (!buffer.WriteLong(map->GetWidth()))
        {
            Report("Failed to save lightmap width\n");
            return false;
        }
        if (!buffer.WriteLong(map->GetHeight()))
        {
            Report("Failed to save lightmap height\n");
            return false;
        }
        if (!map->WriteData(buffer))
        {
            Report("Failed to save lightmap\n");
            return false;
        }
    }
    return WriteLump(archive, &buffer, LUMP_LIGHTMAPS);
}

// CreateStaticMesh turns down a name already in the list, so a name that occurs twice in the lump
// cannot yield a second mesh, and the load stops there.
bool CWorldRenderable::ReadStaticMeshesLump(Archive* archive, int size, bool skip)
{
    CStoreBuffer buffer;
    int32_t count = 0;
    int begun = BeginCountedLump(archive, LUMP_STATICMESHES, size, skip, buffer, count);
    if (begun <= 0)
        return begun == 0;
    if (!CountFits(buffer, count, LUMP_STATICMESHES))
        return false;
    // Each new mesh asks whether its name is taken.
    CNameScope names(staticMeshes);
    for (int i = 0; i < count; ++i)
    {
        // The false keeps Adopt from drawing a new id for a mesh that comes from storage. A null
        // result stands for a failed make as well as a failed load.
        CStaticMesh* mesh = ReadNamedRecord(
            buffer, LUMP_STATICMESHES,
            [this](const char* meshName) { return CreateStaticMesh(meshName, false); },
            "Failed to create static mesh object '%s'\n", "Failed to load static mesh '%s'\n");
        if (!mesh)
            return false;
        // Linking waits for the complete record, so a mesh that failed to load is not linked into
        // the world.
        LinkRenderableObject(mesh);
    }
    return true;
}

// Every mesh in the list is written, without the stage test that lights and billboards need, so
// the plain list count is the right one here.
bool CWorldRenderable::WriteStaticMeshesLump(Archive* archive)
{
    Report(WordsOf(LUMP_STATICMESHES).saving);
    CStoreBuffer buffer;
    buffer.WriteLong(staticMeshes.GetCount());
    for (CNode* node = staticMeshes.GetHead(); node; node = node->GetNext())
        if (!WriteNamedRecord(buffer, static_cast<CStaticMesh*>(node),
                              "Failed to save static mesh name '%s'\n",
                              "Failed to save static mesh '%s'\n"))
            return false;
    return WriteLump(archive, &buffer, LUMP_STATICMESHES);
}

// Lights are read by hand rather than through ReadNamedRecord because the kind number follows the
// name and has to be known before CreateLight can choose a class.
bool CWorldRenderable::ReadLightsLump(Archive* archive, int size, bool skip)
{
    CStoreBuffer buffer;
    int32_t count = 0;
    int begun = BeginCountedLump(archive, LUMP_LIGHTS, size, skip, buffer, count);
    if (begun <= 0)
        return begun == 0;
    if (!CountFits(buffer, count, LUMP_LIGHTS))
        return false;
    // Linking a light moves no object of the trees; each light asks them for the meshes
    // in its box.
    FrozenTrees frozen(*this);
    for (int i = 0; i < count; ++i)
    {
        if (!EntryFollows(buffer, LUMP_LIGHTS))
            return false;
        // Zeroed at the start because the failure message below prints it even when no name could
        // be read.
        char lightName[NAME_SIZE] = {};
        int32_t lightKind = -1;
        CLight* light = nullptr;
        if (ReadName(buffer, lightName) && buffer.ReadLong(lightKind))
            light = CreateLight(lightName, lightKind, false);
        // One null test covers three cases: a name that could not be read, a missing kind number,
        // and a kind that CreateLight does not know.
        if (!light)
        {
            ReportName("Failed to create light object '%s'\n", lightName);
            return false;
        }
        // By now Adopt has put the light on the world's list. A light that fails here stays there
        // unlinked, still owned by the world, and DestroyObjects disposes of it.
        if (!light->Load(&buffer))
        {
            ReportName("Failed to load light '%s'\n", lightName);
            return false;
        }
        LinkRenderableObject(light);
    }
    return true;
}

bool CWorldRenderable::WriteLightsLump(Archive* archive)
{
    Report(WordsOf(LUMP_LIGHTS).saving);
    CStoreBuffer buffer;
    // Stage lights are left out of the count here and skipped by the same test in the loop; change
    // one and the other must follow.
    buffer.WriteLong(CountOutsideStages(lights));
    for (CNode* node = lights.GetHead(); node; node = node->GetNext())
    {
        auto* light = static_cast<CLight*>(node);
        if (InStage(light))
            continue;
        // Name first, then kind: ReadLightsLump needs both before it can make the light and let it
        // read the rest.
        if (!buffer.WriteString(light->GetName()) || !buffer.WriteLong(light->kind))
        {
            ReportName("Failed to save light name '%s'\n", light->GetName());
            return false;
        }
        if (!light->Save(&buffer))
        {
            ReportName("Failed to save light '%s'\n", light->GetName());
            return false;
        }
    }
    return WriteLump(archive, &buffer, LUMP_LIGHTS);
}

// CreateBillboard loads the material before anything else, so a billboard whose material is
// missing ends the whole load, not just its own record.
bool CWorldRenderable::ReadBillboardsLump(Archive* archive, int size, bool skip)
{
    CStoreBuffer buffer;
    int32_t count = 0;
    int begun = BeginCountedLump(archive, LUMP_BILLBOARDS, size, skip, buffer, count);
    if (begun <= 0)
        return begun == 0;
    if (!CountFits(buffer, count, LUMP_BILLBOARDS))
        return false;
    for (int i = 0; i < count; ++i)
    {
        CBillboard* board = ReadNamedRecord(
            buffer, LUMP_BILLBOARDS,
            [this](const char* boardName) { return CreateBillboard(boardName, false); },
            "Failed to create billboard '%s'\n", "Failed to load billboard '%s'\n");
        if (!board)
            return false;
        LinkRenderableObject(board);
    }
    return true;
}

bool CWorldRenderable::WriteBillboardsLump(Archive* archive)
{
    Report(WordsOf(LUMP_BILLBOARDS).saving);
    CStoreBuffer buffer;
    buffer.WriteLong(CountOutsideStages(billboards));
    // The stage test comes first in the condition, so a stage billboard is passed over without
    // being written and without counting as a failure.
    for (CNode* node = billboards.GetHead(); node; node = node->GetNext())
        if (!InStage(static_cast<CWorldObject*>(node)) &&
            !WriteNamedRecord(buffer, static_cast<CBillboard*>(node),
                              "Failed to save billboard name '%s'\n",
                              "Failed to save billboard '%s'\n"))
            return false;
    return WriteLump(archive, &buffer, LUMP_BILLBOARDS);
}

// Shared by the five families: the table row gives the record layout and messages, the switch the
// make function. Objects come out of those functions already on their list, then load themselves
// and are linked.
bool CWorldRenderable::ReadFamilyLump(Archive* archive, int type, int size, bool skip)
{
    const FamilyLump* lump = FamilyLumpOf(type);
    if (!lump)
        return CWorld::LoadOtherLump(archive, type, size, skip);
    CStoreBuffer buffer;
    int32_t count = 0;
    int begun = BeginCountedLump(archive, type, size, skip, buffer, count);
    if (begun <= 0)
        return begun == 0;
    if (!CountFits(buffer, count, type))
        return false;
    for (int i = 0; i < count; ++i)
    {
        if (!EntryFollows(buffer, type))
            return false;
        char objectName[NAME_SIZE] = {};
        // Stays 0 for particle and FX systems, whose records hold no kind; their make functions do
        // not take one either.
        int32_t kindNumber = 0;
        CWorldObject* object = nullptr;
        // The kind is read only where the row asks for it. Reading it for a family without one
        // would eat the first bytes of the object's own data.
        if (ReadName(buffer, objectName) && (!lump->withKind || buffer.ReadLong(kindNumber)))
        {
            switch (type)
            {
            case LUMP_PSYSTEMS:
                // The 100 is the particle limit given to the family's prepare function. With
                // byName false, a pooled system that still holds content is reset first, so the
                // record loads into a fresh one.
                object = CreatePSys(objectName, 100, false, false);
                break;
            case LUMP_VOLFOGS:
                object = CreateVolFog(objectName, kindNumber, false);
                break;
            case LUMP_FLUIDS:
                object = CreateFluid(objectName, kindNumber, false);
                break;
            case LUMP_SKYOBJECTS:
                object = CreateSky(objectName, kindNumber, false);
                break;
            // Only LUMP_FXSYSTEMS can arrive here, since the lookup above has already turned away
            // types that have no row.
            default:
                object = CreateFXSys(objectName, false);
                break;
            }
        }
        if (!object)
        {
            ReportName(lump->makeFailure, objectName);
            return false;
        }
        if (!object->Load(&buffer))
        {
            ReportName(lump->loadFailure, objectName);
            return false;
        }
        LinkRenderableObject(object);
    }
    return true;
}

// The mirror of ReadFamilyLump: the switch finds the list, the table row the layout. Any change to
// the order of name, kind and object data must be made in both.
bool CWorldRenderable::WriteFamilyLump(Archive* archive, int type)
{
    const FamilyLump* lump = FamilyLumpOf(type);
    CList* list = nullptr;
    switch (type)
    {
    case LUMP_PSYSTEMS:
        list = &particleSystems;
        break;
    case LUMP_VOLFOGS:
        list = &volumetricFogs;
        break;
    case LUMP_FLUIDS:
        list = &fluids;
        break;
    case LUMP_SKYOBJECTS:
        list = &skies;
        break;
    case LUMP_FXSYSTEMS:
        list = &fxSystems;
        break;
    default:
        break;
    }
    // Both the row and the list are needed; a type that lacks either goes to the base class.
    if (!lump || !list)
        return CWorld::SaveOtherLump(archive, type);
    Report(WordsOf(type).saving);
    const RenderableFamily& family = GetFamily(lump->family);
    CStoreBuffer buffer;
    buffer.WriteLong(CountOutsideStages(*list));
    for (CNode* node = list->GetHead(); node; node = node->GetNext())
    {
        auto* object = static_cast<CWorldObject*>(node);
        if (InStage(object))
            continue;
        bool named = buffer.WriteString(object->GetName());
        // Where the family installs no kindOf, a 0 is written in its place. Leaving the number out
        // would shift the record, and the reader would take the object's first bytes for the kind.
        if (named && lump->withKind)
            named = buffer.WriteLong(family.kindOf ? family.kindOf(object) : 0);
        if (!named)
        {
            ReportName(lump->nameFailure, object->GetName());
            return false;
        }
        if (!object->Save(&buffer))
        {
            ReportName(lump->saveFailure, object->GetName());
            return false;
        }
    }
    return WriteLump(archive, &buffer, type);
}
