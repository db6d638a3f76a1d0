/*
 * Does 3x3 and 4x4 matrix arithmetic, with elements stored as [row][column] and vectors taken as
 * columns. A 4x4 matrix keeps its translation in the last column, on which the point transform and
 * the rigid inverse rely. Products, transposes and inverses are built in a local matrix and copied
 * out last, so the output may be the matrix being read.
 */
#include "shared/matrix.h"

#include <cmath>

void matrix3::SetIdentity()
{
    *this = matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

void matrix3::SetColumns(const vector3& c0, const vector3& c1, const vector3& c2)
{
    *this = matrix3(c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z);
}

vector3 matrix3::Transform(const vector3& v) const
{
    return vector3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                   m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                   m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

void matrix3::Negate(matrix3& out) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = -m[r][c];
}

void matrix3::Transpose(matrix3& out) const
{
    matrix3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.m[c][r] = m[r][c];
    out = t;
}

// Reads the matrix as yaw about Y times pitch about X times roll about Z, in radians. Element
// [1][2] is then -sin(pitch), so -0.5 there gives a pitch of pi/6.
bool matrix3::ToEulerAngles(float& yaw, float& pitch, float& roll) const
{
    // Rounding can push a rotation's element just past ±1, where asin has no value.
    float s = -m[1][2];
    if (s > 1.0f)
        s = 1.0f;
    else if (s < -1.0f)
        s = -1.0f;
    pitch = std::asin(s);
    if (pitch < MATH_HALF_PI)
    {
        if (pitch > -MATH_HALF_PI)
        {
            // Both arguments of each atan2 carry the factor cos(pitch), which is positive here and
            // cancels; at a pitch of ±pi/2 it would be zero.
            yaw = std::atan2(m[0][2], m[2][2]);
            roll = std::atan2(m[1][0], m[1][1]);
            return true;
        }
        roll = 0.0f;
        yaw = -std::atan2(-m[0][1], m[0][0]);
        return false;
    }
    roll = 0.0f;
    yaw = std::atan2(-m[0][1], m[0][0]);
    return false;
}

matrix4::matrix4(const float* f)
{
    for (int i = 0; i < 16; ++i)
        m[i / 4][i % 4] = f[i];
}

void matrix4::SetIdentity()
{
    *this = matrix4();
}

void matrix4::SetTranslation(const vector3& t)
{
    m[0][3] = t.x;
    m[1][3] = t.y;
    m[2][3] = t.z;
}

// The result applies `other` first and this matrix second.
void matrix4::Multiply(matrix4& out, const matrix4& other) const
{
    matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] +
                        m[i][2] * other.m[2][j] + m[i][3] * other.m[3][j];
    out = r;
}

matrix4 matrix4::operator*(const matrix4& other) const
{
    matrix4 r;
    Multiply(r, other);
    return r;
}

vector3 matrix4::TransformPoint(const vector3& p) const
{
    vector3 r(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
              m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
              m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
    // The divisor is the sum of the bottom row, not its product with the point.
    float s = m[3][0] + m[3][1] + m[3][2] + m[3][3];
    // A bottom row of 0 0 0 1 sums to 1 and needs no division; a sum of 0 must not divide.
    if (s != 0.0f && s != 1.0f)
    {
        r.x /= s;
        r.y /= s;
        r.z /= s;
    }
    return r;
}

void matrix4::RotateX(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    // Combining rows puts the rotation after the existing transform, so the translation turns too:
    // (0, 1, 0) becomes (0, 0, 1) at pi/2.
    for (int j = 0; j < 4; ++j)
    {
        float m1 = m[1][j];
        float m2 = m[2][j];
        m[1][j] = c * m1 - s * m2;
        m[2][j] = s * m1 + c * m2;
    }
}

void matrix4::RotateZ(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    for (int j = 0; j < 4; ++j)
    {
        float m0 = m[0][j];
        float m1 = m[1][j];
        m[0][j] = c * m0 - s * m1;
        m[1][j] = s * m0 + c * m1;
    }
}

void matrix4::GetTranspose(matrix4& out) const
{
    matrix4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[c][r] = m[r][c];
    out = t;
}

// Holds only for rotation plus translation, since a transpose does not undo scale. Without
// rotation, a translation of (1, 2, 3) becomes (-1, -2, -3).
void matrix4::GetRigidInverse(matrix4& out) const
{
    matrix4 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[j][i];
    for (int i = 0; i < 3; ++i)
        r.m[i][3] = -(m[0][i] * m[0][3] + m[1][i] * m[1][3] + m[2][i] * m[2][3]);
    out = r;
}
