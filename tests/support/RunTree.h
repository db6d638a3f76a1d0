// A private copy of the staged run tree (build/run) in a temporary folder, so a test can
// start the program, let it write its log and configuration files, and read them,
// without touching the build's tree or another test's.
#pragma once

#include "TempDir.h"

#include <string>
#include <vector>

struct RunResult
{
    int status = -1; // the exit status; -1 when it did not exit by itself
    std::string out, err;
};

class RunTree
{
public:
    RunTree();

    // Runs bin/tnh with the arguments, standard input from `input` (or /dev/null when
    // null), from the working directory `cwd` (the tree's root when empty), and waits at
    // most `seconds`. A dedicated run without an sv_port of its own gets a free port, and
    // every run a window unless it names vid_fullscreen (see WindowedArgs).
    RunResult Run(const std::vector<std::string>& args, const char* input = nullptr,
                  const std::string& cwd = "", int seconds = 60) const;

    std::string Read(const std::string& relative) const { return dir.ReadFile(relative); }
    void Write(const std::string& relative, const std::string& bytes) const
    {
        dir.WriteFile(relative, bytes);
    }
    bool Exists(const std::string& relative) const { return dir.Exists(relative); }
    const std::string& Root() const { return dir.Path(); }
    std::string Program() const { return dir.Join("bin/tnh"); }

private:
    TempDir dir;
};

// The arguments with "-set vid_fullscreen 0" added unless they name vid_fullscreen. A
// full-screen program holds the pointer grab of the virtual screen every test shares, and
// SDL's switch to full screen waits for that grab without end: a second full-screen
// program started meanwhile would hang until the first one ends.
std::vector<std::string> WindowedArgs(std::vector<std::string> args);

// A UDP port of 127.0.0.1 that was free a moment ago (the system's choice).
int FreeUdpPort();

// The lines of a text, without their line feeds.
std::vector<std::string> SplitLines(const std::string& text);
