// The frame renderer's world frame and scene over a world of plain sectors: the frame
// settings RenderWorld chooses, what its collection takes by render set, the transparent
// meshes at the scene's end, and a world whose eye lies in no sector.
#include "FramePassFixture.h"
#include "SectorWorld.h"

#include "world/Billboard.h"
#include "world/SceneFog.h"
#include "world/WorldRenderable.h"

namespace
{
constexpr int QUAD = 2;

class CWorldFrameRendererSceneTest : public FramePassFixture
{
protected:
    void SetUp() override
    {
        FramePassFixture::SetUp();
        if (HasFatalFailure())
            return;
        room = world.CreateSector("room");
        CBBox box(vector3(-100, -100, -100), vector3(100, 100, 100));
        ASSERT_TRUE(room->Init(&world, box, 1, 10));
        room->SetAmbientColor(color4(0.25f, 0.25f, 0.25f, 1.0f));
        world.activeCamera = &camera;
        world.time = 5.0f;
        world.lastTimeStep = 0.25f;
    }
    void TearDown() override
    {
        for (CWorldObject* object : placed)
            world.RemoveFromSectors(object);
        placed.clear();
        FramePassFixture::TearDown();
    }
    template <typename T> T* Place(T* object)
    {
        object->boundsMin = vector3(-1, -1, -1);
        object->boundsMax = vector3(1, 1, 1);
        world.InsertIntoSectors(object, room);
        placed.push_back(object);
        return object;
    }
    CBillboard* MakeBillboard(const vector3& at)
    {
        auto board = std::make_unique<CBillboard>();
        board->SetPosition(at);
        CBillboard* raw = board.get();
        objects.push_back(std::move(board));
        return Place(raw);
    }
    void Frame()
    {
        ASSERT_TRUE(device.BeginFrame(0));
        device.RenderWorld(&world);
    }

    SectorWorld world{WORLD_CLIENT};
    CSector* room = nullptr;
    std::vector<CWorldObject*> placed;
};
} // namespace

TEST_F(CWorldFrameRendererSceneTest, RenderWorldSetsTheSettingsAndDrawsTheCameraSector)
{
    Place(MakeWorldMesh(vector3(-2, 0, 0)));
    Place(MakeModel(vector3(2, 0, 0)));
    struct Case
    {
        const char* lighting;
        const char* shadows;
        int mode;
    } cases[] = {
        {"0", "1", LIGHTING_AMBIENT}, {"1", "1", LIGHTING_SHADOWS}, {"1", "0", LIGHTING_LIGHTS}};
    for (const Case& c : cases)
    {
        SetVar("r_lighting", c.lighting);
        for (const char* name : {"r_worldshadows", "r_charactershadows", "r_noncharactershadows"})
            SetVar(name, c.shadows);
        // Settings a reflection might have left behind.
        FrameSettings& before = device.GetFrameSettings();
        before.renderSet = 7;
        before.cullDistanceScale = 0.1f;
        before.queue = nullptr;
        Frame();
        const FrameSettings& s = device.GetFrameSettings();
        EXPECT_EQ(s.lightingMode, c.mode) << c.lighting << c.shadows;
        EXPECT_EQ(s.renderSet, 0);
        EXPECT_FLOAT_EQ(s.cullDistanceScale, 1.0f);
        EXPECT_EQ(s.queue, &renderer.GetMainQueue());
        EXPECT_EQ(renderer.GetCameraSector(), room);
        EXPECT_EQ(Count(FC_AMB_POLYS), 2 * QUAD);
        EXPECT_EQ(device.GetCounters().ambientPasses, 1);
        EXPECT_EQ(Centre().g, 0); // between the two quads
        EXPECT_NEAR(PixelAt(device.GetWidth() / 2 - 100, device.GetHeight() / 2).g, 64, 2);
    }
    // The world's clock and the eye reach the engine constants.
    EXPECT_FLOAT_EQ(device.GetEngineConstant(EC_TIME).x, 5.0f);
    EXPECT_FLOAT_EQ(device.GetEngineConstant(EC_TIME).y, 0.25f);
    EXPECT_FLOAT_EQ(device.GetEngineConstant(EC_EYE_POS_WORLD_SPACE).z, 10.0f);
    EXPECT_TRUE(device.AreOcclusionQueriesIssued());
}

