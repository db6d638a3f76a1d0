// The shipped room of the data tree (data/maps/room.map) in the editor: its sheets, its
// server world objects, a reload that saves the same bytes, and a merge into itself. The
// meshes' buffers live in system memory (no window).
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "../world/SystemMemoryDevice.h"

#include "common/FileManager.h"
#include "common/Params.h"
#include "common/StoreBuffer.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "server/SVWorldMesh.h"
#include "world/FogSkyFamilies.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/SkyObject.h"
#include "gfx/Mesh.h"
#include "world/ObjectProperties.h"
#include "world/RenderableFamilies.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
// A file that cannot be opened gives an empty vector, not an error, so callers check the size or
// let a comparison fail.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes, lowest first: 2C 01 00 00 gives 0x12C = 300. The top byte is widened to
// unsigned before its shift, because shifting it as an int could run into the sign bit. The caller
// makes sure that at + 4 lies within the vector.
int32_t IntAt(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                static_cast<uint32_t>(b[at + 3]) << 24);
}

// The payload of the file's lump of that type; empty when there is none.
std::vector<uint8_t> Lump(const std::vector<uint8_t>& file, int type)
{
    // Lumps follow the 232-byte header one after another, each with a 4-byte type, a 4-byte size
    // and its payload. A first lump of 100 bytes puts the next one at 232 + 8 + 100 = 340.
    for (size_t at = 232; at + 8 <= file.size();)
    {
        const int32_t kind = IntAt(file, at), size = IntAt(file, at + 4);
        // The sign is tested first, since a negative size would turn into a huge unsigned number
        // in the sum. A payload running past the end stops the walk, and the lump counts as not
        // found.
        if (size < 0 || at + 8 + size > file.size())
            break;
        // The first lump of the type wins; later ones of the same type are not looked at.
        if (kind == type)
            return std::vector<uint8_t>(file.begin() + at + 8, file.begin() + at + 8 + size);
        at += 8 + size;
    }
    return {};
}

// Runs each test on a fresh copy of the shipped room in a temporary directory, loaded through the
// console command as a user would load it. The original bytes stay in a member for comparison with
// what the editor saves.
class CEditorShippedRoomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fog, sky and fluid families, their materials left unloaded (no renderer
        // here).
        InstallRenderableFamilies();
        for (int family : {FAMILY_VOLFOG, FAMILY_SKY, FAMILY_FLUID})
        {
            RenderableFamily table = CWorldRenderable::GetFamily(family);
            table.prepare = [](CWorldObject*, int) { return true; };
            CWorldRenderable::SetFamily(family, table);
        }
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        // Read from the source tree once; the editor then works on the copy written below, and its
        // saves land in the temporary directory.
        room = ReadBytes(std::string(TNH_SOURCE_DIR) + "/data/maps/room.map");
        // Also guarantees a full header, which a later test copies from these bytes.
        ASSERT_GT(room.size(), 232u);
        dir.WriteFile("maps/room.map", std::string(room.begin(), room.end()));
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        ASSERT_TRUE(editor.Init());
        Command("load room");
        // The command returns no result, so success is read from the editor's state, and the
        // captured console text explains a failure.
        ASSERT_TRUE(editor.IsMapOpen()) << console.text;
    }
    void TearDown() override
    {
        editor.Shutdown();
        g_FileManager = nullptr;
        // Last, because the editor's shutdown still has world objects of these families to deal
        // with.
        RemoveRenderableFamilies();
    }
    // Queues the line and runs the buffer at once, so the command's effects can be checked as soon
    // as this returns.
    void Command(const char* line)
    {
        core.cmdBuffer.AddText(line);
        core.cmdBuffer.Execute();
    }
    // Takes the file name with its extension, unlike MapSave: saving "server" is read back as
    // "server.map".
    std::vector<uint8_t> MapBytes(const char* name) const
    {
        return ReadBytes(dir.Join(std::string("maps/") + name));
    }
    // Searches everything captured since the text was last cleared, including output from SetUp.
    bool Logged(const std::string& text) const
    {
        return console.text.find(text) != std::string::npos;
    }

    // Destroyed in reverse order: the editor goes before the file manager, the device and the core
    // systems.
    CoreSystems core;
    SystemMemoryDevice device;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    CEditor editor;
    std::vector<uint8_t> room;
};

