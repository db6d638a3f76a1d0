/*
 * Checks a billboard through its data alone: the defaults, the size property, the computed corners
 * and texture coordinates, the curve updates, the saved record and the files on disk. Corners,
 * texture coordinates and bounds are stored results, so the tests write the input fields and then
 * call the method that derives the rest. The record test passes a billboard through a memory
 * buffer. The fixture's tests use real files under a temporary objects folder, with the global
 * resource manager and its object resource factory installed before and removed after each test.
 */
#include "RecordBytes.h"

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"
#include "common/ResourceManager.h"
#include "gfx/RenderDevice.h"
#include "misc/ObjectResource.h"
#include "world/Billboard.h"
#include "world/ObjectProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Indexed by the orientation value to label failures, so the order must match the BILLBOARD_
// constants: 3 is BILLBOARD_Y_AXIS and reads "y axis".
const char* const ORIENTATION_TEXT[] = {"view", "aimed", "x axis", "y axis", "z axis"};

void ExpectNear(const vector3& a, const vector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}
} // namespace

TEST(CBillboard, NewBillboardAndSizeProperty)
{
    CBillboard board;
    EXPECT_EQ(board.GetType(), WorldObj_Billboard);
    EXPECT_EQ(board.orientation, BILLBOARD_VIEW);
    EXPECT_TRUE(board.fullBright);
    EXPECT_TRUE(board.renderable);
    ExpectNear(board.boundsMin, vector3(-5, -5, -5), "new min");
    ExpectNear(board.boundsMax, vector3(5, 5, 5), "new max");

    // A null list must be survived; the next call fills the real one.
    board.GetProperties(nullptr);
    CObjectProperties list;
    board.GetProperties(&list);
    EXPECT_TRUE(list.IsValid("Billboard", "TexPannerIpol"));
    EXPECT_TRUE(list.IsValid("Display", "bFullBright"));

    // A size with a component of 0 or less is refused.
    for (const vector2& refused : {vector2(4, 0), vector2(-1, 3)})
    {
        // (4, 0) is bad only in y and (-1, 3) only in x, yet neither may be taken over in part: x
        // stays at the default 10 and the bounds at 5.
        list.SetValVec2("Billboard", "Size", refused);
        board.SetProperties(&list, false);
        EXPECT_FLOAT_EQ(board.size.x, 10.0f);
        ExpectNear(board.boundsMax, vector3(5, 5, 5), "refused");
    }
    list.SetValVec2("Billboard", "Size", vector2(4, 2));
    list.SetValEnum("Billboard", "Orientation", 3);
    board.SetProperties(&list, false);
    EXPECT_FLOAT_EQ(board.size.y, 2.0f);
    EXPECT_EQ(board.orientation, BILLBOARD_Y_AXIS);
    // Half the width goes on both x and z, and half the height on y: a size of (4, 2) gives 2, 1,
    // 2.
    ExpectNear(board.boundsMin, vector3(-2, -1, -2), "min");
    ExpectNear(board.boundsMax, vector3(2, 1, 2), "max");
}