// A mesh's first frames skip its query (its record is new); the read-back after them
// reads nothing, so the frames that follow still draw the mesh.
TEST_F(CWorldFrameRendererSceneTest, ANewMeshIsDrawnInTheFramesAfterItsFirst)
{
    Place(MakeWorldMesh(vector3(0, 0, 0)));
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame();
        EXPECT_EQ(Count(FC_AMB_POLYS), QUAD) << frame;
        EXPECT_NEAR(Centre().g, 64, 2) << frame;
        device.QueryOcclusionTestResults();
        EXPECT_EQ(device.GetOcclusionResultsRead(), 0) << frame;
        device.EndFrame();
    }
}

TEST_F(CWorldFrameRendererSceneTest, AnEyeOutsideEverySectorDrawsNothing)
{
    Place(MakeWorldMesh(vector3(0, 0, 0)));
    camera.SetPosition(vector3(0, 0, 500));
    Frame();
    EXPECT_EQ(renderer.GetCameraSector(), nullptr);
    EXPECT_EQ(Count(FC_AMB_POLYS), 0);
    EXPECT_EQ(device.GetCounters().ambientPasses, 0);
    // The camera's matrices are loaded all the same.
    EXPECT_EQ(device.GetCamera(), &camera);
    const matrix4& view = device.GetViewMatrix();
    EXPECT_FLOAT_EQ(view.m[2][3], camera.GetViewMatrix().m[2][3]);
}

TEST_F(CWorldFrameRendererSceneTest, RenderSetSevenCollectsMeshesButNoBillboards)
{
    Place(MakeWorldMesh(vector3(0, 0, 0)));
    MakeBillboard(vector3(3, 0, 0));
    struct Case
    {
        int renderSet;
        int billboards;
    } cases[] = {{0, 1}, {7, 0}, {RENDERSET_BILLBOARDS, 1}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(device.BeginFrame(0));
        device.SetCameraMatrices(&camera);
        FrameSettings& s = device.GetFrameSettings();
        s.queue = &renderer.GetMainQueue();
        s.renderSet = c.renderSet;
        renderer.SetWorld(&world);
        renderer.GetMainQueue().Reset();
        renderer.CollectAndRenderSector(room, &camera, camera.GetFrustum());
        const CRenderQueue& queue = renderer.GetMainQueue();
        EXPECT_EQ(queue.GetCount(COLLECT_BILLBOARDS), c.billboards) << c.renderSet;
        EXPECT_EQ(queue.GetMeshCount(), c.renderSet == RENDERSET_BILLBOARDS ? 0 : 1) << c.renderSet;
    }
}

TEST_F(CWorldFrameRendererSceneTest, TransparentMeshesAreDrawnAtTheEndOfTheScene)
{
    CStaticMesh* glass = Place(MakeWorldMesh(vector3(0, 0, 0)));
    glass->GetMesh(0)->transparent = 1;
    glass->GetMesh(0)->transparency = 0.5f;
    struct Case
    {
        int renderSet;
        bool drawn;
    } cases[] = {{0, true}, {7, true}, {RENDERSET_OPAQUE, false}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(device.BeginFrame(0));
        device.SetCameraMatrices(&camera);
        FrameSettings& s = device.GetFrameSettings();
        s.queue = &renderer.GetMainQueue();
        s.renderSet = c.renderSet;
        s.lightingMode = LIGHTING_LIGHTS;
        renderer.SetWorld(&world);
        renderer.GetMainQueue().Reset();
        renderer.RenderScene(&camera);
        // Not in the ambient pass; at the end, blended at half over black.
        EXPECT_EQ(Count(FC_AMB_POLYS), c.drawn ? QUAD : 0) << c.renderSet;
        EXPECT_NEAR(Centre().g, c.drawn ? 32 : 0, 2) << c.renderSet;
    }
}

