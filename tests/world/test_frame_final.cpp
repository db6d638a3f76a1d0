// The frame renderer's passes after the lit pass, on the test window over a world of
// plain sectors: the final-render stage and its reflections, the fog-of-war pass, the
// editor's grid and the picking render.
#include "FramePassFixture.h"

#include "common/ResourceManager.h"
#include "gfx/MeshHooks.h"
#include "gfx/RenderTarget.h"
#include "gfx/TextureFactory.h"
#include "world/Entity.h"
#include "world/Fluid.h"
#include "world/Path.h"
#include "world/PathBlocker.h"
#include "world/VolumetricFog.h"
#include "world/WorldServices.h"
#include "SectorWorld.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr int QUAD = 2;

CShader* OnePassShader(const char* name, const char* technique)
{
    auto* shader = new CShader;
    shader->SetName(name);
    EXPECT_TRUE(shader->BeginDefinition());
    CShaderTechnique* t = shader->BeginNewTechnique(technique, 1);
    EXPECT_NE(t, nullptr);
    t->BeginRenderPass(0);
    t->SetNumStages(0);
    t->SetVertexAttribSource(VAttrib_Position, VAttribSrc_Position);
    t->EndRenderPass();
    shader->EndTechnique();
    shader->EndDefinition();
    shader->SetActiveTechnique(technique);
    return shader;
}

// A square of half size 1 at the object's position facing +z.
void DrawSquareAt(const vector3& p)
{
    glBegin(GL_QUADS);
    glVertex3f(p.x - 1, p.y - 1, p.z);
    glVertex3f(p.x + 1, p.y - 1, p.z);
    glVertex3f(p.x + 1, p.y + 1, p.z);
    glVertex3f(p.x - 1, p.y + 1, p.z);
    glEnd();
}

// The editor representation and the gizmo of these kinds are the test's square.
class SquareEntity : public CEntity
{
public:
    void DrawGizmo(bool, bool) override { DrawSquareAt(GetWorldPosition()); }
};
class SquareFluid : public CFluidEffect
{
public:
    void Render() override { drawnPolygons = 0; }
    void RenderSelected() override { DrawSquareAt(GetWorldPosition()); }
};

class CWorldFrameRendererFinalTest : public FramePassFixture
{
protected:
    void SetUp() override
    {
        FramePassFixture::SetUp();
        if (HasFatalFailure())
            return;
        g_ResourceManager = &manager;
        RegisterTextureResources(&manager);
        RegisterRenderTextureResources(&manager);
        device.CreateBuiltinShaders();
        room = world.CreateSector("room");
        CBBox box(vector3(-100, -100, -100), vector3(100, 100, 100));
        ASSERT_TRUE(room->Init(&world, box, 1, 10));
        room->SetAmbientColor(color4(0.25f, 0.25f, 0.25f, 1.0f));
        world.activeCamera = &camera;
        SetVar("r_lighting", "0");
    }
    void TearDown() override
    {
        for (CWorldObject* object : placed)
            world.RemoveFromSectors(object);
        placed.clear();
        device.SetRenderTarget(nullptr, true);
        FramePassFixture::TearDown();
        manager.DeleteAll();
        UnregisterRenderTextureResources(&manager);
        UnregisterTextureResources(&manager);
        g_ResourceManager = nullptr;
    }
    template <typename T> T* Place(T* object)
    {
        object->boundsMin = vector3(-1, -1, -1);
        object->boundsMax = vector3(1, 1, 1);
        world.InsertIntoSectors(object, room);
        placed.push_back(object);
        return object;
    }
    // A model whose mesh has two sub-meshes drawn only at the final stage.
    CStaticModel* ReflectiveModel(const vector3& at)
    {
        CStaticModel* model = MakeModel(at);
        CMesh* mesh = model->GetMesh(0);
        CSubMesh* second = mesh->CreateSubMesh();
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(second && second->SetIndices(indices, 6));
        for (int i = 0; i < 2; ++i)
        {
            CSubMesh* sub = mesh->GetSubMesh(i);
            sub->material.shader = OnePassShader("final", "final");
            EXPECT_TRUE(sub->material.shader->SetFinalRenderTechnique("final"));
            sub->material.finalRenderOnly = 1;
        }
        mesh->reflections = 1;
        mesh->reflectAtFinalStage = 1;
        return Place(model);
    }
    void Frame()
    {
        ASSERT_TRUE(device.BeginFrame(0));
        device.RenderWorld(&world);
    }

    CResourceManager manager;
    SectorWorld world{WORLD_CLIENT};
    CSector* room = nullptr;
    std::vector<CWorldObject*> placed;
};
} // namespace

