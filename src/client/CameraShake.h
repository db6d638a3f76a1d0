// CCameraShake: the client's camera shake. A script starts it with a duration, an
// interval and a magnitude; each frame of the client world's tick then either ends it
// (the duration has passed: the camera's position offset goes back to zero) or, once
// more than the interval has passed since the last jolt, gives the camera a new offset of
// the magnitude's length in a random direction. Times are on the client's clock, in
// seconds. Offsets draw from the engine's random generator, three values per jolt.
#pragma once

class CCamera;

class CCameraShake
{
public:
    static constexpr float DEFAULT_DURATION = 1.0f;
    static constexpr float DEFAULT_INTERVAL = 0.5f;
    static constexpr float DEFAULT_MAGNITUDE = 5.0f;

    // A running shake starts again with the new values.
    void Start(float now, float duration, float interval, float magnitude);
    // The frame's step; the camera may be null (the shake still ends on time).
    void Apply(float now, CCamera* camera);

    bool active = false;
    float startTime = 0.0f;
    float lastJoltTime = 0.0f;
    float duration = DEFAULT_DURATION;
    float interval = DEFAULT_INTERVAL;
    float magnitude = DEFAULT_MAGNITUDE;
};
