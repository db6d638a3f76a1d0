/*
 * Times named sections and sets them against the length of the frames they ran in. Begin finds or
 * creates a section and notes its start, and End adds the elapsed ticks. FrameEnd stores the
 * frame's length and Tick then charges it to the sections begun since the last Tick, so FrameEnd
 * has to come before Tick. PrintResults turns the sums into seconds and shares.
 */
#include "common/Profiler.h"

#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/Messages.h"
#include "common/String.h"
#include "common/VarSystem.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

CProfiler* g_Profiler = nullptr;

namespace
{
const char* const kPrintCommand = "profilerprintstats";

// A share in percent; nothing measured yet is 0 rather than a division by zero.
float Share(float part, float whole)
{
    return whole > 0.0f ? part / whole * 100.0f : 0.0f;
}
} // namespace

CProfiler::~CProfiler()
{
    // Shutdown frees the sections; a profiler destroyed without it frees them here.
    while (CNode* node = sections.RemHead())
    {
        SectionNode* section = static_cast<SectionNode*>(node);
        // The node also hangs in a hash bucket through this link, which must go before the memory
        // does, or the table would lead to a freed node.
        section->bucketLink.Remove();
        delete section;
    }
}

bool CProfiler::OnVarChanged(CVar* var, const char* newValue)
{
    // Text equal to the current value, ignoring case, returns false and queues no change.
    if (strcasecmp(var->value, newValue) == 0)
        return false;
    if (std::strcmp(var->name, "profiling") != 0)
        return true;
    int value = std::atoi(newValue);
    if (value != 0 && value != 1)
        return false;
    // The new setting only waits here; Tick applies it, so the Begin and End calls of one frame
    // see the same value.
    pendingValue = value == 1;
    changePending = true;
    return true;
}

void CProfiler::ExecCommand(int id, Params* params)
{
    if (id == 0)
        PrintResults(OUT_CONSOLE);
}

void CProfiler::RegisterCommands()
{
    if (g_CmdSystem)
        g_CmdSystem->AddCommand(kPrintCommand, 0, this);
}

void CProfiler::UnregisterCommands()
{
    if (g_CmdSystem && g_CmdSystem->FindCommand(kPrintCommand))
        g_CmdSystem->RemoveCommand(kPrintCommand);
}

bool CProfiler::Init()
{
    CSubsystem::Init();
    if (g_VarSystem)
        g_VarSystem->CreateVar("profiling", "0", CVAR_ARCHIVE, this);
    return true;
}

void CProfiler::Shutdown()
{
    CSubsystem::Shutdown();
    while (CNode* node = sections.RemHead())
    {
        SectionNode* section = static_cast<SectionNode*>(node);
        section->bucketLink.Remove();
        delete section;
    }
}

// The table finds a link, whose ptr leads back to the whole node. The cast holds because Begin
// adds nothing but SectionNodes to the list.
CProfiler::SectionNode* CProfiler::Find(const char* name) const
{
    CStrNode* link = sections.table.Find(name);
    return link ? static_cast<SectionNode*>(link->ptr) : nullptr;
}

const ProfilerSection* CProfiler::FindSection(const char* name) const
{
    SectionNode* node = Find(name);
    return node ? &node->record : nullptr;
}

void CProfiler::Begin(const char* name)
{
    if (!enabled || !name || !*name)
        return;
    SectionNode* section = Find(name);
    if (!section)
    {
        section = new (std::nothrow) SectionNode;
        if (!section)
            return;
        section->SetName(name);
        // Lookups go by the node's name, so a section left without one is dropped before it enters
        // the list.
        if (!section->GetName())
        {
            delete section;
            return;
        }
        SafeFormat(section->record.name, sizeof(section->record.name), "%s", name);
        sections.AddTail(section);
    }
    ProfilerSection& record = section->record;
    // A Begin inside a running section of the same name keeps the first start. Begin at 100, Begin
    // at 120 and End at 150 add 50 ticks and one call; a second End then does nothing.
    if (record.running)
        return;
    record.running = true;
    record.activeThisFrame = true;
    record.startTick = float(CEngineTimer::GetTicks());
}

void CProfiler::End(const char* name)
{
    if (!enabled || !name)
        return;
    SectionNode* section = Find(name);
    if (!section || !section->record.running)
        return;
    ProfilerSection& record = section->record;
    record.running = false;
    record.totalTime += float(int(float(CEngineTimer::GetTicks()) - record.startTick));
    ++record.calls;
}

void CProfiler::FrameBegin()
{
    frameStart = CEngineTimer::GetTicks();
}

void CProfiler::FrameEnd()
{
    frameTicks = CEngineTimer::GetTicks() - frameStart;
}

void CProfiler::Tick(float seconds)
{
    CSubsystem::Tick(seconds);
    if (enabled && !sections.IsEmpty())
    {
        for (CNode* node = sections.GetHead(); node; node = node->GetNext())
        {
            ProfilerSection& record = static_cast<SectionNode*>(node)->record;
            if (!record.activeThisFrame)
                continue;
            record.activeThisFrame = false;
            // A section is charged the whole frame once, however often it began in it.
            record.frameTime += float(frameTicks);
        }
        totalTicks += unsigned(frameTicks);
    }
    // Applied after the sums, so the frame just ended is still counted under the setting it ran
    // with.
    if (changePending)
    {
        enabled = pendingValue;
        changePending = false;
    }
}

// The first share is of all measured frames, the second of the frames in which the section began.
// With 5 ticks spent in one of two 20-tick frames, they are 5 / 40 = 12.5% and 5 / 20 = 25%.
void CProfiler::PrintResults(int flags) const
{
    OutputPrintf(flags, "----------------- Profiler Results -----------------\n");
    OutputPrintf(flags, "Total profiling time: %.3fs\n\n", double(totalTicks) / 1000.0);
    for (CNode* node = sections.GetHead(); node; node = node->GetNext())
    {
        const ProfilerSection& record = static_cast<SectionNode*>(node)->record;
        OutputPrintf(flags, "Name: %s | Time: %.3fs (%.3f%% / %.3f%%) | Calls: %i\n", record.name,
                     double(record.totalTime) / 1000.0,
                     double(Share(record.totalTime, float(totalTicks))),
                     double(Share(record.totalTime, record.frameTime)), record.calls);
    }
    OutputPrintf(flags, "----------------------------------------------------\n");
}
