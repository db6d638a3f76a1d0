// Attachments that load, over a render device on the test window and an audio device on
// OpenAL's null output: a Cal3D model the test writes with its ".cmdl", a WAV the test
// writes. The model is loaded in the entity's load context (its auto-unload flag reaches
// the resource), takes the player-resources flag, and the clock is back afterwards; the
// WAV gives an audio object whose source id the script reads, and a named sound that a
// second attach under the same name refuses; a ".bbrd" file gives a billboard.
#include "../world/SkeletalFixture.h"
#include "ClientWorldFixture.h"

#include "audio/AudioDevice.h"
#include "audio/AudioSource.h"
#include "bindings/ClientAttachPackage.h"
#include "common/CmdHandler.h"
#include "gfx/RenderDevice.h"
#include "gfx/TextureFactory.h"
#include "misc/ModelResource.h"
#include "misc/ObjectResource.h"
#include "misc/StaticModelResource.h"
#include "gfx/ShadowVolume.h"
#include "world/Billboard.h"
#include "world/WorldRenderable.h"
#include "world/CameraObject.h"
#include "world/Model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{
// A 44-byte-header WAV of 0.1 s of 16-bit mono silence at 22050 Hz.
std::string SilentWav()
{
    const uint32_t bytes = 2205 * 2;
    std::string s = "RIFF";
    auto put = [&s](uint32_t v, int n)
    {
        for (int k = 0; k < n; ++k)
            s += char((v >> (8 * k)) & 0xFF);
    };
    put(36 + bytes, 4);
    s += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(22050, 4);
    put(22050 * 2, 4);
    put(2, 2);
    put(16, 2);
    s += "data";
    put(bytes, 4);
    return s + std::string(bytes, '\0');
}

