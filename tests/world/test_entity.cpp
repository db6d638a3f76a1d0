/*
 * Checks how a world creates, stores, saves and moves entities, and how entities pass calls on to
 * the objects attached to them. In the fixture tests, records built in memory become lumps, Load
 * writes them to a body file and reads that back through an engine archive, and the world calls
 * Lua functions that lead back into TestMakeEntity and TestNote. Those two append to one shared
 * log, whose exact text proves which script calls ran and in what order. SetUp must point the
 * shared world pointer at the fixture's world before a script creates anything, and TearDown
 * undoes the shared state in a set order.
 */
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "MapWriter.h"
#include "SectorWorld.h"
#include "TempDir.h"

#include "common/Archive.h"
#include "common/StoreBuffer.h"
#include "script/ScriptSubsystem.h"
#include "world/ObjectProperties.h"
#include "world/Path.h"
#include "world/RenderableObject.h"
#include "world/WorldNodeTree.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The world the script functions below reach, and what they were asked.
SectorWorld* s_world = nullptr;
// Owns the property lists that script-made entities point to. The entities hold plain pointers, so
// a list has to outlive its entity.
std::vector<std::unique_ptr<CObjectProperties>> s_lists;
// Every entry ends in a semicolon, and tests compare the whole string, so a missing, extra or
// reordered call shows up.
std::string s_calls;

// TestMakeEntity(class): makes an entity as the game's scripts do and answers its index;
// "Broken" answers 0 and "Wild" an index outside the table.
int TestMakeEntity(lua_State* L)
{
    // luaL_checkstring leaves through a Lua error when the argument is neither a string nor a
    // number. That happens before cls is constructed, so no string is left undestroyed.
    std::string cls = luaL_checkstring(L, 1);
    // Logged before the failure answers, so a refused creation leaves its trace too.
    s_calls += "create " + cls + ";";
    if (cls == "Broken")
    {
        // Indexes start at 1, so 0 can stand for "no entity".
        lua_pushinteger(L, 0);
        return 1;
    }
    if (cls == "Wild")
    {
        lua_pushinteger(L, 9000);
        return 1;
    }
    char name[CWorld::NAME_SIZE];
    // The world fills the buffer with a name of its own making; the name in the record plays no
    // part here.
    s_world->MakeEntityName(name);
    CEntity* entity = s_world->CreateEntity(name, true);
    // The index is looked up first and claimed by SetEntitySlot below. Slots count from 0 and
    // indexes from 1, so index 5 goes into slot 4.
    int index = s_world->FindFreeEntityId();
    entity->entityIndex = index;
    entity->SetClassName(cls.c_str());
    s_world->SetEntitySlot(index - 1, entity);
    // The vector may move its unique_ptrs as it grows, but the lists themselves stay where they
    // are, so pointers handed out earlier remain valid.
    s_lists.push_back(std::make_unique<CObjectProperties>());
    entity->properties = s_lists.back().get();
    lua_pushinteger(L, index);
    return 1;
}

// Tells whether at least one of the object's node links leads into the given tree. An object can
// have several links, and a link without a node is passed over.
bool InTree(const CWorldObject& object, const CWorldNodeManager* tree)
{
    for (int i = 0; i < object.GetWorldNodeCount(); ++i)
    {
        CWorldNodeLink* link = object.GetWorldNode(i);
        if (link->node && link->node->tree == tree)
            return true;
    }
    return false;
}

// Logs its text and returns no values to Lua.
int TestNote(lua_State* L)
{
    s_calls += std::string(luaL_checkstring(L, 1)) + ";";
    return 0;
}

// Makes both functions Lua globals, because GAME_SCRIPT calls them by bare name.
int OpenTestCore(lua_State* L)
{
    lua_register(L, "TestMakeEntity", TestMakeEntity);
    lua_register(L, "TestNote", TestNote);
    return 1;
}

// The three functions the world calls by name. "from" entries mark properties going into an entity
// after its record was read, "to" entries mark them being collected before a save; only the former
// log isClient.
const char* const GAME_SCRIPT = R"(
function Game_CreateEntity(class, isClient)
    return TestMakeEntity(class)
end
function Game_UpdateEntityFromPropertiesObject(index, isClient)
    TestNote("from " .. index .. " " .. tostring(isClient))
end
function Game_UpdateEntityPropertiesObject(index, isClient)
    TestNote("to " .. index)
end
)";

