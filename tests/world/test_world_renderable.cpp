#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "MapWriter.h"
#include "RenderableWorldObjects.h"
#include "TempDir.h"

#include "common/Archive.h"
#include "common/Camera.h"
#include "common/StoreBuffer.h"
#include "common/Subsystem.h"
#include "world/Billboard.h"
#include "world/ConnectorObject.h"
#include "world/Entity.h"
#include "world/WorldObjectsPoolMgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <string>
#include <vector>

namespace
{
// What the stand-ins saw as they were Reset on their way out, in order: the kind and
// what the world still held then (the object's own list still holds it).
struct Destroyed
{
    int type;
    int lights;
    int staticMeshes;
    int billboards;
};
std::vector<Destroyed> g_destroyed;

// A member of an installed family: records its fog-of-war values and its destruction.
class FamilyObject : public CVisualFXObject
{
public:
    FamilyObject(int objectType, int familyKind) : kind(familyKind) { type = objectType; }
    void Reset() override
    {
        if (auto* w = static_cast<CWorldRenderable*>(world))
            g_destroyed.push_back(
                {type, w->lights.GetCount(), w->staticMeshes.GetCount(), w->billboards.GetCount()});
        CVisualFXObject::Reset();
    }
    bool Load(CStoreBuffer* buffer) override
    {
        return CWorldObject::Load(buffer) && buffer->ReadFloat(value);
    }
    bool Save(CStoreBuffer* buffer) override
    {
        return CWorldObject::Save(buffer) && buffer->WriteFloat(value);
    }
    int kind;
    float value = 0.5f;
    float start = 0, end = 0;
    color4 colour;
};

template <int Type> CWorldObject* MakeFamily(int kind)
{
    return kind >= 0 && kind <= 3 ? new FamilyObject(Type, kind) : nullptr;
}

class LoggedMesh : public MeshHolder
{
public:
    using MeshHolder::MeshHolder;
    void Reset() override
    {
        if (auto* w = static_cast<CWorldRenderable*>(world))
            g_destroyed.push_back(
                {type, w->lights.GetCount(), w->staticMeshes.GetCount(), w->billboards.GetCount()});
        MeshHolder::Reset();
    }
};

// Installs all five families over FamilyObject while it lives.
struct Families
{
    Families()
    {
        g_destroyed.clear();
        RenderableFamily f;
        f.kindOf = [](const CWorldObject* o) { return static_cast<const FamilyObject*>(o)->kind; };
        f.create = MakeFamily<WorldObj_ParticleSystem>;
        CWorldRenderable::SetFamily(FAMILY_PSYS, f);
        f.create = MakeFamily<WorldObj_FXSystem>;
        CWorldRenderable::SetFamily(FAMILY_FXSYS, f);
        f.create = MakeFamily<WorldObj_FluidEffect>;
        CWorldRenderable::SetFamily(FAMILY_FLUID, f);
        f.create = MakeFamily<WorldObj_Sky>;
        CWorldRenderable::SetFamily(FAMILY_SKY, f);
        f.create = MakeFamily<WorldObj_VolumetricFog>;
        f.setFogOfWar = [](CWorldObject* o, float s, float e, const color4& c)
        {
            auto* fog = static_cast<FamilyObject*>(o);
            fog->start = s;
            fog->end = e;
            fog->colour = c;
        };
        f.getFogOfWar = [](const CWorldObject* o, float& s, float& e, color4& c)
        {
            auto* fog = static_cast<const FamilyObject*>(o);
            s = fog->start;
            e = fog->end;
            c = fog->colour;
        };
        CWorldRenderable::SetFamily(FAMILY_VOLFOG, f);
    }
    ~Families()
    {
        for (int i = 0; i < FAMILY_COUNT; ++i)
            CWorldRenderable::SetFamily(i, RenderableFamily());
    }
};

std::vector<uint8_t> SaveBody(TempDir& dir, CWorld& world, const char* file = "saved.bin")
{
    {
        Archive archive;
        EXPECT_TRUE(archive.Open(dir.EngineJoin(file).c_str(), false, true));
        EXPECT_TRUE(world.SaveLumps(&archive));
        EXPECT_TRUE(archive.Close());
    }
    return ReadBytes(dir.Join(file));
}

bool LoadBody(TempDir& dir, CWorld& world, const std::vector<uint8_t>& body)
{
    EXPECT_TRUE(WriteBytes(dir.Join("body.bin"), body));
    Archive archive;
    if (!archive.Open(dir.EngineJoin("body.bin").c_str(), true, true))
        return false;
    return world.LoadLumps(&archive, false);
}

MapLump CountedLump(int type, int32_t count, const std::vector<uint8_t>& entries)
{
    MapLump lump;
    lump.type = type;
    PutInt(lump.payload, count);
    lump.payload.insert(lump.payload.end(), entries.begin(), entries.end());
    return lump;
}

std::vector<uint8_t> LightEntry(const char* name, int kind, const vector3& at, int id)
{
    CLight light(kind);
    light.id = id;
    light.SetPosition(at);
    CStoreBuffer buffer;
    buffer.WriteString(name);
    buffer.WriteLong(kind);
    light.Save(&buffer);
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}
// A lump entry of a named kind: the name, then the object's record.
std::vector<uint8_t> NamedEntry(const char* name, CWorldObject& object)
{
    CStoreBuffer buffer;
    buffer.WriteString(name);
    object.Save(&buffer);
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

int32_t GetInt(const std::vector<uint8_t>& bytes, size_t at)
{
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                   uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
}

std::vector<uint8_t> CutShort(std::vector<uint8_t> entry, size_t by)
{
    entry.resize(entry.size() - by);
    return entry;
}
} // namespace

class CWorldRenderableTest : public ::testing::Test
{
protected:
    ~CWorldRenderableTest() override
    {
        world.Clear();
        pools.FreeAll();
    }

