#include "RunningProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

RunningProgram::RunningProgram(const RunTree& tree, const std::vector<std::string>& args)
{
    // Everything the child needs is made before the fork: after it only system calls.
    const std::string root = tree.Root(), program = tree.Program();
    const std::string out = root + "/stdout.txt", err = root + "/stderr.txt";
    std::vector<std::string> words = WindowedArgs(args);
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid != 0)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(root.c_str()) != 0 || in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 ||
        dup2(e, 2) < 0)
        _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
}

RunningProgram::~RunningProgram()
{
    if (pid > 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

int RunningProgram::Wait(int seconds)
{
    int status = 0;
    for (int i = 0; pid > 0 && i < seconds * 100; ++i)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

int RunningProgram::Stop(int seconds)
{
    if (pid <= 0)
        return -1;
    kill(pid, SIGTERM);
    return Wait(seconds);
}
