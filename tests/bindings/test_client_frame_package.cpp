// The Client package's rows of the client's frame from a script: the menu background
// world, the shake, a static mesh switched by id, and the render device's ambient curve
// with its ownership rule.
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "LuaFixture.h"
#include "MapWriter.h"
#include "TempDir.h"

#include "bindings/ClientFramePackage.h"
#include "bindings/Packages.h"
#include "client/ClientPresentation.h"
#include "common/Camera.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/Ipol.h"
#include "common/Subsystem.h"
#include "gfx/RenderDevice.h"
#include "world/CameraObject.h"
#include "world/Light.h"
#include "world/MapHandler.h"
#include "world/MeshObject.h"
#include "world/Path.h"
#include "world/WorldRenderable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The frame number that Frame() hands to the code under test. It is shared by all tests in the
// process and never reset, so tests only count it up and never rely on its absolute value.
int s_frame = 0;
int Frame()
{
    return s_frame;
}

// Supplies drawable worlds through the CMapHandler interface, which is what makes the static_cast
// to CWorldRenderable in the mesh test valid.
class DrawnWorldOwner : public CMapHandler
{
public:
    CWorld* CreateWorld() override { return new CWorldRenderable; }
};

class ClientFramePackageTest : public ::testing::Test
{
protected:
    // Everything the bindings reach through globals is set here except g_ClientPresentation, which
    // stays null until a test calls Publish(). If an ASSERT fails, gtest skips the test body but
    // still runs TearDown.
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        // The only map on disk, with empty lumps, so a name loads only if it resolves to
        // maps/menu.map.
        ASSERT_TRUE(WriteBytes(dir.Join("maps/menu.map"), MapFile(0, EmptyMapLumps())));
        g_EngineTimer = &timer;
        g_RenderDevice = &device;
        SetFrameCountSource(Frame);
        OpenMiscPackage(lua.L);
        OpenClientPackage(lua.L);
    }
    // gtest destroys the fixture's members after this returns, so the globals are cleared first
    // and none of them points at a dead member.
    void TearDown() override
    {
        g_ClientPresentation = nullptr;
        SetFrameCountSource(nullptr);
        g_RenderDevice = nullptr;
        g_EngineTimer = nullptr;
        g_FileManager = nullptr;
    }
    void Publish() { g_ClientPresentation = &frame; }

    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    CRenderDevice device;
    DrawnWorldOwner owner;
    // Takes the address of owner, so owner must be declared before it; members are destroyed in
    // reverse order, so owner also outlives it. lua comes last and is therefore torn down first,
    // while the device and the presentation still exist.
    CClientPresentation frame{&owner};
    LuaState lua;
};

// Publish() is not called, so every function runs with a null g_ClientPresentation and must
// neither raise a script error nor touch frame. The render device is set, yet it must end up with
// no curve and inactive.
TEST_F(ClientFramePackageTest, WithoutTheClientNothingHappensAndTheAnswersAreFalse)
{
    EXPECT_EQ(lua.Run(R"(
        assert(lCL_MenuBackWorldLoad("menu") == false)
        assert(lCL_MenuBackWorldCameraFollowPath("Flight") == false)
        lCL_MenuBackWorldDestroy()
        lCL_MenuBackWorldRender(true)
        lCL_MenuBackWorldCameraSetPos(1, 2, 3)
        lCL_MenuBackWorldCameraSetRot(1, 2, 3)
        lCL_MenuBackWorldCameraSetDir(1, 2, 3)
        lCL_MenuBackWorldSetPathTimeScale("Flight", 2)
        lCL_ShakeCamera(1, 0.1, 5)
        lCL_WorldMeshSetEnabled(1, false)
        lCL_AmbientColorIpolEnable(true)
        curve = CIpol:new()
        lCL_AmbientColorIpolSet(curve)
        curve:delete()
    )"),
              "");
    EXPECT_EQ(frame.menuWorld.world, nullptr);
    EXPECT_FALSE(frame.menuWorld.render);
    EXPECT_FALSE(frame.shake.active);
    EXPECT_EQ(device.GetAmbientColorIpol(), nullptr);
    EXPECT_FALSE(device.IsAmbientColorIpolActive());
}