    CSectorRenderable* AddSector(CWorldRenderable& w, const char* name, const vector3& lo,
                                 const vector3& hi)
    {
        auto* s = static_cast<CSectorRenderable*>(w.CreateSector(name));
        EXPECT_NE(s, nullptr);
        CBBox box(lo, hi);
        EXPECT_TRUE(s->Init(&w, box, TREE_OCTREE, 10));
        return s;
    }
    CSectorRenderable* AddSector(const char* name, float lo, float hi)
    {
        return AddSector(world, name, vector3(lo, lo, lo), vector3(hi, hi, hi));
    }
    // A static mesh of the world, placed into the sector it names.
    template <typename T = MeshHolder> T* AddMesh(const char* sector, const vector3& at)
    {
        auto* mesh = new T(at);
        mesh->world = &world;
        mesh->id = world.NewID();
        mesh->SetSectorName(sector);
        world.staticMeshes.AddTail(mesh);
        return mesh;
    }
    void UsePools()
    {
        core.varSystem.CreateVar("w_usepool", "1", 0, nullptr);
        world.poolManager = &pools;
        world.Init();
    }

    CaptureConsole console;
    CoreSystems core;
    CWorldObjectsPoolMgr pools;
    CWorldRenderable world;
};

TEST_F(CWorldRenderableTest, DefaultNamesUseTheCounterBeforeItsIncrement)
{
    world.idCounter = 7;
    auto* first = new CPointLight;
    ASSERT_TRUE(world.AddLight(first));
    EXPECT_STREQ(first->name, "light7");
    EXPECT_EQ(first->id, 8);
    EXPECT_EQ(world.idCounter, 8);
    auto* second = new CSpotLight;
    world.AddLight(second);
    // Added lights go to the front.
    EXPECT_EQ(world.GetLightAt(0), second);
    EXPECT_EQ(world.GetLightAt(1), first);
    EXPECT_EQ(world.GetLightAt(2), nullptr);
    EXPECT_EQ(world.FindLight("LIGHT7"), first);
    char text[CWorld::NAME_SIZE];
    const std::pair<void (CWorldRenderable::*)(char*) const, const char*> names[] = {
        {&CWorldRenderable::MakeLightName, "light9"},
        {&CWorldRenderable::MakePSysName, "psys9"},
        {&CWorldRenderable::MakeFXSysName, "fx9"},
        {&CWorldRenderable::MakeBillboardName, "billboard9"},
        {&CWorldRenderable::MakeVolFogName, "vfog9"},
        {&CWorldRenderable::MakeFluidName, "fluid9"},
    };
    for (const auto& n : names)
    {
        (world.*n.first)(text);
        EXPECT_STREQ(text, n.second);
    }
    // Made with and without a new id; a kind outside 0..2 makes nothing.
    CLight* made = world.CreateLight("made", LIGHT_DIRECTIONAL, true);
    EXPECT_EQ(made->id, 10);
    EXPECT_EQ(world.CreateLight("kept", LIGHT_SPOT, false)->id, 0);
    EXPECT_EQ(world.CreateLight("bad", 3, true), nullptr);
    EXPECT_EQ(world.GetObjectById(10), made);
    EXPECT_EQ(world.GetObjectById(99), nullptr);
}

TEST_F(CWorldRenderableTest, FindSectorAtChoosesBetweenOverlappingSectors)
{
    const vector3 p(5, 5, 5);
    struct Case
    {
        std::vector<const char*> names;
        int withFloor; // index of the sector that holds an object below the point, or -1
        int expected;  // index of the chosen sector, or -1
    };
    const Case cases[] = {
        {{}, -1, -1},
        {{"a"}, -1, 0},
        {{"GlobalWorldSector", "b"}, -1, 1},
        {{"a", "globalworldsector"}, -1, 0},
        {{"a", "b", "c"}, -1, -1},
        {{"a", "GlobalWorldSector", "c"}, -1, 1},
        {{"a", "GlobalWorldSector", "c"}, 2, 2},
        {{"a", "b", "c", "GlobalWorldSector"}, 1, 1},
    };
    for (const Case& c : cases)
    {
        CWorldRenderable w;
        std::vector<CSector*> made;
        for (const char* name : c.names)
            made.push_back(AddSector(w, name, vector3(0, 0, 0), vector3(10, 10, 10)));
        BoxObject floor(vector3(4, 1, 4), vector3(6, 2, 6), WorldObj_PathBlocker);
        if (c.withFloor >= 0)
            floor.LinkInto(*made[c.withFloor]->GetTree());
        CSector* expected = c.expected >= 0 ? made[c.expected] : nullptr;
        EXPECT_EQ(w.FindSectorAt(p), expected) << c.names.size() << " " << c.withFloor;
        // Outside every sector: none.
        EXPECT_EQ(w.FindSectorAt(vector3(50, 5, 5)), nullptr);
        if (c.withFloor >= 0)
            w.RemoveFromSectors(&floor);
        // The camera's eye point decides, not its position alone.
        CCamera camera("eye");
        camera.SetPosition(vector3(50, 5, 5));
        camera.SetPositionOffset(vector3(-45, 0, 0));
        EXPECT_EQ(w.FindCameraSector(&camera), w.FindSectorAt(p));
        w.Clear();
    }
}

TEST_F(CWorldRenderableTest, LightRelinkingByLinkage)
{
    AddSector("a", 0, 100);
    CLight* light = world.CreateLight("l", LIGHT_POINT, true);
    light->linkage = LIGHT_LINK_PSEUDODYNAMIC;
    light->SetPosition(vector3(50, 50, 50));
    ASSERT_TRUE(world.LinkRenderableObject(light));
    ASSERT_NE(light->homeSector, nullptr);
    light->SetPosition(vector3(54.9f, 50, 50));
    world.RelinkLight(light, false);
    EXPECT_EQ(light->linkedPosition.x, 50.0f);
    light->SetPosition(vector3(55, 50, 50));
    world.RelinkLight(light, false);
    EXPECT_EQ(light->linkedPosition.x, 55.0f);
    // A range change goes through the world's relink.
    light->SetRange(154.9f, true);
    EXPECT_EQ(light->linkedRange, 150.0f);
    light->SetRange(155.0f, true);
    EXPECT_EQ(light->linkedRange, 155.0f);
    // Static lights follow only when forced, dynamic ones never.
    light->linkage = LIGHT_LINK_STATIC;
    light->SetPosition(vector3(80, 50, 50));
    world.RelinkLight(light, false);
    EXPECT_EQ(light->linkedPosition.x, 55.0f);
    world.RelinkLight(light, true);
    EXPECT_EQ(light->linkedPosition.x, 80.0f);
    light->linkage = LIGHT_LINK_DYNAMIC;
    light->SetPosition(vector3(20, 50, 50));
    world.RelinkLight(light, true);
    EXPECT_EQ(light->linkedPosition.x, 80.0f);
    // Outside every sector a light stays out of the sectors' lists.
    CLight* outside = world.CreateLight("o", LIGHT_POINT, true);
    outside->SetPosition(vector3(500, 0, 0));
    world.LinkRenderableObject(outside);
    EXPECT_EQ(outside->homeSector, nullptr);
}

TEST_F(CWorldRenderableTest, PooledPointLightsGoBackOthersAreDeleted)
{
    UsePools();
    ASSERT_TRUE(pools.InitPointLights(-1));
    ASSERT_EQ(pools.GetFreeCount(POOL_POINTLIGHTS), 128);
    AddSector("a", 0, 100);
    CLight* point = world.CreateLight("p", LIGHT_POINT, true);
    CLight* directional = world.CreateLight("d", LIGHT_DIRECTIONAL, true);
    EXPECT_EQ(point->poolIndex, 0);
    EXPECT_EQ(directional->poolIndex, -1);
    EXPECT_EQ(pools.GetFreeCount(POOL_POINTLIGHTS), 127);
    world.LinkRenderableObject(point);
    world.LinkRenderableObject(directional);
    world.DestroyLight(point);
    EXPECT_TRUE(point->freeInPool);
    EXPECT_EQ(point->homeSector, nullptr);
    EXPECT_EQ(pools.GetFreeCount(POOL_POINTLIGHTS), 128);
    world.DestroyLight(directional);
    EXPECT_EQ(pools.GetObjectCount(POOL_POINTLIGHTS), 128);
    EXPECT_EQ(world.lights.GetCount(), 0);
    auto* sector = static_cast<CSectorRenderable*>(world.GetSector(0));
    EXPECT_EQ(sector->GetLightCount(), 0);
    // The same object comes back next.
    EXPECT_EQ(world.CreateLight("again", LIGHT_POINT, true), point);
    EXPECT_STREQ(point->name, "again");
}

TEST_F(CWorldRenderableTest, DestroyObjectsEmptiesTheListsInItsOrder)
{
    Families families;
    AddSector("a", 0, 100);
    AddMesh<LoggedMesh>("a", vector3(1, 1, 1));
    world.CreateLight("l", LIGHT_POINT, true);
    world.CreateBillboard("b", true);
    ASSERT_NE(world.CreateFXSys("fx", true), nullptr);
    ASSERT_NE(world.CreatePSys("ps", 10, true, false), nullptr);
    ASSERT_NE(world.CreateVolFog("fog", 2, true), nullptr);
    ASSERT_NE(world.CreateFluid("water", 0, true), nullptr);
    ASSERT_NE(world.CreateSky("sky", 1, true), nullptr);
    // A number outside a family's table makes nothing.
    EXPECT_EQ(world.CreateSky("sky", 7, true), nullptr);
    world.DestroyObjects();
    const std::vector<int> order = {WorldObj_FXSystem,       WorldObj_StaticMesh,
                                    WorldObj_ParticleSystem, WorldObj_VolumetricFog,
                                    WorldObj_FluidEffect,    WorldObj_Sky};
    ASSERT_EQ(g_destroyed.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
    {
        EXPECT_EQ(g_destroyed[i].type, order[i]) << i;
        // The lights go last.
        EXPECT_EQ(g_destroyed[i].lights, 1) << i;
    }
    EXPECT_EQ(g_destroyed[0].staticMeshes, 1);
    EXPECT_EQ(g_destroyed[2].billboards, 1);
    EXPECT_EQ(g_destroyed[3].billboards, 0);
    for (CList* list : {&world.lights, &world.billboards, &world.fxSystems, &world.skies})
        EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(CWorldRenderableTest, DestroyObjectsEndsWhenAListHoldsAnotherWorldsObject)
{
    // The kind's destroy refuses an object of another world; emptying the lists must still
    // end, leaving that object to its own world.
    CWorldRenderable other;
    CLight* stray = world.CreateLight("stray", LIGHT_DIRECTIONAL, false);
    ASSERT_NE(stray, nullptr);
    stray->world = &other;
    CBillboard* board = world.CreateBillboard("b", false);
    ASSERT_NE(board, nullptr);
    board->world = &other;
    world.DestroyObjects();
    EXPECT_EQ(world.lights.GetCount(), 0);
    EXPECT_EQ(world.billboards.GetCount(), 0);
    EXPECT_FALSE(stray->IsLinked());
    stray->world = nullptr;
    board->world = nullptr;
    delete stray;
    delete board;
}

TEST_F(CWorldRenderableTest, RemoveObjectDestroysByKind)
{
    Families families;
    CWorldObject* psys = world.CreatePSys("ps", 0, true, false);
    CLight* light = world.CreateLight("l", LIGHT_SPOT, true);
    CBillboard* board = world.CreateBillboard("b", true);
    EXPECT_TRUE(world.RemoveObject(psys));
    EXPECT_TRUE(world.RemoveObject(light));
    EXPECT_FALSE(world.RemoveObject(board));
    EXPECT_EQ(world.particleSystems.GetCount(), 0);
    EXPECT_EQ(world.lights.GetCount(), 0);
    EXPECT_EQ(world.billboards.GetCount(), 1);
    world.DestroyObject(board);
    EXPECT_EQ(world.billboards.GetCount(), 0);
}

TEST_F(CWorldRenderableTest, FogOfWarFollowsItsSettings)
{
    // Without the fog family nothing can be made: the setting stays off.
    world.SetFogOfWarEnabled(true);
    EXPECT_EQ(world.fogOfWarEnabled, 0);
    Families families;
    world.SetFogOfWarStart(10);
    world.SetFogOfWarEnabled(true);
    world.SetFogOfWarEnabled(true);
    EXPECT_EQ(world.volumetricFogs.GetCount(), 1);
    auto* fog = static_cast<FamilyObject*>(world.FindVolFog("fogofwar"));
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->kind, 1);
    EXPECT_TRUE(fog->linked);
    EXPECT_EQ(fog->start, 10.0f);
    EXPECT_EQ(fog->end, 300.0f);
    world.SetFogOfWarEnd(500);
    world.SetFogOfWarColor(color4(1, 0, 0, 1));
    EXPECT_EQ(fog->end, 500.0f);
    EXPECT_EQ(fog->colour.r, 1.0f);
    EXPECT_EQ(world.GetFogOfWarColor().r, 1.0f);
    world.SetFogOfWarEnabled(false);
    EXPECT_EQ(world.FindVolFog("FogOfWar"), nullptr);
    EXPECT_EQ(world.fogOfWarEnabled, 0);
    // Off, the values are only stored.
    world.SetFogOfWarStart(20);
    EXPECT_EQ(world.fogOfWarStart, 20.0f);
}

// Three sectors over one box joined in a ring by three portals over one quad; the light
// sees every portal, so only the rule against crossing a portal twice ends its lighting.
class PortalRing : public CWorldRenderableTest
{
protected:
    void SetUp() override
    {
        const char* names[3] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i)
            s[i] = AddSector(names[i], 0, 10);
        const vector3 quad[4] = {vector3(4, 4, 5), vector3(6, 4, 5), vector3(6, 6, 5),
                                 vector3(4, 6, 5)};
        for (int i = 0; i < 3; ++i)
        {
            p[i] = world.CreatePortal("p");
            ASSERT_TRUE(p[i]->SetVertices(quad, 4));
            p[i]->SetSectorA(s[i]);
            p[i]->SetSectorB(s[(i + 1) % 3]);
            s[i]->AddPortal(p[i]);
            s[(i + 1) % 3]->AddPortal(p[i]);
        }
        for (int i = 0; i < 3; ++i)
        {
            m[i] = AddMesh(names[i], vector3(5, 5, 8));
            // Behind the quad as the light sees it, and off to the side.
            seen[i] = m[i]->AddMesh(vector3(4.8f, 4.8f, 7.8f), vector3(5.2f, 5.2f, 8.2f));
            aside[i] = m[i]->AddMesh(vector3(8.8f, 4.8f, 7.8f), vector3(9.2f, 5.2f, 8.2f));
            ASSERT_TRUE(world.LinkRenderableObject(m[i]));
            all.push_back(seen[i]);
            all.push_back(aside[i]);
        }
        light = world.CreateLight("l", LIGHT_POINT, true);
        light->SetPosition(vector3(5, 5, 0.5f));
        light->SetRange(20, true);
        // A floor under the light in the first sector makes it the light's sector.
        floor.LinkInto(*s[0]->GetTree());
    }
    void TearDown() override { world.RemoveFromSectors(&floor); }
    BoxObject floor{vector3(4, 0, 0), vector3(6, 1, 1), WorldObj_PathBlocker};
    CSectorRenderable* s[3] = {};
    CPortal* p[3] = {};
    MeshHolder* m[3] = {};
    CMesh* seen[3] = {};
    CMesh* aside[3] = {};
    std::vector<CMesh*> all;
    CLight* light = nullptr;
};

TEST_F(PortalRing, LightingEndsAndReachesWhatEachPortalShows)
{
    ASSERT_TRUE(world.LinkRenderableObject(light));
    // a -> b -> c -> a; from a, the third portal was the last one crossed.
    ASSERT_EQ(world.GetPortalLightCount(), 3);
    EXPECT_EQ(world.FindPortalLight(light, p[0])->sector, s[1]);
    EXPECT_EQ(world.FindPortalLight(light, p[1])->sector, s[2]);
    EXPECT_EQ(world.FindPortalLight(light, p[2])->sector, s[0]);
    EXPECT_EQ(world.FindPortalLight(light, p[0])->numClippedVertices, 4);
    // In its own sector the light reaches both meshes; beyond a portal only what the
    // portal shows.
    EXPECT_TRUE(LitBy(seen[0], light));
    EXPECT_TRUE(LitBy(aside[0], light));
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_TRUE(LitBy(seen[i], light)) << i;
        EXPECT_FALSE(LitBy(aside[i], light)) << i;
    }
    ExpectListsAgree(world, all);
    // Forced relinks rebuild the same.
    world.RelinkObject(light, true);
    world.RelinkObject(light, true);
    EXPECT_EQ(world.GetPortalLightCount(), 3);
    EXPECT_TRUE(LitBy(seen[2], light));
    ExpectListsAgree(world, all);
    // A local light stays in its sector.
    light->localLight = 1;
    world.RelinkLight(light, true);
    EXPECT_EQ(world.GetPortalLightCount(), 0);
    EXPECT_FALSE(LitBy(seen[1], light));
    EXPECT_TRUE(LitBy(seen[0], light));
    ExpectListsAgree(world, all);
}