TEST(CBillboard, CornersForEveryOrientation)
{
    CBillboard board;
    board.size = vector2(2, 4);
    board.SetPosition(vector3(10, 20, 30));
    // The view axes are deliberately not the world's X and Y, so a corner built from the wrong
    // axes shows up. With half sizes 1 and 2, corner 0 is (10, 20, 30) + 1 * (0, 0, 1) + 2 * (1,
    // 0, 0) = (12, 20, 31).
    board.viewRight = vector3(0, 0, 1);
    board.viewUp = vector3(1, 0, 0);
    const struct
    {
        int orientation;
        // In the order right and up, left and up, left and down, right and down, as seen along the
        // orientation's own axes.
        vector3 c[4];
    } cases[] = {
        {BILLBOARD_VIEW, {{12, 20, 31}, {12, 20, 29}, {8, 20, 29}, {8, 20, 31}}},
        // No rotation: forward (0, 0, 1) × right (-1, 0, 0) points down.
        {BILLBOARD_AIMED, {{9, 18, 30}, {11, 18, 30}, {11, 22, 30}, {9, 22, 30}}},
        {BILLBOARD_X_AXIS, {{10, 22, 29}, {10, 22, 31}, {10, 18, 31}, {10, 18, 29}}},
        {BILLBOARD_Y_AXIS, {{11, 20, 28}, {9, 20, 28}, {9, 20, 32}, {11, 20, 32}}},
        {BILLBOARD_Z_AXIS, {{11, 22, 30}, {9, 22, 30}, {9, 18, 30}, {11, 18, 30}}},
    };
    for (const auto& c : cases)
    {
        board.orientation = c.orientation;
        // Changing the orientation field does not move the corners by itself; they are computed
        // here from the orientation, size and position.
        board.ComputeCorners();
        for (int i = 0; i < 4; ++i)
            ExpectNear(board.corners[i], c.c[i], ORIENTATION_TEXT[c.orientation]);
    }
    // An unknown orientation leaves the last corners.
    board.orientation = 9;
    // The last case run was the Z axis, so its corner 0 must still be there.
    board.ComputeCorners();
    ExpectNear(board.corners[0], vector3(11, 22, 30), "unknown");

    // Turned a quarter about Y the aimed quad stands across the X axis.
    board.orientation = BILLBOARD_AIMED;
    // The width now runs along Z instead of X: each corner has x 10, z 29 or 31 and y 18 or 22.
    // The absolute values leave open which side a corner falls on.
    board.SetRotationDegrees(vector3(0, 90, 0));
    board.ComputeCorners();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(board.corners[i].x, 10.0f, 1e-4f) << i;
        EXPECT_NEAR(std::fabs(board.corners[i].z - 30.0f), 1.0f, 1e-4f) << i;
        EXPECT_NEAR(std::fabs(board.corners[i].y - 20.0f), 2.0f, 1e-4f) << i;
    }
    // Corners 0 and 1 must mirror each other about z = 30, as 29 and 31 do. The absolute values
    // above would also pass with both on one side.
    EXPECT_NEAR(board.corners[0].z, -(board.corners[1].z - 60.0f), 1e-4f);

    CBillboard origin;
    origin.size = vector2(2, 4);
    origin.orientation = BILLBOARD_Y_AXIS;
    // With no position set, the corners are bare offsets: half the width of 1 on X and half the
    // height of 2 on Z. Corners 0 and 2 lie opposite, so their signs are reversed.
    origin.ComputeCorners();
    ExpectNear(origin.corners[0], vector3(1, 0, -2), "origin");
    ExpectNear(origin.corners[2], vector3(-1, 0, 2), "origin");
}

TEST(CBillboard, TextureCoordinates)
{
    CBillboard board;
    board.ComputeTexCoords();
    ExpectNear(board.texCoords[0], vector3(1, 1, 0), "plain");
    ExpectNear(board.texCoords[2], vector3(0, 0, 0), "plain");

    // The turn is about the texture's centre (0.5, 0.5): corner 0 at (1, 1) lies (0.5, 0.5) from
    // it, turns to (-0.5, 0.5) and lands on (0, 1).
    board.texRotator.value[0] = 90.0f;
    board.ComputeTexCoords();
    ExpectNear(board.texCoords[0], vector3(0, 1, 0), "turned");
    ExpectNear(board.texCoords[1], vector3(0, 0, 0), "turned");
    // The pan is added after the turn: (0, 1) becomes (0.25, 1). Panning first would have given
    // (0, 1.25).
    board.texPanner.value[0] = 0.25f;
    board.ComputeTexCoords();
    ExpectNear(board.texCoords[0], vector3(0.25f, 1, 0), "turned and panned");

    board.texRotator.value[0] = 0.0f;
    // Corner 3 starts at (1, 0) and ends at (1.25, -0.5): coordinates are not wrapped back into 0
    // to 1.
    board.texPanner.value[1] = -0.5f;
    board.ComputeTexCoords();
    ExpectNear(board.texCoords[3], vector3(1.25f, -0.5f, 0), "panned");
}

TEST(CBillboard, UpdateEvaluatesCurvesWhileEnabled)
{
    CBillboard board;
    board.texRotator.AddKey1f(0.0f, 0.0f);
    board.texRotator.AddKey1f(2.0f, 40.0f);
    board.texRotator.SetRepType(REPTYPE_ONESHOT);
    // One second into a two-second curve from 0 to 40 gives 20. Had the disabled update below run
    // as well, 1.5 seconds would give 30.
    board.Update(1, 1.0f);
    EXPECT_FLOAT_EQ(board.texRotator.value[0], 20.0f);
    board.SetEnabled(false);
    board.Update(2, 0.5f);
    EXPECT_FLOAT_EQ(board.texRotator.value[0], 20.0f);
}

