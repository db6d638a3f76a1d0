// matrix3, matrix4: row-major float matrices for column vectors.
//
// Element [r][c] is float n·r + c, rows contiguous; a point p becomes M × p. In a
// matrix4 transform the translation lies in column 3 (floats 3, 7 and 11) and the
// bottom row is 0, 0, 0, 1 for the affine transforms the engine builds. OpenGL wants
// column-major data, so a matrix goes to GL through GetTranspose.
#pragma once

#include "shared/vector.h"

class matrix3
{
public:
    float m[3][3];

    // Default construction leaves the elements as they are.
    matrix3() = default;
    constexpr matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                      float m21, float m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
    {
    }

    void SetIdentity();
    // Builds the matrix from three columns.
    void SetColumns(const vector3& c0, const vector3& c1, const vector3& c2);

    vector3 GetRow(int i) const { return vector3(m[i][0], m[i][1], m[i][2]); }
    vector3 GetColumn(int i) const { return vector3(m[0][i], m[1][i], m[2][i]); }

    // M × v.
    vector3 Transform(const vector3& v) const;
    // Every element negated, into out (which may be this matrix).
    void Negate(matrix3& out) const;
    // The transpose, into out (which may be this matrix).
    void Transpose(matrix3& out) const;

    // Euler angles of a rotation built as yaw about Y, pitch about X and roll about Z
    // (R = Ry × Rx × Rz). False when pitch is at ±π/2, where only yaw + roll is
    // defined: roll is then 0.
    bool ToEulerAngles(float& yaw, float& pitch, float& roll) const;

    float* Data() { return &m[0][0]; }
    const float* Data() const { return &m[0][0]; }
};

class matrix4
{
public:
    float m[4][4];

    // The identity.
    constexpr matrix4() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {}
    constexpr matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                      float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                      float m32, float m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {
    }
    explicit matrix4(const float* f);

    void SetIdentity();
    // Sets the translation column (floats 3, 7, 11).
    void SetTranslation(const vector3& t);
    vector3 GetTranslation() const { return vector3(m[0][3], m[1][3], m[2][3]); }

    // out = this × other; out may be this matrix or other.
    void Multiply(matrix4& out, const matrix4& other) const;
    matrix4 operator*(const matrix4& other) const;

    // (rows 0..2 · (x, y, z, 1)) / s, where s is the sum of the bottom row's elements
    // (1 for the engine's affine matrices). A bottom row summing to 0 leaves the
    // result undivided.
    vector3 TransformPoint(const vector3& p) const;

    // M = R × M for a rotation about X (rows 1 and 2 mix) or Z (rows 0 and 1 mix).
    void RotateX(float angle);
    void RotateZ(float angle);

    // The transpose, into out (which may be this matrix).
    void GetTranspose(matrix4& out) const;
    // For a rigid transform (rotation R, translation t): rotation Rᵀ, translation
    // −Rᵀt, bottom row 0, 0, 0, 1. Out may be this matrix.
    void GetRigidInverse(matrix4& out) const;

    float* Data() { return &m[0][0]; }
    const float* Data() const { return &m[0][0]; }
};

inline constexpr matrix4 g_IdentityMatrix;
