// The script host's console commands, console commands added by scripts, restarts
// asked from inside a running script, the globals count and the debug client binding.
#include "ScriptFixture.h"

#include "common/EngineTimer.h"

#include <cstdio>

#include <vector>

namespace
{
class ScriptCommandTest : public ScriptTest
{
protected:
    ScriptCommandTest()
    {
        EXPECT_TRUE(script.InitVM("game"));
        core.varSystem.CreateVar("mark", "", 0, nullptr);
        Run("function Said(text) ExecCommand('set mark [' .. text .. ']') end");
        console.text.clear();
    }
    std::string Mark() { return core.varSystem.GetString("mark"); }
};

// Records the host's calls of the debug client's exports.
struct DebugClientRecord
{
    std::vector<std::string> calls;
    DebugHostCallbacks callbacks{};
    lua_State* state = nullptr;
    int initResult = 0;
};
DebugClientRecord g_debug;

int FakeInitialize(lua_State* L)
{
    g_debug.calls.push_back("Initialize");
    g_debug.state = L;
    return g_debug.initResult;
}
void FakeInitImportAPI(const DebugHostCallbacks* callbacks)
{
    g_debug.calls.push_back("InitImportAPI");
    g_debug.callbacks = *callbacks;
}
int FakeConnect(const char* host, int port)
{
    g_debug.calls.push_back(std::string("Connect ") + (host ? host : "null") + " " +
                            std::to_string(port));
    return 5;
}
void FakeDisconnect()
{
    g_debug.calls.push_back("Disconnect");
}
void FakeShutdown()
{
    g_debug.calls.push_back("Shutdown");
}

ScriptDebugClientAPI FakeDebugClient()
{
    ScriptDebugClientAPI api;
    api.Initialize = FakeInitialize;
    api.InitImportAPI = FakeInitImportAPI;
    api.Connect = FakeConnect;
    api.Disconnect = FakeDisconnect;
    api.Shutdown = FakeShutdown;
    return api;
}
} // namespace

TEST_F(ScriptCommandTest, TheFiveCommandsComeAndGoWithTheSubsystem)
{
    for (const char* name : {"rvm", "execscript", "debug", "luamemstats", "luaglobalscount"})
    {
        CmdRecord* record = core.cmdSystem.FindCommand(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->handler, &script);
    }
    EXPECT_EQ(core.cmdSystem.FindCommand("rvm")->id, 1);
    EXPECT_EQ(core.cmdSystem.FindCommand("luaglobalscount")->id, 5);
    script.Shutdown();
    EXPECT_FALSE(script.HasVM());
    EXPECT_EQ(core.cmdSystem.FindCommand("execscript"), nullptr);
    script.Init();
    EXPECT_NE(core.cmdSystem.FindCommand("execscript"), nullptr);
}

TEST_F(ScriptCommandTest, AScriptCommandCallsItsFunctionWithTheJoinedWords)
{
    ASSERT_TRUE(script.RegisterCmd("say", "Said"));
    EXPECT_EQ(core.cmdSystem.FindCommand("say")->id, 0);
    core.Run("say a b c");
    EXPECT_EQ(Mark(), "[a b c]");
    core.Run("say");
    EXPECT_EQ(Mark(), "[]");
    // Other letter cases reach it through the command buffer.
    core.Run("SAY loud");
    EXPECT_EQ(Mark(), "[loud]");
    EXPECT_TRUE(script.IsScriptCmd("Say"));
    EXPECT_FALSE(script.IsScriptCmd(nullptr));
    // Registering the same name again fails, whatever the letter case.
    EXPECT_FALSE(script.RegisterCmd("SAY", "Other"));
    EXPECT_FALSE(script.RegisterCmd("say", "Other"));
    EXPECT_EQ(TakeConsole(), "");

    script.UnRegisterCmd("Say");
    EXPECT_FALSE(script.IsScriptCmd("say"));
    EXPECT_EQ(core.cmdSystem.FindCommand("say"), nullptr);
    core.Run("say again");
    EXPECT_EQ(Mark(), "[loud]");
    EXPECT_EQ(TakeConsole(), "unknown command: \"say\"\n");
    script.UnRegisterCmd("never");
}

TEST_F(ScriptCommandTest, ARefusedNameIsListedButNeverRemovedFromItsOwner)
{
    ASSERT_TRUE(script.RegisterCmd("exec", "Said"));
    EXPECT_EQ(TakeConsole(), "AddCommand: exec already defined.\n");
    ASSERT_TRUE(script.RegisterCmd("mark", "Said"));
    EXPECT_EQ(TakeConsole(), "AddCommand: mark already defined as a var.\n");
    EXPECT_TRUE(script.IsScriptCmd("exec"));
    // Typing it runs the existing command.
    dir.WriteFile("cmds.cfg", "set mark fromfile\n");
    core.varSystem.CreateVar("basedir", (dir.EnginePath() + "\\").c_str(), 0, nullptr);
    std::string line = "exec " + dir.EngineJoin("cmds.cfg");
    core.Run(line.c_str());
    // The engine's own command survives the script's unregistration and a VM restart.
    script.UnRegisterCmd("exec");
    ASSERT_NE(core.cmdSystem.FindCommand("exec"), nullptr);
    EXPECT_EQ(core.cmdSystem.FindCommand("exec")->handler, &core.cmdSystem);
    ASSERT_TRUE(script.RegisterCmd("cmdlist", "Said"));
    ASSERT_TRUE(script.InitVM("game"));
    EXPECT_NE(core.cmdSystem.FindCommand("cmdlist"), nullptr);
    EXPECT_NE(core.varSystem.FindVar("mark"), nullptr);
    EXPECT_EQ(TakeConsole().find("RemoveCommand"), std::string::npos);
}