// Gives each test a script VM with the functions above and an empty server world. Members are
// built in the order written and destroyed in reverse, so the world goes before the script system,
// and that before the console and core systems.
class EntityWorld : public ::testing::Test
{
protected:
    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CScriptSubsystem script;
    // A server world, which is why the log shows isClient as false.
    SectorWorld world{WORLD_SERVER};

    void SetUp() override
    {
        g_ScriptSubsystem = &script;
        // The empty initialiser leaves every other package without an opener, so the test's core
        // package is the one that gets opened.
        ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
        openers[SCRIPT_PACKAGE_CORE] = OpenTestCore;
        CScriptSubsystem::SetPackageOpeners(openers);
        CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
        // This is a static member and outlives the fixture, so TearDown has to put 1000 back.
        CScriptSubsystem::debugAttachWaitMs = 0;
        dir.MakeDir("scripts");
        dir.MakeDir("shaders");
        // The value ends in a backslash so that a file name can be appended directly.
        core.varSystem.CreateVar("scriptsdir", (dir.EngineJoin("scripts") + "\\").c_str(), 0,
                                 nullptr);
        core.varSystem.CreateVar("shadersdir", (dir.EngineJoin("shaders") + "\\").c_str(), 0,
                                 nullptr);
        // With 4 clients the tests expect the first free entity index to be 5, the number that
        // opens their logs.
        core.varSystem.CreateVar("sv_maxclients", "4", 0, nullptr);
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(script.Init());
        ASSERT_TRUE(script.InitVM("game"));
        lua_State* L = script.GetState();
        // Running the chunk only defines the functions. It needs the state made by InitVM, and 0
        // means success.
        ASSERT_EQ(luaL_dostring(L, GAME_SCRIPT), 0);
        s_world = &world;
        s_calls.clear();
    }
    void TearDown() override
    {
        // Entities go before the lists they point to; the other order would leave them with
        // dangling property pointers while they are being destroyed.
        world.Clear();
        s_lists.clear();
        s_world = nullptr;
        // The script system shuts down while the global pointer still leads to it.
        script.Shutdown();
        ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
        CScriptSubsystem::SetPackageOpeners(none);
        CScriptSubsystem::debugAttachWaitMs = 1000;
        g_ScriptSubsystem = nullptr;
    }

    // An entity record as the lumps hold it.
    static void PutEntity(std::vector<uint8_t>& out, const char* name, const char* cls, int clsv,
                          int id, const char* propertyText)
    {
        // The record is written by the entity's and the list's own Save, so it follows their
        // layout without the test repeating it.
        CEntity entity;
        entity.id = id;
        entity.clsvType = clsv;
        CObjectProperties props;
        props.AddS("Game", "Note", propertyText, PROPERTY_ARCHIVE);
        CStoreBuffer buffer;
        // Name, class, entity data, then properties: the order has to match what the loader reads.
        buffer.WriteString(name);
        buffer.WriteString(cls);
        entity.Save(&buffer);
        props.Save(&buffer);
        // Appends rather than replaces, so the caller starts with an empty vector for each record.
        out.insert(out.end(), buffer.GetData(), buffer.GetData() + buffer.GetLength());
    }
    static MapLump EntityLump(int type, const std::vector<std::vector<uint8_t>>& records)
    {
        MapLump lump;
        lump.type = type;
        // The count comes first and the records follow back to back with no lengths between them,
        // so one short record leaves nothing to resynchronise on.
        PutInt(lump.payload, static_cast<int32_t>(records.size()));
        for (const auto& r : records)
            lump.payload.insert(lump.payload.end(), r.begin(), r.end());
        return lump;
    }
    bool Load(const std::vector<MapLump>& lumps, bool skip = false)
    {
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning bool does not allow.
        EXPECT_TRUE(WriteBytes(dir.Join("body.bin"), MapBody(10, lumps)));
        Archive archive;
        EXPECT_TRUE(archive.Open(dir.EngineJoin("body.bin").c_str(), true, true));
        return world.LoadLumps(&archive, skip);
    }
    std::vector<uint8_t> Save()
    {
        {
            // The inner block destroys the archive before the file is read back.
            Archive archive;
            EXPECT_TRUE(archive.Open(dir.EngineJoin("out.bin").c_str(), false, true));
            EXPECT_TRUE(world.SaveLumps(&archive));
        }
        return ReadBytes(dir.Join("out.bin"));
    }
};
} // namespace