TEST_F(PortalRing, ListsAgreeAfterRelinksDestructionAndGiveBack)
{
    ASSERT_TRUE(world.LinkRenderableObject(light));
    // An excluded mesh is not lit; a relinked mesh is lit again through the records.
    light->AddExcludedObject(m[1]->id);
    world.RelinkObject(m[1], true);
    EXPECT_FALSE(LitBy(seen[1], light));
    light->UnlinkMesh(m[1]->id);
    world.RelinkObject(m[1], true);
    EXPECT_TRUE(LitBy(seen[1], light));
    EXPECT_FALSE(LitBy(aside[1], light));
    ExpectListsAgree(world, all);
    // A mesh destroyed leaves no trace in the light.
    all.erase(all.begin() + 2, all.begin() + 4);
    world.DestroyStaticMesh(m[1]);
    ExpectListsAgree(world, all);
    // Destroying a portal takes its records; the light is lit again without it.
    // The light now reaches the third sector through its own portal with it.
    CPortal* gone = p[1];
    world.DestroyPortal(gone);
    EXPECT_EQ(world.FindPortalLight(light, p[0])->sector, s[1]);
    EXPECT_EQ(world.FindPortalLight(light, p[2])->sector, s[2]);
    EXPECT_EQ(world.FindPortalLight(light, gone), nullptr);
    EXPECT_EQ(world.GetPortalLightCount(), 2);
    EXPECT_EQ(light->homeSector, s[0]);
    EXPECT_TRUE(LitBy(seen[2], light));
    ExpectListsAgree(world, all);
    // A pooled light given back leaves nothing in the sectors or meshes.
    UsePools();
    ASSERT_TRUE(pools.InitPointLights(1));
    CLight* pooled = world.CreateLight("pooled", LIGHT_POINT, true);
    pooled->SetPosition(vector3(5, 5, 0.5f));
    pooled->SetRange(20, true);
    world.LinkRenderableObject(pooled);
    EXPECT_EQ(pooled->homeSector, s[0]);
    EXPECT_GT(world.GetPortalLightCount(), 2);
    world.DestroyLight(pooled);
    EXPECT_EQ(pools.GetFreeCount(POOL_POINTLIGHTS), 1);
    ExpectListsAgree(world, all);
    world.DestroyLight(light);
    EXPECT_EQ(world.GetPortalLightCount(), 0);
    for (CMesh* mesh : all)
        EXPECT_EQ(mesh->staticLights.GetCount(), 0);
    ExpectListsAgree(world, all);
}

