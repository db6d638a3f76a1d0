// GPU-skinned meshes in the frame renderer's passes: a hardware-skinned skeletal model
// over its resource's shared buffers, drawn by its hardware meshes' index ranges without a
// shader and once per pass with the bones' transforms in the vertex program's local
// parameters with one; its stencil shadow volume skinned with the model's pose.
#include "../misc/ModelFixture.h"
#include "SkeletalFixture.h"

#include "common/Camera.h"
#include "common/Subsystem.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/SkinnedShadowVolume.h"
#include "gfx/Viewport.h"
#include "misc/SkeletalModelResource.h"
#include "world/FrameRenderer.h"
#include "world/Light.h"
#include "world/Sector.h"
#include "world/SkeletalModel.h"

#include <algorithm>
#include <cal3d/cal3d.h>
#include <memory>
#include <vector>

namespace
{
int s_frame = 0;
int TestFrame()
{
    return s_frame;
}

class CWorldFrameRendererSkinnedTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(skeletalfixture::WriteAll(dir.Join("models/"), 2));
        dir.WriteFile("models/bodyhw.cmdl", skeletalfixture::CmdlText(true));
        SetVar("r_lightmapping", "0");
        resource =
            static_cast<CSkeletalModelResource*>(manager.LoadSkeletalModel(nullptr, "bodyhw"));
        ASSERT_NE(resource, nullptr) << console.text;
        model = std::make_unique<CSkeletalModel>();
        ASSERT_TRUE(model->CreateFromResource(resource)) << console.text;
        ASSERT_EQ(model->GetMeshCount(), 1);
        ASSERT_TRUE(model->GetMesh(0)->skinned);
        viewport.UpdatePixelRect(device.GetWidth(), device.GetHeight());
        device.SetViewport(&viewport);
        camera.SetPosition(vector3(0, 0, 10));
        sector.SetAmbientColor(color4(0.5f, 0.5f, 0.5f, 1));
        InstallFrameRenderer(&device, &renderer);
        FrameSettings& s = device.GetFrameSettings();
        s.queue = &renderer.GetMainQueue();
        s.lightingMode = LIGHTING_LIGHTS;
        s.finalStage = false;
    }
    void TearDown() override
    {
        InstallFrameRenderer(&device, nullptr);
        device.SetViewport(nullptr);
        model.reset();
        ModelFixture::TearDown();
    }
    void Ambient()
    {
        ASSERT_TRUE(device.BeginFrame(0));
        device.SetCameraMatrices(&camera);
        CRenderQueue& queue = renderer.GetMainQueue();
        queue.Reset();
        queue.BeginGroup(&sector);
        ASSERT_TRUE(queue.Collect(model.get(), false));
        renderer.RenderAmbientPass(&sector);
    }
    int Faces() const
    {
        CalHardwareModel* hw = resource->GetHardwareModel();
        int faces = 0;
        for (int i = 0; i < hw->getHardwareMeshCount(); ++i)
        {
            hw->selectHardwareMesh(i);
            faces += hw->getFaceCount();
        }
        return faces;
    }

    CSkeletalModelResource* resource = nullptr;
    std::unique_ptr<CSkeletalModel> model;
    CViewport viewport;
    CCamera camera{"test"};
    CSector sector;
    CWorldFrameRenderer renderer;
};
} // namespace

TEST_F(CWorldFrameRendererSkinnedTest, HardwareMeshesAreDrawnByTheirRangesWithAndWithoutAShader)
{
    const int faces = Faces();
    ASSERT_GT(faces, 0);
    Ambient();
    EXPECT_EQ(device.GetCounters().Get(FC_AMB_POLYS), faces);
    EXPECT_EQ(device.GetCounters().Get(FC_MESH_POLYS_VIS), faces);

    CSubMesh* sub = model->GetMesh(0)->GetSubMesh(0);
    auto* shader = new CShader;
    shader->SetName("skinned");
    shader->material = &sub->material;
    sub->material.ReleaseLayer(0);
    delete sub->material.shader;
    sub->material.shader = shader;
    ASSERT_TRUE(shader->BeginDefinition());
    CShaderTechnique* t = shader->BeginNewTechnique("ambient", 2);
    ASSERT_NE(t, nullptr);
    for (int p = 0; p < 2; ++p)
    {
        t->BeginRenderPass(p);
        t->SetVertexAttribSource(VAttrib_Position, VAttribSrc_Position);
        t->EndRenderPass();
    }
    shader->EndTechnique();
    shader->EndDefinition();
    ASSERT_TRUE(shader->SetAmbientTechnique("ambient"));
    std::vector<std::string> calls;
    {
        GLRecorder recorder;
        Ambient();
        calls = recorder.Take();
    }
    // Two passes of every hardware mesh, counted once per pass.
    EXPECT_EQ(device.GetCounters().Get(FC_AMB_POLYS), 2 * faces);
    EXPECT_EQ(device.GetCounters().Get(FC_MESH_POLYS_VIS), faces);
    // Each pass hands every bone's three rows to the vertex program from parameter 9 on.
    CalHardwareModel* hw = resource->GetHardwareModel();
    int rows = 0;
    for (int i = 0; i < hw->getHardwareMeshCount(); ++i)
    {
        hw->selectHardwareMesh(i);
        rows += 2 * 3 * hw->getBoneCount();
    }
    const auto parameters = std::count_if(
        calls.begin(), calls.end(),
        [](const std::string& c) { return c.rfind("ProgramLocalParameter4fvARB(34336,", 0) == 0; });
    EXPECT_EQ(parameters, rows);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ProgramLocalParameter4fvARB(34336,9,p)"),
              calls.end());
}

