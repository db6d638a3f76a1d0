// CSysConsole: the dedicated server's text console, on the terminal it was started
// from (standard input and output). Output lines are written as they come, keeping a
// line being typed intact after them; typed lines are queued in the command buffer
// and run with the next frame's commands. Created by the dedicated engine kind.
#pragma once

#include "common/OutputDevice.h"

class CSysConsole : public CConsole
{
public:
    static constexpr int MAX_TYPED = 1022;

    bool Init() override;
    void Shutdown() override;
    void Tick(float seconds) override;
    void Clear() override {}
    void WriteLine(const char* text) override;

    // One typed byte, as the terminal delivers it.
    void OnChar(char c);
    bool SetWindowSize(int columns, int rows) { return true; }

private:
    void Echo(const char* text, int length);
    bool lastWasCR = false;
};
