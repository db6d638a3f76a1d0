// The menu background world: loading it from a map of mapsdir (and refusing names from
// outside it), its camera, and its camera's flight along a path.
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "MapWriter.h"
#include "TempDir.h"

#include "client/MenuBackWorld.h"
#include "common/Camera.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/Subsystem.h"
#include "world/MapHandler.h"
#include "world/CameraObject.h"
#include "world/Path.h"
#include "world/WorldRenderable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The tests' own frame counter. SetUp installs Frame as the engine's source for it, and only Tick
// moves it on.
int s_frame = 0;
int Frame()
{
    return s_frame;
}

class MenuWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("maps/sub");
        // The file manager and the timer are reached through globals, so both are pointed at this
        // fixture's members before a world is loaded.
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        g_EngineTimer = &timer;
        SetFrameCountSource(Frame);
        // The same valid map goes to all three places, so a refusal of the one outside can only be
        // due to its name and not to its contents.
        const auto map = MapFile(0, EmptyMapLumps());
        ASSERT_TRUE(WriteBytes(dir.Join("maps/menu.map"), map));
        ASSERT_TRUE(WriteBytes(dir.Join("maps/sub/deep.map"), map));
        // Outside mapsdir, where "../" would reach.
        ASSERT_TRUE(WriteBytes(dir.Join("outside.map"), map));
    }
    void TearDown() override
    {
        // The world goes first, while the timer and file manager it was loaded with can still be
        // reached through their globals.
        menu.Destroy();
        SetFrameCountSource(nullptr);
        g_EngineTimer = nullptr;
        g_FileManager = nullptr;
    }
    // The world's camera flies along a path of three points 100 units apart, one a second.
    CPath* FlightPath()
    {
        // The tests also ask for this path as "flight" and "FLIGHT", so its name has to be found
        // whatever the case.
        CPath* path = menu.world->CreatePath("Flight", true);
        // The points lie at 0, 1 and 2 seconds, so the camera's x is 100 times the path time: 25
        // after a quarter of a second.
        for (int i = 0; i < 3; ++i)
            path->AddPoint(float(i), vector3(100.0f * float(i), 0.0f, 0.0f), quaternion());
        return path;
    }
    void Tick(float dt)
    {
        // The frame number moves before the world does, so no two ticks count as the same frame.
        ++s_frame;
        menu.world->Tick(dt);
    }

    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    // Declared last and so destroyed first, before the timer and the file manager above it.
    CMenuBackWorld menu;
};

TEST_F(MenuWorldTest, NamesWithOrWithoutAnExtensionOrASubFolderLoadFromMapsdir)
{
    // One menu loads all six names in a row, so each load after the first also replaces a world.
    // An extension is no part of the name's meaning: "menu.xyz" finds menu.map.
    for (const char* name : {"menu", "menu.map", "menu.xyz", "MENU", "sub\\deep", "sub/deep.map"})
    {
        SCOPED_TRACE(name);
        console.text.clear();
        ASSERT_TRUE(menu.Load(name));
        ASSERT_NE(menu.world, nullptr);
        EXPECT_EQ(menu.world->kind, WORLD_CLIENT);
        ASSERT_NE(menu.camera, nullptr);
        EXPECT_STREQ(menu.camera->GetName(), "default");
        EXPECT_EQ(menu.world->activeCamera, menu.camera);
        EXPECT_EQ(menu.world->defaultCamera, menu.camera);
        // A load pauses the clock while it works, and a depth of 0 shows that it let go again.
        EXPECT_EQ(timer.pauseDepth, 0);
        EXPECT_EQ(console.text.find("Couldn't"), std::string::npos) << console.text;
        EXPECT_EQ(console.text.find("Failed"), std::string::npos) << console.text;
    }
}