TEST_F(CWorldFrameRendererSceneTest, FogOfWarWithoutItsFogObjectIsOff)
{
    Place(MakeWorldMesh(vector3(-2, 0, 0)));
    Place(MakeModel(vector3(2, 0, 0)));
    int counts[2][FRAME_COUNTER_COUNT] = {};
    for (int on = 0; on < 2; ++on)
    {
        SetVar("fogofwar", on ? "1" : "0");
        Frame();
        const FrameSettings& s = device.GetFrameSettings();
        EXPECT_FALSE(s.fogOfWarCulling);
        EXPECT_FALSE(s.fogOfWarPass);
        for (int c = 0; c < FRAME_COUNTER_COUNT; ++c)
            counts[on][c] = Count(FrameCounter(c));
    }
    for (int c = 0; c < FRAME_COUNTER_COUNT; ++c)
        EXPECT_EQ(counts[0][c], counts[1][c]) << g_FrameCounterLabels[c];
    EXPECT_EQ(counts[1][FC_AMB_POLYS], 2 * QUAD);
}

TEST_F(CWorldFrameRendererSceneTest, TheLightViewsShowTheSceneAsOneLightLightsIt)
{
    CStaticMesh* floor = Place(MakeWorldMesh(vector3(0, 0, 0)));
    floor->id = 7;
    CLight* light = MakeLight(vector3(0, 0, 3), 50.0f, color4(1, 1, 1, 1));
    light->homeSector = room;
    struct Case
    {
        bool linkedOnly;
        bool excluded;
        const char* lighting;
        int lit;
    } cases[] = {
        {false, false, "1", QUAD},
        // The sector view leaves the light's excluded objects unlit.
        {false, true, "1", 0},
        {false, false, "0", 0},
        {true, false, "1", QUAD},
        {true, false, "0", 0},
    };
    for (const Case& c : cases)
    {
        SetVar("r_lighting", c.lighting);
        light->ClearLitMeshes();
        light->excluded.Free();
        if (c.excluded)
            light->AddExcludedObject(floor->id);
        if (c.linkedOnly)
        {
            light->SelectLitList(room);
            light->SetLitListSector(room);
            light->AddLitMesh(floor->GetMesh(0));
            light->DeselectLitList();
        }
        ASSERT_TRUE(device.BeginFrame(0));
        renderer.SetWorld(&world);
        if (c.linkedOnly)
            device.RenderLightLinkedView(light, &camera);
        else
            device.RenderLightView(light, &camera);
        EXPECT_EQ(Count(FC_AMB_POLYS), QUAD) << c.linkedOnly << c.excluded << c.lighting;
        EXPECT_EQ(Count(FC_LIT_POLYS), c.lit) << c.linkedOnly << c.excluded << c.lighting;
        EXPECT_EQ(Centre().g, c.lit ? 255 : 64) << c.linkedOnly << c.excluded << c.lighting;
        // The light itself is in the queue for its marker.
        const CRenderQueue& queue = renderer.GetMainQueue();
        EXPECT_EQ(queue.GetCount(COLLECT_LIGHTS), 1);
    }
    light->ClearLitMeshes();
}

namespace
{
// The drawn world: its sectors list their lights, and its lights link the static meshes
// they reach.
class CWorldFrameRendererRenderableTest : public FramePassFixture
{
protected:
    void SetUp() override
    {
        FramePassFixture::SetUp();
        if (HasFatalFailure())
            return;
        room = world.CreateSector("room");
        ASSERT_NE(room, nullptr);
        CBBox box(vector3(-100, -100, -100), vector3(100, 100, 100));
        ASSERT_TRUE(room->Init(&world, box, 1, 10));
        room->SetAmbientColor(color4(0.25f, 0.25f, 0.25f, 1.0f));
        world.activeCamera = &camera;
    }
    void TearDown() override
    {
        world.Clear();
        FramePassFixture::TearDown();
    }

    CWorldRenderable world;
    CSector* room = nullptr;
};
} // namespace

