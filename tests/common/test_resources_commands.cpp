// The resource manager's console commands: each list's lines and totals, the statistics,
// the reload after an image setting changed and the unload of unreferenced resources.
#include "test_resources_kinds.h"

#include <string>

namespace
{
// Each test drives the manager through console command names and compares the printed text. Values
// a list should show are planted in the fakes' info fields, so expected sizes and totals follow
// from numbers visible in the test.
class ResourceCommandTest : public ResourceTest
{
protected:
    // Init runs once the ResourceTest part is built, and the destructor below runs before that
    // part is torn down, so the commands are unregistered while the base fixture still exists.
    ResourceCommandTest() { manager.Init(); }
    ~ResourceCommandTest() override { manager.UnregisterCommands(); }

    // What the command printed.
    std::string Run(const char* command)
    {
        // The console text accumulates, so it is cleared first; otherwise a test that runs several
        // commands would see earlier output in front of the new one.
        console.text.clear();
        core.Run(command);
        return console.text;
    }
};
} // namespace

TEST_F(ResourceCommandTest, EmptyListsPrintTheirTotals)
{
    // Outputs are compared whole, so line order, wording and the final newline all count. The last
    // three commands must print nothing at all.
    struct
    {
        const char* command;
        const char* output;
    } cases[] = {
        {"texturelist", "0 textures\n0 texels (not including mipmaps)\n0 KB memory used\n"},
        {"fontlist", "0 fonts\n"},
        {"soundlist", "0 sounds\n0 bytes used\n"},
        {"musiclist", "0 musics\n0 bytes used\n"},
        {"vprlist", "0 vertex programs\n"},
        {"fprlist", "0 fragment programs\n"},
        {"textureanimlist", "0 texture anims\n"},
        {"skeletalmodellist", "0 skeletal models\n"},
        {"keyframemodellist", "0 keyframe models\n"},
        {"staticmodellist", "0 static models\n"},
        {"rendertexturelist", "0 render textures\n"},
        {"objreslist", "0 object resources, allocated memory 0 KB\n"},
        {"lightmapslist", "0 lightmaps\n0 texels (not including mipmaps)\n0 KB memory used\n"},
        {"resmgrstats", "0 textures (0 KB memory used)\n0 object resources (0 KB memory used)\n"
                        "0 skeletal models (0 KB memory used)\n"
                        "0 static models (0 KB memory used)\n0 sounds (0 KB memory used)\n"},
        {"downsizeimgchanged", ""},
        {"compressimgchanged", ""},
        {"resmgrunloadres", ""},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so the command name is added to the message
    // to tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.command), c.output) << c.command;
}

TEST_F(ResourceCommandTest, TextureListShowsEachClassAndSumsTheLoadedOnes)
{
    CResource* flat = manager.LoadTexture2D(nullptr, "flat.tga", false);
    // Loading the same name again adds a reference, not an entry: the list below has one flat.tga
    // line, with Ref: 2.
    manager.LoadTexture2D(nullptr, "flat.tga", false);
    CResource* cube = manager.LoadCubeMap(nullptr, "sky.tga", 1);
    Fake(cube)->info.width = Fake(cube)->info.height = 16;
    Fake(cube)->info.memory = 16 * 16 * 3 * 6;
    CResource* volume = manager.CreateTexture3DKind0("att3d", 8);
    Fake(volume)->info.memory = 8 * 8 * 8 * 4;
    CResource* gone = manager.LoadTexture2D(nullptr, "gone.tga", false);
    // An unloaded texture keeps its line and counts among the 4 textures, but adds no texels. The
    // loaded ones give 64*32 + 16*16*6 + 8*8*8 = 2048 + 1536 + 512 = 4096, so cube faces and
    // volume depth are multiplied in.
    gone->Unload();
    // 2 MB + 4.5 KB + 2 KB: the sum is divided once, so 2054 KB.
    Fake(flat)->info.memory = 2048 * 1024;

    EXPECT_EQ(Run("texturelist"), " flat.tga  64x32   - Ref: 2\n"
                                  " sky.tga  16x16x6   - Ref: 1\n"
                                  " att3d  8x8x8   - Ref: 1\n"
                                  " gone.tga  *not loaded*\n"
                                  "4 textures\n"
                                  "4096 texels (not including mipmaps)\n"
                                  "2054 KB memory used\n");
}

TEST_F(ResourceCommandTest, FontSoundAndProgramLists)
{
    manager.LoadFont(nullptr, "font_game.tga", 24, 24, 14);
    CResource* off = manager.LoadFont(nullptr, "font_editor.tga", 16, 16, 10);
    // The font stays listed and counted after Unload; only its size gives way to the not loaded
    // mark.
    off->Unload();
    EXPECT_EQ(Run("fontlist"), " font_game.tga  24x24\n font_editor.tga  *not loaded*\n2 fonts\n");

    CResource* step = manager.LoadSound(nullptr, "step.wav");
    Fake(step)->info.frequency = 22050;
    // The list prints bits, so 2 bytes per sample must show as 16bit, and 1 channel as Mono.
    Fake(step)->info.bytesPerSample = 2;
    Fake(step)->info.channels = 1;
    Fake(step)->info.dataSize = 1000;
    CResource* wind = manager.LoadSound(nullptr, "wind.wav");
    Fake(wind)->info.frequency = 44100;
    Fake(wind)->info.bytesPerSample = 1;
    Fake(wind)->info.channels = 2;
    Fake(wind)->info.dataSize = 24;
    CResource* quiet = manager.LoadSound(nullptr, "quiet.wav");
    // Set to a nonzero size before the unload, so that wrongly counting it would show: the total
    // is 1000 + 24 = 1024 bytes, not 6024.
    Fake(quiet)->info.dataSize = 5000;
    quiet->Unload();
    EXPECT_EQ(Run("soundlist"), " step.wav 22050Hz,16bit,Mono\n"
                                " wind.wav 44100Hz,8bit,Stereo\n"
                                " quiet.wav  *not loaded*\n"
                                "3 sounds\n"
                                "1024 bytes used\n");

    CResource* theme = manager.LoadMusic(nullptr, "theme.ogg");
    Fake(theme)->info.frequency = 44100;
    Fake(theme)->info.bytesPerSample = 2;
    Fake(theme)->info.channels = 2;
    Fake(theme)->info.dataSize = 65536;
    EXPECT_EQ(Run("musiclist"), " theme.ogg 44100Hz,16bit,Stereo\n1 musics\n65536 bytes used\n");

    manager.LoadVertexProgram(nullptr, "light.vpr", VPRType_ARB, 0);
    // Unload leaves the program registered with the manager, so it still counts as the second
    // vertex program.
    manager.LoadVertexProgram(nullptr, "skin.vert", VPRType_GLSlang, 0)->Unload();
    EXPECT_EQ(Run("vprlist"), " light.vpr\n skin.vert  *not loaded*\n2 vertex programs\n");
    manager.LoadFragmentProgram(nullptr, "bump.fpr", FPRType_ARB);
    EXPECT_EQ(Run("fprlist"), " bump.fpr\n1 fragment programs\n");
}

TEST_F(ResourceCommandTest, AnimModelRenderTextureObjectAndLightMapLists)
{
    // The list labels animations by position, texanim0 and texanim1, so neither "water" nor "fire"
    // appears in the output.
    Fake(manager.LoadTextureAnim2D("water"))->info.frames = 8;
    CResource* fire = manager.LoadTextureAnim2D("fire");
    Fake(fire)->info.frames = 3;
    EXPECT_FALSE(fire->IsLoaded()); // listed without a loaded test
    EXPECT_EQ(Run("textureanimlist"),
              " texanim0:  8 frames\n texanim1:  3 frames\n2 texture anims\n");

    CResource* hero = manager.LoadSkeletalModel(nullptr, "hero");
    // The second load raises the reference count to 2. The skeletal list prints that count, while
    // the keyframe and static lists below show the name alone.
    manager.LoadSkeletalModel(nullptr, "hero");
    CResource* orc = manager.LoadSkeletalModel(nullptr, "orc");
    orc->Unload();
    EXPECT_EQ(Run("skeletalmodellist"),
              " hero.cmdl     - Ref: 2\n orc.cmdl  *not loaded*\n2 skeletal models\n");
    manager.LoadKeyframeModel(nullptr, "bird");
    EXPECT_EQ(Run("keyframemodellist"), " bird.kmdl\n1 keyframe models\n");
    manager.LoadStaticModel(nullptr, "rock", 0);
    manager.LoadStaticModel(nullptr, "tree", 0)->Unload();
    EXPECT_EQ(Run("staticmodellist"), " rock.smdl\n tree.smdl  *not loaded*\n2 static models\n");

    // Unloading makes no difference in this list: the size is still printed. The cube map shows as
    // plain 128x128, without the x6 that the texture list adds.
    manager.LoadRenderTexture2D("reflections_rt", 512, 256, 0, 0, 0)->Unload();
    manager.LoadRenderTextureCubeMap("rt", 128, 0, 0, 0);
    EXPECT_EQ(Run("rendertexturelist"),
              " reflections_rt  512x256\n rt  128x128\n2 render textures\n");

    CResource* door = manager.LoadObjectResource(nullptr, "door.path");
    Fake(door)->info.dataSize = 3000;
    CResource* gate = manager.LoadObjectResource(nullptr, "gate.ipol");
    Fake(gate)->info.dataSize = 2000;
    // The unloaded resource still counts towards memory here: 3000 + 2000 = 5000 bytes, which is 4
    // KB rounded down. Without it the total would be 2 KB.
    gate->Unload();
    EXPECT_EQ(Run("objreslist"), " door.path     - Ref: 1\n gate.ipol  *not loaded*\n"
                                 "2 object resources, allocated memory 4 KB\n");

    CResource* mapA = manager.CreateLightMap(128, 64, false);
    Fake(mapA)->info.memory = 128 * 64 * 3;
    CResource* mapB = manager.CreateLightMap(32, 32, false);
    Fake(mapB)->info.memory = 32 * 32 * 3;
    // Light maps are also summed whether loaded or not: 128*64 + 32*32 = 9216 texels, and three
    // bytes for each gives 27648 bytes, or 27 KB. Leaving mapB out would give 8192 and 24.
    mapB->Unload();
    EXPECT_EQ(Run("lightmapslist"), "   128x64\n   32x32\n2 lightmaps\n"
                                    "9216 texels (not including mipmaps)\n27 KB memory used\n");

    // Model memory is each model's own size, loaded or not.
    Fake(hero)->info.memory = 10 * 1024;
    Fake(orc)->info.memory = 2 * 1024;
    // Only the skeletal line is searched for, because the resources made earlier in this test fill
    // the other lines of the statistics too.
    EXPECT_NE(Run("resmgrstats").find("2 skeletal models (12 KB memory used)\n"),
              std::string::npos);
}

TEST_F(ResourceCommandTest, StatsCountEveryMember)
{
    CResource* a = manager.LoadTexture2D(nullptr, "a.tga", false);
    Fake(a)->info.memory = 3 * 1024;
    CResource* b = manager.LoadTexture2D(nullptr, "b.tga", false);
    Fake(b)->info.memory = 100 * 1024;
    b->Unload(); // counted, but its memory is not
    // The kinds with one resource get different sizes, 2, 5 and 4 KB, so a total printed on the
    // wrong line would fail the comparison.
    Fake(manager.LoadObjectResource(nullptr, "o.path"))->info.dataSize = 2048;
    Fake(manager.LoadStaticModel(nullptr, "rock", 0))->info.memory = 5 * 1024;
    Fake(manager.LoadSound(nullptr, "s.wav"))->info.dataSize = 4096;
    EXPECT_EQ(Run("resmgrstats"), "2 textures (3 KB memory used)\n"
                                  "1 object resources (2 KB memory used)\n"
                                  "0 skeletal models (0 KB memory used)\n"
                                  "1 static models (5 KB memory used)\n"
                                  "1 sounds (4 KB memory used)\n");
}

TEST_F(ResourceCommandTest, ImageSettingChangesReloadThePlain2DTexturesInTwoPasses)
{
    manager.LoadTexture2D(nullptr, "a.tga", false);
    manager.LoadCubeMap(nullptr, "sky.tga", 1);
    manager.CreateTexture2D("blank", 8, 8, 1);
    manager.LoadTexture2D(nullptr, "b.tga", false);
    for (const char* command : {"downsizeimgchanged", "compressimgchanged"})
    {
        // Drops whatever the setup or the previous command logged, so the comparison covers this
        // command's events alone.
        events.clear();
        EXPECT_EQ(Run(command), "");
        // Every unload comes before the first load, and both passes follow creation order. The
        // created texture "blank" takes part, while the cube map sky.tga must not appear.
        EXPECT_EQ(events, (std::vector<std::string>{"unload a.tga", "unload blank", "unload b.tga",
                                                    "load a.tga", "load blank", "load b.tga"}))
            << command;
    }
}

TEST_F(ResourceCommandTest, UnloadResourcesCommandFreesWhatNobodyHolds)
{
    manager.unloadDefault = 0;
    CResource* kept = manager.LoadSound(nullptr, "kept.wav");
    CResource* held = manager.LoadSound(nullptr, "held.wav");
    // Gives back the one reference taken by the load, so kept.wav is the sound the command should
    // free, and held.wav keeps its reference.
    manager.Release(kept);
    EXPECT_EQ(Run("resmgrunloadres"), "");
    // Looked up by name, since the kept pointer must not be used once the command has freed its
    // object.
    EXPECT_EQ(manager.FindByName(RES_SOUNDS, "kept.wav", false), nullptr);
    EXPECT_EQ(manager.FindByName(RES_SOUNDS, "held.wav", false), held);
    // The lookups show what the manager still lists; this count shows that the released object was
    // really destroyed, leaving held.wav's alone.
    EXPECT_EQ(FakeResource::live, 1);
}
