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
using vxmtest::ExpectScene;

namespace
{
class VXMTest : public ::testing::Test
{
protected:
    // Writes the bytes as the scene file and loads them into `file`.
    bool Load(const std::string& bytes)
    {
        dir.WriteFile("scene.vxm", bytes);
        return file.Load(path.c_str());
    }
    std::string Messages() const { return console.text; }

    TempDir dir;
    std::string path = dir.EngineJoin("scene.vxm");
    CaptureConsole console;
    CaptureLog log;
    CVXMFile file;
};

// A scene of one record, the smallest file that still has every chunk.
Scene With(std::function<void(Scene&, Seq&)> add)
{
    Seq seq(100);
    Scene s;
    s.text = "one record";
    add(s, seq);
    return s;
}

struct Case
{
    const char* label;
    std::function<void(Scene&, Seq&)> add;
};

void AddMesh(Scene& s, Seq& q, uint8_t b2, uint8_t b3, uint8_t b6, uint32_t flags,
             uint32_t vertices = 4, uint32_t presence = 1)
{
    s.meshes.push_back(MakeMesh(q, b2, b3, b6, flags, vertices, presence));
}
} // namespace

using CVXMFileTest = VXMTest;
using CVXMMeshTest = VXMTest;
using CVXMControllerTest = VXMTest;
using CVXMMotionTest = VXMTest;

TEST_F(CVXMFileTest, FullSceneReadsBackEqual)
{
    const Scene scene = FullScene();
    ASSERT_TRUE(Load(Write(scene)));
    ExpectScene(file, scene);
    EXPECT_EQ(Messages(), "");
}

// Each branch alone: a field read with the wrong width or in the wrong place shows in the
// record itself or, at the latest, in the chunk tags after it.
TEST_F(CVXMMeshTest, EveryFlagBranchReadsBackEqual)
{
    const uint32_t C = F_CONSOLIDATED;
    const std::vector<Case> cases = {
        {"b3 set: the record ends after its flags",
         [](Scene& s, Seq& q) { AddMesh(s, q, 0, 1, 0, C); }},
        {"b2 and b3: both mesh words", [](Scene& s, Seq& q) { AddMesh(s, q, 1, 1, 0, 0); }},
        {"b6 and b3: word 1 only", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 1, 1, 0); }},
        {"plain native mesh", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 0, 0); }},
        {"channels of 0x40, all present", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 1, 0x40); }},
        {"channels of 0x40, none present",
         [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 1, 0x40, 3, 0); }},
        {"per-vertex counts, five arrays", [](Scene& s, Seq& q) { AddMesh(s, q, 1, 0, 1, 0, 6); }},
        {"per-vertex counts, no array", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 1, 0, 6, 0); }},
        {"no vertex", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 1, 0, 0); }},
        {"0x80 lists", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 0, F_EXTRA_LISTS); }},
        {"0x100 and 0x200 values", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 0, 0x300); }},
        {"consolidated, bare", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 0, C); }},
        {"consolidated, no corners", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 0, C, 0); }},
        {"two-float coordinates", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 0, C | 0x18); }},
        {"three-float coordinates", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 0, C | 0x8); }},
        {"triangle vectors",
         [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 0, C | F_TRIANGLE_VECTORS); }},
        {"vector channel", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 0, C | F_VECTOR_CHANNEL); }},
        {"channel of vectors", [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 0, C | F_CHANNEL); }},
        {"channel of words with indices", [](Scene& s, Seq& q)
         { AddMesh(s, q, 0, 0, 0, C | F_CHANNEL | F_CHANNEL_WORDS | F_CHANNEL_INDICES); }},
        {"channel indices without the channel",
         [](Scene& s, Seq& q) { AddMesh(s, q, 0, 0, 0, C | F_CHANNEL_INDICES | F_CHANNEL_WORDS); }},
        {"two meshes in a row",
         [](Scene& s, Seq& q)
         {
             AddMesh(s, q, 0, 0, 1, 0x40 | C | 0x18);
             AddMesh(s, q, 1, 0, 1, 0x380 | C | F_CHANNEL);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const Scene scene = With(c.add);
        CVXMFile one;
        dir.WriteFile("scene.vxm", Write(scene));
        ASSERT_TRUE(one.Load(path.c_str()));
        ExpectScene(one, scene);
    }
}

