// CEngineTimer: the engine's frame clock. The main loop measures its steps as ticks
// minus baseTick; a pause (a script held at a debugger break, a map or model loading)
// raises baseTick by the paused interval when the outermost pause ends, so that time
// never reaches a frame's step. Pauses nest; an unmatched EndPause is ignored.
// The tick source is SDL's tick count in the program and a fake in tests.
#pragma once

#include <cstdint>

class CEngineTimer
{
public:
    using TickSource = uint32_t (*)();

    float fps = 0.0f;
    float frameTime = 0.0f;
    int lastTick = 0;
    int baseTick = 0;
    int pauseDepth = 0;
    int pauseStart = 0;

    void BeginPause();
    void EndPause();
    // Frame-rate bookkeeping at the start of an engine tick.
    void Update();

    static void SetTickSource(TickSource source);
    static int GetTicks();
};

extern CEngineTimer* g_EngineTimer;

// Pauses g_EngineTimer, when there is one, for the life of the scope: load time and
// script calls never reach a frame's step.
class EngineTimerPause
{
public:
    EngineTimerPause()
    {
        if (g_EngineTimer)
            g_EngineTimer->BeginPause();
    }
    ~EngineTimerPause()
    {
        if (g_EngineTimer)
            g_EngineTimer->EndPause();
    }
    EngineTimerPause(const EngineTimerPause&) = delete;
    EngineTimerPause& operator=(const EngineTimerPause&) = delete;
};
