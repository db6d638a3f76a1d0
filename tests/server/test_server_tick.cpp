// The server's tick: pausing, the send accumulator, the fixed physics steps, collision
// dispatch by category, the entity update and the orientation limits.
#include "ServerFrameRig.h"

#include "common/FrameStats.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeSystem.h"
#include "script/ScriptSubsystem.h"
#include "server/SVCameraObject.h"
#include "server/SVFluid.h"
#include "server/ServerScriptContext.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <memory>
#include <string>

namespace
{

ServerRig* g_TestServer = nullptr;

TEST(ServerClampAngle, LimitsAnAngleToItsRange)
{
    struct Case
    {
        float angle, minimum, maximum, expected;
    };
    const Case cases[] = {
        {200, 300, 60, 300},                     // 100 from 300, 140 from 60
        {100, 300, 60, 60},  {180, 300, 60, 60}, // a tie goes to the maximum
        {30, 300, 60, 30},   {320, 300, 60, 320}, {300, 300, 60, 300},
        {60, 300, 60, 60},   {-10, 0, 360, 350}, // the default range wraps
        {370, 0, 360, 10},   {360, 0, 360, 0},    {5, 10, 20, 10},
        {25, 10, 20, 20},    {15, 10, 20, 15},    {-30, -45, 45, -30},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, CServer::ClampAngleToRange(c.angle, c.minimum, c.maximum))
            << c.angle << " in " << c.minimum << ".." << c.maximum;
}

class ServerTick : public ::testing::Test
{
protected:
    ServerTick() : rig(2) {}
    void SetUp() override
    {
        ASSERT_TRUE(rig.ok);
        ServerTestAccess::SetGameRunning(rig.server, true);
    }
    void Set(const char* name, const char* value) { rig.core.varSystem.ForceSetVar(name, value); }
    std::string Get(const char* name) { return rig.core.varSystem.GetString(name); }

    ServerRig rig;
};

TEST_F(ServerTick, IsPausedFollowsTheModeAndTheClientsInTheGame)
{
    struct Case
    {
        const char* paused;
        int mode;
        int connected; // slots 0..n-1 connected
        bool expected;
        const char* pausedAfter;
    };
    const Case cases[] = {
        {"0", CServer::MODE_SINGLE_PLAYER, 1, false, "0"},
        {"1", CServer::MODE_SINGLE_PLAYER, 2, true, "1"},
        {"1", CServer::MODE_MULTIPLAYER, 0, true, "1"},
        {"1", CServer::MODE_MULTIPLAYER, 1, true, "1"},
        {"1", CServer::MODE_MULTIPLAYER, 2, false, "0"},
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < 2; ++i)
            rig.server.GetClient(i)->state =
                i < c.connected ? CSVClient::STATE_CONNECTED : CSVClient::STATE_FREE;
        rig.server.networkMode = c.mode;
        Set("paused", c.paused);
        EXPECT_EQ(c.expected, rig.server.IsPaused())
            << c.paused << " " << c.mode << " " << c.connected;
        EXPECT_EQ(c.pausedAfter, Get("paused")) << c.paused << " " << c.mode << " " << c.connected;
    }
}

TEST_F(ServerTick, APausedGameStandsStillButPacketsStillLeave)
{
    rig.server.networkMode = CServer::MODE_SINGLE_PLAYER;
    CSVClient& slot = rig.Spawn(0);
    Set("paused", "1");
    rig.server.Tick(0.1f);
    EXPECT_EQ(0, rig.server.GetFrameCounter());
    EXPECT_FLOAT_EQ(0.0f, rig.server.GetServerTime());
    const uint32_t sent = slot.channel.GetOutgoingSequence();
    rig.server.Tick(2.0f); // idle long enough for a header-only packet
    EXPECT_GT(slot.channel.GetOutgoingSequence(), sent);
    Set("paused", "0");
    rig.server.Tick(0.1f);
    EXPECT_EQ(1, rig.server.GetFrameCounter());
    EXPECT_FLOAT_EQ(0.1f, rig.server.GetServerTime());
}

