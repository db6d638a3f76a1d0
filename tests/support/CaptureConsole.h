// A console that keeps what it is given, for tests that check console output, and a
// log device that does the same. While one is alive it is the published device.
#pragma once

#include "common/Messages.h"
#include "common/OutputDevice.h"

#include <string>
#include <vector>

class CaptureConsole : public CConsole
{
public:
    CaptureConsole() : previous(g_Console) { g_Console = this; }
    ~CaptureConsole() override { g_Console = previous; }

    bool Init() override { return true; }
    void Shutdown() override {}
    void Tick(float) override {}
    void Clear() override { text.clear(); }
    void WriteLine(const char* line) override { text += line; }

    // Everything written so far, as one text.
    std::string text;

private:
    CConsole* previous;
};

class CaptureLog : public COutputDevice
{
public:
    CaptureLog() : previous(g_LogDevice) { g_LogDevice = this; }
    ~CaptureLog() override { g_LogDevice = previous; }
    void WriteLine(const char* line) override { lines.emplace_back(line); }

    std::vector<std::string> lines;

private:
    COutputDevice* previous;
};
