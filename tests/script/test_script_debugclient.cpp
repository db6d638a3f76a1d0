// The script host bound to the real debug client library, talking to the library's test
// debugger on 127.0.0.1: `debug` binds it, a breakpoint holds the script on the main
// thread with the frame clock paused, and the VM's shutdown releases it.
#include "ScriptFixture.h"

#include "DebuggerPeer.h"
#include "common/EngineTimer.h"

#include <atomic>
#include <thread>

#include "debugclient/LumoDebugClient.h"

namespace
{
std::atomic<uint32_t> g_now{1000};
uint32_t FakeTicks()
{
    return g_now.load();
}

class ScriptDebugClientTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptDebugClientAPI api;
        api.Initialize = LumoDebugClient_Initialize;
        api.InitImportAPI = LumoDebugClient_InitImportAPI;
        api.Connect = LumoDebugClient_Connect;
        api.Disconnect = LumoDebugClient_Disconnect;
        api.Shutdown = LumoDebugClient_Shutdown;
        CScriptSubsystem::SetDebugClientAPI(api);
        CEngineTimer::SetTickSource(FakeTicks);
        g_EngineTimer = &timer;
    }
    void TearDown() override
    {
        script.ShutdownVM();
        g_EngineTimer = nullptr;
        CEngineTimer::SetTickSource(nullptr);
    }

    CEngineTimer timer;
    DebuggerPeer peer;
};
} // namespace

TEST_F(ScriptDebugClientTest, ABreakpointHoldsTheScriptWithTheClockPaused)
{
    ASSERT_TRUE(peer.Open()) << "port 7550 is taken";
    std::string path = WriteScript("main.lua", "local a = 1\n"
                                               "reached = a + 1\n"
                                               "done = true\n");
    Datagram preamble;
    preamble.Int(7).Int(7).Str("").Int(0); // run without stopping
    preamble.Int(4).Str(path).Int(2);      // a breakpoint on line 2
    peer.AnswerHello(0, true, preamble);

    ASSERT_TRUE(script.InitVM("game"));
    console.text.clear();
    core.Run("debug");
    EXPECT_EQ(console.text, "Initializing debug client...\n");
    EXPECT_EQ(peer.HelloCount(), 1);

    // The debugger's side: break at the breakpoint, hold for five seconds of game
    // clock, then let the script go on.
    std::atomic<bool> held{false};
    std::thread debugger(
        [&]
        {
            PeerMessage m;
            if (!peer.WaitFor(3, -1, &m, 5000))
                return;
            peer.Send(Datagram().Int(8).Int(1));
            if (!peer.WaitFor(2, -1, &m, 5000))
                return;
            held = timer.pauseDepth == 1;
            g_now += 5000;
            peer.Send(Datagram().Int(7).Int(1));
        });
    int baseBefore = timer.baseTick;
    EXPECT_TRUE(script.ExecScript(nullptr, "main"));
    debugger.join();
    EXPECT_TRUE(held) << "the break paused the engine timer";
    EXPECT_EQ(timer.pauseDepth, 0);
    EXPECT_EQ(timer.baseTick - baseBefore, 5000);
    EXPECT_EQ(Global("reached"), "2");
    EXPECT_EQ(Global("done"), "true");

    console.text.clear();
    script.ShutdownVM();
    EXPECT_TRUE(InOrder(console.text, {"Shutting down LuaVM\n", "Releasing debug client...\n"}));
    PeerMessage goodbye;
    EXPECT_TRUE(peer.WaitFor(1, -1, &goodbye, 5000));
}

TEST_F(ScriptDebugClientTest, WithoutADebuggerScriptsRunNormally)
{
    CScriptSubsystem::debugAttachWaitMs = 1000;
    ASSERT_TRUE(script.InitVM("dedicated"));
    console.text.clear();
    core.Run("debug");
    EXPECT_EQ(console.text, "Initializing debug client...\n");
    WriteScript("plain.lua", "ran = 'yes'");
    EXPECT_TRUE(script.ExecScript(nullptr, "plain"));
    EXPECT_EQ(Global("ran"), "yes");
    // A restarted VM binds the client again.
    console.text.clear();
    core.Run("rvm");
    EXPECT_TRUE(InOrder(console.text, {"Releasing debug client...\n", "Initializing LuaVM\n",
                                       "Initializing debug client...\n"}));
}