TEST_F(EntityWorld, EntitiesComeFromTheScriptsAndSaveBackByType)
{
    std::vector<uint8_t> a, b, c;
    // This class name reaches the script as PickupIconOfMight: the loader translates it before
    // calling Game_CreateEntity.
    PutEntity(a, "door", "pickupringofdeath", EntCLSV_Both, 21, "first");
    PutEntity(b, "gate", "Gate", EntCLSV_ServerOnly, 22, "second");
    PutEntity(c, "glow", "Glow", EntCLSV_ClientOnly, 23, "third");
    // Starts with empty lumps and swaps in the two that matter, so the body still has its full
    // set.
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, EntityLump(LUMP_SVENTITIES, {a, b}));
    ReplaceLump(lumps, EntityLump(LUMP_CLENTITIES, {c}));
    ASSERT_TRUE(Load(lumps)) << console.text;
    // The server lump is read before the client lump, and each entity is created and then updated
    // before the next one starts, taking indexes 5, 6 and 7.
    EXPECT_EQ(s_calls, "create PickupIconOfMight;from 5 false;create Gate;from 6 false;"
                       "create Glow;from 7 false;");
    ASSERT_EQ(world.GetEntityCount(), 3);
    CEntity* door = world.GetEntityByIndex(5);
    ASSERT_NE(door, nullptr);
    // The record replaces what the script gave: its id and type; the name is the script's.
    EXPECT_EQ(door->id, 21);
    EXPECT_STREQ(door->GetClassName(), "PickupIconOfMight");
    ASSERT_NE(door->properties->Find("Game", "Note"), nullptr);
    // Server worlds leave linking to their scripts.
    EXPECT_FALSE(door->linked);

    s_calls.clear();
    std::vector<uint8_t> saved = Save();
    EXPECT_EQ(s_calls, "to 5;to 6;to 7;");
    // Reload the saved body: lump 4 holds the client-only entity alone.
    world.Clear();
    ASSERT_TRUE(WriteBytes(dir.Join("again.bin"), saved));
    Archive archive;
    ASSERT_TRUE(archive.Open(dir.EngineJoin("again.bin").c_str(), true, true));
    s_calls.clear();
    // The same log as the first load shows that classes and order survived the save, and that
    // Clear freed indexes 5 to 7 for reuse.
    ASSERT_TRUE(world.LoadLumps(&archive, false));
    EXPECT_EQ(s_calls, "create PickupIconOfMight;from 5 false;create Gate;from 6 false;"
                       "create Glow;from 7 false;");
}

TEST_F(EntityWorld, ScriptAndRecordFailures)
{
    struct Case
    {
        const char* cls;
        bool cut;
        const char* message;
    };
    // A failed creation is reported by class, a failed read by the entity's name, which is "thing"
    // in all three records.
    const Case cases[] = {
        {"Broken", false, "Failed to create script entity 'Broken'\n"},
        {"Wild", false, "Failed to create script entity 'Wild'\n"},
        {"Cut", true, "Failed to load entity 'thing'\n"},
    };
    for (const Case& c : cases)
    {
        console.text.clear();
        std::vector<uint8_t> record;
        PutEntity(record, "thing", c.cls, 0, 1, "x");
        // The two names need only 8 characters, so 20 bytes still hold them whole and the data
        // runs out later, after the entity was created.
        if (c.cut)
            record.resize(20);
        auto lumps = EmptyMapLumps();
        ReplaceLump(lumps, EntityLump(LUMP_SVENTITIES, {record}));
        EXPECT_FALSE(Load(lumps)) << c.cls;
        EXPECT_NE(console.text.find(c.message), std::string::npos) << c.cls << console.text;
        // Removes whatever the failed load left, so the next case starts from an empty world.
        world.Clear();
    }
}

TEST_F(EntityWorld, SkipFlagStillReadsEntities)
{
    std::vector<uint8_t> a;
    PutEntity(a, "door", "Door", 0, 3, "n");
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, EntityLump(LUMP_SVENTITIES, {a}));
    ReplaceLump(lumps, SectorsLump({MapSector{"s", 1, 10, {0, 0, 0}, {10, 10, 10}}}));
    ASSERT_TRUE(Load(lumps));
    // The world is not cleared between the loads. The second one adds its entity again, giving 2,
    // but skips the sector, leaving 1.
    ASSERT_TRUE(Load(lumps, true));
    EXPECT_EQ(world.GetEntityCount(), 2);
    EXPECT_EQ(world.GetSectorCount(), 1);
}

