// The frame renderer's shadow passes on the test window: which technique draws a stencil
// volume and which meshes cast one, the caster tests against the view, the dynamic cube
// map "rt" and the precached map of a light, and the portal light's stencil volume.
// The shadow shaders are the test's own, with the techniques the passes look up.
#include "FramePassFixture.h"

#include "common/ResourceManager.h"
#include "gfx/RenderTarget.h"
#include "gfx/ShadowVolume.h"
#include "gfx/TextureFactory.h"
#include "shared/frustum.h"
#include "world/PortalLight.h"

#include <GL/gl.h>

namespace
{
constexpr int QUAD = 2;

// A shader of one-pass techniques drawing positions only.
CShader* MakeShader(const char* name, std::initializer_list<const char*> techniques)
{
    auto* shader = new CShader;
    shader->SetName(name);
    EXPECT_TRUE(shader->BeginDefinition());
    for (const char* t : techniques)
    {
        CShaderTechnique* technique = shader->BeginNewTechnique(t, 1);
        EXPECT_NE(technique, nullptr);
        technique->BeginRenderPass(0);
        technique->SetNumStages(0);
        technique->SetVertexAttribSource(VAttrib_Position, VAttribSrc_Position);
        technique->EndRenderPass();
        shader->EndTechnique();
    }
    shader->EndDefinition();
    shader->SetActiveTechnique(*techniques.begin());
    return shader;
}

class CWorldFrameRendererShadowsTest : public FramePassFixture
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
        volumeShader = MakeShader("ShadowVolume", {"ShadowVolume", "ShadowVolumeRender",
                                                   "HWSkinnedModelShadowVolume",
                                                   "HWSkinnedModelShadowVolumeRender"});
        mapShader = MakeShader("ShadowMap", {"shadowmap", "shadowmapA"});
        RenderDeviceTest::SetShadowShaders(device, volumeShader, mapShader, nullptr);
        SetVar("r_lighting", "1");
        for (const char* name : {"r_worldshadows", "r_charactershadows", "r_noncharactershadows"})
            SetVar(name, "1");
    }
    void TearDown() override
    {
        RenderDeviceTest::SetShadowShaders(device, nullptr, nullptr, nullptr);
        delete volumeShader;
        delete mapShader;
        delete portalShader;
        device.SetRenderTarget(nullptr, true);
        FramePassFixture::TearDown();
        manager.DeleteAll();
        UnregisterRenderTextureResources(&manager);
        UnregisterTextureResources(&manager);
        g_ResourceManager = nullptr;
    }

    // A quad whose mesh casts a stencil volume (built on the processor).
    template <typename T> T* WithVolume(T* object)
    {
        CMesh* mesh = object->GetMesh(0);
        mesh->moving = 1;
        mesh->shadowMode = SHADOW_NONE;
        mesh->SetShadowMode(SHADOW_VOLUME);
        EXPECT_NE(mesh->shadowVolume, nullptr);
        return object;
    }
    CLight* LinkedLight(const vector3& at, std::initializer_list<CMeshObject*> lit)
    {
        CLight* light = MakeLight(at, 100.0f, color4(1, 1, 1, 1));
        light->castShadows = 1;
        light->precacheShadowMap = 0;
        light->SelectLitList(&sector);
        light->SetLitListSector(&sector);
        for (CMeshObject* object : lit)
            light->AddLitMesh(object->GetMesh(0));
        light->DeselectLitList();
        return light;
    }
    void Shadows(CLight* light)
    {
        renderer.RenderLightShadows(light, &sector, camera.GetFrustum(), CBBox(), false);
    }
    bool VolumeTechniqueIs(const char* name) const
    {
        return volumeShader->currentTechnique &&
               volumeShader->currentTechnique == volumeShader->FindTechnique(name);
    }

    CResourceManager manager;
    CShader* volumeShader = nullptr;
    CShader* mapShader = nullptr;
    CShader* portalShader = nullptr;
};
} // namespace

TEST_F(CWorldFrameRendererShadowsTest, VolumesTakeTheVisibleTechniquesOnlyWhenAsked)
{
    CStaticModel* model = WithVolume(MakeModel(vector3(0, 0, 0)));
    CLight* light = LinkedLight(vector3(0, 0, 5), {model});
    for (const char* visible : {"1", "0"})
    {
        SetVar("r_rendershadowvols", visible);
        BeginScene({model, light});
        Shadows(light);
        EXPECT_TRUE(VolumeTechniqueIs(visible[0] == '1' ? "ShadowVolumeRender" : "ShadowVolume"))
            << visible;
        EXPECT_GT(Count(FC_SHADOW_POLYS), 0) << visible;
    }
}