TEST_F(ScriptCommandTest, ExecScriptCommand)
{
    WriteScript("hello.lua", "hello = 'world'");
    dir.WriteFile("other/there.lua", "there = 'yes'");
    core.Run("execscript hello");
    EXPECT_EQ(Global("hello"), "world");
    std::string line = "execscript there " + dir.EngineJoin("other") + "\\";
    core.Run(line.c_str());
    EXPECT_EQ(Global("there"), "yes");
    TakeConsole();
    core.Run("execscript");
    core.Run("execscript a b c");
    EXPECT_EQ(TakeConsole(), "usage: execscript <script>\nusage: execscript <script>\n");
    core.Run("execscript nothing");
    EXPECT_EQ(TakeConsole(), "Failed to execute script: nothing\n");
    EXPECT_TRUE(LogHas("Failed to execute script: nothing\n"));
}

TEST_F(ScriptCommandTest, RvmRestartsTheSameKindWithNothingRegistered)
{
    ASSERT_TRUE(script.InitVM("Editor"));
    ASSERT_TRUE(script.RegisterCmd("say", "Said"));
    script.RegisterQuitFunc("Nothing");
    Run("leftover = 1");
    TakeConsole();
    core.Run("rvm now");
    EXPECT_EQ(TakeConsole(), "usage: restartvm\n");
    EXPECT_EQ(Global("leftover"), "1");
    core.Run("rvm");
    core.Run("rvm");
    std::string out = TakeConsole();
    EXPECT_TRUE(InOrder(out, {"Restarting LuaVM\n", "Shutting down LuaVM\n", "Initializing LuaVM\n",
                              "...loading Editor package\n", "Restarting LuaVM\n"}))
        << out;
    EXPECT_STREQ(script.GetEngineKind(), "Editor");
    EXPECT_EQ(Global("leftover"), "nil");
    EXPECT_FALSE(script.IsScriptCmd("say"));
    EXPECT_EQ(script.GetQuitFunc(), nullptr);
    // Without a VM rvm does nothing.
    script.ShutdownVM();
    TakeConsole();
    core.Run("rvm");
    EXPECT_FALSE(script.HasVM());
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(ScriptCommandTest, ARestartAskedByARunningScriptWaitsForItsReturn)
{
    // The script goes on using the VM after asking; nothing may close it under it.
    Run("function Restart() ExecCommand('rvm') after = 'still here' "
        "for i = 1, 100 do local t = {i} end return after end");
    CScriptCall call("Restart", SCRIPTARG_TEXT);
    ASSERT_TRUE(script.CallFunction(call));
    EXPECT_STREQ(call.result.text, "still here");
    // Then the restart took effect.
    EXPECT_TRUE(script.HasVM());
    EXPECT_EQ(Global("Restart"), "nil");
    EXPECT_TRUE(InOrder(TakeConsole(), {"Restarting LuaVM\n", "Initializing LuaVM\n"}));

    // The same from a script file and from a script command.
    WriteScript("restart.lua", "ExecCommand('rvm') marker = 'ran'");
    ASSERT_TRUE(script.ExecScript(nullptr, "restart"));
    EXPECT_EQ(Global("marker"), "nil");
    Run("function Said(text) ExecCommand('rvm') end");
    ASSERT_TRUE(script.RegisterCmd("again", "Said"));
    core.Run("again");
    EXPECT_FALSE(script.IsScriptCmd("again"));
    EXPECT_TRUE(script.HasVM());

    // RunWhenIdle runs at once outside scripts.
    bool ran = false;
    script.RunWhenIdle([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(script.IsRunningScript());
}

TEST_F(ScriptCommandTest, MemoryAndGlobalsCounts)
{
    core.Run("luamemstats");
    std::string out = TakeConsole();
    int kb = -1;
    ASSERT_EQ(std::sscanf(out.c_str(), "%i KB memory used by scripts\n", &kb), 1) << out;
    EXPECT_GT(kb, 0);

    core.Run("luaglobalscount");
    int before = -1;
    ASSERT_EQ(std::sscanf(TakeConsole().c_str(), "%i globals", &before), 1);
    // A nested table adds itself and its members; functions add nothing; a table that
    // holds itself is not expanded again under the same name.
    Run("extra = {a = 1, b = {c = 2, d = 'x'}, f = print} extra.self = extra "
        "function NotCounted() end");
    core.Run("luaglobalscount");
    int after = -1;
    ASSERT_EQ(std::sscanf(TakeConsole().c_str(), "%i globals", &after), 1);
    // extra, a, b, self, c, d; under self again a, b, self (not expanded further), c, d:
    // 11 nodes, found under Globals, under _G and under package.loaded._G.
    EXPECT_EQ(after - before, 3 * 11);
    EXPECT_EQ(Top(), 0);

    script.ShutdownVM();
    TakeConsole();
    core.Run("luaglobalscount");
    core.Run("luamemstats");
    EXPECT_EQ(TakeConsole(), "0 globals\n0 KB memory used by scripts\n");
}

TEST_F(ScriptCommandTest, DebugBindsTheClientOnceAndReleasesItWithTheVM)
{
    g_debug = DebugClientRecord();
    CScriptSubsystem::SetDebugClientAPI(FakeDebugClient());
    core.Run("debug");
    core.Run("debug");
    EXPECT_EQ(g_debug.calls,
              (std::vector<std::string>{"Initialize", "InitImportAPI", "Connect null 7550"}));
    EXPECT_EQ(g_debug.state, script.GetState());
    EXPECT_EQ(TakeConsole(), "Initializing debug client...\n");
    EXPECT_EQ(g_debug.callbacks.OnHookEvent, nullptr);
    EXPECT_EQ(g_debug.callbacks.OnOutput, nullptr);
    EXPECT_NE(g_debug.callbacks.OnStop, nullptr);
    EXPECT_EQ(g_debug.callbacks.OnBreakEnter, &ScriptDebugBreakEnter);
    EXPECT_EQ(g_debug.callbacks.OnBreakLeave, &ScriptDebugBreakLeave);

    // The flag stays: a restart releases and binds again, after the standard libraries
    // and before the packages.
    g_debug.calls.clear();
    core.Run("rvm");
    EXPECT_EQ(g_debug.calls, (std::vector<std::string>{"Disconnect", "Shutdown", "Initialize",
                                                       "InitImportAPI", "Connect null 7550"}));
    EXPECT_TRUE(
        InOrder(TakeConsole(), {"Releasing debug client...\n", "Initializing LuaVM\n",
                                "Initializing debug client...\n", "...loading Core package\n"}));
    EXPECT_TRUE(script.IsDebugEnabled());

    // A client that cannot initialise costs a line; the rest still happens.
    g_debug.initResult = 2;
    g_debug.calls.clear();
    ASSERT_TRUE(script.InitVM("dedicated"));
    EXPECT_TRUE(InOrder(TakeConsole(),
                        {"Initializing debug client...\n", "Failed to initialize debug client\n"}));
    EXPECT_EQ(g_debug.calls.back(), "Connect null 7550");
}

TEST_F(ScriptCommandTest, DebugBeforeAnyVMBindsAtTheNextStart)
{
    script.ShutdownVM();
    g_debug = DebugClientRecord();
    CScriptSubsystem::SetDebugClientAPI(FakeDebugClient());
    core.Run("debug");
    EXPECT_TRUE(g_debug.calls.empty());
    ASSERT_TRUE(script.InitVM("game"));
    EXPECT_EQ(g_debug.calls.size(), 3u);
    // Without the library's exports the binding fails cleanly.
    CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
    TakeConsole();
    ASSERT_TRUE(script.InitVM("game"));
    EXPECT_TRUE(InOrder(TakeConsole(),
                        {"Initializing debug client...\n", "Failed to initialize debug client\n"}));
}

TEST(ScriptDebugBreakTest, ABreakPausesTheFrameClock)
{
    static uint32_t now = 1000;
    CEngineTimer::SetTickSource([] { return now; });
    CEngineTimer timer;
    g_EngineTimer = &timer;
    timer.baseTick = 0;
    ScriptDebugBreakEnter();
    now += 5000;
    ScriptDebugBreakLeave();
    EXPECT_EQ(timer.baseTick, 5000);
    EXPECT_EQ(timer.pauseDepth, 0);
    g_EngineTimer = nullptr;
    CEngineTimer::SetTickSource(nullptr);
}

// Leaving a break brings the main window to the front once the clock runs again; without
// a window installed nothing is raised.
TEST(ScriptDebugBreakTest, LeavingABreakRaisesTheMainWindowAfterTheClockResumes)
{
    static CEngineTimer timer;
    static std::vector<int> raisedAtDepth;
    raisedAtDepth.clear();
    g_EngineTimer = &timer;
    CScriptSubsystem::SetMainWindowRaiser([] { raisedAtDepth.push_back(timer.pauseDepth); });
    ScriptDebugBreakEnter();
    EXPECT_TRUE(raisedAtDepth.empty());
    ScriptDebugBreakLeave();
    EXPECT_EQ(raisedAtDepth, std::vector<int>{0});
    CScriptSubsystem::SetMainWindowRaiser(nullptr);
    ScriptDebugBreakEnter();
    ScriptDebugBreakLeave();
    EXPECT_EQ(raisedAtDepth.size(), 1u);
    g_EngineTimer = nullptr;
}
