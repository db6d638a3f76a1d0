// Skeletal models over Cal3D files written by Cal3D's own saver: the .cmdl grammar,
// animations, materials from .mat files or the Cal3D map, .cmp files, the hardware
// model's buffers and bounds, and saving where the files are read.
#include "SkeletalModelFixture.h"

#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/MeshHooks.h"
#include "gfx/SkinnedShadowVolume.h"
#include "gfx/VertexBuffer.h"
#include "script/ScriptSubsystem.h"

#include <cal3d/cal3d.h>

#include <cmath>

using SkeletalModels = SkeletalModelFixture;

TEST_F(SkeletalModels, CmdlGrammar)
{
    struct Case
    {
        const char* text;
        bool loads;
        const char* message;
    } cases[] = {
        {"# only a comment\n\n   \n\r\n  # indented\n", true, nullptr},
        {"scale=0.5\n", true, nullptr},
        {"scale\n", false, "SkeletalModelResource: Invalid syntax 'scale'.\n"},
        {"scale =\n", false, "SkeletalModelResource: Invalid syntax 'scale ='.\n"},
        {"scale 0.5\n", false, "SkeletalModelResource: Invalid syntax 'scale 0.5'.\n"},
        {"colour = red\n", true, "SkeletalModelResource: Invalid syntax 'red'.\n"},
        {"animation = walk.caf\nskeleton = body.csf\n", false,
         "SkeletalModelResource: Failed to load animation 'walk.caf'.\n"},
        {"skeleton = nothere.csf\n", false,
         "SkeletalModelResource: Failed to load skeleton 'nothere.csf'.\n"},
        {"skeleton = ..\\body.csf\n", false, "is outside the model's folder"},
        {"skeleton = body.csf\nmesh = body.cmf\nmaterial = none.crf\n", false,
         "SkeletalModelResource: Failed to load material 'none.crf'.\n"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string name = "m" + std::to_string(n++) + ".cmdl";
        CSkeletalModelResource* model = Load(name, c.text);
        EXPECT_EQ(model != nullptr, c.loads) << c.text << console.text;
        if (c.message)
        {
            EXPECT_NE(console.text.find(c.message), std::string::npos) << c.text << console.text;
        }
        if (model)
        {
            EXPECT_EQ(model->GetCoreModel()->getCoreMeshCount(), 0) << c.text;
            EXPECT_EQ(model->GetAnimationName(0), nullptr) << c.text;
        }
    }
    EXPECT_EQ(manager.LoadSkeletalModel(nullptr, "absent"), nullptr);
    EXPECT_NE(console.text.find("SkeletalModelResource: Failed to open '"), std::string::npos);
}

TEST_F(SkeletalModels, KeysValuesAndAnimations)
{
    struct Case
    {
        const char* line;
        int hardware;
        int ccw;
        float scale;
    } cases[] = {
        {"Hardware=1", 1, 1, 1.0f},           {"hardware = true", 0, 1, 1.0f},
        {"FRONTFACE_CCW = 0", 0, 0, 1.0f},    {"frontface_ccw = no", 0, 1, 1.0f},
        {"scale = 2.5 trailing", 0, 1, 2.5f},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string text =
            std::string("skeleton = body.csf\nmesh = body.cmf\n") + c.line + "\n";
        CSkeletalModelResource* model = Load("k" + std::to_string(n++) + ".cmdl", text);
        ASSERT_NE(model, nullptr) << c.line << console.text;
        EXPECT_EQ(model->hardware, c.hardware) << c.line;
        EXPECT_EQ(model->frontFaceCCW, c.ccw) << c.line;
        EXPECT_FLOAT_EQ(model->scale, c.scale) << c.line;
        EXPECT_EQ(model->GetHardwareModel() != nullptr, c.hardware == 1) << c.line;
    }

    CSkeletalModelResource* model =
        Load("anim.cmdl", "skeleton = body.csf\nanimation = walk.caf\ndefshader=Skin\n");
    ASSERT_NE(model, nullptr) << console.text;
    EXPECT_STREQ(model->GetAnimationName(0), "walk");
    EXPECT_EQ(model->GetAnimationId("WALK"), 0);
    EXPECT_EQ(model->GetAnimationId("run"), -1);
    EXPECT_DOUBLE_EQ(model->GetAnimationDuration(0), 1.5);
    EXPECT_DOUBLE_EQ(model->GetAnimationDuration(1), 0.0);
    EXPECT_STREQ(model->defaultShader, "Skin");
    EXPECT_EQ(model->GetBoneId("arm"), 1);
    EXPECT_EQ(model->GetBoneId(nullptr), -1);
}

TEST_F(SkeletalModels, MaterialsAndMeshProperties)
{
    // Without a .mat file: the Cal3D map's file name on layer 0, switched on.
    CSkeletalModelResource* model =
        Load("plain.cmdl", "skeleton = body.csf\nmesh = body.cmf\nmaterial = skin.crf\n");
    ASSERT_NE(model, nullptr) << console.text;
    ASSERT_EQ(model->GetNumMaterials(), 1);
    EXPECT_STREQ(model->GetMaterialName(0), "skin");
    EXPECT_EQ(model->GetMaterialName(-1), nullptr);
    const CTextureLayer* layer = model->EditMaterial(0)->GetTextureLayer(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->textureName, "skin.png");
    EXPECT_STREQ(layer->description, "Base Texture");
    EXPECT_TRUE(layer->enabled);
    // The Cal3D mesh has two sub-meshes; no .cmp file gives their defaults.
    ASSERT_EQ(model->GetMeshPropertyCount(), 1);
    EXPECT_STREQ(model->GetMeshProperties(0)->fileName, "body.cmp");
    EXPECT_EQ(model->GetMeshProperties(0)->GetSubMeshCount(), 2);
    EXPECT_EQ(model->GetMeshProperties(0)->shadowMode, 1);

    // A .cmp of count 0 leaves no sub-mesh records.
    CStoreBuffer cmp;
    cmp.WriteLong(0), cmp.WriteByte(1), cmp.WriteFloat(0.5f), cmp.WriteByte(0), cmp.WriteLong(0);
    dir.WriteFile("models/body.cmp", Bytes(cmp));
    model = Load("withcmp.cmdl", "skeleton = body.csf\nmesh = body.cmf\n");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetMeshProperties(0)->GetSubMeshCount(), 0);
    EXPECT_EQ(model->GetMeshProperties(0)->shadowMode, 0);
    EXPECT_FLOAT_EQ(model->GetMeshProperties(0)->transparency, 0.5f);
}