TEST_F(CVXMMeshTest, TextureCoordinatesFollowTheFlags)
{
    const Scene scene = With(
        [](Scene& s, Seq& q)
        {
            AddMesh(s, q, 0, 0, 0, F_CONSOLIDATED);
            AddMesh(s, q, 0, 0, 0, F_CONSOLIDATED | F_TEXCOORDS | F_TEXCOORDS_2D, 5);
            AddMesh(s, q, 0, 0, 0, F_CONSOLIDATED | F_TEXCOORDS, 5);
        });
    ASSERT_TRUE(Load(Write(scene)));
    CVXMMesh* none = VXMFirst<CVXMMesh>(file.meshes);
    CVXMMesh* pairs = VXMNext(none);
    CVXMMesh* triples = VXMNext(pairs);
    ASSERT_TRUE(none->consolidated && pairs->consolidated && triples->consolidated);
    EXPECT_FALSE(none->consolidated->hasTexCoords);
    EXPECT_TRUE(none->consolidated->texCoords.empty());
    EXPECT_EQ(pairs->consolidated->texCoordSize, 2);
    EXPECT_EQ(pairs->consolidated->texCoords.size(), 10u);
    EXPECT_EQ(triples->consolidated->texCoordSize, 3);
    EXPECT_EQ(triples->consolidated->texCoords.size(), 15u);
}