TEST_F(ServerTick, TheSendAccumulatorDropsWhatPassesTheInterval)
{
    struct Case
    {
        const char* fps;
        float step;
        const char* frames; // the frame counter after each tick
    };
    const Case cases[] = {
        {"20", 0.03f, "0 1 1 2 2 3"}, // 0.03, 0.06 sends; the 0.01 over it is lost
        {"20", 0.05f, "1 2 3 4 5 6"},
        {"10", 0.03f, "0 0 0 1 1 1"},
        {"20", 0.0f, "0 0 0 0 0 0"},
    };
    rig.server.networkMode = CServer::MODE_MULTIPLAYER;
    for (const Case& c : cases)
    {
        rig.server.ResetFrames();
        Set("sv_fps", c.fps);
        std::string frames;
        for (int i = 0; i < 6; ++i)
        {
            rig.server.TickGame(c.step);
            frames += (i ? " " : "") + std::to_string(rig.server.GetFrameCounter());
        }
        EXPECT_EQ(c.frames, frames) << c.fps << " " << c.step;
    }
    // Single player makes a frame every tick.
    rig.server.networkMode = CServer::MODE_SINGLE_PLAYER;
    rig.server.ResetFrames();
    rig.server.TickGame(0.01f);
    rig.server.TickGame(0.01f);
    EXPECT_EQ(2, rig.server.GetFrameCounter());
}

TEST_F(ServerTick, ARateBelowOneIsSetBackBeforeTheTick)
{
    Set("sv_fps", "0");
    rig.server.Tick(0.01f);
    EXPECT_EQ("10", Get("sv_fps"));
    Set("sv_physics_fps", "-5");
    EXPECT_EQ(3, rig.server.UpdatePhysics(0.1f));
    EXPECT_EQ("24", Get("sv_physics_fps"));
}

TEST_F(ServerTick, ThePhysicsRunsFixedStepsAndShortensTheLast)
{
    struct Case
    {
        const char* fps;
        float step;
        int steps;
        float last;
    };
    const Case cases[] = {
        {"24", 0.1f, 3, 0.1f - 2.0f / 24.0f},
        {"24", 1.0f / 24.0f, 1, 1.0f / 24.0f},
        {"24", 0.0f, 0, 0.0f},
        {"24", -1.0f, 0, 0.0f},
        {"10", 0.25f, 3, 0.05f},
        {"100", 0.005f, 1, 0.005f},
    };
    OdeSystem* physics = rig.server.GetPhysics();
    ASSERT_NE(nullptr, physics);
    for (const Case& c : cases)
    {
        Set("sv_physics_fps", c.fps);
        const float before = physics->GetSimulatedTime();
        const int steps = rig.server.UpdatePhysics(c.step);
        EXPECT_EQ(c.steps, steps) << c.fps << " " << c.step;
        if (c.steps > 0)
        {
            EXPECT_NEAR(c.last, physics->GetCurrentStep(), 1e-5f) << c.fps << " " << c.step;
            EXPECT_NEAR(c.step, physics->GetSimulatedTime() - before, 1e-5f);
        }
    }
}