TEST_F(SkeletalModels, SaveWritesWhereLoadReadsAlsoInASubFolder)
{
    WriteFiles("people/");
    for (const char* p : {"", "people\\"})
    {
        const std::string prefix = p;
        const std::string name = prefix + "hero.cmdl";
        const std::string folder = prefix.empty() ? "models/" : "models/people/";
        dir.WriteFile(folder + "hero.cmdl",
                      "skeleton = body.csf\nmesh = body.cmf\nmaterial = skin.crf\n");
        auto* model =
            static_cast<CSkeletalModelResource*>(manager.LoadSkeletalModel(nullptr, name.c_str()));
        ASSERT_NE(model, nullptr) << console.text;
        model->EditMaterial(0)->SetTextureLayer(1, TK_Texture2D, "bump.png", "Normal Map", 0, 0, 0);
        model->GetMeshProperties(0)->transparent = 1;
        model->GetMeshProperties(0)->GetSubMesh(1)->fullBright = 1;
        ASSERT_TRUE(model->Save(nullptr));
        EXPECT_TRUE(dir.Exists(folder + "skin.mat")) << prefix;
        EXPECT_TRUE(dir.Exists(folder + "body.cmp")) << prefix;

        // A fresh load reads the edits back.
        ASSERT_TRUE(model->Load());
        ASSERT_EQ(model->GetNumMaterials(), 1);
        const CTextureLayer* layer = model->EditMaterial(0)->GetTextureLayer(1);
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->textureName, "bump.png") << prefix;
        EXPECT_EQ(model->GetMeshProperties(0)->transparent, 1) << prefix;
        ASSERT_EQ(model->GetMeshProperties(0)->GetSubMeshCount(), 2);
        EXPECT_EQ(model->GetMeshProperties(0)->GetSubMesh(1)->fullBright, 1) << prefix;
    }
    // The sub-folder's save left the root's files alone.
    EXPECT_FALSE(dir.Exists("models/people/../skin.mat.tmp"));
}

