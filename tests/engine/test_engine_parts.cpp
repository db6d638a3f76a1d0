// The engine object's parts that need no running engine kind: the command-line passes,
// its variables' change handler, the console toggle and the exit request.
#include "CaptureConsole.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class EngineParts : public ::testing::Test
{
protected:
    EngineParts()
    {
        g_CmdSystem = &engine.cmdSystem;
        g_VarSystem = &engine.varSystem;
        g_CmdBuffer = &engine.cmdBuffer;
        engine.varSystem.RegisterSystemCommands();
        console.text.clear();
        log.lines.clear();
    }
    ~EngineParts() override
    {
        g_CmdSystem = nullptr;
        g_VarSystem = nullptr;
        g_CmdBuffer = nullptr;
    }
    // Runs a pass over the arguments (argv[0] first) and returns what the console said.
    std::string Pass(std::vector<std::string> args, bool sets)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        if (sets)
            engine.ExecCommandLineSets(int(argv.size()), argv.data());
        else
            engine.ExecCommandLineCommands(int(argv.size()), argv.data());
        console.text.clear();
        engine.cmdBuffer.Execute();
        return console.text;
    }

    // The engine clears the published devices when it is made, so it comes first.
    CEngine engine;
    CaptureLog log;
    CaptureConsole console;
};
} // namespace

TEST_F(EngineParts, SecondPassSplitsAtEveryDash)
{
    struct
    {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"tnh", "-connect", "-name"}, "unknown command: \"connect\"\nunknown command: \"name\"\n"},
        {{"tnh", "-a--b"}, "unknown command: \"a\"\nunknown command: \"b\"\n"},
        {{"tnh", "ignored", "-map", "test"}, "unknown command: \"map\"\n"},
        {{"tnh"}, ""},
    };
    for (const auto& c : cases)
    {
        log.lines.clear();
        EXPECT_EQ(Pass(c.args, false), c.said) << c.args.size();
        // The empty command between two dashes is reported when it is queued.
        EXPECT_EQ(log.lines.size(), c.args.size() == 2 ? 1u : 0u);
    }
}

