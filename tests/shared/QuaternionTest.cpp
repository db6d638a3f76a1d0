/*
 * Fixes the behaviour of the quaternion type: component order, product, inverses, conversions and
 * interpolation. Expected values mostly come from half-angle arithmetic or from turns about one
 * axis, where blending rotations reduces to blending angles. Other tests compare two routes to the
 * same rotation, such as a quaternion against its matrix. Comparisons ignore sign where a
 * conversion cannot preserve it. Zero, identity, opposite and nearly equal inputs are included
 * because they lead to divisions by zero or undefined axes.
 */
#include "MathExpect.h"

// The arguments are the turns about x, y and z, in that order, although they are applied in
// another.
static quaternion Rotation(float pitch, float yaw, float roll)
{
    quaternion q;
    q.SetRotateXYZ(pitch, yaw, roll);
    return q;
}

TEST(Quaternion, LayoutAndConstants)
{
    quaternion q(1, 2, 3, 4);
    // Reading through the address of w relies on w being stored first, followed by x, y and z
    // without gaps.
    const float* f = &q.w;
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[3], 4.0f);
    EXPECT_EQ(sizeof(quaternion), 4 * sizeof(float));
    EXPECT_EQ(quaternion(), g_IdentityQuaternion);
    EXPECT_EQ(g_IdentityQuaternion, quaternion(1, 0, 0, 0));
    EXPECT_EQ(g_ZeroQuaternion, quaternion(0, 0, 0, 0));
}

TEST(Quaternion, HamiltonProductOfTheBasis)
{
    const quaternion one(1, 0, 0, 0), i(0, 1, 0, 0), j(0, 0, 1, 0), k(0, 0, 0, 1);
    struct Case
    {
        quaternion a, b, product;
    };
    // The order of the factors matters: i * j is k but j * i is -k, so a swapped product is caught
    // at once.
    const Case cases[] = {
        {i, j, k},    {j, i, -k},   {j, k, i},    {k, j, -i},  {k, i, j},
        {i, i, -one}, {j, j, -one}, {k, k, -one}, {one, k, k},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a * c.b, c.product);

    quaternion q(1, 2, 3, 4);
    q *= quaternion(0.5f, -1, 2, 0);
    // The compound form multiplies on the right, so q becomes q * r and not r * q.
    EXPECT_EQ(q, quaternion(1, 2, 3, 4) * quaternion(0.5f, -1, 2, 0));
    EXPECT_EQ(quaternion(1, 2, 3, 4) + quaternion(1, 1, 1, 1), quaternion(2, 3, 4, 5));
    EXPECT_EQ(quaternion(1, 2, 3, 4) - quaternion(1, 1, 1, 1), quaternion(0, 1, 2, 3));
    EXPECT_EQ(quaternion(1, 2, 3, 4) * 2.0f, quaternion(2, 4, 6, 8));
}

TEST(Quaternion, NormsAndTheZeroQuaternion)
{
    quaternion q(0, 3, 0, 4);
    // Norm is the squared length, 9 + 16 = 25; Magnitude is its root, 5.
    EXPECT_FLOAT_EQ(q.Norm(), 25.0f);
    EXPECT_FLOAT_EQ(q.Magnitude(), 5.0f);
    EXPECT_FLOAT_EQ(q.Dot(quaternion(1, 1, 1, 1)), 7.0f);
    q.Normalize();
    EXPECT_TRUE(Near(q, quaternion(0, 0.6f, 0, 0.8f)));
    q.Scale(2.0f);
    EXPECT_TRUE(Near(q, quaternion(0, 1.2f, 0, 1.6f)));

    quaternion zero = g_ZeroQuaternion;
    EXPECT_EQ(zero.Magnitude(), 0.0f);
    // A zero quaternion has no inverse, so it comes back as zero instead of dividing by its norm.
    // This must be checked before Normalize turns the same object into the identity.
    EXPECT_EQ(zero.Inverse(), g_ZeroQuaternion);
    zero.Normalize();
    EXPECT_EQ(zero, g_IdentityQuaternion);
}

TEST(Quaternion, InverseUndoesTheProduct)
{
    quaternion q(1, 2, 3, 4);
    EXPECT_TRUE(Near(q * q.Inverse(), g_IdentityQuaternion));
    // UnitInverse only flips the vector part, which equals the inverse only at length 1. For this
    // q the norm is 30, so the real inverse is thirty times smaller.
    EXPECT_EQ(q.UnitInverse(), quaternion(1, -2, -3, -4));
    quaternion u = Rotation(0.3f, 1.0f, -0.4f);
    EXPECT_TRUE(Near(u.Inverse(), u.UnitInverse()));
}