TEST_F(SkeletalModels, HardwareModelBuffersAndBounds)
{
    // Two sub-meshes of one quad each: the second is pushed 0.5 along Cal3D's z.
    CSkeletalModelResource* model =
        Load("hw.cmdl", "skeleton = body.csf\nmesh = body.cmf\nhardware = 1\n");
    ASSERT_NE(model, nullptr) << console.text;
    CalHardwareModel* hardware = model->GetHardwareModel();
    ASSERT_NE(hardware, nullptr);
    ASSERT_EQ(hardware->getHardwareMeshCount(), 2);
    ASSERT_NE(model->vertexBuffer, nullptr);
    EXPECT_EQ(model->vertexBuffer->GetFormat(), uint32_t(VF_GPU_SKINNED));
    EXPECT_EQ(model->vertexBuffer->GetVertexCount(), 8);
    EXPECT_EQ(model->indexBuffer->GetIndexCount(), 12);
    // Engine axes (x, z, -y): x 0..1, y 0..0.5, z -2..0.
    EXPECT_NEAR(model->bounds.min.x, 0, 1e-6);
    EXPECT_NEAR(model->bounds.max.x, 1, 1e-6);
    EXPECT_NEAR(model->bounds.min.y, 0, 1e-6);
    EXPECT_NEAR(model->bounds.max.y, 0.5, 1e-6);
    EXPECT_NEAR(model->bounds.min.z, -2, 1e-6);
    EXPECT_NEAR(model->bounds.max.z, 0, 1e-6);
    // The second hardware mesh's indices address its own vertices in the shared buffer.
    ASSERT_TRUE(hardware->selectHardwareMesh(1));
    const int base = hardware->getBaseVertexIndex();
    const int start = hardware->getStartIndex();
    EXPECT_EQ(base, 4);
    ASSERT_TRUE(model->indexBuffer->Lock(LOCK_READ));
    int smallest = 1 << 20;
    for (int i = start; i < start + 3 * hardware->getFaceCount(); ++i)
        smallest = std::min(smallest, int(model->indexBuffer->GetData()[i]));
    model->indexBuffer->Unlock();
    EXPECT_EQ(smallest, base);
    ASSERT_TRUE(model->vertexBuffer->Lock(LOCK_READ));
    EXPECT_NEAR(model->vertexBuffer->GetPosition(base).z, 0.5f, 1e-6); // as Cal3D gives it
    // Texture coordinates are flipped: (u, 1 - v).
    EXPECT_NEAR(model->vertexBuffer->GetTexCoord(2, 0).y, 0.0f, 1e-6);
    model->vertexBuffer->Unlock();
    EXPECT_EQ(model->GetMemorySize(), 8 * model->vertexBuffer->GetByteStride() + 12 * 2);
}

