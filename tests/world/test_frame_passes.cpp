// The frame renderer's ambient pass, light assignment and lit pass on scenes the tests
// build: what each pass draws shows in the window's pixels and in the frame counters.
#include "FramePassFixture.h"

#include "common/Subsystem.h"

#include <algorithm>

namespace
{
// Each quad is two triangles.
constexpr int QUAD = 2;

class CWorldFrameRendererAmbientTest : public FramePassFixture
{
};

class CWorldFrameRendererLightsTest : public FramePassFixture
{
protected:
    // The lights that hold the mesh in their lit list this frame.
    int LightsLinking(CMesh* mesh)
    {
        int n = 0;
        for (CLight* light : lights)
            for (const MeshLightRecord* r = light->LitMeshes()->next; r != light->LitMeshes();
                 r = r->next)
                if (r->mesh == mesh)
                    ++n;
        return n;
    }
    void Assign()
    {
        const FrameSettings& s = device.GetFrameSettings();
        renderer.SetupLightsForDynamicLighting(camera.GetFrustum(), s.fogOfWarBox, false, false);
    }
};
} // namespace

TEST_F(CWorldFrameRendererAmbientTest, WorldAndModelMeshesTakeTheSectorsAmbientColour)
{
    // The world mesh on the left half of the view, the model on the right.
    CStaticMesh* floor = MakeWorldMesh(vector3(-2, 0, 0));
    CStaticModel* model = MakeModel(vector3(2, 0, 0));
    const int left = device.GetWidth() / 2 - 100, right = device.GetWidth() / 2 + 100;
    const int y = device.GetHeight() / 2;
    struct Case
    {
        int mode;
        int worldGrey, modelGrey;
    } cases[] = {
        // The model's colour is scaled by the sector's factor of 2.
        {LIGHTING_LIGHTS, 64, 128},
        // Lighting mode 0 takes the override for both, unscaled.
        {LIGHTING_NONE, 153, 153},
    };
    for (const Case& c : cases)
    {
        FrameSettings& s = device.GetFrameSettings();
        s.lightingMode = c.mode;
        for (float& v : s.ambientOverride)
            v = 0.6f;
        BeginScene({floor, model});
        Ambient();
        EXPECT_NEAR(PixelAt(left, y).g, c.worldGrey, 2) << "mode " << c.mode;
        EXPECT_NEAR(PixelAt(right, y).g, c.modelGrey, 2) << "mode " << c.mode;
        EXPECT_EQ(Count(FC_AMB_POLYS), 2 * QUAD);
        EXPECT_EQ(Count(FC_MESH_POLYS_VIS), 2 * QUAD);
        EXPECT_EQ(device.GetCounters().ambientPasses, 1);
    }
    // A new frame starts from zero.
    ASSERT_TRUE(device.BeginFrame(0));
    for (int c = 0; c < FRAME_COUNTER_COUNT; ++c)
        EXPECT_EQ(Count(FrameCounter(c)), 0) << g_FrameCounterLabels[c];
    EXPECT_EQ(device.GetCounters().ambientPasses, 0);
}

TEST_F(CWorldFrameRendererAmbientTest, OnlyUnlitAndFullBrightTogetherDrawWhite)
{
    struct Case
    {
        bool unlit, fullBright;
        int grey;
    } cases[] = {{true, true, 255}, {true, false, 64}, {false, true, 64}, {false, false, 64}};
    for (const Case& c : cases)
    {
        CStaticMesh* floor = MakeWorldMesh(vector3(0, 0, 0));
        CSubMesh* sub = floor->GetMesh(0)->GetSubMesh(0);
        sub->unlit = c.unlit;
        sub->fullBright = c.fullBright;
        BeginScene({floor});
        Ambient();
        const Pixel p = Centre();
        EXPECT_NEAR(p.r, c.grey, 2) << c.unlit << c.fullBright;
        EXPECT_NEAR(p.b, c.grey, 2) << c.unlit << c.fullBright;
        floor->enabled = 0;
        objects.back()->Reset();
        objects.pop_back();
    }
}

