/*
 * Derives frame rate, frame time and nested pause length from one replaceable millisecond tick
 * source.
 */
#include "common/EngineTimer.h"

#include "platform/System.h"

CEngineTimer* g_EngineTimer = nullptr;

static uint32_t PlatformTicks()
{
    return uint32_t(platform::MonotonicMilliseconds());
}

static CEngineTimer::TickSource s_ticks = PlatformTicks;

void CEngineTimer::SetTickSource(TickSource source)
{
    s_ticks = source ? source : PlatformTicks;
}

int CEngineTimer::GetTicks()
{
    return int(s_ticks());
}

void CEngineTimer::BeginPause()
{
    if (pauseDepth == 0)
        pauseStart = GetTicks();
    ++pauseDepth;
}

void CEngineTimer::EndPause()
{
    if (pauseDepth <= 0)
        return;
    if (--pauseDepth == 0)
        baseTick += GetTicks() - pauseStart;
}

void CEngineTimer::Update()
{
    int now = GetTicks();
    // A second update within the same millisecond keeps the old figures, because a zero difference
    // would divide by zero; 20 ticks give 50 fps and 0.02 seconds.
    if (now == lastTick)
        return;
    fps = 1000.0f / float(now - lastTick);
    frameTime = 1.0f / fps;
    lastTick = now;
}