TEST_F(SkeletalModels, HardwareModelsTooLargeForTheBuffersAreRefused)
{
    struct Case
    {
        int quads, subMeshes;
        const char* message; // null: loads
    } cases[] = {
        // 12,500 quads: one sub-mesh of exactly the 50,000 vertices Cal3D's build takes.
        {12500, 1, nullptr},
        {12501, 1, "has a sub-mesh of 50004 vertices; the hardware model takes 50000"},
        // Three sub-meshes of 22,000 vertices: 66,000 in all, beyond 16-bit indices.
        {5500, 3, "needs 66000 vertices; 16-bit indices reach 65535"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string mesh = "big" + std::to_string(n) + ".cmf";
        ASSERT_TRUE(cal3dfiles::WriteMesh(dir.Join("models/" + mesh), c.quads, c.subMeshes));
        CSkeletalModelResource* model =
            Load("big" + std::to_string(n++) + ".cmdl",
                 "skeleton = body.csf\nmesh = " + mesh + "\nhardware = 1\n");
        EXPECT_EQ(model != nullptr, c.message == nullptr) << c.quads << console.text;
        if (c.message)
        {
            EXPECT_NE(console.text.find(c.message), std::string::npos) << console.text;
        }
        else if (model)
        {
            EXPECT_EQ(model->vertexBuffer->GetVertexCount(), 4 * c.quads * c.subMeshes);
            EXPECT_EQ(model->indexBuffer->GetIndexCount(), 6 * c.quads * c.subMeshes);
        }
    }
}

namespace
{
struct SkinnedOwner : CMeshOwner
{
    CSkinningSource* source = nullptr;
    vector3 GetWorldPosition() const override { return vector3(0, 0, 0); }
    void GetWorldMatrix(matrix4& out) const override { out.SetIdentity(); }
    quaternion GetWorldRotation() const override { return quaternion(0, 0, 0, 1); }
    CSkinningSource* GetSkinningSource() override { return source; }
};

using CShadowVolumeSkinnedCPUTest = SkeletalModels;
} // namespace

TEST_F(CShadowVolumeSkinnedCPUTest, PositionsMatchCal3DProcessorSkinning)
{
    // Corner 1 of each quad hangs on both bones, so the pose blends.
    CSkeletalModelResource* model =
        Load("posed.cmdl", "skeleton = body.csf\nmesh = body.cmf\nhardware = 1\n");
    ASSERT_NE(model, nullptr) << console.text;
    CalHardwareModel* hardware = model->GetHardwareModel();

    CHWSkinnedMesh mesh;
    SkinnedOwner owner;
    owner.source = model->GetSkinningSource();
    mesh.owner = &owner;
    mesh.SetBuffers(model->vertexBuffer, model->indexBuffer);
    const auto& pieces = hardware->getVectorHardwareMesh();
    for (int s = 0; s < 2; ++s)
    {
        auto* sub = static_cast<CHWSkinnedSubMesh*>(mesh.CreateSubMesh());
        sub->sharesBuffers = 1;
        for (size_t h = 0; h < pieces.size(); ++h)
            if (pieces[h].submeshId == s)
                sub->hardwareMeshes.Push(int32_t(h));
    }
    mesh.SetShadowMode(SHADOW_VOLUME);
    ASSERT_TRUE(mesh.CreateShadowVolume()) << console.text;
    auto* volume = dynamic_cast<CShadowVolumeSkinnedCPU*>(mesh.shadowVolume);
    ASSERT_NE(volume, nullptr) << console.text;
    ASSERT_EQ(volume->GetVertexCount(), 8);
    EXPECT_TRUE(volume->IsDirty());

    // The arm turned a quarter about z and moved; Cal3D skins the same pose itself.
    CalModel instance(model->GetCoreModel());
    ASSERT_TRUE(instance.attachMesh(0));
    CalSkeleton* skeleton = instance.getSkeleton();
    CalBone* arm = skeleton->getBone(1);
    arm->setRotation(CalQuaternion(0, 0, std::sin(0.3927f), std::cos(0.3927f)));
    arm->setTranslation(CalVector(0.25f, 1.0f, 0.5f));
    skeleton->calculateState();
    volume->SetSkeleton(skeleton);
    volume->Update(7, 0.1f);
    EXPECT_EQ(volume->GetSkeleton(), nullptr);
    EXPECT_FALSE(volume->IsDirty());
    EXPECT_EQ(volume->GetLastFrame(), 7);

    std::vector<float> expected;
    CalMesh* calMesh = instance.getMesh(0);
    for (int s = 0; s < 2; ++s)
    {
        CalSubmesh* sub = calMesh->getSubmesh(s);
        std::vector<float> positions(size_t(sub->getVertexCount()) * 3);
        instance.getPhysique()->calculateVertices(sub, positions.data());
        expected.insert(expected.end(), positions.begin(), positions.end());
    }
    // Each hardware vertex is a copy of one Cal3D vertex at the same bind position.
    ASSERT_TRUE(model->vertexBuffer->Lock(LOCK_READ));
    int matched = 0;
    for (int i = 0; i < volume->GetVertexCount(); ++i)
    {
        const vector3 bind = model->vertexBuffer->GetPosition(i);
        const vector3 skinned = volume->GetVertexPosition(i);
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 4; ++k)
            {
                CalCoreSubmesh* core = model->GetCoreModel()->getCoreMesh(0)->getCoreSubmesh(s);
                const CalVector& p = core->getVectorVertex()[size_t(k)].position;
                if (p.x != bind.x || p.y != bind.y || p.z != bind.z)
                    continue;
                const float* e = &expected[size_t(4 * s + k) * 3];
                EXPECT_NEAR(skinned.x, e[0], 1e-4) << i;
                EXPECT_NEAR(skinned.y, e[1], 1e-4) << i;
                EXPECT_NEAR(skinned.z, e[2], 1e-4) << i;
                ++matched;
            }
    }
    model->vertexBuffer->Unlock();
    EXPECT_EQ(matched, 8);
    // The arm's corners really moved.
    EXPECT_GT(std::fabs(volume->GetVertexPosition(2).x - 1.0f), 0.1f);

    // Same frame: nothing until marked dirty.
    const vector3 before = volume->GetVertexPosition(2);
    volume->Update(7, 0.1f);
    EXPECT_FLOAT_EQ(volume->GetAccumulatedTime(), 0.1f);
    volume->SetDirty();
    volume->Update(7, 0.1f); // no skeleton now: the bind pose
    EXPECT_FLOAT_EQ(volume->GetAccumulatedTime(), 0.1f);
    EXPECT_NE(volume->GetVertexPosition(2).x, before.x);
    // A mesh over shared buffers leaves its volume to whoever made it.
    mesh.shadowVolume = nullptr;
    volume->Release();
    delete volume;
    mesh.Clear();
}