TEST_F(EngineParts, FirstPassTakesSetTriplesWithBlanksAndDashes)
{
    std::vector<std::string> args = {"tnh", "-set", "name", "a b-c", "-map", "x", "-set"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    engine.ExecCommandLineSets(int(argv.size()), argv.data());
    engine.cmdBuffer.Execute();
    EXPECT_STREQ(engine.varSystem.GetString("name"), "a b-c");
    // "-set" last queues a set without variable or value.
    EXPECT_EQ(console.text, "usage: set <variable> <value>\n");
    // The triples are blanked; the rest stays for the second pass.
    EXPECT_STREQ(argv[1], "");
    EXPECT_STREQ(argv[3], "");
    EXPECT_STREQ(argv[4], "-map");
}

TEST_F(EngineParts, EngineVariableRefusesEqualAndUnknownKinds)
{
    CVar* var = engine.varSystem.CreateVar("engine", "game", 0, &engine);
    engine.varSystem.SetVar("engine", "Game");
    EXPECT_STREQ(var->value, "game");
    engine.varSystem.SetVar("engine", "bogus");
    EXPECT_STREQ(var->value, "game");
    engine.varSystem.SetVar("engine", "EDITOR");
    EXPECT_STREQ(var->value, "EDITOR");
    // Before start-up has passed its kind's initialisation nothing switches.
    EXPECT_EQ(engine.GetMode(), ENGINE_MODE_NONE);
}

TEST_F(EngineParts, ConsoleToggleDrivesMouseAndPause)
{
    engine.varSystem.CreateVar("paused", "1", 0, nullptr);
    EXPECT_TRUE(engine.ToggleConsole());
    EXPECT_FALSE(engine.IsMouseActive());
    // No client plays a map, so opening does not pause.
    EXPECT_STREQ(engine.varSystem.GetString("paused"), "1");
    EXPECT_FALSE(engine.ToggleConsole());
    EXPECT_TRUE(engine.IsMouseActive());
    EXPECT_STREQ(engine.varSystem.GetString("paused"), "0");
}

TEST_F(EngineParts, RequestExitLogsWhereAndWhy)
{
    engine.RequestExit("InitGameEngine: Client Init Failed", "..\\common\\Engine", 705);
    EXPECT_TRUE(engine.IsExitRequested());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(
        log.lines[0],
        "RequestExit: FILE: ..\\common\\Engine LINE: 705; InitGameEngine: Client Init Failed");
    engine.RequestExit(nullptr, nullptr, 3);
    EXPECT_EQ(log.lines[1], "RequestExit:  LINE: 3; ");
}

TEST_F(EngineParts, CommErrorReportsByKind)
{
    engine.CommError(COMMERR_DROP, "net", 9, "lost %s", "peer");
    engine.CommError(COMMERR_DISCONNECT, "net", 10, "bye");
    engine.CommError(7, "net", 11, "odd");
    EXPECT_EQ(console.text,
              "CEngine::CommError()\nEngine: COMMERR_DROP: lost peer, File: net, Line 9\n"
              "CEngine::CommError()\nEngine: COMMERR_DISCONNECT: bye, File: net, Line 10\n"
              "CEngine::CommError()\nEngine: COMMERR_unknown: odd, File: net, Line 11\n");
}

TEST_F(EngineParts, MemoryStatisticsAreNotCutAt2GB)
{
    platform::ProcessMemory memory;
    memory.workingSet = 2600ull * 1024 * 1024;
    memory.peakWorkingSet = 2700ull * 1024 * 1024;
    memory.pagefileUsage = 5ull * 1024 * 1024 * 1024 * 1024; // 5 TB of address space
    memory.peakPagefileUsage = memory.pagefileUsage + 1024;
    memory.pageFaultCount = 3000000000ull;
    CEngine::PrintMemoryStats(memory);
    EXPECT_EQ(console.text, "=====  Memory Statistics  =====\n"
                            "  WorkingSetSize: 2662400 KB\n"
                            "  PeakWorkingSetSize: 2764800 KB\n"
                            "  QuotaPagedPoolUsage: 0 KB\n"
                            "  QuotaPeakPagedPoolUsage: 0 KB\n"
                            "  QuotaNonPagedPoolUsage: 0 KB\n"
                            "  QuotaPeakNonPagedPoolUsage: 0 KB\n"
                            "  PagefileUsage: 5368709120 KB\n"
                            "  PeakPagefileUsage: 5368709121 KB\n"
                            "  PageFaultCount: 3000000000\n"
                            "===============================\n");
    // The figure returned is the process's own size, in bytes.
    EXPECT_GT(engine.ReportMemoryStats(false), 0);
}

namespace
{
// A console whose first report of an error causes another, as a server shutting down
// inside CommError could.
class ReentrantConsole : public CaptureConsole
{
public:
    CEngine* engine = nullptr;
    void WriteLine(const char* line) override
    {
        CaptureConsole::WriteLine(line);
        if (engine && std::string(line).find("COMMERR_DROP") != std::string::npos)
        {
            CEngine* once = engine;
            engine = nullptr;
            once->CommError(COMMERR_DROP, "net", 20, "second");
        }
    }
};
} // namespace

TEST_F(EngineParts, CommErrorInsideCommErrorReportsTheFirst)
{
    ReentrantConsole reentrant;
    reentrant.engine = &engine;
    engine.CommError(COMMERR_DROP, "net", 19, "first");
    EXPECT_EQ(reentrant.text, "CEngine::CommError()\n"
                              "Engine: COMMERR_DROP: first, File: net, Line 19\n"
                              "CEngine::CommError()\n"
                              "Engine: Recursive error after: first");
    // Once it has returned, the next error is reported normally again.
    reentrant.text.clear();
    engine.CommError(COMMERR_DISCONNECT, "net", 21, "third");
    EXPECT_EQ(reentrant.text,
              "CEngine::CommError()\nEngine: COMMERR_DISCONNECT: third, File: net, Line 21\n");
}

TEST_F(EngineParts, ClsClearsTheConsoleAndMemtrackstatsCountsNothing)
{
    engine.RegisterCommands();
    ConsolePrintf("an old line\n");
    engine.cmdBuffer.AddText("cls");
    engine.cmdBuffer.Execute();
    EXPECT_EQ(console.text, "");
    engine.cmdBuffer.AddText("memtrackstats");
    engine.cmdBuffer.Execute();
    EXPECT_EQ(console.text, "0 bytes in 0 blocks");
    engine.UnregisterCommands();
}
