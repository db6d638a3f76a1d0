// CGameConsole: the console drawn over the scene in the game and editor kinds.
// Not built yet (it needs fonts): an empty console in its place, which shows nothing.
#pragma once

#include "common/OutputDevice.h"

class CGameConsole : public CConsole
{
public:
    bool Init() override { return true; }
    void Shutdown() override {}
    void Tick(float seconds) override {}
    void Clear() override {}
    void WriteLine(const char* text) override {}
    void SetResolution(int width, int height) {}
};