TEST_F(CWorldFrameRendererFinalTest, AReflectiveMeshIsReflectedOncePerFrameForAllItsSubMeshes)
{
    ASSERT_TRUE(RenderDeviceTest::CreateReflectionTexture(device, 64));
    ASSERT_NE(device.GetReflectionTexture(), nullptr);
    CStaticModel* model = ReflectiveModel(vector3(0, 0, 0));
    for (int frame = 1; frame <= 2; ++frame)
    {
        Frame();
        EXPECT_EQ(device.GetFinalStageList().size(), 2u);
        EXPECT_EQ(renderer.GetReflectionsRendered(), frame);
        // Both sub-meshes drawn at the final stage, after the mirrored scene drew the
        // model's ambient pass (nothing: its sub-meshes are final-stage only).
        EXPECT_EQ(Count(FC_MESH_POLYS_REND), 2 * QUAD) << frame;
        EXPECT_EQ(device.GetRenderTarget(), nullptr);
        EXPECT_TRUE(device.GetFrameSettings().reflectionsEnabled);
        EXPECT_FALSE(device.GetFrameSettings().mirrored);
    }
    // The reflection's view is the camera mirrored in the plane through the mesh's top.
    const matrix4& mirrored = renderer.GetReflectionViewMatrix();
    EXPECT_NE(mirrored.m[1][1], camera.GetViewMatrix().m[1][1]);
    (void)model;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CWorldFrameRendererFinalTest, TheReflectionSwitchesDecideWhetherAndHowTheMeshIsDrawn)
{
    ASSERT_TRUE(RenderDeviceTest::CreateReflectionTexture(device, 64));
    CStaticModel* model = ReflectiveModel(vector3(0, 0, 0));
    CMesh* mesh = model->GetMesh(0);
    struct Case
    {
        const char* reflections;
        int atFinalStage;
        int drawn, reflected;
    } cases[] = {
        {"0", 1, 0, 0},        // not drawn at all
        {"0", 0, 2 * QUAD, 0}, // drawn without a reflection
        {"1", 0, 2 * QUAD, 0},
        {"1", 1, 2 * QUAD, 1},
    };
    for (const Case& c : cases)
    {
        SetVar("r_reflections", c.reflections);
        mesh->reflectAtFinalStage = uint8_t(c.atFinalStage);
        const int before = renderer.GetReflectionsRendered();
        Frame();
        EXPECT_EQ(Count(FC_MESH_POLYS_REND), c.drawn) << c.reflections << c.atFinalStage;
        EXPECT_EQ(renderer.GetReflectionsRendered() - before, c.reflected)
            << c.reflections << c.atFinalStage;
    }
}

TEST_F(CWorldFrameRendererFinalTest, AReflectionLeavesTheSceneEyeDistancesAsCollected)
{
    ASSERT_TRUE(RenderDeviceTest::CreateReflectionTexture(device, 64));
    ReflectiveModel(vector3(0, 5, 0));
    CStaticModel* near = Place(MakeModel(vector3(2, 0, 4)));
    SetVar("r_reflections", "0");
    Frame();
    const float withoutReflection = near->eyeDistance;
    EXPECT_GT(withoutReflection, 0.0f);
    SetVar("r_reflections", "1");
    Frame();
    EXPECT_EQ(renderer.GetReflectionsRendered(), 1);
    EXPECT_FLOAT_EQ(near->eyeDistance, withoutReflection);
    // A cull distance between the eye and the object: culled the same way after it.
    near->cullByDistance = 1;
    near->cullDistance = std::sqrt(withoutReflection) - 0.5f;
    Frame();
    EXPECT_FLOAT_EQ(near->eyeDistance, withoutReflection);
    EXPECT_TRUE(
        device.IsCulledByDistance(near->cullByDistance, near->cullDistance, near->eyeDistance));
}

