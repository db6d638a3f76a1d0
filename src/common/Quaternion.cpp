/*
 * Builds rotations from angles, axes and matrices, converts them back, turns vectors and
 * interpolates. The 4x4, axis and Euler forms all pass through a matrix3, so FromRotationMatrix
 * and ToRotationMatrix fix the convention: columns are the rotated axes. The conversions expect
 * unit quaternions and do not normalize them first. Angles are in radians, except where
 * ToYawPitchRoll is asked for degrees.
 */
#include "shared/mathlib.h"

#include <cmath>

// acos of a value that rounding may have pushed just outside [-1, 1].
static float ClampedAcos(float v)
{
    if (v > 1.0f)
        v = 1.0f;
    else if (v < -1.0f)
        v = -1.0f;
    return std::acos(v);
}

// The order matters: a * b turns a vector by b first and then by a.
quaternion quaternion::operator*(const quaternion& o) const
{
    return quaternion(w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
                      w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w);
}

float quaternion::Magnitude() const
{
    float n = Norm();
    return n > 0.0f ? std::sqrt(n) : 0.0f;
}

void quaternion::Normalize()
{
    float mag = Magnitude();
    // A zero quaternion has no direction to keep, so it becomes the identity instead of dividing
    // by zero.
    if (mag == 0.0f)
    {
        *this = g_IdentityQuaternion;
        return;
    }
    Scale(1.0f / mag);
}

quaternion quaternion::Inverse() const
{
    float n = Norm();
    if (n <= 0.0f)
        return g_ZeroQuaternion;
    // Norm is the squared length, as Magnitude's root shows, so the conjugate over it is the
    // inverse even off unit length: (2, 0, 0, 0) has norm 4 and gives (0.5, 0, 0, 0).
    float inv = 1.0f / n;
    return quaternion(w * inv, -x * inv, -y * inv, -z * inv);
}

// Takes theta * axis in x, y, z, ignores w, and gives (cos theta, sin theta * axis). At theta 0
// the scaling is skipped, which avoids 0 / 0; its limit is 1, so x, y, z stand.
quaternion quaternion::Exp() const
{
    float theta = std::sqrt(x * x + y * y + z * z);
    float s = std::sin(theta);
    quaternion r(std::cos(theta), x, y, z);
    if (std::fabs(s) >= MATH_SMALL)
    {
        float k = s / theta;
        r.x = x * k;
        r.y = y * k;
        r.z = z * k;
    }
    return r;
}

// Undoes Exp for a unit quaternion: (cos 0.5, sin 0.5, 0, 0) gives (0, 0.5, 0, 0). With w at or
// past 1 in size through rounding, acos is not called, as it could return NaN.
quaternion quaternion::Log() const
{
    quaternion r(0.0f, x, y, z);
    if (std::fabs(w) < 1.0f)
    {
        float theta = std::acos(w);
        float s = std::sin(theta);
        if (std::fabs(s) >= MATH_SMALL)
        {
            float k = theta / s;
            r.x = x * k;
            r.y = y * k;
            r.z = z * k;
        }
    }
    return r;
}

// The axis must have unit length for a unit result. A quarter turn about z gives w = z = 0.7071,
// the cosine and sine of 45 degrees.
void quaternion::FromAngleAxis(const float& angle, const vector3& axis)
{
    float half = angle * 0.5f;
    float s = std::sin(half);
    w = std::cos(half);
    x = s * axis.x;
    y = s * axis.y;
    z = s * axis.z;
}

void quaternion::ToAngleAxis(float& angle, vector3& axis) const
{
    float lenSq = x * x + y * y + z * z;
    // The angle runs from 0 to a full turn, and a negative w means more than half a turn: w = -0.5
    // gives 240 degrees. Without a vector part there is no axis to recover, so x stands in.
    if (lenSq > 0.0f)
    {
        // A unit quaternion's w may round just past ±1.
        angle = 2.0f * ClampedAcos(w);
        float inv = 1.0f / std::sqrt(lenSq);
        axis.set(x * inv, y * inv, z * inv);
    }
    else
    {
        angle = 0.0f;
        axis.set(1.0f, 0.0f, 0.0f);
    }
}

void quaternion::SetRotateX(float angle)
{
    Set(std::cos(angle * 0.5f), std::sin(angle * 0.5f), 0.0f, 0.0f);
}

void quaternion::SetRotateY(float angle)
{
    Set(std::cos(angle * 0.5f), 0.0f, std::sin(angle * 0.5f), 0.0f);
}

