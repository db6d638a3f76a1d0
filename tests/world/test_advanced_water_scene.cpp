// Advanced water in a scene on the test window (Xvfb and Mesa): a surface at y = 0 with a
// red quad below it and a blue quad above it, both in the main queue and in the world's
// sector. The refraction pass renders the box-limited queue into its texture, the
// reflection pass the scene through the mirrored camera into the other; read back, each
// holds the colour of its side of the plane only. The passes see their own frame
// settings and clip plane 0, and leave the device as they found it.
#include "FramePassFixture.h"

#include "common/ResourceManager.h"
#include "gfx/RenderTarget.h"
#include "gfx/TextureFactory.h"
#include "world/AdvancedWater.h"
#include "SectorWorld.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr int RT_SIZE = 64;

// What the frame renderer was asked to draw, and the device's state at that moment.
class RecordingRenderer : public CWorldFrameRenderer
{
public:
    struct Call
    {
        bool inBox = false;
        FrameSettings settings;
        CCamera* deviceCamera = nullptr;
        std::string deviceCameraName;
        CRenderTarget* target = nullptr;
        bool clipPlane = false;
        double plane[4] = {};
    };
    void RenderScene(CCamera* cam) override
    {
        Record(false);
        CWorldFrameRenderer::RenderScene(cam);
    }
    void RenderQueueInBox(const CBBox& box) override
    {
        Record(true);
        CWorldFrameRenderer::RenderQueueInBox(box);
    }
    std::vector<Call> calls;

private:
    void Record(bool inBox)
    {
        Call c;
        c.inBox = inBox;
        c.settings = g_RenderDevice->GetFrameSettings();
        c.deviceCamera = g_RenderDevice->GetCamera();
        if (c.deviceCamera)
            c.deviceCameraName = c.deviceCamera->GetName();
        c.target = g_RenderDevice->GetRenderTarget();
        c.clipPlane = glIsEnabled(GL_CLIP_PLANE0) == GL_TRUE;
        glGetClipPlane(GL_CLIP_PLANE0, c.plane);
        calls.push_back(c);
    }
};

struct Counts
{
    int red = 0, blue = 0;
};

// The texture's pixels read back: how many are mostly red and how many mostly blue.
Counts ReadBack(const CTexture* texture)
{
    std::vector<unsigned char> p(size_t(RT_SIZE) * RT_SIZE * 4);
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    Counts n;
    for (size_t i = 0; i < p.size(); i += 4)
    {
        if (p[i] > 200 && p[i + 1] < 50 && p[i + 2] < 50)
            ++n.red;
        if (p[i + 2] > 200 && p[i] < 50 && p[i + 1] < 50)
            ++n.blue;
    }
    return n;
}