TEST(Quaternion, AngleAxisBothWays)
{
    quaternion q;
    q.FromAngleAxis(MATH_PI, vector3(0, 2, 0)); // the axis is not normalised
    // The half angle has cosine 0 and sine 1, so the axis of length 2 passes straight into the
    // result. Callers wanting a unit quaternion must supply a unit axis.
    EXPECT_TRUE(Near(q, quaternion(0, 0, 2, 0)));
    quaternion p;
    p.SetRotateAxisAngle(vector3(0, 0, 1), 0.8f);
    quaternion z;
    z.SetRotateZ(0.8f);
    EXPECT_TRUE(Near(p, z));

    float angle = 9;
    vector3 axis;
    quaternion y;
    y.SetRotateY(1.2f);
    y.ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 1.2f, 1e-5f);
    EXPECT_TRUE(Near(axis, vector3(0, 1, 0)));

    g_IdentityQuaternion.ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    // The identity has no axis, so x is chosen. The variable still held the y axis from the call
    // above, which proves it was written.
    EXPECT_EQ(axis, vector3(1, 0, 0));

    // A unit quaternion whose w rounded just past 1 still gives a finite angle.
    quaternion r(1.0000001f, 1e-4f, 0, 0);
    r.ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_TRUE(Near(axis, vector3(1, 0, 0)));
}

TEST(Quaternion, RotateVectorMatchesTheRotationMatrix)
{
    quaternion y;
    y.SetRotateY(MATH_HALF_PI);
    // A positive quarter turn about y carries +z to +x.
    EXPECT_TRUE(Near(y.RotateVector(vector3(0, 0, 1)), vector3(1, 0, 0)));

    const quaternion cases[] = {Rotation(0.3f, 0.5f, 0.2f), Rotation(-2.0f, 1.0f, 3.0f),
                                Rotation(0, 0, 0), Rotation(1.5f, -0.5f, 0.1f)};
    const vector3 v(0.3f, -2.0f, 1.5f);
    for (const quaternion& q : cases)
    {
        matrix3 m;
        q.ToRotationMatrix(m);
        EXPECT_TRUE(Near(q.RotateVector(v), m.Transform(v), 1e-5f));
    }
}

TEST(Quaternion, SetRotateXYZTurnsAboutZThenXThenY)
{
    const float a = 0.7f, b = -1.3f, c = 0.4f;
    vector3 expected(0.2f, 1.0f, -0.5f);
    vector3 v = expected;
    // The separate axis turns are applied to the vector in the order z, x, y. Since rotations do
    // not commute, another order would give a different vector.
    expected.rotateZ(c);
    expected.rotateX(a);
    expected.rotateY(b);
    EXPECT_TRUE(Near(Rotation(a, b, c).RotateVector(v), expected));
}

TEST(Quaternion, ToYawPitchRollInDegreesAndWrapped)
{
    float yaw, pitch, roll;
    // The first flag asks for degrees and the second for wrapping into 0 to 360. An angle of 0.3
    // radians is about 17.19 degrees.
    Rotation(0.3f, 0.5f, 0.2f).ToYawPitchRoll(yaw, pitch, roll, true, false);
    EXPECT_NEAR(pitch, 17.19f, 0.01f);
    EXPECT_NEAR(yaw, 28.65f, 0.01f);
    EXPECT_NEAR(roll, 11.46f, 0.01f);

    Rotation(-0.3f, 0.5f, -0.2f).ToYawPitchRoll(yaw, pitch, roll, true, false);
    EXPECT_NEAR(pitch, -17.19f, 0.01f);
    EXPECT_NEAR(roll, -11.46f, 0.01f);
    Rotation(-0.3f, 0.5f, -0.2f).ToYawPitchRoll(yaw, pitch, roll, true, true);
    // Wrapping adds 360 to negative angles only: -17.19 becomes 342.81, while the yaw of 28.65 is
    // unchanged.
    EXPECT_NEAR(pitch, 342.81f, 0.01f);
    EXPECT_NEAR(yaw, 28.65f, 0.01f);
    EXPECT_NEAR(roll, 348.54f, 0.01f);

    // Radians: the wrap applies to degrees only.
    Rotation(-0.3f, 0.5f, 0.2f).ToYawPitchRoll(yaw, pitch, roll, false, true);
    EXPECT_NEAR(pitch, -0.3f, 1e-5f);
}