void quaternion::SetRotateZ(float angle)
{
    Set(std::cos(angle * 0.5f), 0.0f, 0.0f, std::sin(angle * 0.5f));
}

void quaternion::SetRotateXYZ(float ax, float ay, float az)
{
    quaternion qx, qy, qz;
    qx.SetRotateX(ax);
    qy.SetRotateY(ay);
    qz.SetRotateZ(az);
    *this = qy * qx * qz;
}

void quaternion::FromRotationMatrix(const matrix3& m)
{
    float t = m.m[0][0] + m.m[1][1] + m.m[2][2];
    if (t > 0.0f)
    {
        // For a rotation the trace is 4w² - 1, so this root is 2w. A quarter turn about z has
        // trace 1, giving r = 1.4142, w = 0.7071 and z = 2 * 0.35355 = 0.7071.
        float r = std::sqrt(t + 1.0f);
        w = r * 0.5f;
        r = 0.5f / r;
        x = (m.m[2][1] - m.m[1][2]) * r;
        y = (m.m[0][2] - m.m[2][0]) * r;
        z = (m.m[1][0] - m.m[0][1]) * r;
        return;
    }
    // The largest diagonal element picks the component computed first; with t <= 0
    // the root's argument is at least 1, so nothing here divides by zero.
    static const int next[3] = {1, 2, 0};
    int i = m.m[0][0] < m.m[1][1] ? 1 : 0;
    if (m.m[2][2] > m.m[i][i])
        i = 2;
    // Taking j and k in cyclic order after i keeps the sign of w right for each i. A half turn
    // about z has the diagonal -1, -1, 1, so i = 2, r = 2, z = 1 and w = 0.
    int j = next[i];
    int k = next[j];
    float r = std::sqrt(m.m[i][i] - m.m[j][j] - m.m[k][k] + 1.0f);
    float v[3];
    v[i] = r * 0.5f;
    r = 0.5f / r;
    w = (m.m[k][j] - m.m[j][k]) * r;
    v[j] = (m.m[j][i] + m.m[i][j]) * r;
    v[k] = (m.m[k][i] + m.m[i][k]) * r;
    x = v[0];
    y = v[1];
    z = v[2];
}

void quaternion::FromMatrix4(const matrix4& m)
{
    // Only the upper left 3x3 part counts; a translation in the matrix is dropped.
    matrix3 r(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0],
              m.m[2][1], m.m[2][2]);
    FromRotationMatrix(r);
}