TEST_F(CWorldFrameRendererFinalTest, TheFogOfWarPassDrawsWhatLiesOutsideItsBoxInTheFogColour)
{
    world.SetFogOfWarColor(color4(0.0f, 1.0f, 0.0f, 1.0f));
    CStaticMesh* solid = MakeWorldMesh(vector3(-2, 0, 0));
    CStaticMesh* cutout = MakeWorldMesh(vector3(2, 0, 0));
    cutout->GetMesh(0)->alphaTest = 1;
    CMaterial* fogMaterial = device.GetFogOfWarMaterial();
    ASSERT_NE(fogMaterial, nullptr);
    fogMaterial->shader = OnePassShader("FogOfWar", "fogA");
    renderer.SetWorld(&world);
    struct Case
    {
        const char* cullByDistance;
        int cullInFogOfWar;
        bool solidDrawn;
    } cases[] = {{"0", 0, true}, {"0", 1, true}, {"1", 0, true}, {"1", 1, false}};
    for (const Case& c : cases)
    {
        SetVar("r_cullbydist", c.cullByDistance);
        solid->cullInFogOfWar = uint8_t(c.cullInFogOfWar);
        ASSERT_TRUE(device.BeginFrame(0));
        device.SetCamera(&camera);
        device.SetCameraMatrices(&camera);
        CRenderQueue& outside = renderer.GetSecondaryQueue();
        outside.Reset();
        outside.BeginGroup(&sector);
        ASSERT_TRUE(outside.Collect(solid, false));
        ASSERT_TRUE(outside.Collect(cutout, false));
        renderer.RenderFogOfWar(&sector, &camera, camera.GetFrustum());
        const int left = device.GetWidth() / 2 - 100, right = device.GetWidth() / 2 + 100;
        const int y = device.GetHeight() / 2;
        EXPECT_EQ(PixelAt(left, y).g, c.solidDrawn ? 255 : 0)
            << c.cullByDistance << c.cullInFogOfWar;
        EXPECT_EQ(PixelAt(left, y).r, 0);
        // The alpha-tested mesh goes through the FogOfWar material's shader.
        EXPECT_EQ(fogMaterial->shader->currentTechnique,
                  fogMaterial->shader->FindTechnique("fogA"));
        EXPECT_EQ(PixelAt(right, y).g, 255);
        EXPECT_EQ(Count(FC_FULL_FOG_POLYS), (c.solidDrawn ? 2 : 1) * QUAD);
        EXPECT_NE(solid->GetMesh(0)->fogOfWarFrame, 0);
    }
}

TEST_F(CWorldFrameRendererFinalTest, TheGridOfAThousandUnitSectorSpansThreeStepsEachWay)
{
    std::vector<std::string> calls;
    {
        GLRecorder recorder;
        renderer.DrawGrid(vector3(1000.0f, 0.0f, 1000.0f));
        calls = recorder.Take();
    }
    float largest = 0.0f;
    int lines = 0;
    for (const std::string& call : calls)
    {
        float x = 0, y = 0, z = 0;
        if (std::sscanf(call.c_str(), "Vertex3f(%f,%f,%f)", &x, &y, &z) != 3)
            continue;
        ++lines;
        EXPECT_EQ(y, 0.0f);
        largest = std::max(largest, std::max(std::fabs(x), std::fabs(z)));
    }
    EXPECT_NEAR(largest, 590.55f, 0.01f);
    // 7 + 7 grid lines of two points and the four corners of the border.
    EXPECT_EQ(lines, 2 * 14 + 4);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Vertex3f(-500,0,-500)"), calls.end());
}