TEST(CBillboard, RecordAndObjectFile)
{
    CBillboard board;
    board.SetName("glow");
    board.orientation = BILLBOARD_Z_AXIS;
    board.size = vector2(3, 6);
    // The size field was written directly, so the bounds are brought up to date before they are
    // saved; the loaded billboard is checked against them.
    board.UpdateBounds();
    board.texPanner.AddKey2f(0.0f, 0.1f, 0.2f);
    ASSERT_TRUE(board.material.SetName("flare"));
    board.transparent = 1;
    CStoreBuffer buffer;
    ASSERT_TRUE(board.SaveObjectFile(&buffer));
    const std::string bytes = Contents(buffer);
    // The record opens with the name and its terminating zero. The explicit length of 5 keeps that
    // zero in the expected string.
    EXPECT_EQ(bytes.substr(0, 5), std::string("glow\0", 5));

    CBillboard loaded;
    // The id is not taken from the record: a loaded object keeps the one it already has.
    loaded.id = 77;
    buffer.SetReadPos(0);
    ASSERT_TRUE(loaded.LoadObjectFile(&buffer));
    EXPECT_EQ(loaded.id, 77);
    EXPECT_STREQ(loaded.GetName(), "glow");
    EXPECT_EQ(loaded.orientation, BILLBOARD_Z_AXIS);
    EXPECT_FLOAT_EQ(loaded.size.y, 6.0f);
    EXPECT_TRUE(loaded.transparent);
    EXPECT_STREQ(loaded.material.GetName(), "flare");
    EXPECT_EQ(loaded.texPanner.numKeys, 1);
    ExpectNear(loaded.boundsMax, vector3(1.5f, 3, 1.5f), "bounds from the record");

    // Cut anywhere after the name: the load fails.
    for (size_t cut = 5; cut < bytes.size(); cut += 7)
    {
        Fill(buffer, bytes.substr(0, cut));
        CBillboard partial;
        EXPECT_FALSE(partial.LoadObjectFile(&buffer)) << cut;
    }
}

TEST(CBillboard, MaterialLayerAndOcclusionQuery)
{
    CRenderDevice device;
    g_RenderDevice = &device;
    {
        // The inner scope destroys the billboard while g_RenderDevice is still set, and the count
        // after it shows that the query was given back.
        CBillboard board;
        ASSERT_TRUE(board.material.SetTextureLayer(0, 2, "spark", "Base Texture", 0, 0, 0));
        ASSERT_TRUE(board.LoadMaterial());
        const CTextureLayer* layer = board.material.GetTextureLayer(0);
        EXPECT_STREQ(layer->textureName, "spark");
        EXPECT_STREQ(layer->description, "Base Texture");
        EXPECT_TRUE(layer->enabled);
        ASSERT_NE(board.occlusionQuery, nullptr);
        EXPECT_EQ(device.GetOcclusionQueryCount(), size_t(1));
        // Reset gives the query back and clears the pointer. Loading the material again creates a
        // new one, so the destructor has a query to release too.
        board.Reset();
        EXPECT_EQ(board.occlusionQuery, nullptr);
        EXPECT_EQ(device.GetOcclusionQueryCount(), size_t(0));
        board.LoadMaterial();
        EXPECT_EQ(device.GetOcclusionQueryCount(), size_t(1));
    }
    EXPECT_EQ(device.GetOcclusionQueryCount(), size_t(0));
    g_RenderDevice = nullptr;
}

namespace
{
// An objects folder of its own, read through the resource manager's object resources.
struct CBillboardFile : ::testing::Test
{
    CBillboardFile()
    {
        // The members are built before this body runs, so the variable system and the temporary
        // folder are ready here.
        core.varSystem.CreateVar("objectsdir", (dir.EnginePath() + "\\").c_str(), 0, nullptr);
        dir.MakeDir("fx");
        g_ResourceManager = &manager;
        InstallObjectResourceFactory(&manager);
    }
    ~CBillboardFile() override
    {
        // Resources are deleted first, while their factory is still installed and the global
        // pointer is still set.
        manager.DeleteAll();
        RemoveObjectResourceFactory(&manager);
        g_ResourceManager = nullptr;
    }
    // Members are destroyed in reverse order, so the manager goes first and the folder, the
    // captures and the core systems outlive it.
    CoreSystems core;
    CaptureConsole console;
    CaptureLog log;
    TempDir dir;
    CResourceManager manager;
};
} // namespace