TEST_F(ClientFramePackageTest, MenuWorldLoadsByNameAndRefusesNamesFromOutsideMapsdir)
{
    Publish();
    struct Case
    {
        const char* name;
        bool loads;
    };
    // Only the stem of the name counts: "menu.xyz" and "menu" both open menu.map. The last two
    // names spell a path to that same existing map, so their failure comes from the path in the
    // name and not from a missing file.
    const Case cases[] = {
        {"menu.map", true}, {"menu.xyz", true},      {"menu", true},
        {"missing", false}, {"../maps/menu", false}, {"/maps/menu", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        console.text.clear();
        EXPECT_EQ(lua.Run(std::string("ok = lCL_MenuBackWorldLoad(\"") + c.name + "\")"), "");
        EXPECT_EQ(lua.Run(c.loads ? "assert(ok == true)" : "assert(ok == false)"), "");
        // The loading names run first, so "missing" arrives while a world is loaded: a failed load
        // must leave no world at all, not the previous one.
        EXPECT_EQ(frame.menuWorld.world != nullptr, c.loads);
        // Any pause of the timer during a load has to be undone on the failing paths too.
        EXPECT_EQ(timer.pauseDepth, 0);
        // The text is cleared for each case, so the message must come from this very load; a
        // refused name reports the same error as a missing file.
        EXPECT_EQ(console.text.find("Couldn't open map for reading\n") != std::string::npos,
                  !c.loads);
    }
    EXPECT_EQ(lua.Run(R"(
        assert(lCL_MenuBackWorldLoad("menu"))
        lCL_MenuBackWorldRender(true)
        lCL_MenuBackWorldCameraSetPos(1, 2, 3)
    )"),
              "");
    EXPECT_TRUE(frame.menuWorld.IsShown());
    EXPECT_TRUE(frame.menuWorld.camera->GetPosition().Equals(vector3(1, 2, 3)));
    EXPECT_EQ(lua.Run("lCL_MenuBackWorldCameraSetRot(0, 90, 0)"), "");
    // Rotations are in degrees: 90 about the second axis makes the camera look along +x.
    EXPECT_TRUE(frame.menuWorld.camera->GetDirection().isequal(vector3(1, 0, 0), 1e-4f));
    EXPECT_EQ(lua.Run("lCL_MenuBackWorldCameraSetDir(0, 3, 0)"), "");
    // A direction of any length is accepted and comes back as a unit vector, here (0, 3, 0) as (0,
    // 1, 0).
    EXPECT_TRUE(frame.menuWorld.camera->GetDirection().isequal(vector3(0, 1, 0), 1e-4f));
    EXPECT_EQ(lua.Run("lCL_MenuBackWorldDestroy() lCL_MenuBackWorldRender(false)"), "");
    EXPECT_EQ(frame.menuWorld.world, nullptr);
    EXPECT_FALSE(frame.menuWorld.render);
}

TEST_F(ClientFramePackageTest, ASecondFollowOfThePathRestartsTheFlight)
{
    Publish();
    ASSERT_EQ(lua.Run("assert(lCL_MenuBackWorldLoad('menu'))"), "");
    CPath* path = frame.menuWorld.world->CreatePath("Flight", true);
    // The flight covers 100 units in one second, so x reads as 100 times the seconds flown: 50
    // after the first tick of 0.5.
    path->AddPoint(0.0f, vector3(0, 0, 0), quaternion());
    path->AddPoint(1.0f, vector3(100, 0, 0), quaternion());
    ASSERT_EQ(lua.Run("assert(lCL_MenuBackWorldCameraFollowPath('Flight'))"), "");
    ++s_frame;
    frame.menuWorld.world->Tick(0.5f);
    EXPECT_NEAR(frame.menuWorld.camera->GetPosition().x, 50.0f, 1e-3f);
    // The lower-case name finds the path "Flight", as names match regardless of case. The restart
    // shows in the next tick: 0.1 seconds gives x = 10, where a continued flight would give 60.
    ASSERT_EQ(lua.Run("assert(lCL_MenuBackWorldCameraFollowPath('flight'))"), "");
    ++s_frame;
    frame.menuWorld.world->Tick(0.1f);
    EXPECT_NEAR(frame.menuWorld.camera->GetPosition().x, 10.0f, 1e-3f);
    EXPECT_EQ(lua.Run(R"(
        assert(lCL_MenuBackWorldCameraFollowPath('Missing') == false)
        assert(lCL_MenuBackWorldCameraFollowPath(nil) == true)
    )"),
              "");
    // Following nil succeeds and detaches the camera from the world's "default" camera object,
    // whereas an unknown path name answers false.
    EXPECT_EQ(frame.menuWorld.world->FindCameraObject("default")->camera, nullptr);
}

TEST_F(ClientFramePackageTest, TheShakeStartsOnTheClientsClock)
{
    Publish();
    // A non-zero clock tells a start time taken from gameTime from one left at zero. The last jolt
    // starts at the same time, and the script's arguments are duration, interval and magnitude in
    // that order.
    frame.gameTime = 12.5f;
    ASSERT_EQ(lua.Run("lCL_ShakeCamera(2, 0.25, 3)"), "");
    EXPECT_TRUE(frame.shake.active);
    EXPECT_EQ(frame.shake.startTime, 12.5f);
    EXPECT_EQ(frame.shake.lastJoltTime, 12.5f);
    EXPECT_EQ(frame.shake.duration, 2.0f);
    EXPECT_EQ(frame.shake.interval, 0.25f);
    EXPECT_EQ(frame.shake.magnitude, 3.0f);
}

TEST_F(ClientFramePackageTest, OnlyAStaticMeshIsSwitchedByItsId)
{
    Publish();
    // The mesh is looked up in the owner's current world, not in the menu world, so no menu map is
    // loaded here.
    owner.world = owner.CreateWorld();
    auto* world = static_cast<CWorldRenderable*>(owner.world);
    CStaticMesh* mesh = world->CreateStaticMesh("mesh", true);
    CLight* light = world->CreateLight("lamp", 0, true);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(light, nullptr);
    // Distinct ids ensure that a call with the light's id cannot reach the mesh by accident.
    ASSERT_NE(mesh->id, light->id);
    const std::string ids =
        "mesh, light = " + std::to_string(mesh->id) + ", " + std::to_string(light->id) + " ";
    EXPECT_EQ(lua.Run(ids + "lCL_WorldMeshSetEnabled(light, false)"), "");
    EXPECT_TRUE(light->enabled);
    EXPECT_EQ(lua.Run(ids + "lCL_WorldMeshSetEnabled(mesh, false)"), "");
    EXPECT_FALSE(mesh->enabled);
    EXPECT_EQ(
        lua.Run(ids + "lCL_WorldMeshSetEnabled(mesh, true) lCL_WorldMeshSetEnabled(999, false)"),
        "");
    EXPECT_TRUE(mesh->enabled);
}

TEST_F(ClientFramePackageTest, TheAmbientCurveIsFollowedReleasedAndNeverUsedOnceDeleted)
{
    Publish();
    float rgb[3] = {};
    EXPECT_EQ(lua.Run(R"(
        curve = CIpol:new()
        curve:AddKey3f(0, 1, 0, 0)
        curve:AddKey3f(2, 0, 0, 1)
        lCL_AmbientColorIpolSet(curve)
        lCL_AmbientColorIpolEnable(true)
    )"),
              "");
    CIpol* held = device.GetAmbientColorIpol();
    ASSERT_NE(held, nullptr);
    // One second into a two-second fade from red (1, 0, 0) to blue (0, 0, 1) is halfway, so both
    // channels read 0.5.
    device.AdvanceAmbientColorIpol(1.0f);
    ASSERT_TRUE(device.GetAmbientColorIpolValue(rgb));
    EXPECT_NEAR(rgb[0], 0.5f, 1e-5f);
    EXPECT_NEAR(rgb[2], 0.5f, 1e-5f);
    // Disabling gives the sectors their own colours back.
    EXPECT_EQ(lua.Run("lCL_AmbientColorIpolEnable(false)"), "");
    EXPECT_FALSE(device.GetAmbientColorIpolValue(rgb));

    // A curve a slot owns is refused; the held one stays.
    CIpol owned;
    // Claiming marks the curve as owned by a slot, which is what the device checks before it takes
    // one. The refusal is reported on the console and leaves the earlier curve in place, even
    // though it is disabled at this point.
    ASSERT_TRUE(owned.Claim("a test slot"));
    console.text.clear();
    device.SetAmbientColorIpol(&owned);
    EXPECT_EQ(device.GetAmbientColorIpol(), held);
    EXPECT_NE(console.text.find("refused"), std::string::npos);
    // Releases the claim by hand before the local curve goes out of scope.
    owned.owned = 0;

    // The script deletes its curve while the device holds it: the device lets go.
    EXPECT_EQ(lua.Run("lCL_AmbientColorIpolEnable(true) curve:delete()"), "");
    EXPECT_EQ(device.GetAmbientColorIpol(), nullptr);
    EXPECT_FALSE(device.IsAmbientColorIpolActive());
    device.AdvanceAmbientColorIpol(1.0f);
    EXPECT_FALSE(device.GetAmbientColorIpolValue(rgb));

    // Nil clears a curve that is set.
    EXPECT_EQ(lua.Run("other = CIpol:new() lCL_AmbientColorIpolSet(other)"), "");
    EXPECT_NE(device.GetAmbientColorIpol(), nullptr);
    EXPECT_EQ(lua.Run("lCL_AmbientColorIpolSet(nil) other:delete()"), "");
    EXPECT_EQ(device.GetAmbientColorIpol(), nullptr);
}
} // namespace