TEST_F(CWorldFrameRendererRenderableTest, TheLitPassAddsTheSectorsLightsOnlyWithLightingOn)
{
    CStaticMesh* floor = world.CreateStaticMesh("floor", true);
    ASSERT_NE(floor, nullptr);
    AddQuad(*floor, 1.0f);
    floor->SetSectorName("room");
    ASSERT_TRUE(world.LinkRenderableObject(floor));
    CLight* lamp = world.CreateLight("lamp", LIGHT_POINT, true);
    ASSERT_NE(lamp, nullptr);
    lamp->SetPosition(vector3(0, 0, 3));
    lamp->SetRange(50.0f, false);
    world.LinkRenderableObject(lamp);
    int grey[2] = {};
    for (const char* lighting : {"0", "1"})
    {
        SetVar("r_lighting", lighting);
        ASSERT_TRUE(device.BeginFrame(0));
        device.RenderWorld(&world);
        const bool on = lighting[0] == '1';
        EXPECT_EQ(Count(FC_AMB_POLYS), QUAD) << lighting;
        EXPECT_EQ(Count(FC_LIT_POLYS), on ? QUAD : 0) << lighting;
        // No light is collected without lighting.
        EXPECT_EQ(renderer.GetMainQueue().GetCount(COLLECT_LIGHTS), on ? 1 : 0) << lighting;
        grey[on] = Centre().g;
    }
    EXPECT_NEAR(grey[0], 64, 2);
    EXPECT_GT(grey[1], grey[0]);
}

TEST_F(CWorldFrameRendererRenderableTest, TheFogOfWarFogLimitsWhatIsCollectedAndLit)
{
    CStaticMesh* floor = world.CreateStaticMesh("floor", true);
    ASSERT_NE(floor, nullptr);
    AddQuad(*floor, 1.0f);
    floor->SetSectorName("room");
    ASSERT_TRUE(world.LinkRenderableObject(floor));
    auto* fog = new CFogOfWar;
    fog->SetName(CWorldRenderable::FOG_OF_WAR);
    // Listed as the world lists what it made (its material is not loaded: no shaders).
    fog->world = &world;
    world.volumetricFogs.AddTail(fog);
    // The eye is 10 units from the floor.
    struct Case
    {
        const char* fogofwar;
        float high;
        bool culling;
        int drawn, outside;
    } cases[] = {{"1", 5.0f, true, 0, 1}, {"1", 50.0f, true, QUAD, 0}, {"0", 5.0f, false, QUAD, 0}};
    for (const Case& c : cases)
    {
        SetVar("fogofwar", c.fogofwar);
        fog->SetHighRange(c.high);
        ASSERT_TRUE(device.BeginFrame(0));
        device.RenderWorld(&world);
        const FrameSettings& s = device.GetFrameSettings();
        EXPECT_EQ(s.fogOfWarCulling, c.culling) << c.fogofwar << " " << c.high;
        EXPECT_EQ(s.fogOfWarPass, c.culling);
        if (c.culling)
        {
            EXPECT_FLOAT_EQ(s.fogOfWarBox.max.z - s.fogOfWarBox.min.z, 2 * c.high);
        }
        EXPECT_EQ(Count(FC_AMB_POLYS), c.drawn) << c.fogofwar << " " << c.high;
        EXPECT_EQ(renderer.GetSecondaryQueue().GetMeshCount(), c.outside);
    }

    // Outside the light box (LowRange about the eye) a model mesh takes one light.
    CStaticModel* model = MakeModel(vector3(0, 0, 0));
    for (float low : {5.0f, 50.0f})
    {
        SetVar("fogofwar", "1");
        fog->SetLowRange(low);
        fog->SetHighRange(100.0f);
        ASSERT_TRUE(device.BeginFrame(0));
        device.RenderWorld(&world);
        CRenderQueue& queue = renderer.GetMainQueue();
        queue.Reset();
        queue.BeginGroup(room);
        queue.Collect(model, false);
        for (int i = 0; i < 3; ++i)
            queue.Collect(MakeLight(vector3(float(i), 0, 3), 100.0f, color4(1, 1, 1, 1)), false);
        renderer.SetupLightsForDynamicLighting(camera.GetFrustum(), CBBox(), false, false);
        EXPECT_EQ(model->GetMesh(0)->lightList.count, low < 10.0f ? 1 : 2) << low;
        for (CLight* light : lights)
            light->ClearFrameLists();
    }
}
