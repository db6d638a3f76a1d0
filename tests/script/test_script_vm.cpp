// The VM's life cycle: the packages each engine kind opens, the standard libraries,
// the shutdown order, restarts and the error texts.
#include "ScriptFixture.h"

#include <vector>

namespace
{
// Every package's open function records its name and what the console held when it ran.
std::vector<std::string> g_opened;
// The recorders are plain Lua C functions without access to the fixture, so the running test's
// console reaches them through this pointer. While it is null, a recorded name is marked as
// lacking its line.
CaptureConsole* g_console = nullptr;

// One function is instantiated per package, since a Lua open function has no parameter that could
// carry the package. Besides recording the name, it sets a global opened_<name>, which shows from
// inside the VM that the package was opened in that very state.
template <ScriptPackage P> int RecordOpen(lua_State* L)
{
    // The fixed parts "...loading " and " package\n" take 11 + 9 = 20 characters, so the line for
    // "Core" is 24 long and must start 24 characters before the end of the console text. The size
    // test comes first because the subtraction is unsigned and would wrap on shorter text.
    std::string name = ScriptPackageName(P);
    // The package's loading line came first.
    bool lineFirst = g_console && g_console->text.size() >= name.size() + 20 &&
                     g_console->text.rfind("...loading " + name + " package\n") ==
                         g_console->text.size() - (name.size() + 20);
    g_opened.push_back(name + (lineFirst ? "" : " (without its line)"));
    lua_pushboolean(L, 1);
    lua_setglobal(L, ("opened_" + name).c_str());
    return 1;
}

// The index pack expands to RecordOpen for values 0, 1, 2 and so on, so each array slot holds the
// recorder of the package with that enum value.
template <int... I> void InstallRecorders(std::integer_sequence<int, I...>)
{
    ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {RecordOpen<ScriptPackage(I)>...};
    CScriptSubsystem::SetPackageOpeners(openers);
}

class ScriptVMTest : public ScriptTest
{
protected:
    ScriptVMTest()
    {
        g_opened.clear();
        g_console = &console;
        // The recorders have to be in place before a test calls InitVM, which is when the packages
        // are opened.
        InstallRecorders(std::make_integer_sequence<int, SCRIPT_PACKAGE_COUNT>());
    }
    // The console belongs to the fixture, so the pointer is cleared before that object goes away.
    ~ScriptVMTest() override { g_console = nullptr; }
};

using ScriptLifeTest = ScriptTest;
} // namespace

TEST_F(ScriptVMTest, EachKindOpensItsPackagesInOrderAfterTheirLines)
{
    using Names = std::vector<std::string>;
    // The mixed letter case of the kinds is deliberate: matching ignores case, while GetEngineKind
    // returns the spelling it was given.
    const struct
    {
        const char* kind;
        Names packages;
    } cases[] = {
        {"game",
         {"Core", "Math", "WorldObject", "Game", "Input", "Misc", "GFX", "Audio", "UI", "Client",
          "Server", "MoviePlayer"}},
        {"EDITOR",
         {"Core", "Math", "WorldObject", "Game", "Input", "Misc", "GFX", "Audio", "UI", "PSys",
          "Editor", "Client", "MoviePlayer"}},
        {"Dedicated", {"Core", "Math", "WorldObject", "Game", "Server"}},
    };
    for (const auto& c : cases)
    {
        // Both records are emptied per kind, because the comparison below expects the exact list
        // of this start alone.
        g_opened.clear();
        console.text.clear();
        ASSERT_TRUE(script.InitVM(c.kind)) << c.kind;
        EXPECT_EQ(g_opened, c.packages) << c.kind;
        // A running VM closes first.
        EXPECT_TRUE(InOrder(console.text, {"Initializing LuaVM\n", "...loading Core package\n"}))
            << console.text;
        // The kind keeps the caller's letter case.
        EXPECT_STREQ(script.GetEngineKind(), c.kind);
        // The game VM set opened_Server to true, and the editor VM that follows reads nil, so
        // globals do not survive a restart.
        EXPECT_EQ(Global("opened_Server"), std::string(c.kind) == "EDITOR" ? "nil" : "true");
    }
    EXPECT_TRUE(LogHas("...loading MoviePlayer package\n") ||
                LogHas("...loading Server package\n"));
}

TEST_F(ScriptVMTest, StandardLibrariesAndTheTracebackHandler)
{
    ASSERT_TRUE(script.InitVM("game"));
    // The recorders define nothing but their opened_ globals, so these tables cannot have come
    // from the package openers.
    for (const char* lib : {"coroutine", "package", "io", "os", "string", "math", "debug", "table"})
        EXPECT_EQ(Global(lib), "table") << lib;
    // The comparison is made inside Lua because it concerns the identity of two functions, not
    // their text.
    Run("same = (_TRACEBACK == debug.traceback)");
    EXPECT_EQ(Global("same"), "true");
    EXPECT_EQ(Top(), 0);
}

TEST_F(ScriptVMTest, AnUnknownKindClosesTheOldVMAndStartsNone)
{
    ASSERT_TRUE(script.InitVM("game"));
    console.text.clear();
    // "server" resembles the Server package but is not an engine kind. The running VM is closed
    // even though no new one follows.
    EXPECT_FALSE(script.InitVM("server"));
    EXPECT_FALSE(script.HasVM());
    EXPECT_EQ(script.GetEngineKind(), nullptr);
    // Closed, without a word about the kind.
    EXPECT_EQ(console.text, "Shutting down LuaVM\n");
    EXPECT_FALSE(script.InitVM(nullptr));
    // Without a VM every script operation answers false or 0.
    EXPECT_FALSE(script.ExecScript(nullptr, "anything"));
    CScriptCall call("print", SCRIPTARG_NONE);
    EXPECT_FALSE(script.CallFunction(call));
    EXPECT_EQ(script.GetMemoryUsedKB(), 0);
    EXPECT_FALSE(script.CallFunctionWithNumber("print", 1.0f));
}