TEST_F(EntityWorld, MergeMakesEntitiesWithoutScripts)
{
    std::vector<uint8_t> a, b;
    PutEntity(a, "door", "Door", 0, 3, "n");
    PutEntity(b, "gate", "Gate", 0, 4, "m");
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, EntityLump(LUMP_SVENTITIES, {a, b}));
    // Has to be set before the load, since it decides whether entities are made by the scripts or
    // by the world itself.
    world.merging = 1;
    ASSERT_TRUE(Load(lumps));
    EXPECT_EQ(s_calls, "");
    // Default names from the counter (10 after the body's counter); the record's ids
    // replace the new ones as they are read.
    ASSERT_EQ(world.GetEntityCount(), 2);
    EXPECT_STREQ(world.GetEntityAt(0)->GetName(), "entity10");
    EXPECT_STREQ(world.GetEntityAt(1)->GetName(), "entity11");
    EXPECT_EQ(world.FindEntity("door"), nullptr);
    // No script supplied a property list, so the entity made its own and must free it, unlike the
    // script-made ones that borrow from s_lists.
    EXPECT_TRUE(world.GetEntityAt(0)->ownsProperties);
}

TEST_F(EntityWorld, TableIndexesAndAdoption)
{
    // Indexes outside the table, on either side, give null instead of reading past it.
    EXPECT_EQ(world.GetEntityByIndex(0), nullptr);
    EXPECT_EQ(world.GetEntityByIndex(8001), nullptr);
    EXPECT_EQ(world.GetEntityByIndex(-3), nullptr);
    EXPECT_EQ(world.FindFreeEntityId(), 5);

    SectorWorld other;
    CSector* sector = other.CreateSector("s");
    CBBox box;
    box.min = vector3(0, 0, 0);
    box.max = vector3(10, 10, 10);
    // The corners are derived from min and max, so this follows both assignments.
    box.UpdateCorners();
    ASSERT_TRUE(sector->Init(&other, box, TREE_OCTREE, 10));
    std::vector<int> indexes;
    for (int i = 0; i < 3; ++i)
    {
        CEntity* e = other.CreateEntity("e", true);
        // The middle of the sector's 0 to 10 box, so linking puts the entity into that sector's
        // tree.
        e->SetPosition(vector3(5, 5, 5));
        ASSERT_TRUE(other.LinkObject(e, false));
        ASSERT_TRUE(InTree(*e, sector->GetTree()));
        // Adding moves the entity: it leaves the other world's list and tree and receives the next
        // free index here.
        ASSERT_TRUE(world.AddEntity(e));
        indexes.push_back(e->entityIndex);
        EXPECT_EQ(world.GetEntityByIndex(e->entityIndex), e);
    }
    EXPECT_EQ(indexes, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(other.GetEntityCount(), 0);
    EXPECT_EQ(world.GetEntityCount(), 3);
    // The old world's tree holds none of them.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(InTree(*world.GetEntityAt(i), sector->GetTree()));

    // A full table refuses with a message.
    for (int i = 1; i <= CWorld::MAX_SHARED_ENTITY_INDEX; ++i)
        if (!world.GetEntityByIndex(i))
            world.SetEntitySlot(i - 1, world.GetEntityAt(0));
    // Creating an entity takes no shared index, so it works with a full table. Remove then takes
    // it out of the world, so that AddEntity has to look for an index and fail.
    CEntity* extra = world.CreateEntity("extra", true);
    extra->Remove();
    console.text.clear();
    EXPECT_FALSE(world.AddEntity(extra));
    EXPECT_NE(console.text.find("No free entity index left\n"), std::string::npos);
    // Removed and then refused, the entity belongs to no world, so the test deletes it.
    delete extra;
    for (int i = 8; i <= CWorld::MAX_SHARED_ENTITY_INDEX; ++i)
        world.SetEntitySlot(i - 1, nullptr);
    other.Clear();
}

TEST(CEntity, AttachmentsWithAndWithoutCleanup)
{
    CaptureConsole console;
    SectorWorld world;
    CEntity* entity = world.CreateEntity("e", true);
    CEntityObject* att = entity->CreateObject("light");
    ASSERT_NE(att, nullptr);
    ASSERT_TRUE(entity->AttachObject(att));
    // The name is taken once the first attachment is in place, and a duplicate gives null.
    EXPECT_EQ(entity->CreateObject("light"), nullptr);
    EXPECT_EQ(entity->FindObject("light"), att);

    CPath* first = world.CreatePath("p1", true);
    CPath* second = world.CreatePath("p2", true);
    att->AttachObject(first);
    EXPECT_EQ(first->GetParent(), entity);
    // With cleanup the first object leaves the world and is deleted.
    att->AttachObject(second);
    EXPECT_EQ(world.GetPathCount(), 1);
    EXPECT_EQ(world.FindPath("p1"), nullptr);
    // Without cleanup it stays, unlinked and without parent.
    att->cleanup = false;
    CPath* third = world.CreatePath("p3", true);
    // Linked on purpose, so that the unlinking done by the next attach can be seen.
    world.LinkObject(second, false);
    att->AttachObject(third);
    EXPECT_EQ(world.FindPath("p2"), second);
    EXPECT_FALSE(second->linked);
    EXPECT_EQ(second->GetParent(), nullptr);

    // Negative distances become 0. The square is stored beside the distance and has to follow it:
    // 10 gives 100.
    att->SetCullDistance(-5);
    EXPECT_EQ(third->cullDistance, 0.0f);
    EXPECT_EQ(third->cullDistanceSq, 0.0f);
    att->SetCullDistance(10);
    EXPECT_EQ(third->cullDistanceSq, 100.0f);

    // Disabling reaches attachments that track it; enabling only those tracking enabling.
    entity->SetEnabled(false);
    EXPECT_FALSE(third->IsEnabled());
    entity->SetEnabled(true);
    EXPECT_FALSE(third->IsEnabled());
    // Tracking of enabling is off until set here, which is why the earlier SetEnabled(true) left
    // the path disabled.
    att->trackEnable = true;
    entity->SetEnabled(true);
    EXPECT_TRUE(third->IsEnabled());

    EXPECT_TRUE(entity->ComputeAttachedBounds());
    entity->DetachObject("light");
    EXPECT_EQ(entity->GetAttachmentCount(), 0);
    // Without cleanup the detached object stays in the world.
    EXPECT_EQ(world.FindPath("p3"), third);
    // With no attachments the call answers false and leaves the bounds alone, so the y of -2
    // survives.
    entity->boundsMin = vector3(-1, -2, -3);
    EXPECT_FALSE(entity->ComputeAttachedBounds());
    EXPECT_EQ(entity->boundsMin.y, -2.0f);
    // An attachment without an object ignores what it forwards.
    CEntityObject empty;
    empty.SetPaused(true);
    empty.SetCullDistance(3);
    empty.DetachObject();
    world.Clear();
}

TEST(CEntity, EventsQueueAtTheHeadAndReuseNodes)
{
    CEntity entity;
    ASSERT_TRUE(entity.ScheduleEvent(7, 1.0f));
    ASSERT_TRUE(entity.ScheduleEvent(7, 2.0f));
    ASSERT_TRUE(entity.ScheduleEvent(8, 3.0f));
    // The list now runs 8, 7 (2.0), 7 (1.0). Cancelling marks the first match from the head with
    // -1 and stops, so the older 7 stays pending and the node keeps its place.
    entity.CancelEvent(7);
    auto* head = static_cast<EntityEvent*>(entity.events.GetHead());
    auto* second = static_cast<EntityEvent*>(head->GetNext());
    auto* third = static_cast<EntityEvent*>(second->GetNext());
    EXPECT_EQ(head->id, 8);
    EXPECT_EQ(second->id, -1);
    EXPECT_EQ(third->id, 7);
    // All three nodes, the cancelled one included, move to the free list. The next ScheduleEvent
    // takes one from there, leaving 2.
    entity.Reset();
    EXPECT_EQ(entity.events.GetCount(), 0);
    EXPECT_EQ(entity.freeEvents.GetCount(), 3);
    ASSERT_TRUE(entity.ScheduleEvent(9, 0.0f));
    EXPECT_EQ(entity.freeEvents.GetCount(), 2);
}

TEST_F(EntityWorld, LoadingProgressAndLoadingScreenCalls)
{
    int redraws = 0;
    // The handler lambda captures nothing, so it reaches the local counter through a static
    // pointer. The pointer is assigned separately because a static's initialiser runs once.
    static int* s_redraws = nullptr;
    s_redraws = &redraws;
    CScriptSubsystem::SetRedrawHandler([] { ++*s_redraws; });
    // The callback is registered by name, so the Lua function may be defined afterwards.
    script.RegisterLoadingProgressCallback("OnProgress");
    ASSERT_EQ(luaL_dostring(script.GetState(),
                            "function OnProgress(t) TestNote(t) end "
                            "function BeginLoadingScreen(flag, name) "
                            "TestNote('begin ' .. tostring(flag) .. ' ' .. name) end "
                            "function EndLoadingScreen() TestNote('end') end"),
              0);
    auto lumps = EmptyMapLumps();
    // A type without a text of its own: the sixth lump produces the sixth message, "...", and
    // still counts as one of the 17 steps.
    lumps[5].type = 77;
    ASSERT_TRUE(Load(lumps));
    EXPECT_EQ(s_calls, "Loading world data...;Loading lightmaps...;Loading sectors...;"
                       "Loading portals...;Loading world meshes...;...;"
                       "Loading server entities...;Loading client entities...;Loading lights...;"
                       "Loading particle systems...;Loading paths...;Loading volumetric fogs...;"
                       "Loading fluid effects...;Loading sky objects...;Loading path blockers...;"
                       "Loading fx systems...;Loading billboards...;");
    EXPECT_EQ(script.loadingStep, 17);
    // Log and counter are cleared because the load used both.
    s_calls.clear();
    redraws = 0;
    CMapHandler::CallBeginLoadingScreen(true, nullptr);
    CMapHandler::CallBeginLoadingScreen(false, "town");
    CMapHandler::CallEndLoadingScreen();
    // A null name arrives in Lua as an empty string, hence the blank before the first semicolon;
    // passing nil would make the concatenation fail.
    EXPECT_EQ(s_calls, "begin true ;begin false town;end;");
    EXPECT_EQ(redraws, 3);
    // The handler must go before redraws leaves scope, or a later redraw would write through a
    // dangling pointer.
    CScriptSubsystem::SetRedrawHandler(nullptr);
}

namespace
{
// A drawn object that writes down each material call it receives.
struct MaterialCalls : CRenderableObject
{
    float IntersectRay(const CSegment&) override { return -1.0f; }
    // Null is written as a word because a std::string must not be built from a null pointer. The
    // return value comes from answer, so a test can see it passed through.
    bool SetMatFinalRenderTechnique(const char* t) override
    {
        calls += std::string("technique ") + (t ? t : "null") + ";";
        return answer;
    }
    // std::to_string prints floats with six decimals and bools as 0 or 1, so 1.5 is logged as
    // 1.500000.
    void SetMatTransIpolTime(float v) override { calls += "time " + std::to_string(v) + ";"; }
    void SetMatTransIpolPaused(bool v) override { calls += "paused " + std::to_string(v) + ";"; }
    void SetMatTransIpolValue(float v) override { calls += "value " + std::to_string(v) + ";"; }
    void SetMatTransIpolEnabled(bool v) override { calls += "enabled " + std::to_string(v) + ";"; }
    void SetMatFinalRenderOnly(bool v) override { calls += "only " + std::to_string(v) + ";"; }
    void SetMatShaderConstIpolTime(const char* c, float v) override
    {
        calls += std::string("constant ") + (c ? c : "null") + " " + std::to_string(v) + ";";
    }
    std::string calls;
    bool answer = true;
};

// Makes the six calls that return nothing, in the order the expected log lists them.
void CallAll(CEntityObject& att)
{
    att.SetMatTransIpolTime(1.5f);
    att.SetMatTransIpolPaused(true);
    att.SetMatTransIpolValue(0.25f);
    att.SetMatTransIpolEnabled(false);
    att.SetMatFinalRenderOnly(true);
    att.SetMatShaderConstIpolTime("Tint", 2.0f);
}
} // namespace

TEST(CEntityObject, MaterialCallsReachRenderableObjectsOnly)
{
    CEntityObject att;
    // Nothing held: nothing happens, the technique call answers false.
    EXPECT_FALSE(att.SetMatFinalRenderTechnique("glow"));
    CallAll(att);

    MaterialCalls drawn;
    // Set directly rather than through AttachObject, so no owning entity or world is needed.
    att.object = &drawn;
    EXPECT_TRUE(att.SetMatFinalRenderTechnique("glow"));
    drawn.answer = false;
    EXPECT_FALSE(att.SetMatFinalRenderTechnique("none"));
    CallAll(att);
    EXPECT_EQ(drawn.calls, "technique glow;technique none;time 1.500000;paused 1;value 0.250000;"
                           "enabled 0;only 1;constant Tint 2.000000;");

    // A world object that is not drawn ignores them.
    CPath path;
    att.object = &path;
    EXPECT_FALSE(att.SetMatFinalRenderTechnique("glow"));
    CallAll(att);
    // att was declared first and is destroyed last, after path and drawn, so it must not still
    // point at either.
    att.object = nullptr;
}