TEST_F(CEditorShippedRoomTest, SheetsCountTheRoomAndKeepANewAmbient)
{
    CObjectProperties sheet;
    editor.MapGetProperties(&sheet);
    EXPECT_EQ(sheet.GetValI("Statistics", "Lights"), 1);
    EXPECT_EQ(sheet.GetValI("Statistics", "WorldMeshes"), 2);
    // The floor's two triangles and the box's twelve.
    EXPECT_EQ(sheet.GetValI("Statistics", "WorldMeshes Polys"), 14);

    // The one sheet is reused for the map, the sector and the global objects; each get call
    // replaces the rows of the one before.
    editor.SectorGetProperties(&sheet);
    EXPECT_STREQ(sheet.GetValS("Sector", "Name"), "GlobalWorldSector");
    const color4 ambient = sheet.GetValColor("Sector", "AmbientColor");
    EXPECT_EQ(ambient.r, 0.3f);
    EXPECT_EQ(ambient.g, 0.3f);
    EXPECT_EQ(ambient.b, 0.32f);
    EXPECT_EQ(ambient.a, 1.0f);
    // Red, green and blue all differ from the shipped values, so the 0.4 read after loading can
    // only come from this change.
    sheet.SetValColor("Sector", "AmbientColor", color4(0.5f, 0.4f, 0.1f, 1.0f));
    editor.SectorSetProperties(&sheet);

    // No sky and no layered fog; an enabled fog is saved with the ambient.
    editor.GetGlobalWorldObjsProperties(&sheet);
    EXPECT_FALSE(sheet.GetValB("Sky", "bEnabled"));
    EXPECT_FALSE(sheet.GetValB("Layered Fog", "bEnabled"));
    sheet.SetValB("Layered Fog", "bEnabled", true);
    editor.SetGlobalWorldObjsProperties(&sheet);
    ASSERT_TRUE(editor.MapSave("lit"));
    ASSERT_TRUE(editor.MapLoad("lit"));
    editor.SectorGetProperties(&sheet);
    EXPECT_EQ(sheet.GetValColor("Sector", "AmbientColor").g, 0.4f);
    editor.GetGlobalWorldObjsProperties(&sheet);
    EXPECT_FALSE(sheet.GetValB("Sky", "bEnabled"));
    EXPECT_TRUE(sheet.GetValB("Layered Fog", "bEnabled"));
}

TEST_F(CEditorShippedRoomTest, ServerObjectsHoldFloorAndBoxInWorldSpace)
{
    ASSERT_TRUE(editor.MapSave("server"));
    // Lump 6 holds the server world objects: a count, then for each object its name, its type and
    // its data.
    const std::vector<uint8_t> lump = Lump(MapBytes("server.map"), 6);
    ASSERT_GT(lump.size(), 4u);
    CStoreBuffer buffer;
    buffer.WriteData(lump.data(), static_cast<int>(lump.size()));
    int32_t count = 0;
    ASSERT_TRUE(buffer.ReadLong(count));
    ASSERT_EQ(count, 2);
    struct Expected
    {
        const char* name;
        int vertices, triangles;
        vector3 low, high;
    };
    // Floor and box stand at the origin: their world space is the room's.
    const Expected expected[] = {
        {"floor", 4, 2, vector3(-200, 0, -200), vector3(200, 0, 200)},
        {"box", 24, 12, vector3(-20, 0, -20), vector3(20, 40, 20)},
    };
    std::set<std::string> seen;
    for (int i = 0; i < count; ++i)
    {
        char name[48] = {};
        // At most 47 characters are read into the zeroed 48, which leaves the last byte as
        // terminator.
        ASSERT_TRUE(buffer.ReadString(name, 47));
        int32_t type = 0;
        ASSERT_TRUE(buffer.ReadLong(type));
        // Checked before loading, as the bytes that follow are only readable as a server mesh when
        // the type says so.
        ASSERT_EQ(type, WorldObj_SVWorldMesh);
        CSVWorldMesh mesh;
        // Load has to consume exactly its own record; a byte more or less would shift the name and
        // type of the next object.
        ASSERT_TRUE(mesh.Load(&buffer));
        for (const Expected& e : expected)
        {
            if (std::strcmp(e.name, name) != 0)
                continue;
            SCOPED_TRACE(name);
            seen.insert(name);
            // Fatal on purpose: the loop below indexes the vertex array by this count.
            ASSERT_EQ(mesh.vertexCount, e.vertices);
            EXPECT_EQ(mesh.GetTriangleCount(), e.triangles);
            // Low starts high and high starts low, so the first vertex replaces both and the two
            // end as the mesh's bounding box.
            vector3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
            for (int v = 0; v < mesh.vertexCount; ++v)
            {
                // Vertices are a flat array of three floats each: vertex 2 is at 6, 7 and 8.
                const vector3 p(mesh.vertices[3 * v], mesh.vertices[3 * v + 1],
                                mesh.vertices[3 * v + 2]);
                low = vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                high = vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
            }
            EXPECT_EQ(low, e.low);
            EXPECT_EQ(high, e.high);
        }
        mesh.Reset();
    }
    // Nothing may be left over after the last object, so the lump holds the two records and no
    // more.
    EXPECT_EQ(buffer.GetRemaining(), 0);
    // A name outside the table matches nothing in the inner loop and would pass unnoticed there.
    // With two objects read, two names seen means floor and box each came once.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(CEditorShippedRoomTest, ReloadedAndSavedAgainGivesTheSameBytes)
{
    ASSERT_TRUE(editor.MapSave("first"));
    const std::vector<uint8_t> first = MapBytes("first.map");
    // Beside the server world objects the editor adds, the shipped room's bytes.
    for (int type = 0; type <= 16; ++type)
        if (type != 6)
            EXPECT_EQ(Lump(first, type), Lump(room, type)) << type;
    // Compared on its own because Lump starts reading behind the header.
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 232),
              std::vector<uint8_t>(room.begin(), room.begin() + 232));
    ASSERT_TRUE(editor.MapLoad("first"));
    ASSERT_TRUE(editor.MapSave("second"));
    // The whole file this time, server objects included: what the editor adds on the first save
    // must come out the same from a loaded map.
    EXPECT_EQ(MapBytes("second.map"), first);
}

