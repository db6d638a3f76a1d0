// vector2, vector3, vector4: the engine's value vectors, plain floats in the order
// x, y, z, w, so an array of them is an array of floats (vertex data, GL calls, the
// script bindings read the components by position). Default construction gives zeros.
//
// Normalisation never divides by a length of MATH_SMALL or less: such a vector becomes
// the fixed fallback the engine has always used ((0, 1) or (0, 1, 0)).
#pragma once

#include "shared/mathdefs.h"

#include <cmath>

class matrix3;

class vector2
{
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr vector2() = default;
    constexpr vector2(float vx, float vy) : x(vx), y(vy) {}
    explicit vector2(const float* v) : x(v[0]), y(v[1]) {}

    void set(float vx, float vy)
    {
        x = vx;
        y = vy;
    }
    void zero() { x = y = 0.0f; }
    float len() const { return std::sqrt(x * x + y * y); }
    // Scales to length l, dividing by the length unchecked: a zero vector becomes non-finite.
    void set_length(float l);
    // Unit length; (0, 1) when the length is MATH_SMALL or less.
    void normalise();
    bool isequal(const vector2& o, float tolerance) const
    {
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance;
    }

    vector2 operator+(const vector2& o) const { return vector2(x + o.x, y + o.y); }
    vector2 operator-(const vector2& o) const { return vector2(x - o.x, y - o.y); }
    vector2 operator-() const { return vector2(-x, -y); }
    vector2 operator*(float s) const { return vector2(x * s, y * s); }
    vector2& operator+=(const vector2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    vector2& operator-=(const vector2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    vector2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    bool operator==(const vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const vector2& o) const { return !(*this == o); }
};

class vector3
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr vector3() = default;
    constexpr vector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}
    explicit vector3(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    void set(float vx, float vy, float vz)
    {
        x = vx;
        y = vy;
        z = vz;
    }
    void set(const vector3& v) { *this = v; }
    void zero() { x = y = z = 0.0f; }
    bool is_zero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

    float len() const { return std::sqrt(x * x + y * y + z * z); }
    float len_squared() const { return x * x + y * y + z * z; }
    // Scales to length l, dividing by the length unchecked: a zero vector becomes non-finite.
    void set_length(float l);
    // Divides by the length when it exceeds MATH_SMALL; a shorter vector becomes (0, 1, 0).
    void normalize();
    // The same with a length the caller already knows.
    void normalize(float length);

    vector3 midPoint(const vector3& o) const
    {
        return vector3((x + o.x) * 0.5f, (y + o.y) * 0.5f, (z + o.z) * 0.5f);
    }
    bool isequal(const vector3& o, float tolerance) const
    {
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance &&
               std::fabs(z - o.z) <= tolerance;
    }
    // Exact comparisons, and the lexicographic order (x, then y, then z) used to key
    // maps by position.
    bool Equals(const vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool Less(const vector3& o) const
    {
        if (x != o.x)
            return x < o.x;
        if (y != o.y)
            return y < o.y;
        return z < o.z;
    }

    // Rotations in place by an angle in radians (v = R v, right-handed).
    void rotateX(float angle);
    void rotateY(float angle);
    void rotateZ(float angle);
    // About an axis (normalised on a copy first).
    void rotate(const vector3& axis, float angle);
    // v = M v.
    void Transform(const matrix3& m);
    // A vector at right angles: the cross product with (1, 0, 0), or with (0, 1, 0)
    // when the vector lies (nearly) along x.
    vector3 perpendicular() const;

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    vector3 operator+(const vector3& o) const { return vector3(x + o.x, y + o.y, z + o.z); }
    vector3 operator-(const vector3& o) const { return vector3(x - o.x, y - o.y, z - o.z); }
    vector3 operator-() const { return vector3(-x, -y, -z); }
    vector3 operator*(float s) const { return vector3(x * s, y * s, z * s); }
    vector3& operator+=(const vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    vector3& operator-=(const vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const vector3& o) const { return Equals(o); }
    bool operator!=(const vector3& o) const { return !Equals(o); }
};

inline vector3 operator*(float s, const vector3& v)
{
    return v * s;
}

inline float DotProduct(const vector3& a, const vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline vector3 CrossProduct(const vector3& a, const vector3& b)
{
    return vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

class vector4
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr vector4() = default;
    constexpr vector4(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}
    explicit vector4(const float* v) : x(v[0]), y(v[1]), z(v[2]), w(v[3]) {}

    void set(float vx, float vy, float vz, float vw)
    {
        x = vx;
        y = vy;
        z = vz;
        w = vw;
    }
    void zero() { x = y = z = w = 0.0f; }
    float len() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    // Unit length; a zero vector stays as it is.
    void normalise();
    bool isequal(const vector4& o, float tolerance) const
    {
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance &&
               std::fabs(z - o.z) <= tolerance && std::fabs(w - o.w) <= tolerance;
    }

    vector4 operator+(const vector4& o) const
    {
        return vector4(x + o.x, y + o.y, z + o.z, w + o.w);
    }
    vector4 operator-(const vector4& o) const
    {
        return vector4(x - o.x, y - o.y, z - o.z, w - o.w);
    }
    vector4 operator*(float s) const { return vector4(x * s, y * s, z * s, w * s); }
    bool operator==(const vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const vector4& o) const { return !(*this == o); }
};