// A script host with callbacks that log their arguments into the global `calls`.
class ServerDispatch : public ServerTick
{
protected:
    void SetUp() override
    {
        ServerTick::SetUp();
        g_ScriptSubsystem = &script;
        ASSERT_TRUE(script.InitVM("game"));
        Run("calls = ''\n"
            "function log(t) calls = calls .. t .. ';' end\n"
            "function EE(a, b) log('ee ' .. a .. ' ' .. b) end\n"
            "function EW(a, fluid) log('ew ' .. a .. ' ' .. tostring(fluid)) end\n"
            "function CE(c, e) log('ce ' .. c .. ' ' .. e) end\n"
            "function CW(c) log('cw ' .. c) end\n"
            "function GameServer_HandleEntityEvent(e, id) log('event ' .. e .. ' ' .. id) end\n");
        const char* names[] = {"EE", "EW", "CE", "CW"};
        for (int i = 0; i < 4; ++i)
            rig.server.RegisterCallback(CServer::Callback(i), names[i]);
        physics = rig.server.GetPhysics();
    }
    void TearDown() override
    {
        for (COdeCollideObject* object : made)
            physics->DestroyCollideObject(object);
        script.ShutdownVM();
        g_ScriptSubsystem = nullptr;
    }
    void Run(const std::string& source)
    {
        ASSERT_EQ(0, luaL_dostring(script.GetState(), source.c_str())) << source;
    }
    std::string Calls()
    {
        lua_State* L = script.GetState();
        lua_getglobal(L, "calls");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        Run("calls = ''");
        return text;
    }
    COdeCollideObject* Object(unsigned category, OdeOwner* owner)
    {
        COdeCollideObject* object = physics->CreateCollideObject(ODE_COLLIDE_SPHERE);
        object->SetCategoryBits(category);
        object->SetOwner(owner);
        made.push_back(object);
        return object;
    }
    COdeCollideObject* EntityObject(CSVEntity& entity) { return Object(0x1, &entity); }
    void Dispatch(std::vector<std::pair<COdeCollideObject*, COdeCollideObject*>> objects)
    {
        std::vector<OdeCollidePair> pairs(objects.size());
        std::vector<OdeCollidePair*> list;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            pairs[i].object1 = objects[i].first;
            pairs[i].object2 = objects[i].second;
            list.push_back(&pairs[i]);
        }
        rig.server.HandleCollisionPairs(list.data(), int(list.size()));
    }

    CScriptSubsystem script;
    OdeSystem* physics = nullptr;
    std::vector<COdeCollideObject*> made;
};

TEST_F(ServerDispatch, EachPairGoesToTheCallbackOfItsCategories)
{
    CSVEntity& three = rig.Entity(3);
    CSVEntity& four = rig.Entity(4);
    CSVEntity& player = rig.Entity(2, "player");
    CSVWorldMesh* mesh = rig.world->CreateWorldMesh("wall", true);
    CSVFluid* fluid = rig.world->CreateFluid("pool", true);
    fluid->SetDescription("Water");
    CSVClient& slot = rig.Spawn(1);
    slot.camera = rig.world->CreateSVCameraObject("camera", true);
    COdeCollideObject* camera = Object(0x4, nullptr);
    made.pop_back(); // the camera object frees it
    slot.camera->collideObject = camera;

    COdeCollideObject* e3 = EntityObject(three);
    COdeCollideObject* e4 = EntityObject(four);
    COdeCollideObject* wall = Object(0x2, mesh);
    COdeCollideObject* water = Object(0x2, fluid);
    struct Case
    {
        COdeCollideObject* first;
        COdeCollideObject* second;
        const char* calls;
        CSVEntity* entity1;
        CSVEntity* entity2;
    };
    const Case cases[] = {
        {e3, e4, "ee 3 4;", &three, &four},         {e4, e3, "ee 4 3;", &four, &three},
        {e3, wall, "ew 3 false;", &three, nullptr}, {wall, e4, "ew 4 false;", &four, nullptr},
        {water, e3, "ew 3 true;", &three, nullptr}, {camera, e3, "ce 2 3;", &player, &three},
        {e3, camera, "ce 2 3;", &player, &three}, // the entity first
        {camera, wall, "cw 2;", &player, nullptr},
    };
    // The script reads the pair and its entities during the call: a probe records them.
    for (const Case& c : cases)
    {
        ResetServerScriptContext();
        Dispatch({{c.first, c.second}});
        EXPECT_EQ(c.calls, Calls());
        EXPECT_EQ(c.entity1, g_ServerScriptContext.collideEntity1) << c.calls;
        EXPECT_EQ(c.entity2, g_ServerScriptContext.collideEntity2) << c.calls;
        EXPECT_EQ(nullptr, g_ServerScriptContext.collisionReport) << "cleared after each pair";
    }
    ResetServerScriptContext();
    Dispatch({{water, e4}});
    EXPECT_STREQ("Water", g_ServerScriptContext.fluidDesc);
    EXPECT_EQ(fluid->id, g_ServerScriptContext.fluidId);
    ResetServerScriptContext();
}