void quaternion::ToRotationMatrix(matrix3& out) const
{
    out.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    out.m[0][1] = 2.0f * (x * y - w * z);
    out.m[0][2] = 2.0f * (x * z + w * y);
    out.m[1][0] = 2.0f * (x * y + w * z);
    out.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    out.m[1][2] = 2.0f * (y * z - w * x);
    out.m[2][0] = 2.0f * (x * z - w * y);
    out.m[2][1] = 2.0f * (y * z + w * x);
    out.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

void quaternion::ToMatrix4(matrix4& out) const
{
    matrix3 r;
    ToRotationMatrix(r);
    out = matrix4(r.m[0][0], r.m[0][1], r.m[0][2], 0.0f, r.m[1][0], r.m[1][1], r.m[1][2], 0.0f,
                  r.m[2][0], r.m[2][1], r.m[2][2], 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

void quaternion::FromAxes(const vector3* axes)
{
    FromAxes(axes[0], axes[1], axes[2]);
}

// The axes have to be of unit length, at right angles and right-handed, or the matrix is no
// rotation.
void quaternion::FromAxes(const vector3& xAxis, const vector3& yAxis, const vector3& zAxis)
{
    matrix3 r;
    r.SetColumns(xAxis, yAxis, zAxis);
    FromRotationMatrix(r);
}

void quaternion::ToAxes(vector3* axes) const
{
    ToAxes(axes[0], axes[1], axes[2]);
}

void quaternion::ToAxes(vector3& xAxis, vector3& yAxis, vector3& zAxis) const
{
    matrix3 r;
    ToRotationMatrix(r);
    xAxis = r.GetColumn(0);
    yAxis = r.GetColumn(1);
    zAxis = r.GetColumn(2);
}

void quaternion::ToYawPitchRoll(float& yaw, float& pitch, float& roll, bool degrees,
                                bool wrap) const
{
    matrix3 r;
    ToRotationMatrix(r);
    r.ToEulerAngles(yaw, pitch, roll);
    // Wrapping applies to degrees alone; with radians the wrap flag has no effect.
    if (!degrees)
        return;
    yaw *= MATH_RAD2DEG;
    pitch *= MATH_RAD2DEG;
    roll *= MATH_RAD2DEG;
    if (wrap)
    {
        WrapAngle360(yaw);
        WrapAngle360(pitch);
        WrapAngle360(roll);
    }
}

// Expands q * v * inverse(q) for a unit q into two cross products. A quarter turn about z takes
// (1, 0, 0) to (1, 0, 0) + (0, 1, 0) + (-1, 0, 0) = (0, 1, 0).
vector3 quaternion::RotateVector(const vector3& v) const
{
    vector3 q(x, y, z);
    vector3 qv = CrossProduct(q, v);
    vector3 qqv = CrossProduct(q, qv);
    return v + qv * (2.0f * w) + qqv * 2.0f;
}

// Normalizes both arguments in place, so the caller's vectors change.
void quaternion::GetRotationTo(vector3& from, vector3& to)
{
    from.normalize();
    to.normalize();
    float d = DotProduct(from, to);
    if (d >= 1.0f)
    {
        *this = g_IdentityQuaternion;
        return;
    }
    // Opposite directions (within rounding) leave the turn's axis open, and the
    // general formula would divide by about zero: turn half way round an axis at
    // right angles to them.
    if (d <= -1.0f + 1e-6f)
    {
        vector3 axis = from.perpendicular();
        axis.normalize();
        Set(0.0f, axis.x, axis.y, axis.z);
        return;
    }
    // s is twice the cosine of half the angle, and the cross product's length is the sine of the
    // whole angle, so dividing by s leaves the sine of the half. At right angles d = 0, s = 1.4142
    // and w = 0.7071.
    float s = std::sqrt(2.0f * (1.0f + d));
    vector3 c = CrossProduct(from, to);
    float inv = 1.0f / s;
    Set(s * 0.5f, c.x * inv, c.y * inv, c.z * inv);
}

quaternion quaternion::Slerp(float t, const quaternion& a, const quaternion& b)
{
    // The dot of two unit quaternions may round just above 1; acos is clamped so such
    // pairs count as equal instead of giving NaN.
    float theta = ClampedAcos(a.Dot(b));
    if (std::fabs(theta) < MATH_SMALL)
        return a;
    // Within MATH_SMALL of a half turn b is about -a, the same rotation, and the
    // weights below would divide by about zero.
    float s = std::sin(theta);
    if (std::fabs(s) < MATH_SMALL)
        return a;
    // The weights are 1 and 0 at t = 0, and 0 and 1 at t = 1. No sign is flipped, so with a
    // negative dot product the path goes the longer way round.
    float inv = 1.0f / s;
    return a * (std::sin((1.0f - t) * theta) * inv) + b * (std::sin(t * theta) * inv);
}

quaternion quaternion::SlerpExtraSpins(float t, const quaternion& a, const quaternion& b, int spins)
{
    float theta = ClampedAcos(a.Dot(b));
    if (std::fabs(theta) < MATH_SMALL)
        return a;
    float s = std::sin(theta);
    if (std::fabs(s) < MATH_SMALL)
        return a;
    // Each spin adds a half turn of quaternion angle, a full turn of the rotation. At t = 1 the
    // first weight is 0 and the second 1 or -1, so the path ends at b or, for odd spins, at -b,
    // the same rotation.
    float phi = static_cast<float>(spins) * MATH_PI * t;
    float inv = 1.0f / s;
    return a * (std::sin((1.0f - t) * theta - phi) * inv) + b * (std::sin(t * theta + phi) * inv);
}

// Computes the control points around the key q1 for Squad from unit quaternions. When the steps
// into and out of q1 are equal, the logarithms cancel and both points are q1 itself.
void quaternion::Intermediate(const quaternion& q0, const quaternion& q1, const quaternion& q2,
                              quaternion& a, quaternion& b)
{
    quaternion p0 = q0.UnitInverse() * q1;
    quaternion p1 = q1.UnitInverse() * q2;
    quaternion arg = (p0.Log() - p1.Log()) * 0.25f;
    quaternion negArg = -arg;
    a = q1 * arg.Exp();
    b = q1 * negArg.Exp();
}

quaternion quaternion::Squad(float t, const quaternion& p, const quaternion& a, const quaternion& b,
                             const quaternion& q)
{
    // The outer factor is 0 at both ends and 0.5 at t = 0.5, so the curve starts at p, ends at q
    // and is pulled most towards a and b midway.
    return Slerp(2.0f * t * (1.0f - t), Slerp(t, p, q), Slerp(t, a, b));
}