TEST_F(CEditorShippedRoomTest, MergedIntoItselfTheMeshesAreRefusedAndTheLightRenamed)
{
    // Drops the messages of the load in SetUp, so the lines found below come from the merge.
    console.text.clear();
    Command("merge room");
    EXPECT_TRUE(Logged("StaticMesh with the same name exists: 'floor'\n")) << console.text;
    EXPECT_TRUE(Logged("StaticMesh with the same name exists: 'box'\n")) << console.text;
    CWorldEditor* map = editor.GetMapWorld();
    EXPECT_EQ(map->staticMeshes.GetCount(), 2);
    // Unlike the meshes, the second light is taken in, giving two.
    ASSERT_EQ(map->lights.GetCount(), 2);
    std::set<std::string> names;
    for (CNode* n = map->lights.GetHead(); n; n = n->GetNext())
        names.insert(static_cast<CWorldObject*>(n)->GetName());
    // A set keeps equal names once, so two entries mean the merged light got a name of its own;
    // the next check shows that one of them is still "lamp".
    EXPECT_EQ(names.size(), 2u);
    EXPECT_TRUE(names.count("lamp"));
}

// The floor by name: its mesh's sheet, then the object's own.
TEST_F(CEditorShippedRoomTest, TheFloorSelectedByNameShowsItsMeshSheetFirst)
{
    // The room's mesh is called "floor": the search ignores case.
    ASSERT_TRUE(editor.ObjSelectByName("FLOOR", WorldObj_StaticMesh));
    EXPECT_EQ(editor.ObjGetType(), WorldObj_StaticMesh);
    CObjectProperties sheet;
    // A row planted beforehand, to show that the get call clears the sheet and does not add to it.
    sheet.AddI("Stale", "Entry", 1, 0);
    editor.ObjGetProperties(&sheet);
    EXPECT_FALSE(sheet.IsValid("Stale", "Entry"));
    EXPECT_EQ(sheet.GetValI("Mesh", "Vertices"), 4);
    EXPECT_EQ(sheet.GetValI("Mesh", "Polygons"), 2);
    int reflAt = -1, name = -1;
    for (int i = 0; i < sheet.GetPropertiesNum(); ++i)
    {
        const std::string at =
            std::string(sheet.GetPropertyCategory(i)) + "/" + sheet.GetPropertyName(i);
        // The row's name is spelled this way in the sheet; the comparison has to match it letter
        // for letter.
        if (at == "Mesh/bRelfAtFinalStage")
            reflAt = i;
        if (at == "Object/Name")
            name = i;
    }
    ASSERT_GE(reflAt, 0);
    // Also fails when Object/Name is missing, since name is then still -1 and reflAt is at least
    // 0.
    EXPECT_LT(reflAt, name);
    EXPECT_EQ(sheet.GetPropertyFlags(0), 2) << "the vertex count cannot be set";

    // Only modified values are taken: a new transparency, the shadow mode kept.
    CMesh* mesh = static_cast<CMesh*>(editor.GetSelection()->owner);
    const int shadow = mesh->shadowMode;
    sheet.SetValF("Mesh", "Transparency", 0.25f);
    editor.ObjSetProperties(&sheet);
    EXPECT_EQ(mesh->transparency, 0.25f);
    EXPECT_EQ(mesh->shadowMode, shadow);

    // A sub-mesh: its four entries alone.
    ASSERT_GT(mesh->GetSubMeshCount(), 0);
    CSubMesh* sub = mesh->GetSubMesh(0);
    // Selecting the sub-mesh's handle switches the sheet from the mesh to that part alone.
    editor.SelectHandle(sub->selHandle);
    editor.ObjGetProperties(&sheet);
    ASSERT_EQ(sheet.GetPropertiesNum(), 4);
    EXPECT_STREQ(sheet.GetValEnum("SubMesh", "PhysicsType"), "Default");
    sheet.SetValEnum("SubMesh", "PhysicsType", "Lava");
    sheet.SetValB("SubMesh", "bUnlit", true);
    editor.ObjSetProperties(&sheet);
    // The enum is set by its label and stored as a number: "Lava" becomes 11.
    EXPECT_EQ(sub->physicsType, 11);
    EXPECT_EQ(sub->unlit, 1);
}

