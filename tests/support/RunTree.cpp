#include "RunTree.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace fs = std::filesystem;

RunTree::RunTree()
{
    fs::copy(TNH_RUN_DIR, dir.Path(), fs::copy_options::recursive);
    // A log or configuration left by an earlier run of the build's tree is not ours.
    fs::remove(dir.Join("bin/tnh.log"));
}

static std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

RunResult RunTree::Run(const std::vector<std::string>& args, const char* input,
                       const std::string& cwd, int seconds) const
{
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
