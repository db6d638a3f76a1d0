/*
 * Moves a camera along a path and runs a positioned sound according to the listener's distance.
 * The camera object advances its own path time in Update and writes the result to the camera. The
 * audio object keeps a state that records what was asked for, which can differ from what is heard:
 * a looping sound out of range is stopped at the device while its state stays playing, and Update
 * starts it again when the listener returns.
 */
#include "world/CameraObject.h"

#include "audio/AudioDevice.h"
#include "audio/AudioSource.h"
#include "common/Camera.h"
#include "world/Path.h"
#include "world/World.h"

#include <cmath>

// ---- CCameraObject

void CCameraObject::Reset()
{
    if (world && camera)
        world->DestroyCamera(camera);
    camera = nullptr;
    CWorldObject::Reset();
}

void CCameraObject::Update(int frame, float dt)
{
    // A disabled camera object skips the base update as well, so its path time stands still.
    if (frame == lastUpdateFrame || !enabled)
        return;
    CWorldObject::Update(frame, dt);
    if (!camera || !path || !following)
        return;
    pathTime += dt;
    vector3 p = path->GetPosition(pathTime);
    quaternion q = path->GetRotation(pathTime);
    CWorldObject* top = path;
    // Path points are offset by the position of the topmost parent, or of the path itself when it
    // has none. A root at (100, 0, 0) and a point (0, 5, 0) put the camera at (100, 5, 0).
    while (top->GetParent())
        top = top->GetParent();
    camera->SetPosition(top->GetPosition() + p);
    // The camera looks along negative z before the path's rotation is applied.
    camera->SetDirection(q.RotateVector(vector3(0.0f, 0.0f, -1.0f)));
}

void CCameraObject::FollowPath(bool follow)
{
    if (!path)
        return;
    following = follow ? 1 : 0;
    if (follow)
        pathTime = 0.0f;
}

// ---- CAudioObject

namespace
{
float ListenerDistance(const vector3& p)
{
    const vector3& l = g_AudioDevice->GetListenerPosition();
    float dx = p.x - l.x, dy = p.y - l.y, dz = p.z - l.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float Attenuation(const CAudioSource* source, float d)
{
    float span = source->radius - source->noAttRadius;
    // Falls linearly from 1 at noAttRadius to 0 at radius: with 20 and 100, a distance of 60 gives
    // 40 / 80 = 0.5. Equal radii would divide by zero and give full volume instead.
    return span != 0.0f ? (source->radius - d) / span : 1.0f;
}
} // namespace

CAudioObject::~CAudioObject()
{
    if (source && g_AudioDevice)
        g_AudioDevice->DestroySource(source);
}

void CAudioObject::Reset()
{
    if (source && g_AudioDevice)
        g_AudioDevice->DestroySource(source);
    source = nullptr;
    CWorldObject::Reset();
}

// Callers must have checked source and device. At exactly the radius the sound counts as out of
// range.
bool CAudioObject::PlayInRange(int priority)
{
    vector3 p = GetWorldPosition();
    float d = ListenerDistance(p);
    if (source->radius <= d)
        return false;
    source->SetPosition(p);
    source->SetAttenuation(Attenuation(source, d));
    g_AudioDevice->PlaySource(source, priority, 0.0f);
    return true;
}

void CAudioObject::Play(int priority)
{
    if (!source || !g_AudioDevice)
        return;
    if (state != AUDIOOBJ_STOPPED)
    {
        // A looping sound already started is left alone, even when paused; Pause(false) resumes
        // it. A one-shot is stopped and begins again.
        if (source->looping)
            return;
        g_AudioDevice->StopSource(source, 0.0f);
    }
    if (source->relative)
    {
        source->SetPosition(GetWorldPosition());
        source->SetAttenuation(1.0f);
        g_AudioDevice->PlaySource(source, priority, 0.0f);
    }
    else
        PlayInRange(priority);
    // Set even when the listener was out of range, because Update looks for this state to start a
    // looping sound later.
    state = AUDIOOBJ_PLAYING;
}

void CAudioObject::Stop()
{
    if (state == AUDIOOBJ_STOPPED || !source || !g_AudioDevice)
        return;
    g_AudioDevice->StopSource(source, 0.0f);
    state = AUDIOOBJ_STOPPED;
}

void CAudioObject::Pause(bool pause)
{
    if (!source || !g_AudioDevice)
        return;
    if (pause && state == AUDIOOBJ_PLAYING)
    {
        g_AudioDevice->PauseSource(source, 0.0f);
        state = AUDIOOBJ_PAUSED;
    }
    else if (!pause && state == AUDIOOBJ_PAUSED)
    {
        g_AudioDevice->ResumeSource(source, 0.0f);
        state = AUDIOOBJ_PLAYING;
    }
}

void CAudioObject::Update(int frame, float dt)
{
    if (frame == lastUpdateFrame)
        return;
    CWorldObject::Update(frame, dt);
    if (!enabled || !source || !g_AudioDevice || state != AUDIOOBJ_PLAYING || !source->looping ||
        source->relative)
        return;
    float d = ListenerDistance(GetWorldPosition());
    // The state is left as it is, so coming back into range restarts the loop, with priority 1
    // rather than the one given to Play.
    if (d >= source->radius)
        g_AudioDevice->StopSource(source, 0.0f);
    else if (!g_AudioDevice->IsSourcePlaying(source))
        PlayInRange(1);
}