TEST_F(CEditorShippedRoomTest, TheEditedLampExcludesAndIncludesTheBoxAndGoesWithLightMode)
{
    CWorldEditor* map = editor.GetMapWorld();
    CStaticMesh* box = map->FindStaticMesh("box");
    CLight* lamp = map->FindLight("lamp");
    ASSERT_TRUE(box && lamp);
    ASSERT_TRUE(editor.ObjSelectByName("box", WorldObj_StaticMesh));
    EXPECT_FALSE(editor.ObjCanExcludeForLight()) << "no light edited";
    // The lamp has to be the selection when the command runs, as that is how it becomes the edited
    // light.
    ASSERT_TRUE(editor.ObjSelectByName("lamp", WorldObj_Light));
    Command("togglelightedit");
    ASSERT_EQ(editor.GetEditMode(), 3);
    ASSERT_EQ(editor.GetEditedLight(), lamp);
    ASSERT_TRUE(editor.ObjSelectByName("box", WorldObj_StaticMesh));
    CMesh* mesh = box->GetMesh(0);
    // Counted before excluding, so the checks hold whether or not the lamp was lighting the box.
    const int litBefore = mesh->staticLights.GetCount();

    EXPECT_TRUE(editor.ObjCanExcludeForLight());
    EXPECT_FALSE(editor.ObjCanIncludeForLight());
    editor.ObjExcludeForLight();
    // In the lamp's list a linked mesh is an excluded one, kept by the object's id.
    EXPECT_TRUE(lamp->IsMeshLinked(box->id));
    EXPECT_FALSE(editor.ObjCanExcludeForLight());
    EXPECT_TRUE(editor.ObjCanIncludeForLight());
    // Excluding takes the lamp off the mesh: a count of 1 drops to 0, and a mesh with no static
    // lights stays at 0.
    EXPECT_EQ(mesh->staticLights.GetCount(), litBefore > 0 ? litBefore - 1 : 0);
    // Excluding again finds the id where it is.
    EXPECT_EQ(lamp->AddExcludedObject(box->id), 0);
    // The call returns the id's place in the list: a new id goes in at 1, while the box is still
    // found at 0.
    EXPECT_EQ(lamp->AddExcludedObject(box->id + 100), 1);
    EXPECT_EQ(lamp->AddExcludedObject(box->id), 0);
    // Takes the made-up id out again, so the box is the lamp's only exclusion before it is
    // included.
    lamp->UnlinkMesh(box->id + 100);

    editor.ObjIncludeForLight();
    EXPECT_FALSE(lamp->IsMeshLinked(box->id));
    EXPECT_TRUE(editor.ObjCanExcludeForLight());
    EXPECT_EQ(mesh->staticLights.GetCount(), litBefore) << "relinked, the lamp lights it again";

    // The lamp deleted: no edited light, back in world mode.
    ASSERT_TRUE(editor.ObjSelectByName("lamp", WorldObj_Light));
    editor.ObjDelete();
    EXPECT_EQ(editor.GetEditedLight(), nullptr);
    EXPECT_EQ(editor.GetEditMode(), 1);
    EXPECT_EQ(map->FindLight("lamp"), nullptr);
}

