// CParticle: one particle of a particle system, kept only in memory. The helpers draw
// the engine's random numbers as the particle code uses them and hold a float to the
// unsigned 16-bit range in which counts and positions are taken.
#pragma once

#include "platform/Random.h"
#include "shared/color4.h"
#include "shared/quaternion.h"
#include "shared/vector.h"

#include <cstdint>

struct CParticle
{
    vector3 position;
    vector3 velocity{0.0f, 0.0f, 1.0f};
    vector3 origin;
    quaternion orientation;
    float size = 1.0f;
    float angle = 0.0f;
    color4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float timeToLive = 10.0f;
    float rotationSpeed = 0.0f;
};

namespace particles
{
// 0 .. 1, one draw of the engine's generator.
inline float Random01()
{
    return static_cast<float>(EngineRandom() / static_cast<double>(ENGINE_RAND_MAX));
}

// A value drawn from `from` towards `to`; equal ends give `from` and draw nothing.
inline float RandomBetween(float from, float to)
{
    return from == to ? from : from + (to - from) * Random01();
}

// Truncated into 0 .. 65535; NaN and negatives give 0, so no conversion is out of range.
inline uint16_t ToCount(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 65535.0f)
        return 65535;
    return static_cast<uint16_t>(value);
}

inline vector3 Cross(const vector3& a, const vector3& b)
{
    return vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
} // namespace particles

// v x (1,0,0), or v x (0,1,0) when that is (nearly) zero.
vector3 AnyPerpendicular(const vector3& v);
// Direction tilted by theta (radians) away from itself, towards `perpendicular` turned
// about Direction by a random azimuth (one draw).
vector3 RandomConeDirection(const vector3& direction, const vector3& perpendicular, float theta);