TEST(Quaternion, MatrixRoundTripsThroughEveryBranch)
{
    // The trace branch, then half turns that pick x, y or z as the largest diagonal.
    quaternion halfX, halfY, halfZ, diag;
    halfX.SetRotateX(MATH_PI);
    halfY.SetRotateY(MATH_PI);
    halfZ.SetRotateZ(MATH_PI);
    // The axis has unit length: 0.2304 + 0.36 + 0.4096 = 1. With z the largest component and a
    // negative trace of 1 + 2 cos 3, about -0.98, this takes the z branch with nonzero
    // off-diagonal terms.
    diag.FromAngleAxis(3.0f, vector3(0.48f, 0.6f, 0.64f));
    const quaternion cases[] = {
        Rotation(0.3f, 0.5f, 0.2f), g_IdentityQuaternion, halfX, halfY, halfZ, diag};
    for (const quaternion& q : cases)
    {
        matrix3 m;
        q.ToRotationMatrix(m);
        quaternion back;
        back.FromRotationMatrix(m);
        // A matrix does not record which of q and -q produced it, so either sign is accepted.
        EXPECT_TRUE(SameRotation(back, q, 1e-5f));

        matrix4 m4;
        q.ToMatrix4(m4);
        EXPECT_EQ(m4.m[3][3], 1.0f);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(m4.m[i][3], 0.0f);
            EXPECT_EQ(m4.m[3][i], 0.0f);
        }
        m4.SetTranslation(vector3(7, 8, 9)); // ignored by FromMatrix4
        quaternion back4;
        back4.FromMatrix4(m4);
        EXPECT_TRUE(SameRotation(back4, q, 1e-5f));
    }
}

TEST(Quaternion, AxesAreTheMatrixColumns)
{
    quaternion z;
    z.SetRotateZ(MATH_HALF_PI);
    vector3 ax, ay, az;
    z.ToAxes(ax, ay, az);
    // A quarter turn about z sends the x axis to y and the y axis to -x, which are the first two
    // columns of its matrix.
    EXPECT_TRUE(Near(ax, vector3(0, 1, 0)));
    EXPECT_TRUE(Near(ay, vector3(-1, 0, 0)));
    EXPECT_TRUE(Near(az, vector3(0, 0, 1)));

    quaternion back;
    back.FromAxes(ax, ay, az);
    EXPECT_TRUE(SameRotation(back, z));

    quaternion q = Rotation(0.9f, -0.2f, 1.7f);
    vector3 axes[3];
    q.ToAxes(axes);
    quaternion fromArray;
    fromArray.FromAxes(axes);
    EXPECT_TRUE(SameRotation(fromArray, q));
}

