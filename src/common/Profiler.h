// CProfiler: named sections timed per frame and reported to the log at shutdown.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class CProfiler : public CSubsystem
{
public:
    void BeginFrame() {}
    void EndFrame() {}
    void BeginSection(const char* name) {}
    void EndSection(const char* name) {}
    void WriteResults() {}
};

extern CProfiler* g_Profiler;