TEST_F(CWorldFrameRendererShadowsTest, TheShadowVariablesChooseWhichKindsCastVolumes)
{
    CStaticMesh* wall = WithVolume(MakeWorldMesh(vector3(-2, 0, 0)));
    CStaticModel* model = WithVolume(MakeModel(vector3(2, 0, 0)));
    CLight* light = MakeLight(vector3(0, 0, 5), 100.0f, color4(1, 1, 1, 1));
    struct Case
    {
        const char *world, *character, *nonCharacter;
        bool wallCasts, modelCasts;
    } cases[] = {
        {"0", "1", "1", false, true},
        {"1", "0", "0", true, false},
        {"0", "0", "1", false, true},
        {"1", "1", "1", true, true},
    };
    for (const Case& c : cases)
    {
        SetVar("r_worldshadows", c.world);
        SetVar("r_charactershadows", c.character);
        SetVar("r_noncharactershadows", c.nonCharacter);
        for (auto [object, casts] :
             {std::pair<CMeshObject*, bool>{wall, c.wallCasts}, {model, c.modelCasts}})
        {
            BeginScene({object});
            renderer.RenderShadowVolume(object->GetMesh(0), light);
            EXPECT_EQ(Count(FC_SHADOW_POLYS) > 0, casts) << c.world << c.character << c.nonCharacter
                                                         << (object == wall ? " wall" : " model");
        }
    }
}

TEST_F(CWorldFrameRendererShadowsTest, CastersOutOfViewCountOnlyWhenTheirVolumeReachesIt)
{
    // The camera at (0, 0, 10) looks down -z; the caster stands beside it, out of view.
    CStaticModel* caster = WithVolume(MakeModel(vector3(30, 0, 10)));
    CMesh* mesh = caster->GetMesh(0);
    const CFrustum& frustum = camera.GetFrustum();
    ASSERT_FALSE(frustum.IsBoxVisible(caster->GetWorldBBox()));
    // A light to its right throws the shadow across the view; one to its left away from it.
    CLight* across = MakeLight(vector3(60, 0, 20), 100.0f, color4(1, 1, 1, 1));
    CLight* away = MakeLight(vector3(0, 0, 10), 100.0f, color4(1, 1, 1, 1));
    EXPECT_TRUE(CWorldFrameRenderer::IsShadowVolumeVisible(mesh, across, frustum));
    EXPECT_FALSE(CWorldFrameRenderer::IsShadowVolumeVisible(mesh, away, frustum));
    EXPECT_TRUE(renderer.CastsIntoView(mesh, across, frustum, CBBox(), false));
    // A light whose origin is in view sees the caster only directly.
    CLight* inView = MakeLight(vector3(0, 0, -20), 100.0f, color4(1, 1, 1, 1));
    EXPECT_FALSE(renderer.CastsIntoView(mesh, inView, frustum, CBBox(), false));
    // The fog-of-war box: met by the volume's segments, not by the caster's box.
    const CBBox onTheWay(vector3(-5, -5, -5), vector3(5, 5, 5));
    const CBBox elsewhere(vector3(-5, 50, -5), vector3(5, 60, 5));
    EXPECT_TRUE(CWorldFrameRenderer::ShadowVolumeMeetsBox(mesh, across, onTheWay));
    EXPECT_FALSE(CWorldFrameRenderer::ShadowVolumeMeetsBox(mesh, across, elsewhere));
    EXPECT_TRUE(renderer.CastsIntoView(mesh, across, frustum, onTheWay, true));
    EXPECT_FALSE(renderer.CastsIntoView(mesh, across, frustum, elsewhere, true));
    // A disabled owner casts nothing.
    caster->enabled = 0;
    EXPECT_FALSE(renderer.CastsIntoView(mesh, across, frustum, CBBox(), false));
}