TEST_F(CWorldRenderableTest, LightsAndBillboardsLumpsRoundTrip)
{
    TempDir dir;
    AddSector("a", 0, 100);
    CLight* point = world.CreateLight("lamp", LIGHT_POINT, true);
    point->SetPosition(vector3(10, 20, 30));
    point->AddExcludedObject(4);
    CLight* spot = world.CreateLight("spot", LIGHT_SPOT, true);
    spot->SetRange(40, true);
    CBillboard* board = world.CreateBillboard("board", true);
    board->SetPosition(vector3(1, 2, 3));
    const std::vector<uint8_t> saved = SaveBody(dir, world);

    CWorldRenderable other;
    ASSERT_TRUE(LoadBody(dir, other, saved));
    EXPECT_NE(console.text.find("loading lights...\n"), std::string::npos);
    EXPECT_NE(console.text.find("loading billboards...\n"), std::string::npos);
    ASSERT_EQ(other.lights.GetCount(), 2);
    CLight* lamp = other.FindLight("lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->id, point->id);
    EXPECT_TRUE(lamp->linked);
    EXPECT_NE(lamp->homeSector, nullptr);
    EXPECT_EQ(other.FindLight("spot")->kind, LIGHT_SPOT);
    EXPECT_EQ(other.billboards.GetCount(), 1);
    EXPECT_EQ(SaveBody(dir, other, "again.bin"), saved);
    other.Clear();
}

TEST_F(CWorldRenderableTest, FamilyLumpsWaitForTheirTables)
{
    TempDir dir;
    Families families;
    world.CreateVolFog("fog", 3, true);
    world.CreateFluid("water", 2, true);
    world.CreatePSys("ps", 0, true, false);
    const std::vector<uint8_t> saved = SaveBody(dir, world);
    {
        CWorldRenderable other;
        ASSERT_TRUE(LoadBody(dir, other, saved));
        EXPECT_EQ(static_cast<FamilyObject*>(other.FindVolFog("fog"))->kind, 3);
        EXPECT_EQ(other.fluids.GetCount(), 1);
        EXPECT_EQ(SaveBody(dir, other, "again.bin"), saved);
        other.Clear();
    }
    // Without the tables the lumps are passed over and written empty.
    for (int i = 0; i < FAMILY_COUNT; ++i)
        CWorldRenderable::SetFamily(i, RenderableFamily());
    CWorldRenderable bare;
    ASSERT_TRUE(LoadBody(dir, bare, saved));
    EXPECT_EQ(bare.volumetricFogs.GetCount(), 0);
    EXPECT_EQ(SaveBody(dir, bare, "bare.bin"), MapBody(saved[0], EmptyMapLumps()));
}

TEST_F(CWorldRenderableTest, BrokenLumpsFailWithTheirMessages)
{
    TempDir dir;
    std::vector<uint8_t> lamp = LightEntry("lamp", LIGHT_POINT, vector3(1, 1, 1), 3);
    std::vector<uint8_t> badKind = LightEntry("odd", 5, vector3(1, 1, 1), 3);
    std::vector<uint8_t> cut(lamp.begin(), lamp.end() - 6);
    std::vector<uint8_t> hugeMap;
    PutInt(hugeMap, 1);
    PutInt(hugeMap, 65536);
    PutInt(hugeMap, 65536);
    CBillboard board;
    std::vector<uint8_t> cutBoard = CutShort(NamedEntry("flare", board), 5);
    CStaticMesh mesh;
    std::vector<uint8_t> cutMesh = CutShort(NamedEntry("wall", mesh), 2);
    // A light map's id and sides, with 12 bytes of pixels after them.
    auto MapSides = [](int32_t width, int32_t height)
    {
        std::vector<uint8_t> entry;
        PutInt(entry, 1);
        PutInt(entry, width);
        PutInt(entry, height);
        entry.resize(entry.size() + 12);
        return entry;
    };
    std::vector<uint8_t> smallMap;
    PutInt(smallMap, 1);
    PutInt(smallMap, 2);
    PutInt(smallMap, 2);
    smallMap.resize(smallMap.size() + 12);
    const struct
    {
        MapLump lump;
        const char* message;
    } cases[] = {
        {CountedLump(LUMP_LIGHTS, -1, {}), "Failed to load lights count\n"},
        {CountedLump(LUMP_LIGHTS, 1000, lamp), "Failed to load lights count\n"},
        {CountedLump(LUMP_LIGHTS, 1, badKind), "Failed to create light object 'odd'\n"},
        {CountedLump(LUMP_LIGHTS, 1, cut), "Failed to load light 'lamp'\n"},
        {CountedLump(LUMP_LIGHTS, 2, lamp), "Failed to load lights lump\n"},
        {CountedLump(LUMP_BILLBOARDS, -3, {}), "Failed to load billboards count\n"},
        {CountedLump(LUMP_BILLBOARDS, 1, cutBoard), "Failed to load billboard 'flare'\n"},
        {CountedLump(LUMP_STATICMESHES, -2, {}), "Failed to load static meshes count\n"},
        {CountedLump(LUMP_STATICMESHES, 1, cutMesh), "Failed to load static mesh 'wall'\n"},
        {CountedLump(LUMP_LIGHTMAPS, -1, {}), "Failed to load lightmaps count\n"},
        {CountedLump(LUMP_LIGHTMAPS, 1, hugeMap), "Failed to load lightmap\n"},
        {CountedLump(LUMP_LIGHTMAPS, 1, MapSides(0x7fffffff, 0x7fffffff)),
         "Failed to load lightmap\n"},
        {CountedLump(LUMP_LIGHTMAPS, 1, MapSides(INT32_MIN, INT32_MIN)),
         "Failed to load lightmap\n"},
        {CountedLump(LUMP_LIGHTMAPS, 1, MapSides(0x7fffffff, 1)), "Failed to load lightmap\n"},
        {CountedLump(LUMP_LIGHTMAPS, 1, MapSides(-2, -2)), "Failed to load lightmap\n"},
        {CountedLump(LUMP_LIGHTMAPS, 1, {1, 0, 0, 0}), "Failed to load lightmap\n"},
        // Without a resource manager no light map can be made.
        {CountedLump(LUMP_LIGHTMAPS, 1, smallMap), "Failed to create lightmap\n"},
    };
    for (const auto& c : cases)
    {
        auto lumps = EmptyMapLumps();
        ReplaceLump(lumps, c.lump);
        console.text.clear();
        CWorldRenderable w;
        EXPECT_FALSE(LoadBody(dir, w, MapBody(0, lumps))) << c.message;
        EXPECT_NE(console.text.find(c.message), std::string::npos) << c.message << console.text;
        w.Clear();
    }
    // A payload shorter than its size fails with the lump's message.
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, CountedLump(LUMP_LIGHTS, 1, lamp));
    std::vector<uint8_t> body = MapBody(0, lumps);
    size_t end = 4;
    for (const MapLump& lump : lumps)
    {
        end += 8 + lump.payload.size();
        if (lump.type == LUMP_LIGHTS)
            break;
    }
    body.resize(end - 10);
    console.text.clear();
    CWorldRenderable w;
    EXPECT_FALSE(LoadBody(dir, w, body));
    EXPECT_NE(console.text.find("Failed to load lights lump\n"), std::string::npos) << console.text;
    w.Clear();
}

