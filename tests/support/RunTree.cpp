#include "RunTree.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

RunTree::RunTree()
{
    fs::copy(TNH_RUN_DIR, dir.Path(), fs::copy_options::recursive);
    // A log or configuration left by an earlier run of the build's tree is not ours.
    fs::remove(dir.Join("bin/tnh.log"));
}

static bool Names(const std::vector<std::string>& args, const char* word)
{
    return std::any_of(args.begin(), args.end(),
                       [&](const std::string& a) { return strcasecmp(a.c_str(), word) == 0; });
}

std::vector<std::string> WindowedArgs(std::vector<std::string> args)
{
    if (!Names(args, "vid_fullscreen"))
        args.insert(args.end(), {"-set", "vid_fullscreen", "0"});
    return args;
}

static std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

RunResult RunTree::Run(const std::vector<std::string>& given, const char* input,
                       const std::string& cwd, int seconds) const
{
    const std::vector<std::string> args = WindowedArgs(given);
    std::string in = "/dev/null";
    if (input)
    {
        dir.WriteFile("stdin.txt", input);
        in = dir.Join("stdin.txt");
    }
    std::string command = "cd " + Quote(cwd.empty() ? dir.Path() : cwd) + " && timeout -s KILL " +
                          std::to_string(seconds) + " " + Quote(Program());
    for (const std::string& a : args)
        command += " " + Quote(a);
    // A dedicated server listens on sv_port: each run gets a port of its own, so runs in
    // parallel (and other build trees' runs) never meet on the default one.
    if (Names(args, "dedicated") && !Names(args, "sv_port"))
        command += " -set sv_port " + std::to_string(FreeUdpPort());
    command += " <" + Quote(in) + " >" + Quote(dir.Join("stdout.txt")) + " 2>" +
               Quote(dir.Join("stderr.txt"));
    int raw = std::system(command.c_str());
    RunResult result;
    if (raw != -1 && WIFEXITED(raw))
    {
        int code = WEXITSTATUS(raw);
        // 137: timeout had to kill the program.
        result.status = code == 137 ? -1 : code;
    }
    result.out = dir.ReadFile("stdout.txt");
    result.err = dir.ReadFile("stderr.txt");
    return result;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}