TEST_F(CWorldFrameRendererAmbientTest, LightMappingTakesModelMeshesToGLLights)
{
    CStaticMesh* floor = MakeWorldMesh(vector3(-2, 0, 0));
    CStaticModel* model = MakeModel(vector3(2, 0, 0));
    CLight* light = MakeLight(vector3(2, 0, 3), 100.0f, color4(1, 0, 0, 1));
    Run("r_lightmapping 1");
    ASSERT_EQ(Value("r_lightmapping"), "1");
    BeginScene({floor, model, light});
    Ambient();
    // The world mesh alone, in white.
    EXPECT_EQ(Count(FC_AMB_POLYS), QUAD);
    const int y = device.GetHeight() / 2;
    const int right = device.GetWidth() / 2 + 100;
    EXPECT_EQ(PixelAt(device.GetWidth() / 2 - 100, y).g, 255);
    EXPECT_EQ(PixelAt(right, y).r, 0);
    Lit();
    // The model, lit per vertex by the red light over the sector's ambient colour.
    EXPECT_EQ(Count(FC_LIT_POLYS), 0);
    EXPECT_EQ(Count(FC_MESH_POLYS_VIS), 2 * QUAD);
    const Pixel lit = PixelAt(right, y);
    EXPECT_GT(lit.r, 150);
    EXPECT_NEAR(lit.g, 64, 3);
    // No assignment happened under light maps.
    EXPECT_EQ(model->GetMesh(0)->lightList.count, 0);
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_FALSE);
}

TEST_F(CWorldFrameRendererAmbientTest, OccludedSubMeshesDrawDepthOnlyProxies)
{
    CStaticMesh* floor = MakeWorldMesh(vector3(0, 0, 0));
    OcclusionQuery* q = floor->GetMesh(0)->GetSubMesh(0)->occlusionQuery;
    ASSERT_NE(q, nullptr);
    // Seen with two samples at its last read, below the threshold of five.
    q->resultRead = true;
    q->lastResult = 2;
    BeginScene({floor});
    Ambient();
    EXPECT_EQ(Count(FC_AMB_POLYS), 0);
    EXPECT_EQ(Count(FC_AMB_FOR_OCCL_POLYS), QUAD);
    EXPECT_EQ(Count(FC_MESH_POLYS_VIS), QUAD);
    // Nothing of its colour reaches the window.
    EXPECT_EQ(Centre().g, 0);
    // The lit pass leaves it out and counts it as occluded.
    CLight* light = MakeLight(vector3(0, 0, 3), 100.0f, color4(1, 1, 1, 1));
    light->SelectLitList(&sector);
    light->SetLitListSector(&sector);
    light->AddLitMesh(floor->GetMesh(0));
    light->DeselectLitList();
    renderer.GetMainQueue().Collect(light, false);
    Lit();
    EXPECT_EQ(Count(FC_LIT_POLYS), 0);
    EXPECT_EQ(Count(FC_MESH_POLYS_OCC), QUAD);
    // With skip frames it is not drawn at all right after its query.
    Run("r_occludedskipframes 3");
    q->lastQueryFrame = GetEngineFrameCount();
    BeginScene({floor});
    Ambient();
    EXPECT_EQ(Count(FC_AMB_FOR_OCCL_POLYS), 0);
    EXPECT_EQ(Count(FC_MESH_POLYS_VIS), 0);
}

TEST_F(CWorldFrameRendererAmbientTest, FinalRenderOnlySubMeshesAreLeftToTheirStage)
{
    CStaticMesh* floor = MakeWorldMesh(vector3(0, 0, 0));
    floor->GetMesh(0)->GetSubMesh(0)->material.finalRenderOnly = 1;
    BeginScene({floor});
    Ambient();
    EXPECT_EQ(Count(FC_AMB_POLYS), 0);
    EXPECT_EQ(Centre().g, 0);
}

TEST_F(CWorldFrameRendererAmbientTest, MeshesBeyondTheirCullDistanceAreNotDrawn)
{
    CStaticMesh* floor = MakeWorldMesh(vector3(0, 0, 0));
    floor->cullDistance = 5.0f;
    BeginScene({floor});
    // Ten units from the eye.
    Ambient();
    EXPECT_EQ(Count(FC_AMB_POLYS), 0);
    floor->cullDistance = 20.0f;
    BeginScene({floor});
    Ambient();
    EXPECT_EQ(Count(FC_AMB_POLYS), QUAD);
    // A scale of the settings applies to every cull distance.
    device.GetFrameSettings().cullDistanceScale = 0.25f;
    BeginScene({floor});
    Ambient();
    EXPECT_EQ(Count(FC_AMB_POLYS), 0);
}

TEST_F(CWorldFrameRendererLightsTest, AModelMeshTakesTheTwoNearestOfThreeLights)
{
    CStaticModel* model = MakeModel(vector3(0, 0, 0));
    CMesh* mesh = model->GetMesh(0);
    // Collected farthest first, so that the nearer lights must replace it.
    CLight* far = MakeLight(vector3(0, 0, 40), 100.0f, color4(0.2f, 0, 0, 1));
    CLight* middle = MakeLight(vector3(0, 0, 20), 100.0f, color4(0, 0.2f, 0, 1));
    CLight* near = MakeLight(vector3(0, 0, 5), 100.0f, color4(0, 0, 0.2f, 1));
    BeginScene({model, far, middle, near});
    Ambient();
    Lit();
    // The slots hold the nearest two, and each draws the mesh once.
    ASSERT_EQ(mesh->lightList.count, 2);
    std::vector<CMeshLight*> held = {mesh->lightList.entries[0].light,
                                     mesh->lightList.entries[1].light};
    EXPECT_NE(std::find(held.begin(), held.end(), static_cast<CMeshLight*>(near)), held.end());
    EXPECT_NE(std::find(held.begin(), held.end(), static_cast<CMeshLight*>(middle)), held.end());
    EXPECT_EQ(Count(FC_LIT_POLYS), 2 * QUAD);
    // The fixed-function light adds the texture over the ambient 0.25 x 2.
    EXPECT_EQ(Centre().g, 255);
    // The lists go back to their free lists after drawing.
    EXPECT_EQ(LightsLinking(mesh), 0);
}

