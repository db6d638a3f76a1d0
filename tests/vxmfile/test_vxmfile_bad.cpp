#include "CaptureConsole.h"
#include "TempDir.h"
#include "VxmExpect.h"
#include "VxmScenes.h"
#include "vxmfile/VXMFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vxmw;

namespace
{
class CVXMFileBadTest : public ::testing::Test
{
protected:
    bool Load(const std::string& bytes)
    {
        dir.WriteFile("scene.vxm", bytes);
        console.text.clear();
        file.Clear();
        return file.Load(path.c_str());
    }

    TempDir dir;
    std::string path = dir.EngineJoin("scene.vxm");
    CaptureConsole console;
    CaptureLog log;
    CVXMFile file;
};

Scene Small(std::function<void(Scene&, Seq&)> add)
{
    Seq seq(500);
    Scene s;
    add(s, seq);
    return s;
}

std::string Patched(std::string bytes, size_t at, char value)
{
    bytes[at] = value;
    return bytes;
}
} // namespace

TEST_F(CVXMFileBadTest, HeaderAndTagsMustBeExact)
{
    const std::string empty = Write(Scene());
    Scene v3;
    v3.version = 3;
    Scene v0;
    v0.version = 0;
    // The counts are only a number of records to read: more than the chunk holds fails
    // at the first missing byte.
    Seq q(1);
    Scene fewer;
    fewer.cameras = {MakeCamera(q), MakeCamera(q)};
    fewer.countOverride[CVXMFile::COUNT_CAMERAS] = 0xFFFFFFFF;
    const size_t mainTag = 11, meshTag = mainTag + 9 + 20 + 24 + 1 + 4 + 48;
    struct
    {
        const char* label;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"an empty scene with every chunk in place", empty, true},
        {"lower-case v", Patched(empty, 0, 'v'), false},
        {"VXN", Patched(empty, 2, 'N'), false},
        {"version 3", Write(v3), false},
        {"version 0", Write(v0), false},
        {"no file content", "", false},
        {"a header cut short", empty.substr(0, 9), false},
        {"a main tag of lower case", Patched(empty, mainTag + 8, 'k'), false},
        {"zero meshes without their chunk tag", Patched(empty, meshTag, 'X'), false},
        {"no motion byte", empty.substr(0, empty.size() - 1), false},
        {"fewer cameras than counted", Write(fewer), false},
    };
    ASSERT_EQ(empty.substr(meshTag, 9), "MESHCHUNK");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Load(c.bytes), c.loads);
        // Neither kind of failure is a bad count: the callers report them.
        EXPECT_EQ(console.text, "");
    }
    EXPECT_FALSE(file.Load(nullptr));
    EXPECT_FALSE(file.Load(dir.EngineJoin("missing.vxm").c_str()));
}

// The counts are never trusted: each case breaks one size rule or asks for more than the
// file holds, and must fail with a message before anything of that size is allocated.
TEST_F(CVXMFileBadTest, BrokenSizeRulesFailWithAMessage)
{
    struct
    {
        const char* label;
        std::function<void(Scene&, Seq&)> add;
        const char* message;
    } cases[] = {
        {"a flagged empty member list",
         [](Scene& s, Seq& q)
         {
             s.helpers.push_back(MakeHelper(q, 1, true));
             s.helpers.back().members.clear();
         },
         "empty member list"},
        {"triangle groups beyond the triangle count",
         [](Scene& s, Seq& q)
         {
             s.meshes.push_back(MakeMesh(q, 0, 0, 0, F_CONSOLIDATED));
             s.meshes.back().native.consolidated.triangleCount = 2;
         },
         "more than the triangle count"},
        {"a triangle count beyond the file",
         [](Scene& s, Seq& q)
         {
             s.meshes.push_back(MakeMesh(q, 0, 0, 0, F_CONSOLIDATED));
             s.meshes.back().native.consolidated.triangleCount = 0xFFFFFFFF;
         },
         "triangle count 4294967295 larger than the file"},
        {"a vertex count beyond the file",
         [](Scene& s, Seq& q)
         {
             s.meshes.push_back(MakeMesh(q, 0, 0, 0, 0));
             s.meshes.back().native.vertexCount = 0x40000000;
         },
         "vertex count 1073741824 larger than the file"},
        {"per-vertex counts summing beyond the file",
         [](Scene& s, Seq& q)
         {
             s.meshes.push_back(MakeMesh(q, 0, 0, 1, 0, 2, 0));
             s.meshes.back().native.vertexCounts = {0xFFFFFFFF, 0xFFFFFFFF};
             s.meshes.back().native.present[4] = 1;
         },
         "vertex sample count 8589934590 larger than the file"},
        {"samples a x n beyond the file",
         [](Scene& s, Seq& q)
         {
             Controller c = MakeSampled(q, 7, 0x10000, 0);
             c.a = 0x10000;
             s.controllers.push_back(c);
         },
         "sample count 65536 larger than the file"},
        {"samples n x d beyond the file",
         [](Scene& s, Seq& q)
         {
             Controller c = MakeSampled(q, 6, 0);
             c.n = 0x30000000;
             s.controllers.push_back(c);
         },
         "sample count 805306368 larger than the file"},
        {"motion entries beyond their words",
         [](Scene& s, Seq& q)
         {
             s.motionPresent = true;
             s.motion = MakeMotion(q, 2);
             s.motion.wordCount = 20;
         },
         "motion entries larger than their word count"},
        {"a motion word count beyond the file",
         [](Scene& s, Seq& q)
         {
             s.motionPresent = true;
             s.motion = MakeMotion(q, 2);
             s.motion.wordCount = 26;
         },
         "motion word count 26 larger than the file"},
        {"a text longer than 4096 bytes", [](Scene& s, Seq&) { s.text = std::string(4096, 'x'); },
         "a text longer than 4096 bytes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(Load(Write(Small(c.add))));
        EXPECT_NE(console.text.find(c.message), std::string::npos) << console.text;
        EXPECT_NE(console.text.find("Bad VXM file"), std::string::npos);
    }
}

TEST_F(CVXMFileBadTest, TheLongestTextLoads)
{
    const Scene scene = Small([](Scene& s, Seq&) { s.text = std::string(4095, 'x'); });
    ASSERT_TRUE(Load(Write(scene)));
    EXPECT_EQ(file.sceneText.GetLength(), 4095);
}

// A scene cut after any byte is incomplete; the load says so and keeps only whole records.
TEST_F(CVXMFileBadTest, AReadingCutAtEveryByteFails)
{
    const Scene scene = FullScene(3);
    const std::string bytes = Write(scene);
    ASSERT_TRUE(Load(bytes));
    const int meshes = file.meshes.GetCount();
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        ASSERT_FALSE(Load(bytes.substr(0, n))) << "cut at " << n;
        ASSERT_LE(file.meshes.GetCount(), meshes);
    }
}

