/*
 * Pins down the conventions of the 3x3 and 4x4 matrices: row-major storage, column vectors
 * multiplied on the right, and translation in the last column. Most tests build a matrix, apply it
 * to a simple point and compare with a hand-computed result. Several pass a matrix as its own
 * output, since callers may rely on that aliasing. Rotations are also built from quaternions,
 * which ties the angle and inverse checks to the quaternion conventions.
 */
#include "MathExpect.h"

TEST(Matrix3, RowsColumnsAndLayoutAreRowMajor)
{
    matrix3 m(0, 1, 2, 3, 4, 5, 6, 7, 8);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.Data()[i], static_cast<float>(i));
    EXPECT_TRUE(Near(m.GetRow(1), vector3(3, 4, 5)));
    EXPECT_TRUE(Near(m.GetColumn(1), vector3(1, 4, 7)));
    // A vector of ones turns the product into row sums: 0 + 1 + 2 = 3, then 12 and 21. Multiplying
    // from the other side would give the column sums 9, 12 and 15.
    EXPECT_TRUE(Near(m.Transform(vector3(1, 1, 1)), vector3(3, 12, 21)));
}

TEST(Matrix3, TransposeAndNegateMayWriteInPlace)
{
    matrix3 m(0, 1, 2, 3, 4, 5, 6, 7, 8);
    matrix3 t;
    m.Transpose(t);
    EXPECT_TRUE(Near(t.GetRow(0), vector3(0, 3, 6)));
    // The separately computed t is the reference. An in-place transpose that overwrote an element
    // before reading it would differ from it.
    m.Transpose(m);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(Near(m.GetRow(r), t.GetRow(r)));
    m.Negate(m);
    // The matrix is already transposed, so its last row is (2, 5, 8) before the negation.
    EXPECT_TRUE(Near(m.GetRow(2), vector3(-2, -5, -8)));
}

TEST(Matrix3, EulerAnglesRecoverYawPitchRoll)
{
    struct Case
    {
        float pitch, yaw, roll;
    };
    // The pitches stay inside plus or minus a quarter turn, since beyond that the same rotation
    // has another set of angles and the inputs could not be recovered.
    const Case cases[] = {{0.3f, 0.5f, 0.2f}, {-1.2f, 2.5f, -0.7f}, {0, 0, 0}, {1.5f, -3.0f, 3.0f}};
    for (const Case& c : cases)
    {
        quaternion q;
        q.SetRotateXYZ(c.pitch, c.yaw, c.roll);
        matrix3 m;
        q.ToRotationMatrix(m);
        float yaw, pitch, roll;
        // The order differs between the two calls: the setter takes pitch, yaw, roll, while this
        // one returns yaw, pitch, roll. True means the three angles are uniquely determined.
        EXPECT_TRUE(m.ToEulerAngles(yaw, pitch, roll));
        EXPECT_NEAR(pitch, c.pitch, 1e-4f);
        EXPECT_NEAR(yaw, c.yaw, 1e-4f);
        EXPECT_NEAR(roll, c.roll, 1e-4f);
    }
}

TEST(Matrix3, EulerAnglesAtThePolesPutEverythingInYaw)
{
    const float b = 0.4f, cb = std::cos(b), sb = std::sin(b);
    // Starting at 9, which no check expects, shows that the outputs are written even when the
    // function returns false.
    float yaw = 9, pitch = 9, roll = 9;

    // Ry(b) × Rx(π/2), exactly: m[1][2] = -1.
    matrix3 up(cb, sb, 0, 0, 0, -1, -sb, cb, 0);
    EXPECT_FALSE(up.ToEulerAngles(yaw, pitch, roll));
    EXPECT_FLOAT_EQ(pitch, MATH_HALF_PI);
    EXPECT_EQ(roll, 0.0f);
    EXPECT_NEAR(yaw, -b, 1e-6f);

    // Ry(b) × Rx(-π/2).
    matrix3 down(cb, -sb, 0, 0, 0, 1, -sb, -cb, 0);
    EXPECT_FALSE(down.ToEulerAngles(yaw, pitch, roll));
    EXPECT_FLOAT_EQ(pitch, -MATH_HALF_PI);
    EXPECT_EQ(roll, 0.0f);
    EXPECT_NEAR(yaw, -b, 1e-6f);

    // Rounding past -1 must not give NaN.
    matrix3 past(1, 0, 0, 0, 0, -1.00001f, 0, 1, 0);
    EXPECT_FALSE(past.ToEulerAngles(yaw, pitch, roll));
    EXPECT_FLOAT_EQ(pitch, MATH_HALF_PI);
    EXPECT_TRUE(std::isfinite(yaw));
}

