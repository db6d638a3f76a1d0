/*
 * Converts between angles and direction vectors, both ways taking +Z as the direction at zero
 * angles, wraps angles and draws random vectors.
 */
#include "shared/mathlib.h"

#include "platform/Random.h"

void WrapAngle360(float& angle)
{
    // At most one turn is added or removed: -30 becomes 330, but 725 becomes 365, so callers must
    // pass nearly wrapped angles.
    if (angle < 0.0f)
        angle += 360.0f;
    else if (angle > 360.0f)
        angle -= 360.0f;
    else if (angle == 360.0f)
        angle = 0.0f;
}

static void TurnDirVector(vector3& v, float a, float b, float c)
{
    // Rotations do not commute, so the order X, Y, Z is part of the angle convention.
    v.rotateX(a);
    v.rotateY(b);
    v.rotateZ(c);
    v.normalize();
}

void AnglesToDirVectors(const vector3* angles, vector3* forward, vector3* right, vector3* up)
{
    // A null pointer counts as zero angles.
    vector3 deg = angles ? *angles : vector3();
    float a = deg.x * MATH_DEG2RAD;
    float b = deg.y * MATH_DEG2RAD;
    float c = deg.z * MATH_DEG2RAD;
    if (forward)
    {
        forward->set(0.0f, 0.0f, 1.0f);
        TurnDirVector(*forward, a, b, c);
    }
    if (right)
    {
        right->set(-1.0f, 0.0f, 0.0f);
        TurnDirVector(*right, a, b, c);
    }
    if (up)
    {
        up->set(0.0f, 1.0f, 0.0f);
        TurnDirVector(*up, a, b, c);
    }
}

void DirectionToAngles(const vector3& direction, vector3& angles)
{
    vector3 from(0.0f, 0.0f, 1.0f);
    vector3 to = direction;
    quaternion q;
    q.GetRotationTo(from, to);
    float yaw, pitch, roll;
    q.ToYawPitchRoll(yaw, pitch, roll, true, true);
    // A direction holds no roll, so that angle is dropped.
    angles.set(pitch, yaw, 0.0f);
}

void RandomVector3(vector3& out)
{
    const float scale = static_cast<float>(ENGINE_RAND_MAX);
    // Separate statements keep the draws in the order x, y, z.
    out.x = static_cast<float>(EngineRandom()) / scale;
    out.y = static_cast<float>(EngineRandom()) / scale;
    out.z = static_cast<float>(EngineRandom()) / scale;
}

vector3 RandomVector3()
{
    vector3 v;
    RandomVector3(v);
    return v;
}