TEST_F(CWorldFrameRendererFinalTest, PickingHitsTheMeshUnderTheCursorByItsEditorId)
{
    CStaticModel* model = Place(MakeModel(vector3(0, 0, 0)));
    SelHandle handle;
    handle.id = 42;
    model->GetMesh(0)->selHandle = &handle;
    Frame();
    ASSERT_EQ(renderer.GetCameraSector(), room);
    device.BeginPicking(device.GetWidth() / 2, device.GetHeight() / 2);
    device.RenderWorldForPicking(&world);
    const int hits = device.EndPicking();
    ASSERT_EQ(hits, 1);
    const GLuint* buffer = device.GetPickBuffer();
    EXPECT_EQ(buffer[0], 1u);
    EXPECT_EQ(buffer[3], 42u);
    // Away from it nothing is hit.
    device.BeginPicking(10, 10);
    device.RenderWorldForPicking(&world);
    EXPECT_EQ(device.EndPicking(), 0);
    model->GetMesh(0)->selHandle = nullptr;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Fogs and fluids of the last collection are picked by their gizmos; entities, paths
// and path blockers of the world only while their overlay is on; each by its pick id.
TEST_F(CWorldFrameRendererFinalTest, PickingHitsEachKindByItsPickId)
{
    CVolumetricFogCube fog;
    SquareFluid fluid;
    SquareEntity entity;
    CPathBlocker blocker;
    const float v[] = {-3, -3, 0, 3, -3, 0, 0, 3, 0};
    const int32_t i[] = {0, 1, 2};
    ASSERT_TRUE(blocker.SetGeometry(v, 3, i, 3));
    CPath* path = world.CreatePath("route", false);
    ASSERT_NE(path, nullptr);
    path->boundsMin = vector3(-1, -1, -1);
    path->boundsMax = vector3(1, 1, 1);
    SelHandle handles[5];
    CWorldObject* kinds[5] = {&fog, &fluid, &entity, path, &blocker};
    for (int k = 0; k < 5; ++k)
    {
        handles[k].id = 100 + k;
        kinds[k]->pickHandle = &handles[k];
    }
    auto pickedAtCentre = [&]
    {
        Frame();
        device.BeginPicking(device.GetWidth() / 2, device.GetHeight() / 2);
        device.RenderWorldForPicking(&world);
        const int hits = device.EndPicking();
        std::vector<GLuint> names;
        const GLuint* buffer = device.GetPickBuffer();
        for (int h = 0, at = 0; h < hits; ++h)
        {
            for (GLuint n = 0; n < buffer[at]; ++n)
                names.push_back(buffer[at + 3 + n]);
            at += 3 + int(buffer[at]);
        }
        return names;
    };
    struct Case
    {
        int kind;
        const char* variable; // the overlay's, or null for none
    } cases[] = {{0, nullptr},
                 {1, nullptr},
                 {2, "ed_renderentities"},
                 {3, "ed_renderpaths"},
                 {4, "ed_renderpathblockers"}};
    for (const Case& c : cases)
    {
        CWorldObject* object = kinds[c.kind];
        if (c.kind <= 1)
            Place(object);
        else if (c.kind == 2)
            world.entities.AddTail(&entity);
        else if (c.kind == 4)
            world.pathBlockers.AddTail(&blocker);
        if (c.variable)
            SetVar(c.variable, "1");
        EXPECT_EQ(pickedAtCentre(), std::vector<GLuint>{GLuint(100 + c.kind)}) << c.kind;
        if (c.variable)
        {
            SetVar(c.variable, "0");
            EXPECT_TRUE(pickedAtCentre().empty()) << c.kind;
        }
        // Moved off the cursor, it is not hit.
        object->SetPosition(vector3(30, 0, 0));
        if (c.variable)
            SetVar(c.variable, "1");
        EXPECT_TRUE(pickedAtCentre().empty()) << c.kind;
        if (c.variable)
            SetVar(c.variable, "0");
        if (c.kind <= 1)
        {
            world.RemoveFromSectors(object);
            placed.pop_back();
        }
        else if (c.kind != 3)
            object->Remove();
    }
    for (CWorldObject* object : kinds)
        object->pickHandle = nullptr;
    world.DestroyPath(path);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Under fog of war a reflection collects into collectors of its own: the main scene's
// collector of what lies outside the box is still the main camera's for its fog pass.
TEST_F(CWorldFrameRendererFinalTest, AReflectionLeavesTheSceneOutsideTheFogBoxAsCollected)
{
    ASSERT_TRUE(RenderDeviceTest::CreateReflectionTexture(device, 64));
    ReflectiveModel(vector3(0, 0, 0));
    CStaticModel* far = Place(MakeModel(vector3(0, 0, -60)));
    renderer.SetWorld(&world);
    ASSERT_TRUE(device.BeginFrame(0));
    device.SetCamera(&camera);
    device.SetCameraMatrices(&camera);
    FrameSettings& s = device.GetFrameSettings();
    s.queue = &renderer.GetMainQueue();
    s.lightingMode = LIGHTING_NONE;
    s.finalStage = true;
    s.reflectionsEnabled = true;
    s.fogOfWarCulling = true;
    s.fogOfWarPass = false;
    s.fogOfWarBox = CBBox(vector3(-20, -20, -20), vector3(20, 20, 20));
    renderer.GetMainQueue().Reset();
    renderer.RenderScene(&camera);
    EXPECT_EQ(renderer.GetReflectionsRendered(), 1);
    CRenderQueue& outside = renderer.GetSecondaryQueue();
    EXPECT_FLOAT_EQ(outside.eyePosition.y, camera.GetEyePoint().y);
    ASSERT_EQ(outside.GetMeshCount(), 1);
    EXPECT_EQ(outside.GetMesh(0), far->GetMesh(0));
}

// In the editor the collected lights in view are small spheres in their diffuse colour;
// in the other kinds, or with r_renderlights 0, nothing is drawn.
TEST_F(CWorldFrameRendererFinalTest, TheEditorShowsTheLightsInViewAsSpheres)
{
    RenderDeviceTest::MakeQuadric(device);
    CLight* light = MakeLight(vector3(0, 0, 0), 50.0f, color4(1.0f, 0.0f, 1.0f, 1.0f));
    auto editor = [](bool on)
    {
        WorldEngineHooks hooks;
        if (on)
            hooks.engineKind = [] { return WORLD_ENGINE_EDITOR; };
        SetWorldEngineHooks(hooks);
    };
    struct Case
    {
        bool editorKind;
        const char* variable;
        int red;
    } cases[] = {{true, "1", 255}, {true, "0", 0}, {false, "1", 0}};
    for (const Case& c : cases)
    {
        editor(c.editorKind);
        SetVar("r_renderlights", c.variable);
        BeginScene({light});
        renderer.RenderCollectionOverlays(&sector, camera.GetFrustum());
        EXPECT_EQ(Centre().r, c.red) << c.editorKind << c.variable;
        EXPECT_EQ(Centre().g, 0);
    }
    editor(false);
}

// The editor's entity and path-blocker overlays, collected from the sector in view:
// each kind in its colour, the selected one in wire frame (the square's middle stays
// empty), nothing without its variable or outside the editor; entities outside an
// active fog-of-war box are left out.
TEST_F(CWorldFrameRendererFinalTest, TheEditorOverlaysShowEntitiesAndPathBlockers)
{
    SquareEntity entity;
    CPathBlocker blocker;
    const float v[] = {-3, -3, 0, 3, -3, 0, 0, 3, 0};
    const int32_t i[] = {0, 1, 2};
    ASSERT_TRUE(blocker.SetGeometry(v, 3, i, 3));
    SelHandle handles[2];
    handles[0].id = 7;
    handles[1].id = 8;
    entity.pickHandle = &handles[0];
    blocker.pickHandle = &handles[1];
    auto editor = [](bool on)
    {
        WorldEngineHooks hooks;
        if (on)
            hooks.engineKind = [] { return WORLD_ENGINE_EDITOR; };
        SetWorldEngineHooks(hooks);
    };
    const Pixel yellow{255, 255, 0}, plum{153, 51, 102}, black{0, 0, 0};
    struct Case
    {
        CWorldObject* object;
        const char* variable;
        bool editorKind;
        int selected;
        bool fogBoxElsewhere;
        Pixel centre;
    } cases[] = {
        {&entity, "ed_renderentities", true, 0, false, yellow},
        {&entity, "ed_renderentities", true, 7, false, black},
        {&entity, "ed_renderentities", true, 0, true, black},
        {&entity, "ed_renderentities", false, 0, false, black},
        {&blocker, "ed_renderpathblockers", true, 0, false, plum},
        {&blocker, "ed_renderpathblockers", true, 8, false, black},
        {&blocker, "ed_renderpathblockers", false, 0, false, black},
    };
    for (const Case& c : cases)
    {
        Place(c.object);
        editor(c.editorKind);
        for (const char* on : {"1", "0"})
        {
            SetVar(c.variable, on);
            ASSERT_TRUE(device.BeginFrame(c.selected));
            device.SetCamera(&camera);
            device.SetCameraMatrices(&camera);
            FrameSettings& s = device.GetFrameSettings();
            s.fogOfWarCulling = c.fogBoxElsewhere;
            s.fogOfWarBox = CBBox(vector3(40, -5, -5), vector3(50, 5, 5));
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            renderer.RenderCollectionOverlays(room, camera.GetFrustum());
            const Pixel expected = on[0] == '1' ? c.centre : black;
            const Pixel got = Centre();
            EXPECT_TRUE(got.r == expected.r && got.g == expected.g && got.b == expected.b)
                << c.variable << " editor " << c.editorKind << " selected " << c.selected
                << " fog box " << c.fogBoxElsewhere << " on " << on << ": " << int(got.r) << ","
                << int(got.g) << "," << int(got.b);
            // The selected one's outline is there, in the overlay's colour.
            if (c.selected != 0 && on[0] == '1')
            {
                const Pixel colour = c.object == &entity ? yellow : plum;
                const int w = device.GetWidth(), h = device.GetHeight();
                std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
                glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
                int lit = 0;
                for (size_t p = 0; p < rgba.size(); p += 4)
                    lit +=
                        rgba[p] == colour.r && rgba[p + 1] == colour.g && rgba[p + 2] == colour.b;
                EXPECT_GT(lit, 0) << c.variable << " outline";
            }
            s.fogOfWarCulling = false;
        }
        world.RemoveFromSectors(c.object);
        placed.pop_back();
    }
    editor(false);
    entity.pickHandle = nullptr;
    blocker.pickHandle = nullptr;
}