class CAdvancedWaterScene : public FramePassFixture
{
protected:
    void SetUp() override
    {
        FramePassFixture::SetUp();
        if (HasFatalFailure())
            return;
        InstallFrameRenderer(&device, &recorder);
        device.GetFrameSettings().queue = &recorder.GetMainQueue();
        g_ResourceManager = &manager;
        RegisterTextureResources(&manager);
        RegisterRenderTextureResources(&manager);
        device.CreateBuiltinShaders();
        SetVar("r_lighting", "0");
        room = world.CreateSector("room");
        CBBox box(vector3(-100, -100, -100), vector3(100, 100, 100));
        ASSERT_TRUE(room->Init(&world, box, 1, 10));
        world.activeCamera = &camera;
        recorder.SetWorld(&world);

        for (CTexture2d* t : {&red, &blue})
        {
            const bool isRed = t == &red;
            const unsigned char texel[4] = {isRed ? (unsigned char)255 : (unsigned char)0, 0,
                                            isRed ? (unsigned char)0 : (unsigned char)255, 255};
            glGenTextures(1, &t->glName);
            glBindTexture(GL_TEXTURE_2D, t->glName);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
            t->target = GL_TEXTURE_2D;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        below = Quad(vector3(0, -2, 0), &red);
        above = Quad(vector3(0, 2, 0), &blue);

        refraction = RenderTexture("water_refraction");
        reflection = RenderTexture("water_reflection");
        ASSERT_TRUE(refraction && reflection);

        water = std::make_unique<CAdvancedWater>();
        ASSERT_TRUE(water->CreateMesh());
        water->SetPosition(vector3(0, 0, 0));
        CShader* shader = new CShader;
        shader->material = &water->material;
        ASSERT_TRUE(shader->BeginDefinition());
        for (const char* name : {"water_low", "water_medium", "water_high"})
        {
            CShaderTechnique* t = shader->BeginNewTechnique(name, 1);
            ASSERT_NE(t, nullptr);
            t->BeginRenderPass(0);
            t->SetNumStages(0);
            t->EndRenderPass();
            shader->EndTechnique();
        }
        shader->EndDefinition();
        water->material.shader = shader;
        water->refractionTexture = refraction;
        water->reflectionTexture = reflection;
        // White ambient colours, so that the textures show the quads' own colours.
        water->refrBaseRenderColor = water->reflBaseRenderColor = color4(1, 1, 1, 1);
        water->waterDetails = &detail;
        water->updateFrequency = &freq;
        water->occlusionTest = &occlusion;
    }
    void TearDown() override
    {
        water.reset();
        for (CWorldObject* object : placed)
            world.RemoveFromSectors(object);
        device.SetRenderTarget(nullptr, true);
        InstallFrameRenderer(&device, nullptr);
        // Before the device goes: their targets are the device's.
        for (CRenderTexture* t : {refraction, reflection})
            if (t)
                manager.Release(t);
        for (CTexture2d* t : {&red, &blue})
            if (t->glName)
                glDeleteTextures(1, &t->glName);
        FramePassFixture::TearDown();
        manager.DeleteAll();
        UnregisterRenderTextureResources(&manager);
        UnregisterTextureResources(&manager);
        g_ResourceManager = nullptr;
    }
    CStaticMesh* Quad(const vector3& at, CTexture2d* texture)
    {
        CStaticMesh* mesh = MakeWorldMesh(at, 0.8f);
        mesh->GetMesh(0)->GetSubMesh(0)->material.layers[0].texture = texture;
        mesh->boundsMin = vector3(-0.8f, -0.8f, 0);
        mesh->boundsMax = vector3(0.8f, 0.8f, 0);
        world.InsertIntoSectors(mesh, room);
        placed.push_back(mesh);
        return mesh;
    }
    CRenderTexture* RenderTexture(const char* name)
    {
        auto* t = static_cast<CRenderTexture*>(
            manager.LoadRenderTexture2D(name, RT_SIZE, RT_SIZE, 0, 0, -1));
        if (t)
            t->GetRenderTarget()->SetClearColor(0, 0, 0, 1);
        return t;
    }
    void SetDetail(const char* value)
    {
        detailText = value;
        detail.value = detailText.data();
    }
    // The frame's scene: the main queue holds both quads, the device has the camera.
    void Frame()
    {
        ASSERT_TRUE(device.BeginFrame(0));
        device.SetCamera(&camera);
        device.SetCameraMatrices(&camera);
        CRenderQueue& queue = recorder.GetMainQueue();
        queue.Reset();
        queue.eyePosition = camera.GetEyePoint();
        queue.BeginGroup(room);
        ASSERT_TRUE(queue.Collect(below, false));
        ASSERT_TRUE(queue.Collect(above, false));
        queue.SortMeshesByDistance(camera.GetEyePoint(), queue.currentGroupIndex);
        recorder.calls.clear();
        water->Render();
    }

    RecordingRenderer recorder;
    CResourceManager manager;
    SectorWorld world{WORLD_CLIENT};
    CSector* room = nullptr;
    std::vector<CWorldObject*> placed;
    CTexture2d red, blue;
    CStaticMesh* below = nullptr;
    CStaticMesh* above = nullptr;
    CRenderTexture* refraction = nullptr;
    CRenderTexture* reflection = nullptr;
    std::unique_ptr<CAdvancedWater> water;
    std::string detailText = "2", freqText = "1", occlusionText = "0";
    CVar detail, freq, occlusion;

public:
    CAdvancedWaterScene()
    {
        detail.value = detailText.data();
        freq.value = freqText.data();
        occlusion.value = occlusionText.data();
    }
};
} // namespace