// One entry of every named kind, saved; then each lump's count raised by one. The reader
// ends at the missing entry with the lump's own message in the log, not a failure to
// make an object of an empty name.
TEST_F(CWorldRenderableTest, ACountBeyondTheEntriesNamesTheLumpInTheLog)
{
    TempDir dir;
    Families families;
    world.CreateStaticMesh("wall", true);
    world.CreateLight("lamp", LIGHT_POINT, true);
    world.CreateBillboard("flare", true);
    world.CreatePSys("ps", 0, true, false);
    world.CreateVolFog("fog", 3, true);
    world.CreateFluid("water", 2, true);
    world.CreateSky("sky", 1, true);
    world.CreateFXSys("fx", true);
    const std::vector<uint8_t> saved = SaveBody(dir, world);
    const struct
    {
        int type;
        const char* message;
    } cases[] = {
        {LUMP_STATICMESHES, "Failed to load static meshes lump\n"},
        {LUMP_LIGHTS, "Failed to load lights lump\n"},
        {LUMP_BILLBOARDS, "Failed to load billboards lump\n"},
        {LUMP_PSYSTEMS, "Failed to load particle systems lump\n"},
        {LUMP_VOLFOGS, "Failed to load volumetric fogs lump\n"},
        {LUMP_FLUIDS, "Failed to load fluid effects lump\n"},
        {LUMP_SKYOBJECTS, "Failed to load sky objects lump\n"},
        {LUMP_FXSYSTEMS, "Failed to load fx system objects lump\n"},
    };
    for (const auto& c : cases)
    {
        // The body: the id counter, then type, size and payload per lump, the count first.
        std::vector<uint8_t> body = saved;
        size_t at = 4;
        while (at + 8 <= body.size() && GetInt(body, at) != c.type)
            at += 8 + size_t(GetInt(body, at + 4));
        ASSERT_LT(at + 12, body.size()) << c.message;
        ASSERT_EQ(GetInt(body, at + 8), 1) << c.message;
        body[at + 8] = 2;
        CaptureLog log;
        CWorldRenderable w;
        EXPECT_FALSE(LoadBody(dir, w, body)) << c.message;
        std::string logged;
        for (const std::string& line : log.lines)
            logged += line;
        EXPECT_NE(logged.find(c.message), std::string::npos) << c.message << logged;
        EXPECT_EQ(logged.find("''"), std::string::npos) << logged;
        w.Clear();
    }
}