TEST_F(CShadowVolumeSkinnedCPUTest, LightVerticesCollapseToTheOrigin)
{
    CSkeletalModelResource* model =
        Load("light.cmdl", "skeleton = body.csf\nmesh = body.cmf\nhardware = 1\n");
    ASSERT_NE(model, nullptr) << console.text;
    // Every weight of vertex 0 below 0.01.
    ASSERT_TRUE(model->vertexBuffer->Lock(LOCK_READ_WRITE));
    model->vertexBuffer->SetWeights(0, vector4(0.009f, 0.005f, 0, 0));
    model->vertexBuffer->Unlock();
    CHWSkinnedMesh mesh;
    SkinnedOwner owner;
    owner.source = model->GetSkinningSource();
    mesh.owner = &owner;
    mesh.SetBuffers(model->vertexBuffer, model->indexBuffer);
    auto* sub = static_cast<CHWSkinnedSubMesh*>(mesh.CreateSubMesh());
    sub->sharesBuffers = 1;
    sub->hardwareMeshes.Push(0);
    CMesh* meshes[] = {&mesh};
    ASSERT_TRUE(model->CreateShadowVolumes(meshes, 1));
    auto* volume = static_cast<CShadowVolumeSkinnedCPU*>(mesh.shadowVolume);
    ASSERT_NE(volume, nullptr);
    volume->Update(1, 0.0f);
    EXPECT_EQ(volume->GetVertexPosition(0).x, 0.0f);
    EXPECT_EQ(volume->GetVertexPosition(0).y, 0.0f);
    EXPECT_EQ(volume->GetVertexPosition(0).z, 0.0f);
    EXPECT_NE(volume->GetVertexPosition(1).x, 0.0f);
    EXPECT_GT(model->GetMemorySize(), 8 * model->vertexBuffer->GetByteStride() + 12 * 2);
    // A mesh that is not skinned gets no skinned volume.
    CMesh plain;
    CMesh* others[] = {&plain};
    CSkeletalModelResource* second =
        Load("light2.cmdl", "skeleton = body.csf\nmesh = body.cmf\nhardware = 1\n");
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->CreateShadowVolumes(others, 1));
    EXPECT_NE(console.text.find("Failed to create shadow volume for mesh\n"), std::string::npos);
    mesh.Clear();
}