TEST_F(CWorldFrameRendererSkinnedTest, TheShadowVolumeIsSkinnedWithTheModelsPose)
{
    CMesh* mesh = model->GetMesh(0);
    auto* volume = dynamic_cast<CShadowVolumeSkinnedCPU*>(mesh->shadowVolume);
    ASSERT_NE(volume, nullptr);
    ASSERT_GT(volume->GetVertexCount(), 0);
    auto* shader = new CShader;
    shader->SetName("ShadowVolume");
    ASSERT_TRUE(shader->BeginDefinition());
    for (const char* name : {"ShadowVolume", "HWSkinnedModelShadowVolume"})
    {
        CShaderTechnique* t = shader->BeginNewTechnique(name, 1);
        ASSERT_NE(t, nullptr);
        t->BeginRenderPass(0);
        t->SetNumStages(0);
        t->SetVertexAttribSource(VAttrib_Position, VAttribSrc_Position);
        t->EndRenderPass();
        shader->EndTechnique();
    }
    shader->EndDefinition();
    RenderDeviceTest::SetShadowShaders(device, shader, nullptr, nullptr);
    SetFrameCountSource(TestFrame);
    SetVar("r_rendershadowvols", "0");
    SetVar("r_charactershadows", "1");
    CPointLight light;
    light.SetPosition(vector3(0.5f, 1.0f, 5.0f));
    light.SetRange(100.0f, false);

    auto shadow = [&](int frame)
    {
        s_frame = frame;
        EXPECT_TRUE(device.BeginFrame(0));
        device.SetCameraMatrices(&camera);
        renderer.RenderShadowVolume(mesh, &light);
        std::vector<vector3> positions;
        for (int i = 0; i < volume->GetVertexCount(); ++i)
            positions.push_back(volume->GetVertexPosition(i));
        return positions;
    };
    // The walk's first instant is the bind pose.
    ASSERT_TRUE(model->AnimBlendCycle(0, 1.0f, 0.0f));
    model->Update(1, 0.0f);
    const std::vector<vector3> bind = shadow(1);
    EXPECT_GT(device.GetCounters().Get(FC_SHADOW_POLYS), 0);
    EXPECT_TRUE(shader->currentTechnique == shader->FindTechnique("HWSkinnedModelShadowVolume"));

    // Half-way through the walk the root has moved along x and the arm has turned: the
    // vertices on the root alone move by the root's translation, the others otherwise.
    model->Update(2, 0.5f);
    const std::vector<vector3> posed = shadow(2);
    EXPECT_GT(device.GetCounters().Get(FC_SHADOW_POLYS), 0);
    CalBone* root = model->GetSkeleton()->getBone(0);
    const CalVector shift = root->getTranslationBoneSpace();
    ASSERT_GT(std::fabs(shift.x), 0.1f) << "the pose moves the root";
    int byRoot = 0, otherwise = 0;
    for (size_t i = 0; i < bind.size(); ++i)
    {
        const vector3 d = posed[i] - bind[i];
        if (std::fabs(d.x - shift.x) < 1e-4f && std::fabs(d.y - shift.y) < 1e-4f &&
            std::fabs(d.z - shift.z) < 1e-4f)
            ++byRoot;
        else
            ++otherwise;
    }
    EXPECT_GT(byRoot, 0);
    EXPECT_GT(otherwise, 0);
    SetFrameCountSource(nullptr);
    RenderDeviceTest::SetShadowShaders(device, nullptr, nullptr, nullptr);
    delete shader;
}
