// The program as a process: how it ends when asked to during start-up, by a signal
// or by a closed terminal or pipe, what it costs while idle, and what it leaves of
// its command line and its terminal.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool EndedInOrder(const std::string& log)
{
    return Contains(log, "Engine: Shutdown CommonSystems\n") && Contains(log, "Log file close: ");
}

// The dedicated kind started directly (no shell), its standard input and output on
// pipes this side holds.
class Server
{
public:
    Server(const RunTree& tree, std::vector<std::string> args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        std::string program = tree.Program();
        args.insert(args.begin(), program);
        // A port of its own (the server listens on sv_port).
        port = std::to_string(FreeUdpPort());
        args.insert(args.end(), {"-set", "sv_port", port});
        pid = fork();
        if (pid == 0)
        {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[1]);
            close(out[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            if (chdir(tree.Root().c_str()) != 0)
                _exit(126);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input = in[1];
        output = out[0];
    }
    ~Server()
    {
        if (pid > 0 && !waited)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (input >= 0)
            close(input);
        if (output >= 0)
            close(output);
    }

    void Send(const std::string& text) const
    {
        ssize_t n = write(input, text.data(), text.size());
        (void)n;
    }

    // Reads standard output until it holds `text`; false when the output ended first or
    // nothing came for `seconds`.
    bool WaitFor(const std::string& text, int seconds = 60)
    {
        while (!Contains(out, text))
        {
            pollfd pfd{output, POLLIN, 0};
            if (poll(&pfd, 1, seconds * 1000) <= 0)
                return false;
            char buffer[4096];
            ssize_t n = read(output, buffer, sizeof(buffer));
            if (n <= 0)
                return false;
            out.append(buffer, size_t(n));
        }
        return true;
    }

    // Waits for the exit, killing the process after `seconds`; the wait status and the
    // processor time the process used.
    int Wait(int seconds, rusage* usage = nullptr)
    {
        int status = 0;
        for (int i = 0; i < seconds * 10; ++i)
        {
            rusage used{};
            if (wait4(pid, &status, WNOHANG, &used) == pid)
            {
                waited = true;
                if (usage)
                    *usage = used;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        waited = true;
        return -1;
    }

    pid_t pid = -1;
    int input = -1, output = -1;
    std::string port;
    std::string out;

private:
    bool waited = false;
};

std::string ReadWhole(const std::string& path)
{
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        bytes.append(buffer, size_t(n));
    close(fd);
    return bytes;
}

double Seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}
} // namespace

TEST(EngineProcessTest, ExitDuringStartUpEndsEveryKind)
{
    const char* const glmExit = "\nlCore_ExecCmd('exit', '', false)\n";
    const struct
    {
        std::vector<std::string> args;
        const char* file;    // appended to, when set
        const char* content; // what is appended
    } cases[] = {
        {{"-set", "engine", "dedicated", "-exit"}, nullptr, nullptr},
        {{"-set", "engine", "editor", "-exit"}, nullptr, nullptr},
        {{"-exit"}, nullptr, nullptr},
        {{"-set", "engine", "editor"}, "system/editor.cfg", "\nexit\n"},
        {{"-set", "engine", "dedicated"}, "system/tnh.glm", glmExit},
        {{"-set", "engine", "editor"}, "system/tnh.glm", glmExit},
        {{}, "system/tnh.glm", glmExit},
    };
    for (const auto& c : cases)
    {
        RunTree tree;
        if (c.file)
            tree.Write(c.file, tree.Read(c.file) + c.content);
        std::string name = (c.args.empty() ? std::string("game") : c.args.back()) + " " +
                           (c.file ? c.file : "command line");
        RunResult r = tree.Run(c.args, nullptr, "", 30);
        // As the dedicated kind always had it: a start-up that ends early fails.
        EXPECT_EQ(r.status, 255) << name << "\n" << r.err;
        std::string log = tree.Read("bin/tnh.log");
        EXPECT_TRUE(EndedInOrder(log)) << name << "\n" << log;
        EXPECT_TRUE(Contains(log, "Frames: 0\n")) << name;
    }
}

TEST(EngineProcessTest, IdleServerSleepsInsteadOfSpinning)
{
    RunTree tree;
    Server server(tree, {"-set", "engine", "dedicated"});
    ASSERT_GT(server.pid, 0);
    server.Send("set probe idle\nprobe\n");
    ASSERT_TRUE(server.WaitFor("\"probe\" is \"idle\"")) << server.out;
    std::this_thread::sleep_for(std::chrono::seconds(4));
    server.Send("exit\n");
    rusage used{};
    int status = server.Wait(30, &used);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A spinning loop takes the whole 4 s idle time (and more under the sanitizers); start-up
    // and a sleeping loop take a fraction of it.
    double cpu = Seconds(used.ru_utime) + Seconds(used.ru_stime);
    EXPECT_LT(cpu, 2.5) << "processor seconds used";
}

TEST(EngineProcessTest, StopSignalsEndTheServerInOrderAndLeaveItsCommandLine)
{
    for (int signal : {SIGTERM, SIGINT})
    {
        RunTree tree;
        Server server(tree, {"-set", "engine", "dedicated", "-set", "sv_probe", "1"});
        ASSERT_GT(server.pid, 0);
        server.Send("sv_probe\n");
        ASSERT_TRUE(server.WaitFor("\"sv_probe\" is \"1\"")) << server.out;

        std::string cmdline = ReadWhole("/proc/" + std::to_string(server.pid) + "/cmdline");
        std::string typed = tree.Program() + '\0' + "-set" + '\0' + "engine" + '\0' + "dedicated" +
                            '\0' + "-set" + '\0' + "sv_probe" + '\0' + "1" + '\0' + "-set" + '\0' +
                            "sv_port" + '\0' + server.port + '\0';
        EXPECT_EQ(cmdline, typed);

        kill(server.pid, signal);
        int status = server.Wait(30);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal << " status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(EndedInOrder(tree.Read("bin/tnh.log"))) << tree.Read("bin/tnh.log");
    }
}

TEST(EngineProcessTest, ClosedOutputIsNoConsole)
{
    RunTree tree;
    Server server(tree, {"-set", "engine", "dedicated"});
    ASSERT_GT(server.pid, 0);
    // As `| head -1` does: the reader goes away while the server still writes.
    close(server.output);
    server.output = -1;
    server.Send("cmdlist\nvarlist\ncmdlist\nexit\n");
    int status = server.Wait(30);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(EndedInOrder(tree.Read("bin/tnh.log")));
}

TEST(EngineProcessTest, TerminalIsRestoredAfterAnInterrupt)
{
    RunTree tree;
    int master = -1;
    std::string program = tree.Program();
    const std::string port = std::to_string(FreeUdpPort());
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        if (chdir(tree.Root().c_str()) != 0)
            _exit(126);
        execl(program.c_str(), program.c_str(), "-set", "engine", "dedicated", "-set", "sv_port",
              port.c_str(), (char*)nullptr);
        _exit(127);
    }
    std::string slaveName = ptsname(master);
    std::string out;
    auto readUntil = [&](const std::string& text)
    {
        while (!Contains(out, text))
        {
            pollfd pfd{master, POLLIN, 0};
            if (poll(&pfd, 1, 60000) <= 0)
                return false;
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof(buffer));
            if (n <= 0)
                return false;
            out.append(buffer, size_t(n));
        }
        return true;
    };
    // The console echoes typed characters itself once it has the terminal.
    ssize_t n = write(master, "set probe 1\rprobe\r", 18);
    ASSERT_EQ(n, 18);
    ASSERT_TRUE(readUntil("\"probe\" is \"1\"")) << out;
    int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios mode{};
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u) << "the console did not take the terminal";

    kill(pid, SIGINT);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i)
    {
        char buffer[4096];
        pollfd pfd{master, POLLIN, 0};
        if (poll(&pfd, 1, 100) > 0 && read(master, buffer, sizeof(buffer)) < 0)
            pfd.revents = 0;
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
    close(slave);
    close(master);
    EXPECT_TRUE(EndedInOrder(tree.Read("bin/tnh.log")));
}

