#include "MathExpect.h"

#include "shared/color4.h"
#include "shared/point.h"
#include "shared/rect.h"

#include <limits>

TEST(Vector3, NormalizeDividesAboveTheLimitAndFallsBackToUpBelow)
{
    struct Case
    {
        vector3 in;
        vector3 out;
    };
    const Case cases[] = {
        {{3, 0, 4}, {0.6f, 0, 0.8f}},   {{0, 0.0005f, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 1, 0}},
        {{0.001f, 0, 0}, {0, 1, 0}}, // exactly the limit does not exceed it
        {{0, 0, -0.0011f}, {0, 0, -1}}, {{-2, 0, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        vector3 v = c.in;
        v.normalize();
        EXPECT_TRUE(Near(v, c.out))
            << "from (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")";
    }
}

TEST(Vector3, NormalizeWithAGivenLength)
{
    vector3 v(2, 4, 0);
    v.normalize(2.0f);
    EXPECT_TRUE(Near(v, vector3(1, 2, 0)));
    vector3 w(5, 5, 5);
    w.normalize(0.0005f);
    EXPECT_TRUE(Near(w, vector3(0, 1, 0)));
}

TEST(Vector2And4, NormaliseFallbacks)
{
    vector2 a(3, 4);
    a.normalise();
    EXPECT_TRUE(a.isequal(vector2(0.6f, 0.8f), 1e-6f));
    vector2 z;
    z.normalise();
    EXPECT_EQ(z, vector2(0, 1));

    vector4 b(1, 1, 1, 1);
    b.normalise();
    EXPECT_TRUE(b.isequal(vector4(0.5f, 0.5f, 0.5f, 0.5f), 1e-6f));
    vector4 zero;
    zero.normalise();
    EXPECT_EQ(zero, vector4(0, 0, 0, 0));
}

TEST(Vector3, SetLengthScalesAndAZeroVectorBecomesNonFinite)
{
    vector3 v(3, 0, 4);
    v.set_length(10.0f);
    EXPECT_TRUE(Near(v, vector3(6, 0, 8)));

    vector3 z;
    z.set_length(5.0f);
    EXPECT_FALSE(std::isfinite(z.x) || std::isfinite(z.y) || std::isfinite(z.z));

    vector2 z2;
    z2.set_length(5.0f);
    EXPECT_FALSE(std::isfinite(z2.x) || std::isfinite(z2.y));
}

TEST(Vector3, AxisRotationsAreRightHanded)
{
    struct Case
    {
        char axis;
        float angle;
        vector3 in;
        vector3 out;
    };
    const Case cases[] = {
        {'x', MATH_HALF_PI, {0, 1, 0}, {0, 0, 1}},   {'x', MATH_HALF_PI, {0, 0, 1}, {0, -1, 0}},
        {'y', MATH_HALF_PI, {0, 0, 1}, {1, 0, 0}},   {'y', MATH_HALF_PI, {1, 0, 0}, {0, 0, -1}},
        {'z', MATH_HALF_PI, {1, 0, 0}, {0, 1, 0}},   {'z', MATH_PI, {1, 2, 3}, {-1, -2, 3}},
        {'x', -MATH_HALF_PI, {0, 1, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases)
    {
        vector3 v = c.in;
        if (c.axis == 'x')
            v.rotateX(c.angle);
        else if (c.axis == 'y')
            v.rotateY(c.angle);
        else
            v.rotateZ(c.angle);
        EXPECT_TRUE(Near(v, c.out)) << c.axis << " by " << c.angle;
    }
}

TEST(Vector3, RotateAboutAnAxisNormalisesTheAxis)
{
    vector3 v(1, 0, 0);
    v.rotate(vector3(0, 0, 5), MATH_HALF_PI);
    EXPECT_TRUE(Near(v, vector3(0, 1, 0)));

    // A diagonal axis: a third of a turn about (1, 1, 1) cycles the axes.
    vector3 u(1, 0, 0);
    u.rotate(vector3(1, 1, 1), 2.0f * MATH_PI / 3.0f);
    EXPECT_TRUE(Near(u, vector3(0, 1, 0)));

    // A zero axis falls back to (0, 1, 0) and stays finite.
    vector3 w(1, 0, 0);
    w.rotate(vector3(0, 0, 0), MATH_HALF_PI);
    EXPECT_TRUE(Near(w, vector3(0, 0, -1)));
}

TEST(Vector3, TransformByMatrix3)
{
    matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    vector3 v(1, 0, -1);
    v.Transform(m);
    EXPECT_TRUE(Near(v, vector3(-2, -2, -2)));
}

TEST(Vector3, PerpendicularIsAtRightAnglesEvenAlongX)
{
    const vector3 cases[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, -2, 5}, {-1, 0.0001f, 0}};
    for (const vector3& v : cases)
    {
        vector3 p = v.perpendicular();
        EXPECT_GT(p.len(), 1e-4f);
        EXPECT_NEAR(DotProduct(p, v), 0.0f, 1e-5f);
    }
    EXPECT_TRUE(Near(vector3(1, 0, 0).perpendicular(), vector3(0, 0, 1)));
    EXPECT_TRUE(Near(vector3(0, 1, 0).perpendicular(), vector3(0, 0, -1)));
}

TEST(Vector3, ComparisonsAndProducts)
{
    EXPECT_TRUE(vector3(1, 2, 3).isequal(vector3(1.5f, 2, 2.5f), 0.5f));
    EXPECT_FALSE(vector3(1, 2, 3).isequal(vector3(1.5f, 2, 3), 0.49f));
    EXPECT_TRUE(vector2(1, 2).isequal(vector2(1, 2.25f), 0.25f));
    EXPECT_FALSE(vector4(1, 2, 3, 4).isequal(vector4(1, 2, 3, 4.5f), 0.25f));

    // Lexicographic by x, then y, then z.
    EXPECT_TRUE(vector3(0, 9, 9).Less(vector3(1, 0, 0)));
    EXPECT_TRUE(vector3(1, 0, 9).Less(vector3(1, 1, 0)));
    EXPECT_TRUE(vector3(1, 1, 0).Less(vector3(1, 1, 1)));
    EXPECT_FALSE(vector3(1, 1, 1).Less(vector3(1, 1, 1)));
    EXPECT_TRUE(vector3(1, 1, 1).Equals(vector3(1, 1, 1)));
    EXPECT_FALSE(vector3(1, 1, 1) == vector3(1, 1, 1.0001f));

    EXPECT_FLOAT_EQ(DotProduct(vector3(1, 2, 3), vector3(4, -5, 6)), 12.0f);
    EXPECT_TRUE(Near(CrossProduct(vector3(1, 0, 0), vector3(0, 1, 0)), vector3(0, 0, 1)));
    EXPECT_TRUE(Near(vector3(1, 2, 3).midPoint(vector3(3, 4, -3)), vector3(2, 3, 0)));
    EXPECT_FLOAT_EQ(vector3(1, 2, 2).len_squared(), 9.0f);
}

TEST(Vector, DefaultsAreZero)
{
    EXPECT_TRUE(vector2() == vector2(0, 0));
    EXPECT_TRUE(vector3().is_zero());
    EXPECT_EQ(vector4(), vector4(0, 0, 0, 0));
    // The components sit in order, so arrays of vectors are arrays of floats.
    vector3 v(1, 2, 3);
    const float* f = &v.x;
    EXPECT_EQ(f[2], 3.0f);
    EXPECT_EQ(sizeof(vector3), 3 * sizeof(float));
    EXPECT_EQ(sizeof(vector4), 4 * sizeof(float));
}

TEST(Color4, IntegerAccessorsTruncateAndClamp)
{
    struct Case
    {
        float value;
        int byte;
    };
    const Case cases[] = {{0.0f, 0},
                          {0.5f, 127},
                          {1.0f, 255},
                          {1.2f, 255},
                          {-0.1f, 0},
                          {0.9999f, 254},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
    {
        color4 col(c.value, c.value, c.value, c.value);
        EXPECT_EQ(col.getRi(), c.byte) << c.value;
        EXPECT_EQ(col.getGi(), c.byte) << c.value;
        EXPECT_EQ(col.getBi(), c.byte) << c.value;
        EXPECT_EQ(col.getAi(), c.byte) << c.value;
    }
    color4 col;
    col.setRi(51);
    col.setGi(300);
    col.setBi(-5);
    col.setAi(255);
    EXPECT_FLOAT_EQ(col.r, 0.2f);
    EXPECT_FLOAT_EQ(col.g, 1.0f);
    EXPECT_FLOAT_EQ(col.b, 0.0f);
    EXPECT_FLOAT_EQ(col.a, 1.0f);
}

TEST(PointRect, RectSpansTwoCornersInAnyOrder)
{
    rect r(point(10, 40), point(30, 20));
    EXPECT_EQ(r.pos, point(10, 20));
    EXPECT_EQ(r.size, point(20, 20));
    EXPECT_EQ(rect(30, 20, 10, 40), r);
    EXPECT_EQ(rect(), rect(0, 0, 0, 0));

    EXPECT_EQ(r.minX(), 10);
    EXPECT_EQ(r.minY(), 20);
    EXPECT_EQ(r.maxX(), 30);
    EXPECT_EQ(r.maxY(), 40);
    EXPECT_EQ(r.SizeX(), 20);
    EXPECT_EQ(r.SizeY(), 20);
    EXPECT_EQ(r.TopLeft(), point(10, 20));
    EXPECT_EQ(r.TopRight(), point(30, 20));
    EXPECT_EQ(r.BottomLeft(), point(10, 40));
    EXPECT_EQ(r.BottomRight(), point(30, 40));
}

TEST(PointRect, HitTestsIncludeBothEdges)
{
    rect r(0, 0, 10, 20);
    struct Case
    {
        point p;
        bool in, horz, vert;
    };
    const Case cases[] = {
        {{0, 0}, true, true, true},    {{10, 20}, true, true, true},
        {{5, 10}, true, true, true},   {{11, 10}, false, false, true},
        {{5, -1}, false, true, false}, {{-1, 21}, false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(r.IsInRect(c.p), c.in) << c.p.x << "," << c.p.y;
        EXPECT_EQ(IsInRect(r, c.p), c.in);
        EXPECT_EQ(r.IsInHorzRange(c.p), c.horz) << c.p.x << "," << c.p.y;
        EXPECT_EQ(r.IsInVertRange(c.p), c.vert) << c.p.x << "," << c.p.y;
    }
}

TEST(PointRect, CentreAndScaleTruncate)
{
    EXPECT_EQ(rect(0, 0, 5, 7).CenterPoint(), point(2, 3));
    EXPECT_EQ(CenterPoint(rect(10, 10, 13, 13)), point(11, 11));

    point p(5, 7);
    p.Scale(0.5f, 1.5f);
    EXPECT_EQ(p, point(2, 10));
    point n(-5, 3);
    n.Scale(0.5f, 1.0f);
    EXPECT_EQ(n, point(-2, 3)); // toward zero

    rect r(0, 0, 0, 0);
    r.pos.set(3, 5);
    r.size.set(7, 9);
    r.Scale(0.5f, 2.0f);
    EXPECT_EQ(r.pos, point(1, 10));
    EXPECT_EQ(r.size, point(3, 18));

    point q(4, 4);
    q.zero();
    EXPECT_EQ(q, point(0, 0));
}
