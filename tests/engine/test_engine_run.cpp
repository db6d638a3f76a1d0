// The program as a user runs it: each engine kind starting, running its console and
// shutting down in order, with its log and configuration files.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Checks that the lines appear in the log in this order (other lines may come between).
void ExpectInOrder(const std::string& log, const std::vector<std::string>& expected)
{
    std::vector<std::string> lines = SplitLines(log);
    auto at = lines.begin();
    for (const std::string& want : expected)
    {
        at = std::find_if(at, lines.end(),
                          [&](const std::string& line) { return line.rfind(want, 0) == 0; });
        ASSERT_NE(at, lines.end()) << "missing or out of order: \"" << want << "\"\n" << log;
        ++at;
    }
}

const std::vector<std::string> kStartup = {
    "Log file open: ",          "OS detected: ",
    "Command line: ",           "Engine: Initializing common systems...",
    "CmdSystem initialized",    "VarSystem initialized",
    "File Manager initialized",
};
} // namespace

TEST(EngineRunTest, DedicatedConsoleRunsCommandsAndExitsOnTheNextTick)
{
    RunTree tree;
    const char* input = "set foo bar\nfoo\nzzz\nexec nosuch.cfg\nwait exit\n";
    for (std::string cwd : {std::string(), std::string("/")})
    {
        RunResult r = tree.Run({"-set", "engine", "dedicated"}, input, cwd);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Contains(r.out, "\"foo\" is \"bar\"\n")) << r.out;
        EXPECT_TRUE(Contains(r.out, "unknown command: \"zzz\"\n")) << r.out;
        EXPECT_TRUE(Contains(r.out, "Couldn't open file: \"nosuch.cfg\"\n")) << r.out;

        std::vector<std::string> order = {
            "Log file open: ", "OS detected: ", "Command line: -set engine dedicated",
            "Engine: Initializing common systems..."};
        for (const char* line :
             {"Engine: Initializing DedicatedEngine...", "Engine: Shutdown PreShutdown",
              "Engine: Shutdown", "Frames: ", "Time elapsed: ", "Average FPS: ",
              "Engine: Shutdown VM", "Engine: Shutdown ScriptSubsys", "Engine: Shutdown LngPackMgr",
              "Engine: Shutdown Profiler", "Engine: Shutdown CommonSystems", "Log file close: "})
            order.push_back(line);
        ExpectInOrder(tree.Read("bin/tnh.log"), order);
    }
}

TEST(EngineRunTest, DedicatedKeepsServingWithItsInputClosed)
{
    RunTree tree;
    const std::string port = std::to_string(FreeUdpPort());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        std::string program = tree.Program();
        freopen("/dev/null", "r", stdin);
        freopen("/dev/null", "w", stdout);
        execl(program.c_str(), program.c_str(), "-set", "engine", "dedicated", "-set", "sv_port",
              port.c_str(), (char*)nullptr);
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the server stopped when its input ended";
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(Contains(tree.Read("bin/tnh.log"), "Initializing DedicatedEngine..."));
}

TEST(EngineRunTest, EditorStartsAndShutsDownInOrder)
{
    RunTree tree;
    RunResult r = tree.Run({"-set", "engine", "EDITOR", "-wait", "exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> order = kStartup;
    for (const char* line :
         {"Engine: Initializing EditorEngine...", "Engine: Shutdown PreShutdown",
          "Engine: Shutdown VM", "Engine: Shutdown AudioDev", "Engine: Shutdown AVIRecorder",
          "Engine: Shutdown UIMgr", "Engine: Shutdown Console", "Engine: Shutdown AudioDev",
          "Engine: Shutdown RenderDev", "Engine: Shutdown DSMoviePlayer", "Engine: Shutdown ResMgr",
          "Engine: Shutdown ScriptSubsys", "Engine: Shutdown CommonSystems", "Log file close: "})
        order.push_back(line);
    ExpectInOrder(tree.Read("bin/tnh.log"), order);
    // The editor kind saves its system configuration at shutdown.
    EXPECT_TRUE(Contains(tree.Read("system/editor.cfg"), "set dprint_on 1\n"));
}

TEST(EngineRunTest, GameKindRunsAndSavesItsConfiguration)
{
    RunTree tree;
    tree.Write("profiles/alice/config.cfg", "");
    RunResult r = tree.Run({"-wait", "exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    ExpectInOrder(log, {"Engine: Initializing GameEngine...", "Engine: Shutdown PreShutdown",
                        "Frames: ", "Engine: Shutdown VM", "Engine: Shutdown Client",
                        "Engine: Shutdown Server", "Engine: Shutdown NetSubsys",
                        "Engine: Shutdown AudioDev", "Engine: Shutdown AVIRecorder",
                        "Engine: Shutdown UIMgr", "Engine: Shutdown Console",
                        "Engine: Shutdown AudioDev", "Engine: Shutdown RenderDev",
                        "Engine: Shutdown DSMoviePlayer", "Engine: Shutdown ResMgr",
                        "Engine: Shutdown CommonSystems", "Log file close: "});
    // The first profile folder became the user; both configurations were written.
    std::string config = tree.Read("system/config.cfg");
    EXPECT_TRUE(Contains(config, "set user alice\n")) << config;
    EXPECT_TRUE(Contains(config, "set firstrun 0\n")) << config;
    EXPECT_TRUE(tree.Exists("profiles/alice/config.cfg"));
    EXPECT_FALSE(tree.Exists("system/config.cfg.tmp"));
}

TEST(EngineRunTest, FailedStartUpReportsNoFramesWithoutDividingByZero)
{
    // A start-up that fails before the first frame (here: the game kind's own
    // configuration exits at once) still shuts down in order.
    RunTree tree;
    tree.Write("system/config.cfg", "exit\n");
    RunResult r = tree.Run({});
    std::string log = tree.Read("bin/tnh.log");
    EXPECT_TRUE(Contains(log, "Frames: 0\nTime elapsed: 0 seconds\nAverage FPS: 0\n")) << log;
    EXPECT_TRUE(Contains(log, "Log file close: ")) << log;
    EXPECT_NE(r.status, -1);
}

TEST(EngineRunTest, UnknownEngineKindIsRefused)
{
    RunTree tree;
    RunResult r =
        tree.Run({"-set", "engine", "bogus", "-set", "engine", "dedicated"}, "engine\nwait exit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "\"engine\" is \"dedicated\"")) << r.out;
}

TEST(EngineRunTest, EngineSwitchTakesEffectAtTheNextTick)
{
    RunTree tree;
    RunResult r = tree.Run({"-set", "engine", "dedicated"}, "set engine editor\nwait exit\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    ExpectInOrder(log, {"Engine: Initializing DedicatedEngine...",
                        "Engine: Initializing EditorEngine...", "Engine: Shutdown VM",
                        "Engine: Shutdown RenderDev", "Log file close: "});
}