TEST_F(CVXMFileTest, EveryLightHelperAndWarpKindReadsBackEqual)
{
    const std::vector<Case> cases = {
        {"point light", [](Scene& s, Seq& q) { s.lights.push_back(MakeLight(q, 0)); }},
        {"spot light", [](Scene& s, Seq& q) { s.lights.push_back(MakeLight(q, 1)); }},
        {"directional light", [](Scene& s, Seq& q) { s.lights.push_back(MakeLight(q, 2)); }},
        {"other light", [](Scene& s, Seq& q) { s.lights.push_back(MakeLight(q, 77)); }},
        {"helper 0", [](Scene& s, Seq& q) { s.helpers.push_back(MakeHelper(q, 0, false)); }},
        {"helper 0, members",
         [](Scene& s, Seq& q) { s.helpers.push_back(MakeHelper(q, 0, true)); }},
        {"helper 1", [](Scene& s, Seq& q) { s.helpers.push_back(MakeHelper(q, 1, false)); }},
        {"helper 2, members",
         [](Scene& s, Seq& q) { s.helpers.push_back(MakeHelper(q, 2, true)); }},
        {"helper 3", [](Scene& s, Seq& q) { s.helpers.push_back(MakeHelper(q, 3, true)); }},
        {"helper 11", [](Scene& s, Seq& q) { s.helpers.push_back(MakeHelper(q, 11, false)); }},
        {"helper 4", [](Scene& s, Seq& q) { s.helpers.push_back(MakeHelper(q, 4, true)); }},
        {"warp 1", [](Scene& s, Seq& q) { s.spaceWarps.push_back(MakeSpaceWarp(q, 1)); }},
        {"warp 2", [](Scene& s, Seq& q) { s.spaceWarps.push_back(MakeSpaceWarp(q, 2)); }},
        {"shape, no spline", [](Scene& s, Seq& q) { s.shapes.push_back(MakeShape(q, 0)); }},
        {"shape, three splines", [](Scene& s, Seq& q) { s.shapes.push_back(MakeShape(q, 3)); }},
        {"camera", [](Scene& s, Seq& q) { s.cameras.push_back(MakeCamera(q)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each record twice, so that the second one starts where the first really ended.
        const Scene scene = With(
            [&](Scene& s, Seq& q)
            {
                c.add(s, q);
                c.add(s, q);
            });
        CVXMFile one;
        dir.WriteFile("scene.vxm", Write(scene));
        ASSERT_TRUE(one.Load(path.c_str()));
        ExpectScene(one, scene);
    }
}

TEST_F(CVXMControllerTest, EveryTrackReadsBackEqual)
{
    std::vector<Case> cases;
    for (uint32_t type = 0; type <= 9; ++type)
        cases.push_back({"samples", [type](Scene& s, Seq& q)
                         { s.controllers.push_back(MakeSampled(q, type, 3, 2)); }});
    cases.push_back({"value type 7 with a = 0",
                     [](Scene& s, Seq& q) { s.controllers.push_back(MakeSampled(q, 7, 4, 0)); }});
    for (const char* name : {"POSITION", "ROTATION", "SCALE", "Position", "rotation", ""})
        for (uint32_t kind = 0; kind <= 4; ++kind)
            cases.push_back({"keys", [name, kind](Scene& s, Seq& q)
                             { s.controllers.push_back(MakeKeyed(q, name, kind, 3)); }});
    cases.push_back({"storage 0", [](Scene& s, Seq& q)
                     {
                         Controller c = MakeSampled(q, 2, 5);
                         c.storage = 0;
                         s.controllers.push_back(c);
                     }});
    for (const Case& c : cases)
    {
        const Scene scene = With(
            [&](Scene& s, Seq& q)
            {
                c.add(s, q);
                c.add(s, q);
            });
        CVXMFile one;
        dir.WriteFile("scene.vxm", Write(scene));
        ASSERT_TRUE(one.Load(path.c_str())) << scene.controllers[0].name;
        ExpectScene(one, scene);
    }
}

TEST_F(CVXMControllerTest, KeySizesFollowNameAndKind)
{
    const Scene scene = With(
        [](Scene& s, Seq& q)
        {
            s.controllers.push_back(MakeKeyed(q, "ROTATION", 3, 2));
            s.controllers.push_back(MakeKeyed(q, "ROTATION", 1, 2));
            s.controllers.push_back(MakeKeyed(q, "Position", 1, 2));
            s.controllers.push_back(MakeKeyed(q, "SCALE", 3, 1));
        });
    ASSERT_TRUE(Load(Write(scene)));
    CVXMController* kind3 = VXMFirst<CVXMController>(file.controllers);
    CVXMController* kind1 = VXMNext(kind3);
    CVXMController* lower = VXMNext(kind1);
    CVXMController* scale = VXMNext(lower);
    // Kind 3 of ROTATION reads four floats per key, as kind 1 does.
    EXPECT_EQ(kind3->track->keySize, 4);
    EXPECT_EQ(kind3->track->data.size(), 2u * (2 + 4));
    EXPECT_EQ(kind1->track->data.size(), kind3->track->data.size());
    // The names compare exactly: "Position" reads no key at all, yet keeps its count.
    EXPECT_EQ(lower->track->keySize, 0);
    EXPECT_EQ(lower->track->count, 2u);
    EXPECT_TRUE(lower->track->data.empty());
    EXPECT_EQ(scale->track->data.size(), 2u + 13u);
    EXPECT_EQ(scale->track->GetFloat(2), scene.controllers[3].keys[0].floats[0]);
}

TEST_F(CVXMMotionTest, MotionBlocksReadBackEqual)
{
    const std::vector<Case> cases = {
        {"no motion", [](Scene&, Seq&) {}},
        {"one entry",
         [](Scene& s, Seq& q)
         {
             s.motionPresent = true;
             s.motion = MakeMotion(q, 1);
         }},
        {"three entries",
         [](Scene& s, Seq& q)
         {
             s.motionPresent = true;
             s.motion = MakeMotion(q, 3);
         }},
        {"an entry without keys",
         [](Scene& s, Seq& q)
         {
             s.motionPresent = true;
             s.motion = MakeMotion(q, 0);
             s.motion.entries.push_back({q.Word(), {}});
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        for (uint32_t version : {1u, 2u})
        {
            Scene scene = With(c.add);
            scene.version = version;
            CVXMFile one;
            dir.WriteFile("scene.vxm", Write(scene));
            ASSERT_TRUE(one.Load(path.c_str())) << version;
            ExpectScene(one, scene);
        }
    }
}

TEST_F(CVXMMotionTest, VersionTwoWithoutMotionIsAnEmptyScene)
{
    Scene scene;
    scene.version = 2;
    ASSERT_TRUE(Load(Write(scene)));
    EXPECT_EQ(file.version, 2u);
    EXPECT_TRUE(file.motions.IsEmpty());
    EXPECT_TRUE(file.meshes.IsEmpty());
}