TEST_F(MenuWorldTest, AFailedLoadLeavesNoWorldAndTheClockAsItWas)
{
    // 100 bytes are too few for a header, while the next file has a whole header and then only 10
    // bytes of what should follow. The two fail at different steps, each with its own message.
    WriteBytes(dir.Join("maps/short.map"), std::vector<uint8_t>(100, 0));
    auto broken = MapFile(0, EmptyMapLumps());
    broken.resize(CMapHandler::HEADER_SIZE + 10);
    WriteBytes(dir.Join("maps/broken.map"), broken);
    const std::string longName = std::string(300, 'm');
    struct Case
    {
        const char* what;
        std::string name;
        const char* message;
    };
    // The names that lead outside get the same message as a map that does not exist, although
    // outside.map is there and would load.
    const Case cases[] = {
        {"a missing map", "missing", "Couldn't open map for reading\n"},
        {"a parent folder", "../outside", "Couldn't open map for reading\n"},
        {"a parent folder inside", "sub\\..\\..\\outside", "Couldn't open map for reading\n"},
        {"an absolute name", dir.Join("outside"), "Couldn't open map for reading\n"},
        {"a drive", "C:menu", "Couldn't open map for reading\n"},
        {"an empty name", "", "Couldn't open map for reading\n"},
        {"a name over the field", longName, "Couldn't open map for reading\n"},
        {"a short header", "short", "Failed to load map header\n"},
        {"cut lumps", "broken", "Failed to load world data\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A load held the clock already: the depth must come back to 1, not 0.
        timer.BeginPause();
        // A good load comes first, so the failing one must also drop the world and camera that
        // were already there.
        ASSERT_TRUE(menu.Load("menu"));
        console.text.clear();
        EXPECT_FALSE(menu.Load(c.name.c_str()));
        EXPECT_EQ(menu.world, nullptr);
        EXPECT_EQ(menu.camera, nullptr);
        EXPECT_FALSE(menu.IsShown());
        EXPECT_EQ(timer.pauseDepth, 1);
        // The reader may say more first; the load's own message comes last.
        const std::string message = c.message;
        // Without this stop, a shorter text would make the subtraction below wrap round, and
        // substr would throw for a start past the end.
        ASSERT_GE(console.text.size(), message.size()) << console.text;
        EXPECT_EQ(console.text.substr(console.text.size() - message.size()), message);
        timer.EndPause();
    }
    // A null name is refused like an empty one, and with the loop's own pauses ended the depth is
    // back at 0.
    EXPECT_FALSE(menu.Load(nullptr));
    EXPECT_EQ(timer.pauseDepth, 0);
}

// Worlds that fail the steps a map file cannot make fail.
class NoInitWorld : public CWorldRenderable
{
public:
    bool Init() override { return false; }
};
class TakenCameraWorld : public CWorldRenderable
{
public:
    bool LoadLumps(Archive* archive, bool skip) override
    {
        // The name "default" is taken as soon as the lumps are in, so the load that then wants a
        // camera of that name cannot create it.
        return CWorldRenderable::LoadLumps(archive, skip) && CreateCamera("default");
    }
};

TEST_F(MenuWorldTest, TheWorldsOwnFailuresToo)
{
    struct Case
    {
        const char* what;
        CMenuBackWorld::WorldFactory factory;
        const char* message;
    };
    // The casts give the lambdas one common return type, since a factory has to return the base
    // class. The first case returns no world at all.
    const Case cases[] = {
        {"no world made", [] { return static_cast<CWorldRenderable*>(nullptr); }, ""},
        {"the world does not initialise",
         [] { return static_cast<CWorldRenderable*>(new NoInitWorld); },
         "Failed to initialize the world\n"},
        {"no camera", [] { return static_cast<CWorldRenderable*>(new TakenCameraWorld); },
         "Client: Couldn't create default camera.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMenuBackWorld::SetWorldFactory(c.factory);
        console.text.clear();
        EXPECT_FALSE(menu.Load("menu"));
        EXPECT_EQ(menu.world, nullptr);
        EXPECT_EQ(menu.camera, nullptr);
        EXPECT_EQ(timer.pauseDepth, 0);
        const std::string message = c.message;
        ASSERT_GE(console.text.size(), message.size()) << console.text;
        // For the case with an empty message this compares two empty strings and so holds for any
        // output; there the null world and the pause depth are the real checks.
        EXPECT_EQ(console.text.substr(console.text.size() - message.size()), message);
    }
    // The factory is shared by all menu worlds. Null brings back the usual one, which the load
    // below confirms.
    CMenuBackWorld::SetWorldFactory(nullptr);
    EXPECT_TRUE(menu.Load("menu"));
}

TEST_F(MenuWorldTest, TheCameraIsPlacedAndPointedOnlyWithAWorld)
{
    // With no world these calls must simply do nothing, and following a path, even the null one,
    // reports false.
    menu.CameraSetPos(1, 2, 3);
    menu.CameraSetDir(1, 0, 0);
    EXPECT_FALSE(menu.CameraFollowPath("Flight"));
    EXPECT_FALSE(menu.CameraFollowPath(nullptr));
    // The flag alone does not show the menu, as IsShown needs a world too. It survives the load
    // below, after which the menu is shown without being asked again.
    menu.render = true;
    EXPECT_FALSE(menu.IsShown());

    ASSERT_TRUE(menu.Load("menu"));
    EXPECT_TRUE(menu.IsShown());
    menu.CameraSetPos(1, 2, 3);
    EXPECT_TRUE(menu.camera->GetPosition().Equals(vector3(1, 2, 3)));
    // The direction's length does not matter: (0, 0, -5) is stored as the unit vector (0, 0, -1).
    menu.CameraSetDir(0, 0, -5);
    EXPECT_TRUE(menu.camera->GetDirection().isequal(vector3(0, 0, -1), 1e-5f));
    struct Case
    {
        float x, y, z;
        vector3 direction;
    };
    // Angles are in degrees and the unturned camera looks along +z. A y of 90 turns it to +x, and
    // an x of -90 points it straight up.
    const Case cases[] = {
        {0, 0, 0, {0, 0, 1}},
        {0, 90, 0, {1, 0, 0}},
        {-90, 0, 0, {0, 1, 0}},
        {0, 180, 0, {0, 0, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        menu.CameraSetRot(c.x, c.y, c.z);
        EXPECT_TRUE(menu.camera->GetDirection().isequal(c.direction, 1e-4f));
    }
    menu.Destroy();
    EXPECT_EQ(menu.world, nullptr);
    EXPECT_EQ(menu.camera, nullptr);
}

TEST_F(MenuWorldTest, TheCameraFliesAPathAndAFollowAgainStartsItOver)
{
    ASSERT_TRUE(menu.Load("menu"));
    FlightPath();
    // The name is looked up before anything is made, so a path that does not exist leaves no
    // camera object behind.
    EXPECT_FALSE(menu.CameraFollowPath("Nowhere"));
    EXPECT_EQ(menu.world->FindCameraObject("default"), nullptr);

    ASSERT_TRUE(menu.CameraFollowPath("flight"));
    CCameraObject* object = menu.world->FindCameraObject("default");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->camera, menu.camera);
    EXPECT_GT(object->id, 0);
    // Two half seconds make one second of path time, which is the second point, at x = 100.
    Tick(0.5f);
    Tick(0.5f);
    EXPECT_NEAR(menu.camera->GetPosition().x, 100.0f, 1e-3f);

    // The same path again: from its start, by the same camera object.
    ASSERT_TRUE(menu.CameraFollowPath("Flight"));
    // A second object would leave two of them moving one camera, so the first is used again and
    // the count stays at 1.
    EXPECT_EQ(menu.world->FindCameraObject("default"), object);
    EXPECT_EQ(menu.world->GetCameraObjectCount(), 1);
    Tick(0.25f);
    EXPECT_NEAR(menu.camera->GetPosition().x, 25.0f, 1e-3f);

    // A scale of 2 stretches the path to twice its time: 0.5 s in is 0.25 s of it; 0
    // changes nothing.
    menu.SetPathTimeScale("FLIGHT", 2.0f);
    menu.SetPathTimeScale("Flight", 0.0f);
    Tick(0.25f);
    // Half a second has passed since the restart. At the old scale x would be 50; at twice the
    // length it is a quarter second in, at 25.
    EXPECT_NEAR(menu.camera->GetPosition().x, 25.0f, 1e-3f);

    // No path: the camera stays where it is from now on.
    ASSERT_TRUE(menu.CameraFollowPath(nullptr));
    // With a world, a null path counts as success. The camera object stays but lets go of the
    // camera, so later ticks cannot move it.
    EXPECT_EQ(object->camera, nullptr);
    const vector3 at = menu.camera->GetPosition();
    Tick(0.5f);
    EXPECT_TRUE(menu.camera->GetPosition().Equals(at));
    // The world, its camera and camera object go together.
    menu.Destroy();
}
} // namespace
