/*
 * Gives subsystems their base life cycle: Init zeroes the clocks and registers commands, Shutdown
 * unregisters them, and Tick adds up time and fetches the frame count.
 */
#include "common/Subsystem.h"

static FrameCountSource s_frameCount = nullptr;

void SetFrameCountSource(FrameCountSource source)
{
    s_frameCount = source;
}

int GetEngineFrameCount()
{
    return s_frameCount ? s_frameCount() : 0;
}

bool CSubsystem::Init()
{
    totalTime = 0.0f;
    lastStep = 0.0f;
    frameNumber = 0;
    RegisterCommands();
    return true;
}

void CSubsystem::Shutdown()
{
    UnregisterCommands();
}

void CSubsystem::Tick(float seconds)
{
    totalTime += seconds;
    lastStep = seconds;
    frameNumber = GetEngineFrameCount();
}