TEST_F(CVXMFileBadTest, AFailureKeepsWhatWasReadBefore)
{
    const Scene scene = FullScene(4);
    const std::string bytes = Write(scene);
    const size_t cameras = bytes.find("CAMSCHUNK");
    ASSERT_NE(cameras, std::string::npos);
    // Cut inside the second camera: the meshes and the first camera are whole.
    Scene upToCameras = scene;
    upToCameras.cameras.resize(1);
    upToCameras.lights.clear();
    const size_t oneCamera = Write(upToCameras).find("LITECHUNK");
    ASSERT_FALSE(Load(bytes.substr(0, oneCamera + 20)));
    EXPECT_EQ(file.meshes.GetCount(), int(scene.meshes.size()));
    ASSERT_EQ(file.cameras.GetCount(), 1);
    vxmtest::ExpectCamera(*VXMFirst<CVXMCamera>(file.cameras), scene.cameras[0]);
    EXPECT_TRUE(file.lights.IsEmpty());
}

TEST_F(CVXMFileBadTest, ClearEmptiesEveryListAndTheFileLoadsAgain)
{
    const Scene scene = FullScene(5);
    const std::string bytes = Write(scene);
    ASSERT_TRUE(Load(bytes));
    file.Clear();
    for (const CList* list :
         {&file.meshes, &file.cameras, &file.lights, &file.shapes, &file.helpers, &file.textures,
          &file.materials, &file.controllers, &file.spaceWarps, &file.motions})
        EXPECT_TRUE(list->IsEmpty());
    dir.WriteFile("scene.vxm", bytes);
    ASSERT_TRUE(file.Load(path.c_str()));
    vxmtest::ExpectScene(file, scene);
}

TEST(FindVXMItemById, FindsTheFirstRecordOfAnId)
{
    TempDir dir;
    Seq q(9);
    Scene scene;
    scene.textures = {MakeTexture(q, 4), MakeTexture(q, 7), MakeTexture(q, 7)};
    scene.materials = {MakeMaterial(q, 1, -1, 7)};
    dir.WriteFile("scene.vxm", Write(scene));
    CVXMFile file;
    ASSERT_TRUE(file.Load(dir.EngineJoin("scene.vxm").c_str()));
    auto* material = static_cast<CVXMMaterial*>(FindVXMItemById(&file.materials, 1));
    ASSERT_NE(material, nullptr);
    // A base texture id of -1 is none; the normal map's id finds the first of its two.
    EXPECT_EQ(material->baseTextureId, -1);
    EXPECT_EQ(FindVXMItemById(&file.textures, material->baseTextureId), nullptr);
    CVXMResource* normal = FindVXMItemById(&file.textures, material->normalMapTextureId);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal, VXMNext(VXMFirst<CVXMTexture>(file.textures)));
    EXPECT_EQ(FindVXMItemById(&file.textures, 99), nullptr);
    EXPECT_EQ(FindVXMItemById(nullptr, 4), nullptr);
}
