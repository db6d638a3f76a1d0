/*
 * Runs the shake on times the caller passes in: Start arms it, and repeated Apply calls jolt the
 * camera or end the shake.
 */
#include "client/CameraShake.h"

#include "common/Camera.h"
#include "platform/Random.h"

void CCameraShake::Start(float now, float newDuration, float newInterval, float newMagnitude)
{
    active = true;
    // The interval counts from the start, so the first jolt waits: started at 10 with interval
    // 0.5, nothing moves until after 10.5.
    startTime = lastJoltTime = now;
    duration = newDuration;
    interval = newInterval;
    magnitude = newMagnitude;
}

void CCameraShake::Apply(float now, CCamera* camera)
{
    if (!active)
        return;
    if (now > startTime + duration)
    {
        active = false;
        if (camera)
            camera->SetPositionOffset(vector3(0.0f, 0.0f, 0.0f));
        return;
    }
    if (now <= lastJoltTime + interval)
        return;
    lastJoltTime = now;
    // Draw order x, y, z. No component is ever exactly 0 (32767 is odd), so the vector
    // always has a direction.
    vector3 offset;
    // A draw of 0 gives -0.5 and ENGINE_RAND_MAX gives 0.5.
    offset.x = float(EngineRandom()) / float(ENGINE_RAND_MAX) - 0.5f;
    offset.y = float(EngineRandom()) / float(ENGINE_RAND_MAX) - 0.5f;
    offset.z = float(EngineRandom()) / float(ENGINE_RAND_MAX) - 0.5f;
    offset.normalize();
    offset *= magnitude;
    if (camera)
        camera->SetPositionOffset(offset);
}