TEST_F(CWorldFrameRendererShadowsTest, TheDynamicMapDrawsCastersIntoTheFacesTheyReach)
{
    ASSERT_TRUE(RenderDeviceTest::CreateShadowMapTexture(device, 64));
    ASSERT_NE(device.GetShadowMapTexture(), nullptr);
    // Around the light on every side: all six faces, in every frame.
    CStaticMesh* around = MakeWorldMesh(vector3(0, 0, -20), 5.0f);
    // Only on the +x, +y, +z side of the light: three faces.
    CStaticMesh* corner = MakeWorldMesh(vector3(3, 3, -17), 1.0f);
    CLight* light = LinkedLight(vector3(0, 0, -20), {around});
    for (int frame = 0; frame < 2; ++frame)
    {
        BeginScene({around, light});
        Shadows(light);
        EXPECT_EQ(Count(FC_SHADOW_MAP_POLYS_REND), 6 * QUAD) << frame;
        EXPECT_EQ(renderer.GetShadowMapFace(), -1);
        EXPECT_EQ(device.GetRenderTarget(), nullptr);
        EXPECT_EQ(device.GetRenderTargetToRestore(), nullptr);
    }
    CLight* second = LinkedLight(vector3(0, 0, -20), {corner});
    BeginScene({corner, second});
    Shadows(second);
    EXPECT_EQ(Count(FC_SHADOW_MAP_POLYS_REND), 3 * QUAD);
    // Without casters of the map's kind nothing is drawn into it.
    corner->GetMesh(0)->shadowMode = SHADOW_NONE;
    BeginScene({corner, second});
    Shadows(second);
    EXPECT_EQ(Count(FC_SHADOW_MAP_POLYS_REND), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CWorldFrameRendererShadowsTest, APrecachedMapIsDrawnAgainOnlyWhenFlagged)
{
    SetVar("r_staticshadowmapsize", "64");
    ASSERT_TRUE(RenderDeviceTest::CreateStaticShadowMapTarget(device, 64));
    CStaticMesh* around = MakeWorldMesh(vector3(0, 0, -20), 5.0f);
    CLight* light = LinkedLight(vector3(0, 0, -20), {around});
    light->homeSector = &sector;
    light->precacheShadowMap = 1;
    light->shadowMapDirty = 1;
    // The first frame makes the map and draws it; the next finds it clean.
    BeginScene({around, light});
    Shadows(light);
    ASSERT_NE(light->GetShadowMap(), nullptr) << console.text;
    EXPECT_EQ(Count(FC_SHADOW_MAP_POLYS_REND), 6 * QUAD);
    BeginScene({around, light});
    Shadows(light);
    EXPECT_EQ(Count(FC_SHADOW_MAP_POLYS_REND), 0);
    light->shadowMapDirty = 1;
    BeginScene({around, light});
    Shadows(light);
    EXPECT_EQ(Count(FC_SHADOW_MAP_POLYS_REND), 6 * QUAD);
    EXPECT_EQ(light->shadowMapDirty, 0);
    BeginScene({around, light});
    Shadows(light);
    EXPECT_EQ(Count(FC_SHADOW_MAP_POLYS_REND), 0);
    EXPECT_EQ(device.GetRenderTarget(), nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CWorldFrameRendererShadowsTest, APortalLightPassesOnlyInsideItsPortalsVolume)
{
    // The volume shader as the data script makes it: every face behind the visible
    // surface inverts the stencil's lowest bit.
    portalShader = new CShader;
    portalShader->SetName("PortalLightVolume");
    ASSERT_TRUE(portalShader->BeginDefinition());
    CShaderTechnique* t = portalShader->BeginNewTechnique("volume", 1);
    ASSERT_NE(t, nullptr);
    t->BeginRenderPass(0);
    t->SetNumStages(0);
    t->SetVertexAttribSource(VAttrib_Position, VAttribSrc_Position);
    t->SetColorMask(false, false, false, false);
    t->SetDepthWriteEnable(false);
    t->SetDepthTestEnable(true);
    t->SetDepthFunc(GL_GEQUAL);
    t->SetCullMode(0);
    t->SetStencilEnable(true);
    t->SetStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
    t->SetStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    t->SetStencilMask(1);
    t->EndRenderPass();
    portalShader->EndTechnique();
    portalShader->EndDefinition();
    portalShader->SetActiveTechnique("volume");
    RenderDeviceTest::SetShadowShaders(device, volumeShader, mapShader, portalShader);

    // A wall at z = 0 behind a portal at z = 4, the light at z = 8: the light reaches the
    // wall in the square of half size 2 about its centre.
    CStaticMesh* wall = MakeWorldMesh(vector3(0, 0, 0), 5.0f);
    CLight* light = MakeLight(vector3(0, 0, 8), 100.0f, color4(1, 1, 1, 1));
    BeginScene({wall});
    Ambient();
    const vector3 portal[4] = {{-1, -1, 4}, {1, -1, 4}, {1, 1, 4}, {-1, 1, 4}};
    for (bool reversed : {false, true})
    {
        CPortalLight record;
        record.light = light;
        vector3 points[4];
        for (int i = 0; i < 4; ++i)
            points[i] = portal[reversed ? 3 - i : i];
        ASSERT_TRUE(record.SetClippedPolygon(4, points));
        renderer.RenderPortalLightShadows(&record, &sector, camera.GetFrustum(), CBBox(), false);
        auto stencil = [&](int x, int y)
        {
            GLint value = -1;
            glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_INT, &value);
            return value;
        };
        const int cx = device.GetWidth() / 2, cy = device.GetHeight() / 2;
        // World x = 1.5 is inside the lit square, x = 3.5 outside it, both on the wall.
        const int inside = cx + int(1.5f / (10.0f * 0.41421f * camera.aspect) * cx);
        const int outside = cx + int(3.5f / (10.0f * 0.41421f * camera.aspect) * cx);
        EXPECT_EQ(stencil(cx, cy), 0) << reversed;
        EXPECT_EQ(stencil(inside, cy), 0) << reversed;
        EXPECT_EQ(stencil(outside, cy), 1) << reversed;
        EXPECT_EQ(stencil(cx, device.GetHeight() - 5), 1) << reversed;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Without the shader the stencil stays cleared to 1 everywhere.
    RenderDeviceTest::SetShadowShaders(device, volumeShader, mapShader, nullptr);
    CPortalLight record;
    record.light = light;
    ASSERT_TRUE(record.SetClippedPolygon(4, portal));
    renderer.RenderPortalLightShadows(&record, &sector, camera.GetFrustum(), CBBox(), false);
    GLint value = -1;
    glReadPixels(device.GetWidth() / 2, device.GetHeight() / 2, 1, 1, GL_STENCIL_INDEX, GL_INT,
                 &value);
    EXPECT_EQ(value, 1);
}

// A portal light's linked casters: in the camera's sector a caster counts when the view
// sees its box or its volume; in another sector the portal's frustum must see its box
// and the view its volume. Casters without a shadow mode, disabled ones and models that
// do not cast shadows are left out.
TEST_F(CWorldFrameRendererShadowsTest, PortalLightCastersFollowTheirSectorsRules)
{
    CSector elsewhere;
    // The portal's frustum keeps x <= 10.
    auto portalRecord = [](CLight* light, CPortalLight& record)
    {
        record.light = light;
        record.frustum.AddPlane(CPlane(vector3(-1, 0, 0), 10.0f));
    };
    struct Case
    {
        vector3 caster, light;
        bool inCameraSector, inOtherSector;
    } cases[] = {
        {{0, 0, 0}, {60, 0, 20}, true, true},     // seen by both
        {{20, 0, -40}, {60, 0, 20}, true, false}, // in view, beside the portal
        {{30, 0, 10}, {60, 0, 20}, true, false},  // out of view, its volume across it
        {{0, 0, 30}, {0, 0, 20}, false, false},   // behind the eye, volume away from view
    };
    for (const Case& c : cases)
    {
        CStaticModel* model = WithVolume(MakeModel(c.caster));
        model->castShadows = 1;
        CLight* light = LinkedLight(c.light, {model});
        for (bool cameraHere : {true, false})
        {
            renderer.SetCameraSector(cameraHere ? &sector : &elsewhere);
            CPortalLight record;
            portalRecord(light, record);
            BeginScene({model});
            renderer.RenderPortalLightShadows(&record, &sector, camera.GetFrustum(), CBBox(),
                                              false);
            EXPECT_EQ(Count(FC_SHADOW_POLYS) > 0, cameraHere ? c.inCameraSector : c.inOtherSector)
                << c.caster.x << "," << c.caster.y << "," << c.caster.z << " camera here "
                << cameraHere;
        }
    }

    // The exclusions, for a caster both rules would draw.
    enum Change
    {
        NONE,
        NO_SHADOW_MODE,
        MAP_MODE,
        DISABLED,
        NOT_CASTING_MODEL,
    };
    const struct
    {
        Change change;
        bool drawn;
    } exclusions[] = {{NONE, true},
                      {NO_SHADOW_MODE, false},
                      {MAP_MODE, true},
                      {DISABLED, false},
                      {NOT_CASTING_MODEL, false}};
    renderer.SetCameraSector(&sector);
    for (const auto& e : exclusions)
    {
        CStaticModel* model = WithVolume(MakeModel(vector3(0, 0, 0)));
        model->castShadows = e.change == NOT_CASTING_MODEL ? 0 : 1;
        CMesh* mesh = model->GetMesh(0);
        if (e.change == NO_SHADOW_MODE)
            mesh->shadowMode = SHADOW_NONE;
        if (e.change == MAP_MODE)
            mesh->shadowMode = SHADOW_MAP;
        if (e.change == DISABLED)
            model->enabled = 0;
        CLight* light = LinkedLight(vector3(60, 0, 20), {model});
        CPortalLight record;
        portalRecord(light, record);
        BeginScene({model});
        renderer.RenderPortalLightShadows(&record, &sector, camera.GetFrustum(), CBBox(), false);
        EXPECT_EQ(Count(FC_SHADOW_POLYS) > 0, e.drawn) << int(e.change);
    }
    renderer.SetCameraSector(nullptr);
}