// A closed tetrahedron that casts a shadow volume: one mesh, one sub-mesh, no material.
CSMDLMesh* TetraMesh()
{
    auto* mesh = new CSMDLMesh;
    const float p[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const uint16_t idx[12] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    mesh->vertexCount = 4;
    mesh->indexCount = 12;
    mesh->positions = new float[12];
    mesh->texCoords = new float[8]();
    mesh->indices = new uint16_t[12];
    std::copy(p, p + 12, mesh->positions);
    std::copy(idx, idx + 12, mesh->indices);
    CMDLSubMesh* sub = mesh->CreateSubMesh();
    sub->materialIndex = -1;
    sub->indexCount = 12;
    sub->indices = new uint16_t[12];
    std::copy(idx, idx + 12, sub->indices);
    for (int c = 0; c < 3; ++c)
    {
        mesh->boundsMin[c] = 0;
        mesh->boundsMax[c] = 1;
    }
    mesh->shadowMode = 1;
    return mesh;
}

struct Ignore : CCmdHandler
{
    void ExecCommand(int, Params*) override {}
};

class ClientAttachLoads : public ClientWorldTest
{
protected:
    ClientAttachLoads()
    {
        for (const char* name :
             {"genlods", "releaselods", "shadowsflagchanged", "shadowmapsizechanged",
              "lightingdetailchanged", "lightmappingchanged", "downsizeimgchanged",
              "compressimgchanged", "vidreschanged"})
            core.cmdSystem.AddCommand(name, 0, &ignore);
        Set("engine", "game");
        Set("vid_fullscreen", "0");
        Set("vid_res", "640x480");
        Set("img_compress", "0");
        resources.Init();
        // The device's default font.
        dir.MakeDir("textures");
        std::ifstream font(std::string(TNH_SOURCE_DIR) + "/data/textures/font_game.tga",
                           std::ios::binary);
        dir.WriteFile("textures/font_game.tga", std::string((std::istreambuf_iterator<char>(font)),
                                                            std::istreambuf_iterator<char>()));
        deviceUp = device.Init();
        EXPECT_TRUE(deviceUp) << console.text;
        g_RenderDevice = &device;
        RegisterTextureResources(&resources);
        InstallModelResourceFactories(&resources);
        InstallObjectResourceFactory(&resources);
        Set("gl_texturefilter", "Bilinear");
        g_AudioDevice = &audio;
        audioUp = audio.Init();
        EXPECT_TRUE(audioUp) << console.text;

        dir.MakeDir("models");
        dir.MakeDir("sounds");
        EXPECT_TRUE(skeletalfixture::WriteAll(dir.Join("models/"), 2));
        dir.WriteFile("models/body.cmdl", skeletalfixture::CmdlText(false));
        dir.WriteFile("sounds/tone.wav", SilentWav());
        EXPECT_EQ(Number("lCL_EntCreate(0, 'host')"), 6001);
    }
    ~ClientAttachLoads() override
    {
        // The world holds the models and sources: it goes before the devices.
        client.CloseMap();
        g_PlayerResourcesFlag = 0;
        if (audioUp)
            audio.Shutdown();
        g_AudioDevice = nullptr;
        if (deviceUp)
            device.Shutdown();
        resources.DeleteAll();
        RemoveModelResourceFactories(&resources);
        RemoveObjectResourceFactory(&resources);
        UnregisterTextureResources(&resources);
        g_RenderDevice = nullptr;
        resources.Shutdown();
    }
    void Set(const char* name, const char* value)
    {
        if (core.varSystem.FindVar(name))
            core.varSystem.ForceSetVar(name, value);
        else
            core.varSystem.CreateVar(name, value, 0, nullptr);
    }

    Ignore ignore;
    CRenderDevice device;
    CAudioDevice audio;
    bool deviceUp = false;
    bool audioUp = false;
};

TEST_F(ClientAttachLoads, AModelLoadsInTheEntitysContext)
{
    ASSERT_TRUE(deviceUp);
    ASSERT_EQ(Run("lCL_EntSetAutoUnloadResources(6001, false) lCL_EntSetPlayerResourcesFlag(true)"),
              "");
    console.text.clear();
    const int id = int(Number("lCL_EntAttachSkeletalModel(6001, 'body', 'body')"));
    ASSERT_NE(id, 0) << console.text;
    CModel* model = GetClientScriptModel(6001, "body");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetID(), id);
    EXPECT_EQ(model->GetType(), WorldObj_SkeletalModel);
    EXPECT_EQ(model->playerResource, 1);
    ASSERT_NE(model->modelResource, nullptr);
    EXPECT_EQ(model->modelResource->unloadWhenUnreferenced, 0) << "loaded with the entity's flag";
    EXPECT_EQ(resources.unloadDefault, 1);
    EXPECT_EQ(timer.pauseDepth, 0);
    EXPECT_EQ(Number("lCL_EntAttachSkeletalModel(6001, 'nosuch', 'other')"), 0);
    EXPECT_NE(console.text.find("Couldn't load model: 'nosuch'\n"), std::string::npos);
    EXPECT_EQ(timer.pauseDepth, 0);
    // A second attach of the same file under a taken name: 0 without a word.
    console.text.clear();
    EXPECT_EQ(Number("lCL_EntAttachSkeletalModel(6001, 'body', 'body')"), 0);
    EXPECT_EQ(console.text, "");
}