TEST_F(CWorldRenderableTest, TickUpdatesTheDrawnKindsAndStatsCountThem)
{
    Families families;
    SetFrameCountSource([] { return 1; });
    CLight* light = world.CreateLight("l", LIGHT_POINT, true);
    light->rangeIpol.AddKey1f(1.0f, 50.0f);
    light->rangeIpol.SetIpolType(1);
    CLight* paused = world.CreateLight("p", LIGHT_POINT, true);
    paused->paused = 1;
    paused->rangeIpol.AddKey1f(1.0f, 50.0f);
    world.CreateFXSys("fx", true)->enabled = 0;
    world.Tick(0.5f);
    SetFrameCountSource(nullptr);
    EXPECT_LT(light->range, 150.0f);
    EXPECT_EQ(paused->range, 150.0f);
    world.ResetTime();
    EXPECT_EQ(light->accumulatedTime, 0.0f);
    console.text.clear();
    world.PrintStats();
    for (const char* line :
         {"StaticMeshes : 0\n", "SkeletalModels : 0 (0 enabled)\n", "KeyframeModels : 0\n",
          "StaticModels : 0 (0 enabled)\n", "Lights : 2 (2 enabled)\n", "SecondaryLights : 0\n",
          "ParticleSystems : 0 (0 enabled)\n", "VolFogs : 0\n", "Fluid : 0\n", "Sky : 0\n",
          "FXSystem : 1 (0 enabled)\n", "Billboards : 0\n"})
        EXPECT_NE(console.text.find(line), std::string::npos) << line;
}