TEST_F(CBillboardFile, SavedInObjectsDirAndLoadedThroughTheResourceManager)
{
    CBillboard board;
    board.SetName("spark");
    board.orientation = BILLBOARD_Y_AXIS;
    board.size = vector2(2, 4);
    board.texRotator.AddKey1f(0.0f, 45.0f);
    // The name is given without an extension; saving adds .bbrd.
    ASSERT_TRUE(board.SaveFile("fx\\spark"));
    const std::string file = dir.ReadFile("fx/spark.bbrd");
    EXPECT_EQ(file.substr(0, 6), std::string("spark\0", 6));
    EXPECT_FALSE(dir.Exists("fx/spark.bbrd.tmp"));
    CStoreBuffer buffer;
    ASSERT_TRUE(board.SaveObjectFile(&buffer));
    // The file is the bare record, with nothing added around it.
    EXPECT_EQ(file, Contents(buffer));

    CBillboard loaded;
    loaded.id = 12;
    // The name differs in case from the saved file and must still find it. The object's name comes
    // from the record, so it reads "spark".
    ASSERT_TRUE(loaded.LoadFile("FX\\Spark"));
    EXPECT_EQ(loaded.id, 12);
    EXPECT_STREQ(loaded.GetName(), "spark");
    EXPECT_EQ(loaded.orientation, BILLBOARD_Y_AXIS);
    EXPECT_FLOAT_EQ(loaded.size.y, 4.0f);
    EXPECT_EQ(loaded.texRotator.numKeys, 1);
    // A script's name with an extension reads the same file.
    CBillboard again;
    // The given extension is replaced, not kept: spark.old leads to spark.bbrd.
    EXPECT_TRUE(again.LoadFile("fx\\spark.old"));
    EXPECT_EQ(again.orientation, BILLBOARD_Y_AXIS);
    // The reference taken for the load is given back.
    CResource* held = manager.FindByName(RES_OBJECT_RESOURCES, "fx\\spark.bbrd", false);
    // The manager may have dropped the resource or may keep it unreferenced; both pass.
    EXPECT_TRUE(held == nullptr || held->refCount == 0);
}

TEST_F(CBillboardFile, NamesLeavingTheFolderAreRefused)
{
    CBillboard board;
    // The second name starts inside the folder but climbs out: the first step up undoes fx and the
    // next leaves the objects folder. The others are absolute, start with a drive or are empty.
    for (const char* name : {"..\\outside", "fx\\..\\..\\up", "\\abs", "/abs", "c:\\x", ""})
    {
        // Cleared for each name, so a message from an earlier one cannot satisfy the check.
        console.text.clear();
        EXPECT_FALSE(board.SaveFile(name)) << name;
        EXPECT_FALSE(board.LoadFile(name)) << name;
        EXPECT_NE(console.text.find(std::string("Object file name refused: ") + name),
                  std::string::npos)
            << name;
    }
    EXPECT_FALSE(dir.Exists("../outside.bbrd"));
    EXPECT_FALSE(board.LoadFile(nullptr));
}

TEST_F(CBillboardFile, BadFilesFailWithTheKindsMessage)
{
    CBillboard board;
    board.SetName("glow");
    CStoreBuffer buffer;
    ASSERT_TRUE(board.SaveObjectFile(&buffer));
    const std::string bytes = Contents(buffer);
    struct Case
    {
        const char* name;
        std::string content; // none: no file
    };
    // The long name is put in front of an otherwise whole record, whose own five name bytes are
    // cut off, so the name is the sole reason to fail.
    const Case cases[] = {
        {"missing", ""},
        {"empty", std::string()},
        {"cut", bytes.substr(0, bytes.size() / 2)},
        {"nameonly", std::string("glow\0", 5)},
        // A stored name longer than 47 characters.
        {"longname", std::string(60, 'n') + std::string(1, '\0') + bytes.substr(5)},
    };
    for (const Case& c : cases)
    {
        // Told apart by name, because the missing and the empty case both have empty content.
        if (std::string(c.name) != "missing")
            dir.WriteFile(std::string("fx/") + c.name + ".bbrd", c.content);
        console.text.clear();
        CBillboard loaded;
        EXPECT_FALSE(loaded.LoadFile((std::string("fx\\") + c.name).c_str())) << c.name;
        // The message gives the path with the extension added, though the caller passed none.
        EXPECT_NE(
            console.text.find(std::string("Couldn't load billboard: 'fx\\") + c.name + ".bbrd'"),
            std::string::npos)
            << c.name << ": " << console.text;
    }
}