TEST_F(CAdvancedWaterScene, TexturesHoldTheSceneBelowAndAboveTheSurface)
{
    const FrameSettings before = device.GetFrameSettings();
    Frame();
    EXPECT_EQ(water->refractionPasses, 1);
    EXPECT_EQ(water->reflectionPasses, 1);

    const Counts refracted = ReadBack(refraction);
    EXPECT_GT(refracted.red, 0);
    EXPECT_EQ(refracted.blue, 0);
    const Counts reflected = ReadBack(reflection);
    EXPECT_GT(reflected.blue, 0);
    EXPECT_EQ(reflected.red, 0);

    // Everything the passes changed is back: settings, camera, target, clip plane.
    const FrameSettings& after = device.GetFrameSettings();
    EXPECT_EQ(after.queue, before.queue);
    EXPECT_EQ(after.lightingMode, before.lightingMode);
    EXPECT_EQ(after.renderSet, before.renderSet);
    EXPECT_EQ(after.occlusionQueries, before.occlusionQueries);
    EXPECT_EQ(after.mirrored, before.mirrored);
    EXPECT_EQ(after.tickMaterials, before.tickMaterials);
    EXPECT_EQ(after.measureDistances, before.measureDistances);
    EXPECT_FLOAT_EQ(after.cullDistanceScale, before.cullDistanceScale);
    EXPECT_FLOAT_EQ(after.ambientOverride[0], before.ambientOverride[0]);
    EXPECT_EQ(device.GetCamera(), &camera);
    EXPECT_EQ(device.GetRenderTarget(), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    // The surface's projective texture matrices too: a billboard or any fixed-function
    // drawing after it takes the identity for granted.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int unit = 0; unit < std::min(2, device.GetTextureUnitCount()); ++unit)
    {
        device.SetActiveTextureUnit(unit);
        float m[16] = {};
        glGetFloatv(GL_TEXTURE_MATRIX, m);
        EXPECT_THAT(m, ::testing::ElementsAreArray(identity)) << "unit " << unit;
    }
    device.SetActiveTextureUnit(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CAdvancedWaterScene, TheViewBeingDrawnGetsItsViewportBack)
{
    // A view in the window's left half: the passes' textures have viewports of their own.
    CViewport half;
    half.pixelWidth = device.GetWidth() / 2;
    half.pixelHeight = device.GetHeight();
    device.SetViewport(&half);
    Frame();
    EXPECT_EQ(water->refractionPasses + water->reflectionPasses, 2);
    GLint rect[4] = {};
    glGetIntegerv(GL_VIEWPORT, rect);
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[2], device.GetWidth() / 2);
    EXPECT_EQ(rect[3], device.GetHeight());
    EXPECT_EQ(device.GetViewport(), &half);
    device.SetViewport(&viewport);
}

TEST_F(CAdvancedWaterScene, EachPassRendersWithItsOwnSettingsAndClipPlane)
{
    water->refrCullDistScale = 0.25f;
    water->reflCullDistScale = 0.75f;
    water->refrBaseRenderColor = color4(0.5f, 0.5f, 0.5f, 1);
    Frame();
    ASSERT_EQ(recorder.calls.size(), 2u);

    const RecordingRenderer::Call& refr = recorder.calls[0];
    EXPECT_TRUE(refr.inBox);
    EXPECT_EQ(refr.settings.queue, &recorder.GetMainQueue());
    EXPECT_EQ(refr.settings.renderSet, 7);
    EXPECT_EQ(refr.settings.lightingMode, LIGHTING_NONE);
    EXPECT_FALSE(refr.settings.occlusionQueries);
    EXPECT_TRUE(refr.settings.occlusionCulling);
    EXPECT_FALSE(refr.settings.reflectionsEnabled || refr.settings.finalStage ||
                 refr.settings.tickMaterials || refr.settings.mirrored);
    EXPECT_FLOAT_EQ(refr.settings.cullDistanceScale, 0.25f);
    EXPECT_FLOAT_EQ(refr.settings.ambientOverride[0], 0.5f);
    EXPECT_EQ(refr.target, refraction->GetRenderTarget());
    EXPECT_EQ(refr.deviceCamera, &camera);
    EXPECT_TRUE(refr.clipPlane);
    // In the camera's eye space (no rotation): y <= 0.1 is kept.
    const double keepBelow[4] = {0, -1, 0, 0.1};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(refr.plane[i], keepBelow[i], 1e-5) << i;

    const RecordingRenderer::Call& refl = recorder.calls[1];
    EXPECT_FALSE(refl.inBox);
    ASSERT_NE(refl.settings.queue, nullptr);
    EXPECT_NE(refl.settings.queue, &recorder.GetMainQueue());
    EXPECT_EQ(refl.settings.renderSet, 7);
    EXPECT_EQ(refl.settings.lightingMode, LIGHTING_NONE);
    EXPECT_FALSE(refl.settings.occlusionQueries || refl.settings.occlusionCulling);
    EXPECT_TRUE(refl.settings.mirrored && refl.settings.globalObjects);
    EXPECT_FALSE(refl.settings.fogOfWarPass || refl.settings.measureDistances ||
                 refl.settings.finalStage || refl.settings.reflectionsEnabled);
    EXPECT_FLOAT_EQ(refl.settings.cullDistanceScale, 0.75f);
    EXPECT_EQ(refl.target, reflection->GetRenderTarget());
    EXPECT_NE(refl.deviceCamera, &camera);
    EXPECT_EQ(refl.deviceCameraName, "mirrored");
    EXPECT_TRUE(refl.clipPlane);
    // In the mirrored eye space (upside down): y >= -0.5 is kept.
    const double keepAbove[4] = {0, -1, 0, 0.5};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(refl.plane[i], keepAbove[i], 1e-4) << i;
    // Collection box: the 100 x 100 surface doubled, from 25 below up to 100 above.
    EXPECT_FLOAT_EQ(refl.settings.fogOfWarBox.min.x, -100.0f);
    EXPECT_FLOAT_EQ(refl.settings.fogOfWarBox.min.y, -50.0f);
    EXPECT_FLOAT_EQ(refl.settings.fogOfWarBox.max.y, 100.0f);
    EXPECT_FLOAT_EQ(refl.settings.fogOfWarBox.max.z, 100.0f);
}

TEST_F(CAdvancedWaterScene, EachDetailLevelRendersItsPassesAndDrawsItsTechnique)
{
    const struct
    {
        const char* detail;
        const char* technique;
        int refractions, reflections;
    } cases[] = {{"0", "water_low", 0, 0}, {"1", "water_medium", 1, 0}, {"2", "water_high", 1, 1}};
    for (const auto& c : cases)
    {
        SetDetail(c.detail);
        water->refractionPasses = water->reflectionPasses = 0;
        Frame();
        EXPECT_EQ(water->refractionPasses, c.refractions) << c.detail;
        EXPECT_EQ(water->reflectionPasses, c.reflections) << c.detail;
        CShader* shader = water->material.GetShader();
        EXPECT_EQ(shader->currentTechnique, shader->FindTechnique(c.technique)) << c.detail;
        EXPECT_EQ(water->drawnPolygons, 18) << c.detail;
        EXPECT_EQ(device.GetRenderTarget(), nullptr) << c.detail;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