TEST(Quaternion, GetRotationToNormalisesAndHandlesEveryDirection)
{
    vector3 from(0, 0, 1), to(0, 0, 2);
    // The starting value is neither unit nor identity, so an early return that forgot to write the
    // result would be noticed.
    quaternion q(5, 5, 5, 5);
    q.GetRotationTo(from, to);
    EXPECT_EQ(q, g_IdentityQuaternion);
    EXPECT_EQ(to, vector3(0, 0, 1)); // normalised in place

    struct Case
    {
        vector3 from, to;
    };
    // Opposite vectors have a zero cross product and no unique turning axis, so each coordinate
    // axis is tried in case a fallback axis happens to be parallel to the input.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {3, -4, 0}}, {{1, 2, 3}, {-3, 0.5f, 1}},
        {{0, 0, 1}, {0, 0, -1}}, {{1, 0, 0}, {-5, 0, 0}}, {{0, 1, 0}, {0, -1, 0}},
        {{0, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // The call normalises its arguments in place, so it gets copies, and the comparison below
        // uses the normalised ones. In the zero row this requires f to have become a unit vector,
        // since turning a zero vector gives zero.
        vector3 f = c.from, t = c.to;
        quaternion r;
        r.GetRotationTo(f, t);
        EXPECT_TRUE(IsFinite(r));
        EXPECT_NEAR(r.Magnitude(), 1.0f, 1e-5f);
        EXPECT_TRUE(Near(r.RotateVector(f), t, 1e-5f))
            << "(" << c.from.x << ", " << c.from.y << ", " << c.from.z << ") to (" << c.to.x << ", "
            << c.to.y << ", " << c.to.z << ")";
    }
}

TEST(Quaternion, SlerpEndsMiddleAndNearlyEqualInputs)
{
    quaternion a, b;
    a.SetRotateZ(0.0f);
    b.SetRotateZ(1.0f);
    EXPECT_TRUE(Near(quaternion::Slerp(0.0f, a, b), a));
    EXPECT_TRUE(Near(quaternion::Slerp(1.0f, a, b), b));
    quaternion half;
    half.SetRotateZ(0.5f);
    EXPECT_TRUE(Near(quaternion::Slerp(0.5f, a, b), half));

    // Less than 0.001 radians apart: the first, exactly.
    quaternion c;
    c.SetRotateZ(0.0004f);
    EXPECT_EQ(quaternion::Slerp(0.7f, a, c), a);

    // A dot that rounds above 1 counts as equal rather than giving NaN.
    quaternion big(1.0000001f, 0, 0, 0);
    EXPECT_EQ(quaternion::Slerp(0.5f, big, big), big);

    // Opposite signs of one rotation stay that rotation.
    quaternion q = Rotation(0.2f, 0.4f, 0.6f);
    quaternion s = quaternion::Slerp(0.5f, q, -q);
    EXPECT_TRUE(IsFinite(s));
    EXPECT_TRUE(SameRotation(s, q));
}

TEST(Quaternion, SlerpExtraSpins)
{
    quaternion a, b;
    a.SetRotateZ(0.2f);
    b.SetRotateZ(1.4f);
    for (float t : {0.0f, 0.3f, 1.0f})
        EXPECT_TRUE(Near(quaternion::SlerpExtraSpins(t, a, b, 0), quaternion::Slerp(t, a, b)));
    EXPECT_TRUE(Near(quaternion::SlerpExtraSpins(0.0f, a, b, 1), a));
    // One extra spin ends on the other sign of b: the same rotation.
    EXPECT_TRUE(Near(quaternion::SlerpExtraSpins(1.0f, a, b, 1), -b));
    // Equal inputs give no direction in which to spin, so the first is returned whatever the spin
    // count.
    EXPECT_EQ(quaternion::SlerpExtraSpins(0.5f, a, a, 3), a);
}

TEST(Quaternion, ExpAndLogAreInverse)
{
    quaternion z;
    z.SetRotateZ(0.8f);
    // The logarithm of a unit quaternion holds the axis times half the angle, so 0.8 becomes 0.4.
    EXPECT_TRUE(Near(z.Log(), quaternion(0, 0, 0, 0.4f)));
    EXPECT_TRUE(Near(quaternion(0, 0, 0, 0.4f).Exp(), z));
    EXPECT_TRUE(Near(z.Log().Exp(), z));

    // The small-angle limits: the vector part passes unchanged.
    EXPECT_EQ(g_IdentityQuaternion.Log(), quaternion(0, 0, 0, 0));
    EXPECT_EQ(g_ZeroQuaternion.Exp(), g_IdentityQuaternion);
    quaternion tiny = quaternion(0, 0.0001f, 0, 0).Exp();
    EXPECT_FLOAT_EQ(tiny.x, 0.0001f);
    // Here w is exactly 1 although z is not zero. An angle taken from w would be 0, with a sine of
    // 0 to divide by.
    EXPECT_TRUE(IsFinite(quaternion(1.0f, 0, 0, 0.0002f).Log()));
}

TEST(Quaternion, IntermediateAndSquad)
{
    quaternion q0, q1, q2;
    q0.SetRotateZ(0.0f);
    q1.SetRotateZ(0.5f);
    q2.SetRotateZ(1.0f);
    // Even steps about one axis: the inner control points are the middle key.
    quaternion a, b;
    // The equal steps to either neighbour cancel, so neither control point is moved away from q1.
    quaternion::Intermediate(q0, q1, q2, a, b);
    EXPECT_TRUE(Near(a, q1));
    EXPECT_TRUE(Near(b, q1));

    // Uneven steps bend the controls to either side of the middle key.
    quaternion q2far;
    q2far.SetRotateZ(2.0f);
    quaternion::Intermediate(q0, q1, q2far, a, b);
    float angleA, angleB;
    vector3 axis;
    a.ToAngleAxis(angleA, axis);
    b.ToAngleAxis(angleB, axis);
    // The controls must lie evenly about the middle key, so their angles add up to twice 0.5. The
    // next check rules out both simply staying at 0.5.
    EXPECT_NEAR(angleA + angleB, 1.0f, 1e-4f);
    EXPECT_GT(std::fabs(angleA - 0.5f), 0.05f);

    quaternion p = Rotation(0.1f, 0.2f, 0.3f), q = Rotation(1.0f, -0.5f, 0.2f);
    quaternion ca = Rotation(0.3f, 0.1f, 0.2f), cb = Rotation(0.7f, -0.3f, 0.2f);
    // The controls shape only the interior of the curve; at t = 0 and t = 1 it must pass through
    // the keys themselves.
    EXPECT_TRUE(Near(quaternion::Squad(0.0f, p, ca, cb, q), p));
    EXPECT_TRUE(Near(quaternion::Squad(1.0f, p, ca, cb, q), q));
    EXPECT_TRUE(Near(quaternion::Squad(0.5f, p, p, p, p), p));
}