TEST(Matrix4, DefaultIsIdentityAndTranslationIsColumnThree)
{
    matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
    m.SetTranslation(vector3(1, 2, 3));
    // Row r, column 3 sits at index 4r + 3, which gives 3, 7 and 11.
    EXPECT_EQ(m.Data()[3], 1.0f);
    EXPECT_EQ(m.Data()[7], 2.0f);
    EXPECT_EQ(m.Data()[11], 3.0f);
    EXPECT_TRUE(Near(m.TransformPoint(vector3(1, 1, 1)), vector3(2, 3, 4)));
    EXPECT_TRUE(Near(m.GetTranslation(), vector3(1, 2, 3)));
}

TEST(Matrix4, MultiplyAppliesTheRightMatrixFirst)
{
    matrix4 t;
    t.SetTranslation(vector3(10, 0, 0));
    matrix4 r;
    r.RotateZ(MATH_HALF_PI);

    // T × R: rotate, then translate.
    matrix4 tr;
    // The output comes first and the right-hand operand second, with the object itself on the
    // left. The point (1, 0, 0) turns to (0, 1, 0) and then moves to (10, 1, 0).
    t.Multiply(tr, r);
    EXPECT_TRUE(Near(tr.TransformPoint(vector3(1, 0, 0)), vector3(10, 1, 0)));
    // R × T: translate, then rotate.
    EXPECT_TRUE(Near((r * t).TransformPoint(vector3(1, 0, 0)), vector3(0, 11, 0)));

    // The output may be either operand.
    matrix4 a = t;
    // Here the output is also the left operand; below it is also the right one. Both need the full
    // product to be computed before the result is stored.
    a.Multiply(a, r);
    EXPECT_TRUE(Near(a.TransformPoint(vector3(1, 0, 0)), vector3(10, 1, 0)));
    matrix4 b = r;
    t.Multiply(b, b);
    EXPECT_TRUE(Near(b.TransformPoint(vector3(1, 0, 0)), vector3(10, 1, 0)));
}

TEST(Matrix4, TransformPointDividesByTheSumOfTheBottomRow)
{
    struct Case
    {
        float bottom[4];
        vector3 out;
    };
    // Rows 0..2 are the identity with translation (2, 4, 6); the point is (2, 2, 2).
    const Case cases[] = {
        {{0, 0, 0, 1}, {4, 6, 8}},
        {{0, 0, 0, 2}, {2, 3, 4}},
        {{1, 1, 0, 0}, {2, 3, 4}},  // the sum, not the product with the point
        {{0, 0, -1, 1}, {4, 6, 8}}, // sums to 0: left undivided
    };
    for (const Case& c : cases)
    {
        matrix4 m(1, 0, 0, 2, 0, 1, 0, 4, 0, 0, 1, 6, c.bottom[0], c.bottom[1], c.bottom[2],
                  c.bottom[3]);
        vector3 p = m.TransformPoint(vector3(2, 2, 2));
        EXPECT_TRUE(IsFinite(p));
        EXPECT_TRUE(Near(p, c.out));
    }
}

TEST(Matrix4, RotationsMultiplyFromTheLeft)
{
    matrix4 m;
    m.SetTranslation(vector3(0, 1, 0));
    m.RotateX(MATH_HALF_PI);
    // The translation turns with the rotation: R × T.
    EXPECT_TRUE(Near(m.GetTranslation(), vector3(0, 0, 1)));
    // The point is first translated to (0, 2, 0), and the quarter turn about x then carries it to
    // (0, 0, 2).
    EXPECT_TRUE(Near(m.TransformPoint(vector3(0, 1, 0)), vector3(0, 0, 2)));

    matrix4 z;
    z.SetTranslation(vector3(1, 0, 0));
    z.RotateZ(MATH_HALF_PI);
    EXPECT_TRUE(Near(z.TransformPoint(vector3(1, 0, 0)), vector3(0, 2, 0)));
}

TEST(Matrix4, TransposeAndRigidInverse)
{
    float f[16];
    for (int i = 0; i < 16; ++i)
        f[i] = static_cast<float>(i);
    matrix4 m(f);
    matrix4 t;
    m.GetTranspose(t);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.m[r][c], m.m[c][r]);
    m.GetTranspose(m);
    // Element [r][c] started as 4r + c, so the value 4 from [1][0] must have arrived at [0][1].
    EXPECT_EQ(m.m[0][1], 4.0f);

    quaternion q;
    q.SetRotateXYZ(0.4f, -1.1f, 2.0f);
    matrix4 rigid;
    q.ToMatrix4(rigid);
    rigid.SetTranslation(vector3(5, -3, 2));
    matrix4 inv;
    // A rigid inverse assumes a rotation plus a translation with no scale, which the quaternion
    // and the translation set above provide.
    rigid.GetRigidInverse(inv);
    matrix4 id = rigid * inv;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(id.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
    EXPECT_TRUE(Near(inv.TransformPoint(vector3(5, -3, 2)), vector3(0, 0, 0)));
}