TEST_F(CWorldFrameRendererLightsTest, LightLimitsPerMesh)
{
    CStaticModel* model = MakeModel(vector3(0, 0, 0));
    CMesh* mesh = model->GetMesh(0);
    std::vector<CWorldObject*> content = {model};
    for (int i = 0; i < 10; ++i)
        content.push_back(MakeLight(vector3(float(i), 0, 5), 100.0f, color4(0.05f, 0, 0, 1)));
    struct Case
    {
        const char* limit;
        const char* lod;
        float eyeDistance;
        int expected;
    } cases[] = {
        {"2", "1", 100.0f, 2},
        {"5", "1", 100.0f, 5},
        // Beyond 450 units one light.
        {"5", "1", 451.0f * 451.0f, 1},
        {"5", "0", 451.0f * 451.0f, 5},
        {"5", "1", 449.0f * 449.0f, 5},
    };
    for (const Case& c : cases)
    {
        SetVar("r_maxlightspermodel", c.limit);
        SetVar("r_lightslod", c.lod);
        ASSERT_TRUE(device.BeginFrame(0));
        CRenderQueue& queue = renderer.GetMainQueue();
        queue.Reset();
        queue.BeginGroup(&sector);
        for (CWorldObject* o : content)
            queue.Collect(o, false);
        model->eyeDistance = c.eyeDistance;
        Assign();
        EXPECT_EQ(mesh->lightList.count, c.expected) << c.limit << " " << c.eyeDistance;
        EXPECT_EQ(LightsLinking(mesh), c.expected) << c.limit << " " << c.eyeDistance;
        for (CLight* light : lights)
            light->ClearFrameLists();
    }
}

// A configuration may set more lights than a mesh has slots.
class CWorldFrameRendererManyLightsTest : public CWorldFrameRendererLightsTest
{
protected:
    void Configure() override { SetVar("r_maxlightspermodel", "12"); }
};

TEST_F(CWorldFrameRendererManyLightsTest, MoreThanEightLightsPerModelCountAsEight)
{
    ASSERT_EQ(Value("r_maxlightspermodel"), "12");
    CStaticModel* model = MakeModel(vector3(0, 0, 0));
    std::vector<CWorldObject*> content = {model};
    for (int i = 0; i < 10; ++i)
        content.push_back(MakeLight(vector3(float(i), 0, 5), 100.0f, color4(0.05f, 0, 0, 1)));
    BeginScene(std::initializer_list<CWorldObject*>{});
    for (CWorldObject* o : content)
        renderer.GetMainQueue().Collect(o, false);
    Assign();
    EXPECT_EQ(model->GetMesh(0)->lightList.count, 8);
    EXPECT_EQ(LightsLinking(model->GetMesh(0)), 8);
    for (CLight* light : lights)
        light->ClearFrameLists();
    Lit();
    EXPECT_EQ(Count(FC_LIT_POLYS), 8 * QUAD);
}

TEST_F(CWorldFrameRendererLightsTest, ADynamicLightLightsOnlyTheMeshesAssignedToIt)
{
    CStaticMesh* floor = MakeWorldMesh(vector3(-2, 0, 0));
    CStaticModel* model = MakeModel(vector3(2, 0, 0));
    const int y = device.GetHeight() / 2;
    const int left = device.GetWidth() / 2 - 100, right = device.GetWidth() / 2 + 100;
    for (int linkage : {LIGHT_LINK_STATIC, LIGHT_LINK_DYNAMIC})
    {
        CLight* light = MakeLight(vector3(0, 0, 3), 100.0f, color4(1, 1, 1, 1), linkage);
        // Both link the world mesh; assignment gives each the model mesh.
        light->SelectLitList(&sector);
        light->SetLitListSector(&sector);
        light->AddLitMesh(floor->GetMesh(0));
        light->DeselectLitList();
        BeginScene({floor, model, light});
        Ambient();
        Lit();
        const bool dynamic = linkage == LIGHT_LINK_DYNAMIC;
        EXPECT_EQ(Count(FC_LIT_POLYS), dynamic ? QUAD : 2 * QUAD);
        EXPECT_EQ(PixelAt(left, y).g, dynamic ? 64 : 255);
        EXPECT_EQ(PixelAt(right, y).g, 255);
        light->ClearLitMeshes();
        lights.clear();
    }
}

