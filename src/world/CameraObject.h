// CCameraObject: carries a view camera through the world and can fly it along a path.
// The world owns the camera; Reset has the world destroy it.
//
// CAudioObject: places a sound source in the world, starts, pauses and stops it, and
// keeps a looping sound alive only while the listener is in range. The object owns its
// source (the audio device destroys it on Reset); the attachment holding the object is
// kept as a back link so that detaching clears it.
#pragma once

#include "world/WorldObject.h"

class CAudioSource;
class CCamera;
class CEntityObject;
class CPath;

class CCameraObject : public CWorldObject
{
public:
    CCameraObject() { type = WorldObj_Camera; }
    ~CCameraObject() override = default;

    void Reset() override;
    void Update(int frame, float dt) override;
    float IntersectRay(const CSegment&) override { return -1.0f; }

    // Ignored without a path; true restarts the path time.
    void FollowPath(bool follow);

    CCamera* camera = nullptr;
    CPath* path = nullptr;
    float pathTime = 0.0f;
    uint8_t following = 0;
};

// Audio object states.
enum
{
    AUDIOOBJ_PLAYING = 0,
    AUDIOOBJ_STOPPED = 1,
    AUDIOOBJ_PAUSED = 2,
};

class CAudioObject : public CWorldObject
{
public:
    CAudioObject() { type = WorldObj_Audio; }
    ~CAudioObject() override;

    void Reset() override;
    void Update(int frame, float dt) override;
    float IntersectRay(const CSegment&) override { return -1.0f; }

    void Play(int priority);
    void Stop();
    void Pause(bool pause);

    CAudioSource* source = nullptr;
    int32_t state = AUDIOOBJ_STOPPED;
    CEntityObject* attachment = nullptr;

private:
    // Sets position and attenuation and plays when the listener is in range.
    bool PlayInRange(int priority);
};
