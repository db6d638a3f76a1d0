// CProfiler: named sections of the frame timed in milliseconds of the engine's tick
// counter (CEngineTimer::GetTicks, SDL's ticks in the program, a fake in tests).
// Created and initialised early in the engine's start-up, destroyed near its end after
// writing its results to the log. Engine code brackets work with Begin and End (name);
// the engine tick brackets the whole frame with FrameBegin, Begin("EngineTick"),
// End("EngineTick"), FrameEnd and Tick. The variable `profiling` ("0" or "1") switches
// measuring; a change waits for the end of the frame, so a frame is measured whole or
// not at all. Sections live until shutdown; "profilerprintstats" prints them.
// Main thread only.
#pragma once

#include "common/HashTable.h"
#include "common/Subsystem.h"

// One named section's sums, owned by the profiler.
struct ProfilerSection
{
    static constexpr int NAME_SIZE = 64;

    char name[NAME_SIZE] = {};
    bool running = false;
    // The section began during the current frame.
    bool activeThisFrame = false;
    float startTick = 0.0f;
    // Summed lengths (ticks) of the frames in which the section began.
    float frameTime = 0.0f;
    // Summed time (ticks) spent inside the section.
    float totalTime = 0.0f;
    int calls = 0;
};

class CProfiler : public CSubsystem
{
public:
    CProfiler() = default;
    ~CProfiler() override;

    bool OnVarChanged(CVar* var, const char* newValue) override;
    void ExecCommand(int id, Params* params) override;
    void RegisterCommands() override;
    void UnregisterCommands() override;
    bool Init() override;
    void Shutdown() override;
    void Tick(float seconds) override;

    void Begin(const char* name);
    void End(const char* name);
    void FrameBegin();
    void FrameEnd();
    // Output flags as the message functions take them (OUT_LOG at shutdown).
    void PrintResults(int flags) const;

    bool IsEnabled() const { return enabled; }
    // The section of that name, or null.
    const ProfilerSection* FindSection(const char* name) const;
    unsigned GetTotalTicks() const { return totalTicks; }
    int GetFrameTicks() const { return frameTicks; }

private:
    struct SectionNode : CHashNode
    {
        ProfilerSection record;
    };
    SectionNode* Find(const char* name) const;

    CHashList sections;
    int frameTicks = 0;
    int frameStart = 0;
    unsigned totalTicks = 0;
    bool enabled = false;
    bool changePending = false;
    bool pendingValue = false;
};

extern CProfiler* g_Profiler;

// Brackets a scope with g_Profiler's Begin and End of one section (nothing without a
// profiler).
class CProfileSection
{
public:
    explicit CProfileSection(const char* sectionName) : name(sectionName)
    {
        if (g_Profiler)
            g_Profiler->Begin(name);
    }
    ~CProfileSection()
    {
        if (g_Profiler)
            g_Profiler->End(name);
    }
    CProfileSection(const CProfileSection&) = delete;
    CProfileSection& operator=(const CProfileSection&) = delete;

private:
    const char* name;
};
