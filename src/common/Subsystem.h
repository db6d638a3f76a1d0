// CSubsystem: the one life cycle of every engine subsystem. The owner constructs it,
// calls Init (false abandons it), PostInit once every subsystem of the engine kind
// exists, Tick once per engine frame, PreShutdown before any subsystem shuts down,
// then Shutdown and delete, in the orders of the engine's start-up and shutdown.
// A subsystem not built yet is a CSubsystem that does nothing, in its place.
#pragma once

#include "common/CmdHandler.h"

class CSubsystem : public CCmdHandler
{
public:
    virtual bool Init();
    virtual void Shutdown();
    virtual void PreShutdown() {}
    virtual bool PostInit() { return true; }
    virtual void Tick(float seconds);

    float GetTotalTime() const { return totalTime; }
    float GetLastStep() const { return lastStep; }
    int GetFrameNumber() const { return frameNumber; }

protected:
    float totalTime = 0.0f;
    float lastStep = 0.0f;
    int frameNumber = 0;
};

// The engine's frame count, read by every subsystem's tick; the engine installs it.
using FrameCountSource = int (*)();
void SetFrameCountSource(FrameCountSource source);
int GetEngineFrameCount();