TEST_F(ServerDispatch, AFailedEntityCallbackIsReportedAndADestroyedEntityEndsItsPairs)
{
    CSVEntity& three = rig.Entity(3, "rock");
    CSVEntity& four = rig.Entity(4, "tree");
    CSVEntity& five = rig.Entity(5);
    COdeCollideObject* e3 = EntityObject(three);
    COdeCollideObject* e4 = EntityObject(four);
    COdeCollideObject* e5 = EntityObject(five);
    Run("function EE(a, b) error('boom') end");
    rig.console.text.clear();
    Dispatch({{e3, e4}});
    EXPECT_NE(std::string::npos, rig.console.text.find("Error: rock (3) with tree (4)\n"))
        << rig.console.text;

    // The first pair's callback destroys entity 4: its later pair is not handed on.
    g_TestServer = &rig;
    lua_register(script.GetState(), "Destroy",
                 [](lua_State* L)
                 {
                     g_TestServer->world->DestroyEntityByIndex(int(lua_tonumber(L, 1)));
                     return 0;
                 });
    Run("function EE(a, b) log('ee ' .. a .. ' ' .. b) if b == 4 then Destroy(b) end end");
    Dispatch({{e3, e4}, {e4, e5}, {e3, e5}});
    EXPECT_EQ("ee 3 4;ee 3 5;", Calls());
    // The collide entities stay for the script after the pair, but never past their entity.
    EXPECT_EQ(&three, g_ServerScriptContext.collideEntity1);
    EXPECT_EQ(&five, g_ServerScriptContext.collideEntity2);
    rig.world->DestroyEntityByIndex(5);
    EXPECT_EQ(&three, g_ServerScriptContext.collideEntity1);
    EXPECT_EQ(nullptr, g_ServerScriptContext.collideEntity2);
    g_TestServer = nullptr;
}

TEST_F(ServerDispatch, DueEventsAreHandledAndNegativeOnesRemovedUnheard)
{
    CSVEntity& entity = rig.Entity(3);
    ServerTestAccess::SetTimes(rig.server, 5.0f, 0.0f);
    entity.ScheduleEvent(7, 4.0f);
    entity.ScheduleEvent(-1, 100.0f);
    entity.ScheduleEvent(8, 5.0f);
    entity.ScheduleEvent(9, 6.0f);
    rig.server.UpdateEntities(false);
    // In the queue's order: the newest first.
    EXPECT_EQ("event 3 8;event 3 7;", Calls());
    EXPECT_EQ(1, entity.events.GetCount());
    EXPECT_EQ(3, entity.freeEvents.GetCount());

    Run("function GameServer_HandleEntityEvent(e, id) error('bad') end");
    ServerTestAccess::SetTimes(rig.server, 7.0f, 0.0f);
    rig.console.text.clear();
    rig.server.UpdateEntities(false);
    EXPECT_NE(std::string::npos, rig.console.text.find("error: thing (3), eventId: 9\n"))
        << rig.console.text;
    EXPECT_EQ(0, entity.events.GetCount());
}

TEST_F(ServerDispatch, EntityStatesAreFetchedIntoTheFrameWithoutTheLocalState)
{
    Run("function GameServer_GetEntityState(e) log('state ' .. e) end\n"
        "function GameServer_GetEntityStateByIndex(e) log('byindex ' .. e) end\n"
        "function GameServer_UpdateEntitiesState() log('local') end");
    rig.Entity(3);
    rig.Entity(4).scriptEntityIndex = 40;
    rig.Entity(5).clsvType = EntCLSV_ServerOnly;
    rig.Entity(6).SetEnabled(false);
    rig.server.networkMode = CServer::MODE_MULTIPLAYER;
    rig.server.NewFrame();

    rig.server.UpdateEntities(true);
    EXPECT_EQ("local;", Calls()) << "the local state is read from the server";

    ServerTestAccess::SetLocalState(rig.server, false);
    rig.server.UpdateEntities(false);
    EXPECT_EQ("", Calls()) << "no frame is made on this tick";
    rig.server.UpdateEntities(true);
    EXPECT_EQ("state 3;byindex 40;", Calls());
    EXPECT_NE(nullptr, rig.server.GetFrames().Newest().FindStates(3));
    EXPECT_EQ(nullptr, rig.server.GetFrames().Newest().FindStates(5));

    // A failed call leaves the rest for the next tick.
    Run("function GameServer_GetEntityState(e) log('state ' .. e) error('no') end");
    rig.server.UpdateEntities(true);
    EXPECT_EQ("state 3;", Calls());
}

