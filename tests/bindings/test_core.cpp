// The Core package in a script host: each registration on its main path, with the
// engine's services behind it (the engine object itself replaced by recording hooks).
#include "CoreFixture.h"

#include "client/Client.h"
#include "common/LngPackManager.h"
#include "common/Profiler.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"

#include <chrono>

namespace
{
class CorePackage : public CoreTest
{
protected:
    // The variables cover a numeric value, a text value and a read-only one. dprint_on starts at
    // 0, so debug printing is off until a test turns it on.
    CorePackage()
    {
        core.varSystem.CreateVar("testvar", "5", 0, nullptr);
        core.varSystem.CreateVar("textvar", "abc", 0, nullptr);
        core.varSystem.CreateVar("lockedvar", "1", CVAR_READONLY, nullptr);
        core.varSystem.CreateVar("dprint_on", "0", 0, nullptr);
    }
    // Looks for the text inside each logged line, so a match cannot span two lines, and an empty
    // log gives false.
    bool LogHas(const std::string& text) const
    {
        for (const std::string& line : log.lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(CorePackage, RegistrationsOnTheirMainPaths)
{
    // The script does the work and holds its own asserts; the checks after it look at what the
    // calls left in the recording hooks, the console and the log.
    ASSERT_EQ(RunFile("core_package.lua"), "");
    EXPECT_EQ(engine.cursorTexture, "");
    EXPECT_EQ(engine.cursorWidth, 48);
    EXPECT_EQ(engine.cursorHeight, 32);
    EXPECT_EQ(engine.toggles, 2);
    EXPECT_EQ(engine.redraws, 1) << "the status callback's true redraws once";
    // The %s must arrive unchanged: script text is printed as it is and not used as a format.
    EXPECT_NE(console.text.find("Script: to the console %s"), std::string::npos);
    EXPECT_NE(console.text.find("Script: to both"), std::string::npos);
    EXPECT_TRUE(LogHas("Script: to the log"));
    EXPECT_TRUE(LogHas("to both"));
    EXPECT_FALSE(LogHas("hidden while"));
    // Checks the separation from the other side: text meant for the log alone must not show up on
    // the console.
    EXPECT_EQ(console.text.find("to the log"), std::string::npos);
}

TEST_F(CorePackage, DebugPrintOnlyWhileTheVariableIsExactlyOne)
{
    // The value is compared as a number with 1, not as text and not as a plain true or false:
    // "1.0" prints, while "2" does not.
    const struct
    {
        const char* value;
        bool printed;
    } cases[] = {{"0", false}, {"2", false}, {"yes", false}, {"1", true}, {"1.0", true}};
    for (const auto& c : cases)
    {
        core.varSystem.SetVar("dprint_on", c.value);
        // Without this the line printed for "1" would still be there and would make the "1.0" case
        // pass by itself.
        console.text.clear();
        ASSERT_EQ(Run("lCore_DebugPrint('debug line')"), "");
        EXPECT_EQ(console.text.find("debug line") != std::string::npos, c.printed) << c.value;
    }
}

TEST_F(CorePackage, SleepReadsItsArgumentAsANumber)
{
    // The cast to milliseconds cuts off the fraction, so a result of 15 means that at least 15
    // full milliseconds went by.
    auto elapsed = [&](const char* source)
    {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(source), "");
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    EXPECT_GE(elapsed("lCore_Sleep('15')"), 15);
    // Text that is no number, a missing argument and a negative one must neither raise an error
    // nor wait; all three calls together stay under 15 ms.
    EXPECT_LT(elapsed("lCore_Sleep('x') lCore_Sleep() lCore_Sleep(-5)"), 15);
}

TEST_F(CorePackage, ScriptFilesRunFromTheScriptsFolder)
{
    // The file counts its own runs, so ran == 2 shows that 'hello' and 'hello.lua' both led to
    // this one file.
    dir.WriteFile("scripts/hello.lua", "ran = (ran or 0) + 1");
    dir.WriteFile("shaders/shade.sha", "shaded = true");
    // A file that does not compile makes the call return false; the error does not end the calling
    // script.
    dir.WriteFile("scripts/broken.lua", "this is not lua");
    EXPECT_EQ(Run("assert(lCore_ExecScript('hello') == true)"
                  "assert(lCore_ExecScript('hello.lua') == true and ran == 2)"
                  "assert(lCore_ExecScript('missing') == false)"
                  "assert(lCore_ExecScript('broken') == false)"
                  "assert(lCore_ExecScript(nil) == false)"
                  "assert(lCore_ExecShaderScript('shade') == true and shaded)"),
              "");
}

TEST_F(CorePackage, CallbackNamesAreStoredByTheScriptHost)
{
    // The last call passes nil after 'OnKey' was stored, to show that a nil name leaves the
    // earlier one in place.
    ASSERT_EQ(Run("lCore_RegisterQuitFunc('OnQuit') lCore_RegisterKeyInputFunc('OnKey')"
                  "lCore_RegisterMouseButtonFunc('OnButton') lCore_RegisterMouseMoveFunc('OnMove')"
                  "lCore_RegisterLngChangeFunc('OnLng') lCore_RegisterBindKeyFunc('OnBind')"
                  "lCore_RegisterLoadingProgressCallback('OnProgress')"
                  "lCore_RegisterKeyInputFunc(nil)"),
              "");
    EXPECT_STREQ(script.GetQuitFunc(), "OnQuit");
    EXPECT_STREQ(script.GetKeyInputFunc(), "OnKey") << "a null name changes nothing";
    EXPECT_STREQ(script.GetMouseButtonFunc(), "OnButton");
    EXPECT_STREQ(script.GetMouseMoveFunc(), "OnMove");
    EXPECT_STREQ(script.GetLngChangeFunc(), "OnLng");
    EXPECT_STREQ(script.GetBindKeyFunc(), "OnBind");
    EXPECT_STREQ(script.GetLoadingProgressFunc(), "OnProgress");
    ASSERT_EQ(Run("lCore_UnRegisterQuitFunc() lCore_UnRegisterKeyInputFunc()"
                  "lCore_UnRegisterMouseButtonFunc() lCore_UnRegisterMouseMoveFunc()"
                  "lCore_UnRegisterLngChangeFunc() lCore_UnRegisterBindKeyFunc()"
                  "lCore_UnRegisterLoadingProgressCallback()"),
              "");
    // Unregistering leaves a null pointer, not an empty name, so callers of these getters have to
    // allow for null.
    EXPECT_EQ(script.GetQuitFunc(), nullptr);
    EXPECT_EQ(script.GetKeyInputFunc(), nullptr);
    EXPECT_EQ(script.GetBindKeyFunc(), nullptr);
    EXPECT_EQ(script.GetLoadingProgressFunc(), nullptr);
}

TEST_F(CorePackage, DefaultUserVariablesAndEngineKindsGoToTheEngine)
{
    ASSERT_EQ(Run("lCore_LoadDefaultUserVars() lCore_SaveDefaultUserVars()"), "");
    EXPECT_EQ(engine.loads, 1);
    EXPECT_EQ(engine.saves, 1);
    // Each check also denies another kind, so a function that returned true for every kind would
    // fail.
    const struct
    {
        int kind;
        const char* check;
    } kinds[] = {{2, "assert(lCore_IsEditorEngine() and not lCore_IsGameEngine())"},
                 {3, "assert(lCore_IsDedicatedEngine() and not lCore_IsEditorEngine())"},
                 {0, "assert(not lCore_IsGameEngine() and not lCore_IsDedicatedEngine())"}};
    for (const auto& k : kinds)
    {
        engine.kind = k.kind;
        EXPECT_EQ(Run(k.check), "") << k.kind;
    }
}

// The editor's rule wins when both objects exist; without either no key may be bound.
TEST_F(CorePackage, CanBindKeyAsksTheEditorThenTheClient)
{
    CEditor editor;
    CClient client;
    // The codes fall into three pairs. 1 and 5 are refused by the editor and allowed by the
    // client, 27 and 96 are refused by both, and 6 and 97 are allowed by both. The first pair
    // therefore shows whose rule was used.
    const struct
    {
        CEditor* editor;
        CClient* client;
        const char* expected;
    } cases[] = {{&editor, &client, "false,false,false,false,true,true"},
                 {&editor, nullptr, "false,false,false,false,true,true"},
                 {nullptr, &client, "true,true,false,false,true,true"},
                 {nullptr, nullptr, "false,false,false,false,false,false"}};
    for (const auto& c : cases)
    {
        g_Editor = c.editor;
        g_Client = c.client;
        // Run gives back only an error text, so the script hands over its answers through the log,
        // where LogHas finds them.
        std::string result = Run("local r = {} for _, code in ipairs({1, 5, 27, 96, 6, 97}) do "
                                 "r[#r + 1] = tostring(lCore_CanBindKey(code)) end "
                                 "lCore_Log(table.concat(r, ','))");
        EXPECT_EQ(result, "");
        EXPECT_TRUE(LogHas(c.expected)) << c.expected;
        // The first two cases expect the same string, so the line from one case must not be left
        // for the next to find.
        log.lines.clear();
    }
    // The globals point at objects local to this test and must be cleared before those go out of
    // scope.
    g_Editor = nullptr;
    g_Client = nullptr;
}

TEST_F(CorePackage, BindKeyWritesTheConsoleLineOfTheKeysName)
{
    ASSERT_EQ(Run("lCore_BindKey(97, 'say hello') lCore_BindKey(282, 'screenshot')"), "");
    EXPECT_STREQ(input.GetBinding(97), "say hello");
    EXPECT_STREQ(input.GetBinding(282), "screenshot");
    // The earlier binding of key 97 is what shows the refusal: the 1100 characters are dropped
    // whole, not cut to fit.
    ASSERT_EQ(Run("lCore_BindKey(97, string.rep('x', 1100))"), "");
    EXPECT_STREQ(input.GetBinding(97), "say hello") << "a line too long is refused";
}
} // namespace

namespace
{
TEST_F(CoreTest, LanguageStringsComeFromTheLoadedPacks)
{
    dir.WriteFile("languages/default.lng", "\"English\"\nBEGIN_GROUP \"menu\"\n"
                                           "START \"Start game\"\nQUIT \"Quit\"\nEND_GROUP\n"
                                           "END_LANGUAGE\n");
    // QUIT is left out of this pack on purpose, so that the lookup has to fall back to the default
    // pack.
    dir.WriteFile("languages/deutsch.lng", "\"Deutsch\"\nBEGIN_GROUP \"menu\"\n"
                                           "START \"Spiel starten\"\nEND_GROUP\nEND_LANGUAGE\n");
    CLngPackManager packs;
    g_LngPackManager = &packs;
    ASSERT_TRUE(packs.Init());
    // The two names are accepted in either order, so the test does not depend on the order in
    // which the packs are found. Indices 2 and -1 lie just outside the list and give nil.
    EXPECT_EQ(Run("assert(lCore_LngGetCount() == 2)"
                  "assert(lCore_LngGetString('menu', 'START') == 'Start game')"
                  "assert(lCore_LngGetString('menu', 'NONE') == '')"
                  "local names = lCore_LngGetNameAt(0) .. ',' .. lCore_LngGetNameAt(1)"
                  "assert(names == 'Deutsch,English' or names == 'English,Deutsch', names)"
                  "assert(lCore_LngGetNameAt(2) == nil and lCore_LngGetNameAt(-1) == nil)"),
              "");
    core.varSystem.SetVar("language", "Deutsch");
    // The manager gets one tick after the variable changes, before the new strings are expected.
    packs.Tick(0.0f);
    EXPECT_EQ(Run("assert(lCore_LngGetString('menu', 'START') == 'Spiel starten')"
                  "assert(lCore_LngGetString('menu', 'QUIT') == 'Quit', 'from the default')"
                  "assert(lCore_LngGetCurLngName() == 'Deutsch')"),
              "");
    // The manager is local to the test, so it is shut down and the global cleared before it goes
    // away.
    packs.Shutdown();
    g_LngPackManager = nullptr;
}

TEST_F(CoreTest, ProfilerSectionsAreTimedWhileProfiling)
{
    CProfiler profiler;
    g_Profiler = &profiler;
    ASSERT_TRUE(profiler.Init());
    core.varSystem.SetVar("profiling", "1");
    // One complete frame and a tick come after the variable is set, and only then is the profiler
    // expected to be enabled. The section is timed in the next frame.
    profiler.FrameBegin();
    profiler.FrameEnd();
    profiler.Tick(0.0f);
    ASSERT_TRUE(profiler.IsEnabled());
    profiler.FrameBegin();
    EXPECT_EQ(Run("lCore_ProfilerBegin('scripts') lCore_ProfilerEnd('scripts')"
                  "lCore_ProfilerBegin(nil) lCore_ProfilerEnd(nil)"),
              "");
    profiler.FrameEnd();
    const ProfilerSection* section = profiler.FindSection("scripts");
    ASSERT_NE(section, nullptr);
    // The pair of calls with nil must raise no error and must not count towards this section.
    EXPECT_EQ(section->calls, 1);
    profiler.Shutdown();
    g_Profiler = nullptr;
}
} // namespace