// Uses the plain fixture, because the quit function needs a working ExecCommand, which the
// recorders do not define.
TEST_F(ScriptLifeTest, ShutdownCallsQuitThenDropsCommandsAndCallbackNames)
{
    ASSERT_TRUE(script.InitVM("game"));
    Run("function OnQuit() ExecCommand('quitmark') end");
    script.RegisterQuitFunc("OnQuit");
    script.RegisterKeyInputFunc("Keys");
    script.RegisterLoadingStatusCallback("Status");
    // The command is bound to the function's name, so it can be registered before Mark is defined
    // on the next line.
    ASSERT_TRUE(script.RegisterCmd("quitmark", "Mark"));
    Run("function Mark(text) ExecCommand('set quitflag 1') end");
    // The variable starts at "0" and only the full chain sets it to "1": OnQuit runs quitmark,
    // quitmark calls Mark, and Mark runs the set command. Had shutdown dropped the commands first,
    // it would still be "0".
    core.varSystem.CreateVar("quitflag", "0", 0, nullptr);
    console.text.clear();
    script.ShutdownVM();
    // The quit function ran while its commands still existed.
    EXPECT_EQ(console.text.find("Shutting down LuaVM\n"), 0u) << console.text;
    EXPECT_STREQ(core.varSystem.GetString("quitflag"), "1");
    EXPECT_FALSE(script.HasVM());
    EXPECT_EQ(script.GetQuitFunc(), nullptr);
    EXPECT_EQ(script.GetKeyInputFunc(), nullptr);
    EXPECT_EQ(script.GetLoadingStatusFunc(), nullptr);
    // The command must leave both the script's own list and the command system, or it would still
    // lead to a function of a closed VM.
    EXPECT_FALSE(script.IsScriptCmd("quitmark"));
    EXPECT_EQ(core.cmdSystem.FindCommand("quitmark"), nullptr);
    // A second shutdown does nothing.
    console.text.clear();
    script.ShutdownVM();
    EXPECT_EQ(console.text, "");
}

TEST_F(ScriptVMTest, AFailingQuitFunctionIsReportedAndTheVMStillCloses)
{
    ASSERT_TRUE(script.InitVM("dedicated"));
    Run("function OnQuit() error('no') end");
    script.RegisterQuitFunc("OnQuit");
    console.text.clear();
    script.ShutdownVM();
    EXPECT_TRUE(InOrder(console.text, {"Shutting down LuaVM\n",
                                       "Script: Error calling function 'OnQuit'. Err code: "
                                       "LUA_ERRRUN\n"}))
        << console.text;
    EXPECT_FALSE(script.HasVM());
}

TEST_F(ScriptVMTest, GarbageAndMemoryUsed)
{
    ASSERT_TRUE(script.InitVM("game"));
    Run("junk = {} for i = 1, 20000 do junk[i] = {i} end");
    int grown = script.GetMemoryUsedKB();
    EXPECT_GT(grown, 200);
    // This only drops the last reference; the tables stay allocated until the collection below.
    Run("junk = nil");
    script.CollectGarbage();
    EXPECT_LT(script.GetMemoryUsedKB(), grown / 2);
}

// Both functions are static, so the mapping is tested without a fixture or a VM.
TEST(ScriptErrorTextTest, StatusesMapToTheirTexts)
{
    const struct
    {
        int status;
        const char* text;
    } cases[] = {
        {1, "Error while running chunk"},
        {2, "Error occurred while opening file"},
        {3, "Syntax error during pre-compilation"},
        {4, "Memory allocation error"},
        {5, "Generic error or an error occurred while running the error handler"},
        {6, "Unknown error"},
        {-3, "Unknown error"},
    };
    for (const auto& c : cases)
    {
        const char* text = nullptr;
        EXPECT_FALSE(CScriptSubsystem::GetErrorText(c.status, &text));
        EXPECT_STREQ(text, c.text);
    }
    // Status 0 means success and must leave the caller's pointer alone, which the preset text
    // makes visible.
    const char* untouched = "kept";
    EXPECT_TRUE(CScriptSubsystem::GetErrorText(0, &untouched));
    EXPECT_STREQ(untouched, "kept");
    // Lua 5.1's own numbers reach those texts by meaning.
    EXPECT_EQ(CScriptSubsystem::FromLuaStatus(LUA_ERRRUN), 1);
    // Lua 5.1 numbers LUA_ERRRUN as 2 and LUA_ERRFILE as 6. Passed on unconverted, a runtime error
    // would read as a failure to open a file, and a missing file as "Unknown error".
    EXPECT_EQ(CScriptSubsystem::FromLuaStatus(LUA_ERRFILE), 2);
    EXPECT_EQ(CScriptSubsystem::FromLuaStatus(LUA_ERRSYNTAX), 3);
    EXPECT_EQ(CScriptSubsystem::FromLuaStatus(LUA_ERRMEM), 4);
    EXPECT_EQ(CScriptSubsystem::FromLuaStatus(LUA_ERRERR), 5);
}
