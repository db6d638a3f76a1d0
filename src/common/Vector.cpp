/*
 * Scales, normalises and rotates vectors in place, with angles in radians; perpendicular returns a
 * new vector instead. For vector2 and vector3, normalising a length of MATH_SMALL or less gives
 * the unit y axis rather than dividing by almost nothing.
 */
#include "shared/matrix.h"
#include "shared/vector.h"

// Below this squared length the cross product with (1, 0, 0) is taken as degenerate.
static const float PERPENDICULAR_MIN_LEN_SQ = 1e-6f;

void vector2::set_length(float l)
{
    float s = l / len();
    x *= s;
    y *= s;
}

void vector2::normalise()
{
    float length = len();
    if (length > MATH_SMALL)
    {
        x /= length;
        y /= length;
    }
    else
    {
        x = 0.0f;
        y = 1.0f;
    }
}

void vector3::set_length(float l)
{
    *this *= l / len();
}

void vector3::normalize()
{
    normalize(len());
}

// The length passed in must be the vector's own, or the result is not a unit vector.
void vector3::normalize(float length)
{
    if (length > MATH_SMALL)
    {
        x /= length;
        y /= length;
        z /= length;
    }
    else
        set(0.0f, 1.0f, 0.0f);
}

void vector3::rotateX(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    // Both results need the old y and z, so neither is stored until both are computed.
    float ny = c * y - s * z;
    float nz = s * y + c * z;
    y = ny;
    z = nz;
}

void vector3::rotateY(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    float nx = c * x + s * z;
    float nz = -s * x + c * z;
    x = nx;
    z = nz;
}

void vector3::rotateZ(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    float nx = c * x - s * y;
    float ny = s * x + c * y;
    x = nx;
    y = ny;
}

// Builds the axis-angle matrix, whose terms need a unit axis; hence the normalised copy.
void vector3::rotate(const vector3& axis, float angle)
{
    vector3 a = axis;
    a.normalize();
    float c = std::cos(angle);
    float s = std::sin(angle);
    float t = 1.0f - c;
    matrix3 m(t * a.x * a.x + c, t * a.x * a.y - a.z * s, t * a.x * a.z + a.y * s,
              t * a.x * a.y + a.z * s, t * a.y * a.y + c, t * a.y * a.z - a.x * s,
              t * a.x * a.z - a.y * s, t * a.y * a.z + a.x * s, t * a.z * a.z + c);
    Transform(m);
}

void vector3::Transform(const matrix3& m)
{
    *this = m.Transform(*this);
}

vector3 vector3::perpendicular() const
{
    // For (2, 0, 0) this product is zero, so the y axis is used and gives (0, 0, 2). The result is
    // not normalised.
    vector3 p = CrossProduct(*this, vector3(1.0f, 0.0f, 0.0f));
    if (p.len_squared() < PERPENDICULAR_MIN_LEN_SQ)
        p = CrossProduct(*this, vector3(0.0f, 1.0f, 0.0f));
    return p;
}

// A zero vector stays zero here, with no fallback direction.
void vector4::normalise()
{
    float length = len();
    if (length > 0.0f)
    {
        x /= length;
        y /= length;
        z /= length;
        w /= length;
    }
}