TEST_F(CEditorShippedRoomTest, AttachingIsRefusedAndKeepsBothMeshes)
{
    CWorldEditor* map = editor.GetMapWorld();
    ASSERT_TRUE(editor.ObjSelectByName("lamp", WorldObj_Light));
    // A light cannot be the source of an attachment; a static mesh can, as the next selection
    // shows.
    EXPECT_FALSE(editor.ObjBeginAttach());
    ASSERT_TRUE(editor.ObjSelectByName("floor", WorldObj_StaticMesh));
    EXPECT_TRUE(editor.ObjBeginAttach());
    EXPECT_EQ(editor.GetAttachSource(), map->FindStaticMesh("floor"));
    ASSERT_TRUE(editor.ObjSelectByName("box", WorldObj_StaticMesh));
    // Ending the attachment is refused even with two different meshes chosen, and neither may be
    // lost by it.
    EXPECT_FALSE(editor.ObjEndAttach());
    EXPECT_NE(map->FindStaticMesh("floor"), nullptr);
    EXPECT_NE(map->FindStaticMesh("box"), nullptr);
    EXPECT_EQ(editor.ObjGetType(), WorldObj_StaticMesh);
    // The source destroyed stops being the source.
    ASSERT_TRUE(editor.ObjSelectByName("floor", WorldObj_StaticMesh));
    editor.ObjDelete();
    EXPECT_EQ(editor.GetAttachSource(), nullptr);
}

TEST_F(CEditorShippedRoomTest, FloorBecomesWaterAndBoxTheSkyInTheSavedMap)
{
    CWorldEditor* map = editor.GetMapWorld();
    ASSERT_TRUE(editor.ObjSelectByName("floor", WorldObj_StaticMesh));
    ASSERT_TRUE(editor.ObjConvertToAdvancedWater(false));
    // The selection moves on to the fluid that took the floor's place.
    EXPECT_EQ(editor.ObjGetType(), WorldObj_FluidEffect);
    EXPECT_EQ(map->FindStaticMesh("floor"), nullptr);
    ASSERT_TRUE(editor.ObjSelectByName("box", WorldObj_StaticMesh));
    ASSERT_TRUE(editor.ObjConvertToSkyMesh());
    // The sky conversion leaves nothing selected, which is why both conversions below are refused.
    EXPECT_EQ(editor.GetSelection(), nullptr);
    CObjectProperties sheet;
    editor.GetGlobalWorldObjsProperties(&sheet);
    EXPECT_TRUE(sheet.GetValB("Sky", "bEnabled"));
    // Nothing left to convert.
    EXPECT_FALSE(editor.ObjConvertToSkyMesh());
    EXPECT_FALSE(editor.ObjConvertToAdvancedWater(true));

    ASSERT_TRUE(editor.MapSave("turned"));
    ASSERT_TRUE(editor.MapLoad("turned"));
    // Fetched again after the load instead of relying on the pointer taken before it.
    map = editor.GetMapWorld();
    EXPECT_EQ(map->staticMeshes.GetCount(), 0);
    EXPECT_EQ(map->fluids.GetCount(), 1);
    ASSERT_NE(editor.FindSky(), nullptr);
    EXPECT_EQ(static_cast<CSkyObject*>(editor.FindSky())->GetKind(), SKY_MESH);
}

TEST_F(CEditorShippedRoomTest, AConversionWhoseBuildFailsKeepsTheMeshAndMakesNothing)
{
    CWorldEditor* map = editor.GetMapWorld();
    CStaticMesh* bare = map->CreateStaticMesh("bare", true);
    // The mesh gets no sub-meshes or geometry, so there is nothing to build water or a sky from.
    CMesh* mesh = bare->CreateMesh();
    ASSERT_NE(mesh, nullptr);
    for (bool water : {true, false})
    {
        SCOPED_TRACE(water ? "water" : "sky");
        // Selected anew for each kind, so the second pass does not depend on what the first left
        // selected.
        editor.SelectHandle(mesh->selHandle);
        EXPECT_FALSE(water ? editor.ObjConvertToAdvancedWater(false)
                           : editor.ObjConvertToSkyMesh());
        // The same pointer, not just the same name: the mesh was neither removed nor made again.
        EXPECT_EQ(map->FindStaticMesh("bare"), bare);
        EXPECT_EQ(editor.GetSelectedObject(), bare);
    }
    EXPECT_EQ(map->fluids.GetCount(), 0);
    EXPECT_EQ(editor.FindSky(), nullptr);
}
} // namespace