TEST(EngineProcessTest, ScriptPrintsKeepTheirPlaceAmongConsoleLines)
{
    RunTree tree;
    tree.Write("scripts/hello.lua", "print('printed by the script')\n");
    RunResult r = tree.Run({"-set", "engine", "dedicated"},
                           "execscript hello\nset probe after\nprobe\nwait exit\n");
    EXPECT_EQ(r.status, 0);
    size_t printed = r.out.find("printed by the script\n");
    size_t after = r.out.find("\"probe\" is \"after\"");
    ASSERT_NE(printed, std::string::npos) << r.out;
    ASSERT_NE(after, std::string::npos) << r.out;
    EXPECT_LT(printed, after) << r.out;
}

TEST(EngineProcessTest, UserOutsideTheProfilesFolderIsRefused)
{
    RunTree tree;
    tree.Write("outside/keep.txt", "x");
    tree.Write("profiles/alice/config.cfg", "");
    RunResult r = tree.Run({"-set", "user", "alice", "-user", "..\\outside", "-wait", "exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(tree.Exists("outside/config.cfg"));
    EXPECT_TRUE(Contains(tree.Read("bin/tnh.log"), "Invalid profile name: \"..\\outside\""))
        << tree.Read("bin/tnh.log");
}

TEST(EngineProcessTest, CommandLineFileNamesIgnoreTrailingBlanks)
{
    // The second pass hands "exec my.cfg " on with its trailing blank.
    RunTree tree;
    tree.Write("my.cfg", "set probe fromfile\nprobe\n");
    RunResult r = tree.Run({"-set", "engine", "dedicated", "-exec", "my.cfg", "-wait", "exit"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "\"probe\" is \"fromfile\"")) << r.out;
}

TEST(EngineProcessTest, OverlongProgramPathIsRefused)
{
    TempDir dir;
    std::string folder = dir.Path();
    while (folder.size() < 300)
        folder += "/" + std::string(60, 'd');
    std::filesystem::create_directories(folder);
    std::filesystem::copy(TNH_RUN_DIR, folder, std::filesystem::copy_options::recursive);
    std::string command = "timeout -s KILL 30 '" + folder +
                          "/bin/tnh' -set engine dedicated </dev/null >/dev/null 2>'" +
                          dir.Join("err.txt") + "'";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 255);
    EXPECT_TRUE(Contains(dir.ReadFile("err.txt"), "Program path longer than 255 characters"))
        << dir.ReadFile("err.txt");
}

TEST(EngineProcessTest, DefaultLanguagePackLoadsWhatItCanAndAFailureReachesTheTerminal)
{
    // One blank after a closing quote and a line of blanks inside a group: read, warned.
    RunTree tree;
    tree.Write("languages/default.lng", "LANGUAGE \"English\" \nBEGIN_GROUP \"Menu\"\n"
                                        "TITLE \"Main menu\" \n   \nEND_GROUP\nEND_LANGUAGE\n");
    RunResult r = tree.Run({"-set", "engine", "dedicated"}, "wait exit\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    EXPECT_TRUE(Contains(log, "default.lng', line 3: warning: ")) << log;
    EXPECT_TRUE(Contains(log, "default.lng', line 4: warning: ")) << log;

    // A pack the format makes invalid still ends start-up, and says why where it was run.
    tree.Write("languages/default.lng", "LANGUAGE \"English\"\nBEGIN_GROUP \"Menu\"\n");
    r = tree.Run({"-set", "engine", "dedicated"}, "wait exit\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(Contains(r.err, "line 3: the file ends inside a group\n"
                                "Faild to load the default language pack.\n"))
        << r.err;
}

TEST(EngineProcessTest, ShutdownSavesThatFailKeepTheOldFiles)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    RunTree tree;
    tree.Write("profiles/alice/config.cfg", "bindkey F1 kept\n");
    const std::string system = tree.Read("system/config.cfg") + "set keptmark 1\n";
    tree.Write("system/config.cfg", system);
    // Both saves land on a device that is always full, as on a full disk.
    for (const char* file : {"profiles/alice/config.cfg.tmp", "system/config.cfg.tmp"})
        std::filesystem::create_symlink("/dev/full", tree.Root() + "/" + file);
    RunResult r = tree.Run({"-wait", "exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* file : {"profiles/alice/config.cfg", "system/config.cfg"})
        ASSERT_FALSE(std::filesystem::is_symlink(tree.Root() + "/" + file)) << file;
    EXPECT_EQ(tree.Read("profiles/alice/config.cfg"), "bindkey F1 kept\n");
    EXPECT_EQ(tree.Read("system/config.cfg"), system);
    std::string log = tree.Read("bin/tnh.log");
    EXPECT_TRUE(Contains(log, "alice\\config.cfg'; the old file is kept")) << log;
    EXPECT_TRUE(Contains(log, "system\\config.cfg'; the old file is kept")) << log;
    EXPECT_FALSE(Contains(log, "Failed to open")) << log;
}