TEST(EngineRunTest, ProfileNamesMustBeOneFolderName)
{
    RunTree tree;
    tree.Write("profiles/keep.txt", "x");
    RunResult r = tree.Run({"-set", "engine", "dedicated"},
                           "profiledelete ..\nprofiledelete ..\\system\nprofilecreate a/b\n"
                           "profileload\nprofilecreate bob\nwait exit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "Invalid profile name: \"..\"")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Invalid profile name: \"..\\system\"")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Invalid profile name: \"a/b\"")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Server: usage: profileload <profile_name>")) << r.out;
    EXPECT_TRUE(tree.Exists("profiles/keep.txt"));
    EXPECT_TRUE(tree.Exists("system/dedicated.cfg"));
    EXPECT_TRUE(tree.Exists("profiles/bob"));
}

TEST(EngineRunTest, SelfExecutingConfigIsStopped)
{
    RunTree tree;
    // Three exec lines of itself: without the chain check 3^16 reads, a hang.
    tree.Write("system/dedicated.cfg", "exec system\\dedicated.cfg\nexec system\\dedicated.cfg\n"
                                       "exec system\\dedicated.cfg\n");
    RunResult r = tree.Run({"-set", "engine", "dedicated"}, "wait exit\n", "", 30);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "is already being executed, not run again")) << r.out;
}

TEST(EngineRunTest, EditorScreenshotHasTheWindowsSize)
{
    RunTree tree;
    RunResult r = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set",
                            "engine", "editor", "-screenshot", "-wait", "exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string tga = tree.Read("screenshots/screenshot00.tga");
    ASSERT_GE(tga.size(), 18u) << tree.Read("bin/tnh.log");
    auto u16 = [&](size_t at) { return int(uint8_t(tga[at])) | int(uint8_t(tga[at + 1])) << 8; };
    EXPECT_EQ(u16(12), 640);
    EXPECT_EQ(u16(14), 480);
    EXPECT_EQ(size_t(18 + 640 * 480 * (uint8_t(tga[16]) / 8)), tga.size());
}

TEST(EngineRunTest, SwitchToAKindThatCannotStartExitsInOrder)
{
    // Without a display the editor's render device cannot even start its video: the
    // switch from the dedicated kind then ends the run, and nothing of the half-made
    // kind ticks.
    RunTree tree;
    const char* old = std::getenv("DISPLAY");
    std::string saved = old ? old : "";
    unsetenv("DISPLAY");
    RunResult r = tree.Run({"-set", "engine", "dedicated"}, "set engine editor\n");
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    ExpectInOrder(log, {"Engine: Initializing DedicatedEngine...",
                        "Engine: Initializing EditorEngine...",
                        "RequestExit: FILE: ..\\common\\Engine LINE: 822; "
                        "InitGameAndEditorCommon: RenderDev Init Failed",
                        "Engine: Shutdown VM", "Log file close: "});
}

TEST(EngineRunTest, EngineCommandsRestartClsAndMemoryReports)
{
    RunTree tree;
    RunResult r = tree.Run({"-set", "engine", "dedicated"},
                           "memstats\nmemtrackstats\ncls\nrestart\nwait exit\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    ExpectInOrder(log, {"=====  Memory Statistics  =====", "  WorkingSetSize: ",
                        "  PeakWorkingSetSize: ", "  QuotaPagedPoolUsage: 0 KB",
                        "  QuotaPeakPagedPoolUsage: 0 KB", "  QuotaNonPagedPoolUsage: 0 KB",
                        "  QuotaPeakNonPagedPoolUsage: 0 KB",
                        "  PagefileUsage: ", "  PeakPagefileUsage: ", "  PageFaultCount: ",
                        "===============================", "0 bytes in 0 blocks"});
    // The figures are those of a live process: sizes above zero, never wrapped negative.
    for (const std::string& line : SplitLines(log))
    {
        if (line.rfind("  PagefileUsage: ", 0) == 0 || line.rfind("  WorkingSetSize: ", 0) == 0)
        {
            EXPECT_GT(std::stoll(line.substr(line.find(':') + 1)), 0) << line;
        }
    }
    // restart: the VM closes and opens for the game's packages and runs vethric.glm.
    ExpectInOrder(log, {"0 bytes in 0 blocks", "Shutting down LuaVM", "Initializing LuaVM",
                        "...loading Core package", "...loading Client package",
                        "loading script: vethric.glm", "Engine: Shutdown VM"});
}