namespace
{
// A shader the model's "defshader" names, defined by a script "CreateShader" with the
// layer the default material fills.
int DefineSkinShader(lua_State* L)
{
    CShader* shader = g_RenderDevice->GetShaderBeingDefined();
    if (!shader || std::string(lua_tostring(L, 1)) != "skinlit")
    {
        lua_pushinteger(L, 1);
        return 1;
    }
    shader->BeginDefinition();
    shader->SetTextureLayer(0, TK_Texture2D, "", "Base Texture", 0, 0, 0);
    shader->UseTextureLayer(0);
    CShaderTechnique* t = shader->BeginNewTechnique("draw", 1);
    if (t)
    {
        t->BeginRenderPass(0);
        t->EndRenderPass();
    }
    shader->EndTechnique();
    shader->SetActiveTechnique("draw");
    shader->EndDefinition();
    lua_pushinteger(L, 0);
    return 1;
}
} // namespace

TEST_F(SkeletalModels, WithoutAMatFileTheDefaultShaderTakesTheCal3DMap)
{
    CScriptSubsystem script;
    g_ScriptSubsystem = &script;
    ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
    CScriptSubsystem::SetPackageOpeners(none);
    CScriptSubsystem::debugAttachWaitMs = 0;
    script.Init();
    ASSERT_TRUE(script.InitVM("editor"));
    lua_register(script.GetState(), "CreateShader", DefineSkinShader);

    CSkeletalModelResource* model =
        Load("shaded.cmdl", "defshader = skinlit\nskeleton = body.csf\nmesh = body.cmf\n"
                            "material = skin.crf\n");
    ASSERT_NE(model, nullptr) << console.text;
    CMaterial* material = model->EditMaterial(0);
    ASSERT_NE(material->GetShader(), nullptr);
    EXPECT_STREQ(material->GetShader()->GetName(), "skinlit");
    const CTextureLayer* layer = material->GetTextureLayer(0);
    EXPECT_STREQ(layer->textureName, "skin.png");
    EXPECT_STREQ(layer->description, "Base Texture");
    EXPECT_TRUE(layer->enabled);

    // A default shader the scripts do not know leaves the plain Cal3D map layer.
    model = Load("unknown.cmdl", "defshader = nosuch\nskeleton = body.csf\nmesh = body.cmf\n"
                                 "material = skin.crf\n");
    ASSERT_NE(model, nullptr) << console.text;
    material = model->EditMaterial(0);
    EXPECT_EQ(material->GetShader(), nullptr);
    EXPECT_STREQ(material->GetTextureLayer(0)->textureName, "skin.png");
    EXPECT_TRUE(material->GetTextureLayer(0)->enabled);

    manager.DeleteAll();
    script.Shutdown();
    g_ScriptSubsystem = nullptr;
    CScriptSubsystem::debugAttachWaitMs = 1000;
}
