// quaternion: a rotation as four floats stored w, x, y, z (the script bindings and
// stored records read them by position in that order). Default construction gives
// the identity.
//
// Products are Hamilton products; q1 × q2 applies q2 first, so rotation × orientation
// turns an orientation in world space. The conversions to and from matrices follow
// the row-major, column-vector convention of matrix3 and matrix4.
#pragma once

#include "shared/matrix.h"
#include "shared/vector.h"

class quaternion
{
public:
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr quaternion() = default;
    constexpr quaternion(float qw, float qx, float qy, float qz) : w(qw), x(qx), y(qy), z(qz) {}

    void Set(float qw, float qx, float qy, float qz)
    {
        w = qw;
        x = qx;
        y = qy;
        z = qz;
    }

    bool operator==(const quaternion& o) const
    {
        return w == o.w && x == o.x && y == o.y && z == o.z;
    }
    bool operator!=(const quaternion& o) const { return !(*this == o); }
    quaternion operator+(const quaternion& o) const
    {
        return quaternion(w + o.w, x + o.x, y + o.y, z + o.z);
    }
    quaternion operator-(const quaternion& o) const
    {
        return quaternion(w - o.w, x - o.x, y - o.y, z - o.z);
    }
    quaternion operator-() const { return quaternion(-w, -x, -y, -z); }
    quaternion operator*(float s) const { return quaternion(w * s, x * s, y * s, z * s); }
    quaternion operator*(const quaternion& o) const;
    quaternion& operator*=(const quaternion& o)
    {
        *this = *this * o;
        return *this;
    }

    float Dot(const quaternion& o) const { return w * o.w + x * o.x + y * o.y + z * o.z; }
    // The sum of the squares.
    float Norm() const { return w * w + x * x + y * y + z * z; }
    // The square root of the norm; 0 when the norm is not positive.
    float Magnitude() const;
    void Scale(float s)
    {
        w *= s;
        x *= s;
        y *= s;
        z *= s;
    }
    // Unit length; a quaternion of magnitude 0 becomes the identity.
    void Normalize();
    // The conjugate over the norm; the zero quaternion when the norm is not positive.
    quaternion Inverse() const;
    // The conjugate (the inverse of a unit quaternion).
    quaternion UnitInverse() const { return quaternion(w, -x, -y, -z); }
    quaternion Exp() const;
    quaternion Log() const;

    // w = cos(angle/2), (x, y, z) = sin(angle/2) × axis; the axis is used as given.
    void FromAngleAxis(const float& angle, const vector3& axis);
    void SetRotateAxisAngle(const vector3& axis, float angle) { FromAngleAxis(angle, axis); }
    // Angle 0 and axis (1, 0, 0) when the vector part is zero.
    void ToAngleAxis(float& angle, vector3& axis) const;

    void SetRotateX(float angle);
    void SetRotateY(float angle);
    void SetRotateZ(float angle);
    // Qy(ay) × Qx(ax) × Qz(az).
    void SetRotateXYZ(float ax, float ay, float az);

    void FromRotationMatrix(const matrix3& m);
    // From the upper-left 3×3 of a matrix4.
    void FromMatrix4(const matrix4& m);
    void ToRotationMatrix(matrix3& out) const;
    // The rotation in the upper-left 3×3, zero translation, 1 at [3][3].
    void ToMatrix4(matrix4& out) const;

    // The rotation whose matrix has the three vectors as its columns, and back.
    void FromAxes(const vector3* axes);
    void FromAxes(const vector3& xAxis, const vector3& yAxis, const vector3& zAxis);
    void ToAxes(vector3* axes) const;
    void ToAxes(vector3& xAxis, vector3& yAxis, vector3& zAxis) const;

    // matrix3::ToEulerAngles of the rotation; degrees multiply by MATH_RAD2DEG and,
    // with wrap, pass each angle once through WrapAngle360.
    void ToYawPitchRoll(float& yaw, float& pitch, float& roll, bool degrees, bool wrap) const;

    // v + 2w (q × v) + 2 q × (q × v), q the vector part.
    vector3 RotateVector(const vector3& v) const;

    // The shortest-arc rotation from one direction to another; both vectors are
    // normalised in place first. Opposite directions give a half turn about an axis
    // at right angles to them.
    void GetRotationTo(vector3& from, vector3& to);

    static quaternion Slerp(float t, const quaternion& a, const quaternion& b);
    static quaternion SlerpExtraSpins(float t, const quaternion& a, const quaternion& b, int spins);
    // The inner control points of a spline through q0, q1, q2 (unit quaternions).
    static void Intermediate(const quaternion& q0, const quaternion& q1, const quaternion& q2,
                             quaternion& a, quaternion& b);
    static quaternion Squad(float t, const quaternion& p, const quaternion& a, const quaternion& b,
                            const quaternion& q);
};

inline quaternion operator*(float s, const quaternion& q)
{
    return q * s;
}

inline constexpr quaternion g_IdentityQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
inline constexpr quaternion g_ZeroQuaternion(0.0f, 0.0f, 0.0f, 0.0f);