TEST(MapTool, RenderableLoadsLightsAndSavesThemBack)
{
    TempDir dir;
    MapSector sector;
    sector.name = "room";
    for (int i = 0; i < 3; ++i)
        sector.max[i] = 100;
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, SectorsLump({sector}));
    std::vector<uint8_t> lights = LightEntry("one", LIGHT_POINT, vector3(20, 20, 20), 1);
    std::vector<uint8_t> second = LightEntry("two", LIGHT_POINT, vector3(70, 20, 20), 2);
    lights.insert(lights.end(), second.begin(), second.end());
    ReplaceLump(lumps, CountedLump(LUMP_LIGHTS, 2, lights));
    const std::vector<uint8_t> file = MapFile(2, lumps);
    ASSERT_TRUE(WriteBytes(dir.Join("lit.map"), file));
    const std::string command = std::string(TNH_TEST_BIN_DIR) + "/maptool -renderable " +
                                TNH_RUN_DIR + " " + dir.Join("lit.map") + " " +
                                dir.Join("out.map") + " 2>&1";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    while (std::fgets(line, sizeof(line), p))
        out += line;
    EXPECT_EQ(WEXITSTATUS(pclose(p)), 0) << out;
    EXPECT_NE(out.find("loading lights...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Lights : 2 (2 enabled)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SecondaryLights : 0\n"), std::string::npos) << out;
    // The twelve lines of the renderable world follow the base world's statistics.
    EXPECT_NE(out.find("AudioObjects : 0 (0 enabled)\n"
                       "StaticMeshes : 0\n"
                       "SkeletalModels : 0 (0 enabled)\n"
                       "KeyframeModels : 0\n"
                       "StaticModels : 0 (0 enabled)\n"
                       "Lights : 2 (2 enabled)\n"
                       "SecondaryLights : 0\n"
                       "ParticleSystems : 0 (0 enabled)\n"
                       "VolFogs : 0\n"
                       "Fluid : 0\n"
                       "Sky : 0\n"
                       "FXSystem : 0 (0 enabled)\n"
                       "Billboards : 0\n"
                       "saving world data...\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(ReadBytes(dir.Join("out.map")), file);
}

TEST_F(CWorldRenderableTest, AttachedObjectsFollowTheirEntity)
{
    CSectorRenderable* room = AddSector("room", 0, 100);
    auto* entity = new CEntity;
    entity->world = &world;
    entity->id = world.NewID();
    world.entities.AddTail(entity);
    entity->SetPosition(vector3(10, 10, 10));
    CBillboard* board = world.CreateBillboard("glow", true);
    CEntityObject* attachment = entity->CreateObject("glow");
    ASSERT_NE(attachment, nullptr);
    attachment->AttachObject(board);
    ASSERT_TRUE(entity->AttachObject(attachment));
    ASSERT_TRUE(world.LinkObject(entity, false));
    EXPECT_TRUE(board->linked);
    auto inRoom = [&](CWorldObject* o)
    {
        for (int i = 0; i < o->GetWorldNodeCount(); ++i)
        {
            CWorldNodeLink* link = o->GetWorldNode(i);
            if (link->node && link->node->tree == room->GetTree())
                return true;
        }
        return false;
    };
    EXPECT_TRUE(inRoom(board));
    entity->SetPosition(vector3(40, 10, 10));
    world.RelinkObject(entity, false);
    EXPECT_EQ(board->lastPlacedPosition.x, 40.0f);
    world.UnlinkObject(entity);
    EXPECT_FALSE(board->linked);
    EXPECT_FALSE(inRoom(board));
}

TEST_F(CWorldRenderableTest, RegisteredMeshesAndAddedSystemsTakeTheWorldsNames)
{
    Families families;
    CSectorRenderable* a = AddSector("a", 0, 10);
    CSectorRenderable* b = AddSector("b", 5, 20);
    world.idCounter = 4;
    auto* mesh = new CStaticMesh;
    mesh->SetName("wall");
    mesh->SetPosition(vector3(7, 7, 7));
    ASSERT_TRUE(world.RegisterStaticMesh(mesh));
    EXPECT_EQ(mesh->id, 5);
    EXPECT_EQ(world.GetStaticMeshAt(0), mesh);
    EXPECT_TRUE(mesh->linked);
    // Without a sector name it is placed by position, into the first of two sectors.
    ASSERT_EQ(mesh->GetWorldNodeCount(), 1);
    EXPECT_EQ(mesh->GetWorldNode(0)->node->tree, a->GetTree());
    auto* twin = new CStaticMesh;
    twin->SetName("WALL");
    EXPECT_FALSE(world.RegisterStaticMesh(twin));
    EXPECT_NE(console.text.find("StaticMesh with the same name exists: 'WALL'\n"),
              std::string::npos);
    // Naming a sector puts it into that sector's tree only.
    twin->SetName("pillar");
    twin->SetPosition(vector3(7, 7, 7));
    twin->SetSectorName("b");
    ASSERT_TRUE(world.RegisterStaticMesh(twin));
    EXPECT_EQ(twin->GetWorldNodeCount(), 1);
    EXPECT_EQ(twin->GetWorldNode(0)->node->tree, b->GetTree());
    EXPECT_EQ(world.FindStaticMesh("PILLAR"), twin);
    CWorldObject* system = MakeFamily<WorldObj_ParticleSystem>(0);
    ASSERT_TRUE(world.AddPSys(system));
    EXPECT_STREQ(system->name, "psys6");
    EXPECT_EQ(system->id, 7);
    EXPECT_EQ(world.GetPSysAt(0), system);
}

TEST_F(CWorldRenderableTest, PooledParticleSystemsByName)
{
    Families families;
    static int prepared;
    static bool fromResource;
    prepared = 0;
    fromResource = false;
    RenderableFamily f = CWorldRenderable::GetFamily(FAMILY_PSYS);
    f.prepare = [](CWorldObject*, int) { return ++prepared > 0; };
    f.fromResource = [](const CWorldObject*) { return fromResource; };
    CWorldRenderable::SetFamily(FAMILY_PSYS, f);
    UsePools();
    pools.SetFactory(POOL_PSYS, [] { return MakeFamily<WorldObj_ParticleSystem>(0); });
    ASSERT_TRUE(pools.Init(POOL_PSYS, 2));
    CWorldObject* smoke = world.CreatePSys("smoke", 0, true, true);
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(prepared, 1);
    EXPECT_FALSE(smoke->resetFlag);
    // Loaded from a resource, it goes back as it is and comes back by name unprepared.
    fromResource = true;
    world.DestroyPSys(smoke);
    EXPECT_TRUE(smoke->freeInPool);
    EXPECT_FALSE(smoke->resetFlag);
    EXPECT_EQ(world.CreatePSys("SMOKE", 0, true, true), smoke);
    EXPECT_EQ(prepared, 1);
    // Taken without a name, a system is always prepared again, after a reset when it
    // held one: the lowest free index first, then the smoke.
    world.DestroyPSys(smoke);
    CWorldObject* spark = world.CreatePSys("spark", 0, true, false);
    EXPECT_NE(spark, smoke);
    EXPECT_EQ(prepared, 2);
    const size_t resets = g_destroyed.size();
    EXPECT_EQ(world.CreatePSys("spark", 0, true, false), smoke);
    EXPECT_EQ(g_destroyed.size(), resets + 1);
    EXPECT_EQ(prepared, 3);
    EXPECT_STREQ(smoke->name, "spark");
    // Not from a resource, it is reset as it goes back.
    fromResource = false;
    world.DestroyPSys(smoke);
    EXPECT_TRUE(smoke->resetFlag);
}