TEST_F(ServerTick, AnEntityWithoutABodyKeepsItsOrientationInItsRange)
{
    CSVEntity& entity = rig.Entity(3);
    entity.SetYawRange(300.0f, 60.0f);
    quaternion q;
    q.SetRotateY(200.0f * 3.14159265f / 180.0f);
    entity.SetOrientation(q);
    rig.server.UpdateEntities(false);
    float yaw = 0, pitch = 0, roll = 0;
    entity.rotation.ToYawPitchRoll(yaw, pitch, roll, true, true);
    EXPECT_NEAR(300.0f, yaw, 0.01f);
}

TEST_F(ServerTick, AnEntityWithABodyTakesItsPlaceAndGivesTheLimitedTurnBack)
{
    CSVEntity& entity = rig.Entity(3);
    entity.SetPitchRange(-30.0f, 30.0f);
    OdeBody* body = rig.server.GetPhysics()->GetWorld()->CreateBody();
    ASSERT_NE(nullptr, body);
    entity.SetPhysicsBody(body);
    dBodySetPosition(body->body, 10.0, 20.0, 30.0);
    quaternion q;
    q.SetRotateX(50.0f * 3.14159265f / 180.0f);
    const dReal turn[4] = {q.w, q.x, q.y, q.z};
    dBodySetQuaternion(body->body, turn);
    rig.server.UpdateEntities(false);
    EXPECT_FLOAT_EQ(10.0f, entity.GetPosition().x);
    EXPECT_FLOAT_EQ(30.0f, entity.GetPosition().z);
    float yaw = 0, pitch = 0, roll = 0;
    entity.rotation.ToYawPitchRoll(yaw, pitch, roll, true, false);
    EXPECT_NEAR(30.0f, pitch, 0.01f);
    const dReal* back = dBodyGetQuaternion(body->body);
    EXPECT_NEAR(entity.rotation.x, float(back[1]), 1e-5f);
    EXPECT_NEAR(entity.rotation.w, float(back[0]), 1e-5f);
}

TEST_F(ServerTick, TheGameTickFillsTheServerStatistics)
{
    g_FrameStats.execMovements = 99;
    rig.server.networkMode = CServer::MODE_SINGLE_PLAYER;
    rig.server.TickGame(0.1f);
    // Every phase restarts with the update; a tick of no work takes 0 or a few ms.
    EXPECT_LT(g_FrameStats.execMovements, 99);
    EXPECT_GE(g_FrameStats.physicsUpdate, 0);
    EXPECT_EQ(1, rig.server.GetFrameCounter());
}

} // namespace

namespace
{

TEST_F(ServerDispatch, TheWriteScriptCallbackFillsMessage17OfItsClient)
{
    lua_register(script.GetState(), "WriteText",
                 [](lua_State* L)
                 {
                     if (g_ServerScriptContext.writeMessage)
                         g_ServerScriptContext.writeMessage->WriteData(lua_tostring(L, 1),
                                                                       int(lua_strlen(L, 1)));
                     return 0;
                 });
    Run("function WriteFor(id) if id == 1 then WriteText('hello') end end");
    rig.Spawn(0);
    rig.Spawn(1);
    rig.server.NewFrame();
    rig.server.SendFrames();
    EXPECT_EQ((std::vector<std::string>{"12 1 -1", "13 []"}), rig.Sent(0))
        << "nothing without the callback";
    rig.Sent(1);
    rig.server.RegisterWriteScriptMsgFunc("WriteFor");
    rig.server.NewFrame();
    rig.server.SendFrames();
    EXPECT_EQ((std::vector<std::string>{"12 2 -1", "13 []", "17 hello"}), rig.Sent(0));
    EXPECT_EQ((std::vector<std::string>{"12 2 -1", "13 []"}), rig.Sent(1));
    EXPECT_EQ(nullptr, g_ServerScriptContext.writeMessage);
    // The message is emptied before each call: client 1's text is not sent again.
    Run("function WriteFor(id) end");
    rig.server.NewFrame();
    rig.server.SendFrames();
    EXPECT_EQ((std::vector<std::string>{"12 3 -1", "13 []"}), rig.Sent(0));
}

} // namespace