TEST_F(CWorldFrameRendererLightsTest, UnlitSubMeshesAndShadersWithoutTheLitTechniqueTakeNoLight)
{
    CStaticModel* model = MakeModel(vector3(0, 0, 0));
    CSubMesh* sub = model->GetMesh(0)->GetSubMesh(0);
    CLight* light = MakeLight(vector3(0, 0, 3), 100.0f, color4(1, 1, 1, 1));
    sub->unlit = 1;
    BeginScene({model, light});
    Ambient();
    Lit();
    EXPECT_EQ(Count(FC_LIT_POLYS), 0);
    EXPECT_NEAR(Centre().g, 128, 2);

    // A shader with an ambient technique and no lit one draws in the ambient pass only.
    sub->unlit = 0;
    auto* shader = new CShader;
    shader->SetName("ambientonly");
    shader->material = &sub->material;
    sub->material.shader = shader;
    ASSERT_TRUE(shader->BeginDefinition());
    CShaderTechnique* t = shader->BeginNewTechnique("ambient", 1);
    ASSERT_NE(t, nullptr);
    t->BeginRenderPass(0);
    t->SetVertexAttribSource(VAttrib_Position, VAttribSrc_Position);
    t->SetNumStages(1);
    t->EndRenderPass();
    shader->EndTechnique();
    shader->EndDefinition();
    ASSERT_TRUE(shader->SetAmbientTechnique("ambient"));
    BeginScene({model, light});
    Ambient();
    EXPECT_EQ(Count(FC_AMB_POLYS), QUAD);
    Lit();
    EXPECT_EQ(Count(FC_LIT_POLYS), 0);
    // With a lit technique it is drawn once per pass.
    ASSERT_TRUE(shader->SetLitTechnique("ambient"));
    BeginScene({model, light});
    Ambient();
    Lit();
    EXPECT_EQ(Count(FC_LIT_POLYS), QUAD);
}

TEST_F(CWorldFrameRendererLightsTest, TheLightsConstantsDescribeItsRange)
{
    CStaticModel* model = MakeModel(vector3(0, 0, 0));
    CLight* light = MakeLight(vector3(0, 0, 3), 50.0f, color4(1, 0.5f, 0.25f, 1));
    BeginScene({model, light});
    Lit();
    const vector4 range = device.GetEngineConstant(EC_LIGHT_RANGE_AND_ATT);
    EXPECT_FLOAT_EQ(range.x, 1.0f / 50.0f);
    EXPECT_FLOAT_EQ(range.y, 50.0f);
    EXPECT_FLOAT_EQ(range.z, 1.0f / 2500.0f);
    EXPECT_FLOAT_EQ(range.w, 2500.0f / 16.0f);
    const vector4 diffuse = device.GetEngineConstant(EC_LIGHT_DIFF_COLOR);
    EXPECT_FLOAT_EQ(diffuse.y, 0.5f);
    const vector4 world = device.GetEngineConstant(EC_LIGHT_POS_WORLD_SPACE);
    EXPECT_FLOAT_EQ(world.z, 3.0f);
    // The default 256 shadow map of a precached light.
    EXPECT_FLOAT_EQ(device.GetEngineConstant(EC_SHADOW_MAP_PARAMS).x, 0.025f);
}

TEST_F(CWorldFrameRendererLightsTest, TheFixedFunctionLightKeepsToUnshadowedPixelsOnlyWithShadowsOn)
{
    CStaticModel* model = MakeModel(vector3(0, 0, 0));
    CLight* light = MakeLight(vector3(0, 0, 3), 100.0f, color4(1, 1, 1, 1));
    for (const char* shadows : {"1", "0"})
    {
        for (const char* name : {"r_worldshadows", "r_charactershadows", "r_noncharactershadows"})
            SetVar(name, shadows);
        BeginScene({model, light});
        std::vector<std::string> calls;
        {
            GLRecorder recorder;
            Lit();
            calls = recorder.Take();
        }
        auto has = [&](const std::string& prefix)
        {
            return std::any_of(calls.begin(), calls.end(),
                               [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
        };
        const bool on = shadows[0] == '1';
        EXPECT_EQ(Count(FC_LIT_POLYS), QUAD);
        // The stencil is cleared per light and tested for equality with 0.
        EXPECT_EQ(has("StencilFunc(514,0"), on) << shadows;
        EXPECT_EQ(has("Clear(1024)"), on) << shadows;
    }
}