TEST_F(ClientAttachLoads, AWavGivesAnAudioObjectAndANamedSound)
{
    ASSERT_TRUE(audioUp);
    const int id = int(Number("lCL_EntAttachAudioObject(6001, 'tone.wav', 'hum')"));
    ASSERT_NE(id, 0) << console.text;
    CAudioObject* object = GetClientScriptAudioObject(6001, "hum");
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->source, nullptr);
    EXPECT_EQ(object->source->worldObject, Entity(6001));
    EXPECT_EQ(object->attachment, Entity(6001)->FindObject("hum"));
    EXPECT_EQ(Number("lCL_EntGetAttSoundId(6001, 'hum')"), object->source->id);
    EXPECT_NE(object->source->id, 0);
    EXPECT_EQ(timer.pauseDepth, 0);

    console.text.clear();
    const int sound = int(Number("lCL_EntAttachSound(6001, 'tone.wav', 'beep')"));
    EXPECT_NE(sound, 0) << console.text;
    EXPECT_EQ(GetClientScriptSound(6001, "beep")->id, sound);
    EXPECT_EQ(Number("lCL_EntAttachSound(6001, 'tone.wav', 'beep')"), 0);
    EXPECT_EQ(console.text, "Couldn't load 'tone.wav'\n");
    EXPECT_EQ(timer.pauseDepth, 0);

    // Detaching clears the object's link back to its record.
    ASSERT_EQ(Run("lCL_EntSetAttObjCleanup(6001, 'hum', false) lCL_EntDetachObject(6001, 'hum')"),
              "");
    EXPECT_EQ(object->attachment, nullptr);
}
// A ".bbrd" file in a sub-folder of objectsdir: the billboard takes the world's name and
// id, not the stored ones, and the file's record; a file cut short is refused with the
// message and leaves no billboard.
TEST_F(ClientAttachLoads, ABillboardFileAttachesUnderTheWorldsName)
{
    ASSERT_TRUE(deviceUp);
    dir.MakeDir("objects");
    dir.MakeDir("objects/fx");
    CBillboard saved;
    saved.SetName("stored");
    saved.size = vector2(3, 4);
    saved.id = 777;
    ASSERT_TRUE(saved.SaveFile("fx\\spark")) << console.text;
    dir.WriteFile("objects/cut.bbrd", std::string("cut\0\1", 5));
    auto* world = static_cast<CWorldRenderable*>(client.GetWorld());
    const int boards = world->billboards.GetCount();

    const int id = int(Number("lCL_EntAttachBillboard(6001, 'fx\\\\spark.bbrd', 'glow')"));
    ASSERT_NE(id, 0) << console.text;
    CWorldObject* board = GetClientScriptAttachedObject(6001, "glow", WorldObj_Billboard);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetID(), id);
    EXPECT_NE(id, 777);
    EXPECT_EQ(std::string(board->GetName()).rfind("billboard", 0), 0u) << board->GetName();
    EXPECT_EQ(static_cast<CBillboard*>(board)->size.x, 3.0f);
    ASSERT_NE(board->objectResource, nullptr) << "the billboard holds its file's resource";
    EXPECT_EQ(board->objectResource->refCount, 1);
    EXPECT_EQ(world->billboards.GetCount(), boards + 1);
    EXPECT_EQ(timer.pauseDepth, 0);

    console.text.clear();
    EXPECT_EQ(Number("lCL_EntAttachBillboard(6001, 'cut', 'bad')"), 0);
    EXPECT_EQ(console.text, "Couldn't load billboard: 'cut'\n");
    EXPECT_EQ(world->billboards.GetCount(), boards + 1);
    EXPECT_EQ(Number("lCL_EntIsAttached(6001, 'bad')"), 0);
    EXPECT_EQ(timer.pauseDepth, 0);
}
// The force flag waits through a skeletal attach and reaches the next static model, whose
// mesh then casts its shadow volume on the CPU; the attach after that sees it cleared.
TEST_F(ClientAttachLoads, TheForceCpuShadowVolumeFlagReachesTheNextStaticModel)
{
    ASSERT_TRUE(deviceUp);
    CStaticModelResource written;
    written.meshes.Push(TetraMesh());
    written.loaded = 1;
    ASSERT_TRUE(written.Save(dir.EngineJoin("models\\prop.smdl").c_str())) << console.text;
    ASSERT_EQ(Run("lCL_SetForceCPUShadowVolumeFlag()"), "");
    ASSERT_NE(Number("lCL_EntAttachSkeletalModel(6001, 'body', 'body')"), 0) << console.text;
    EXPECT_EQ(g_ForceCPUShadowVolumeFlag, 1);
    ASSERT_NE(Number("lCL_EntAttachStaticModel(6001, 'prop', 'prop')"), 0) << console.text;
    EXPECT_EQ(g_ForceCPUShadowVolumeFlag, 0);
    CModel* prop = GetClientScriptModel(6001, "prop");
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->GetType(), WorldObj_StaticModel);
    EXPECT_EQ(prop->cpuShadowVolume, 1);
    ASSERT_NE(prop->modelResource, nullptr);
    ASSERT_NE(prop->modelResource->GetMesh(0), nullptr);
    EXPECT_NE(dynamic_cast<CShadowVolumeCPU*>(prop->modelResource->GetMesh(0)->shadowVolume),
              nullptr);
    ASSERT_NE(Number("lCL_EntAttachStaticModel(6001, 'prop', 'again')"), 0);
    EXPECT_EQ(GetClientScriptModel(6001, "again")->cpuShadowVolume, 0);
    EXPECT_EQ(timer.pauseDepth, 0);
}
} // namespace
