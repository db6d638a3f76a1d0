#include "MathExpect.h"

#include "platform/Random.h"

TEST(WrapAngle360, OneStepIntoTheTurn)
{
    struct Case
    {
        float in, out;
    };
    const Case cases[] = {
        {-10, 350},       {370, 10},   {360, 0},   {800, 440}, {0, 0},
        {359.5f, 359.5f}, {-370, -10}, {720, 360}, {-360, 0},
    };
    for (const Case& c : cases)
    {
        float a = c.in;
        WrapAngle360(a);
        EXPECT_FLOAT_EQ(a, c.out) << "from " << c.in;
    }
}

TEST(AnglesToDirVectors, RotatesAboutXThenYThenZ)
{
    struct Case
    {
        vector3 angles, forward, right, up;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
        {{0, 90, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{90, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {{0, 0, 90}, {0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
        // X first: pitching down then yawing leaves forward pointing down.
        {{90, 90, 0}, {0, -1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        vector3 f, r, u;
        AnglesToDirVectors(&c.angles, &f, &r, &u);
        EXPECT_TRUE(Near(f, c.forward, 1e-5f)) << c.angles.x << " " << c.angles.y;
        EXPECT_TRUE(Near(r, c.right, 1e-5f)) << c.angles.x << " " << c.angles.y;
        EXPECT_TRUE(Near(u, c.up, 1e-5f)) << c.angles.x << " " << c.angles.y;
    }
}

TEST(AnglesToDirVectors, SkipsMissingOutputs)
{
    vector3 angles(0, 90, 0);
    vector3 r(7, 7, 7);
    AnglesToDirVectors(&angles, nullptr, &r, nullptr);
    EXPECT_TRUE(Near(r, vector3(0, 0, 1)));
    vector3 f;
    AnglesToDirVectors(nullptr, &f, nullptr, nullptr);
    EXPECT_TRUE(Near(f, vector3(0, 0, 1)));
}

TEST(DirectionToAngles, PitchInXYawInYWrapped)
{
    struct Case
    {
        vector3 dir, angles;
        float tol;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 90, 0}, 1e-3f},
        {{0, 0, 1}, {0, 0, 0}, 1e-3f},
        {{0, 0, 5}, {0, 0, 0}, 1e-3f},
        {{-1, 0, 0}, {0, 270, 0}, 1e-3f},
        {{0, 0, -1}, {0, 180, 0}, 1e-3f},
        {{1, 0, 1}, {0, 45, 0}, 1e-3f},
        // Looking straight down or up sits at the pole, where asin loses precision.
        {{0, -1, 0}, {90, 0, 0}, 0.05f},
        {{0, 1, 0}, {270, 0, 0}, 0.05f},
    };
    for (const Case& c : cases)
    {
        vector3 out(9, 9, 9);
        DirectionToAngles(c.dir, out);
        EXPECT_TRUE(Near(out, c.angles, c.tol))
            << "direction (" << c.dir.x << ", " << c.dir.y << ", " << c.dir.z << ")";
    }
}

TEST(DirectionToAngles, RoundTripsThroughAnglesToDirVectors)
{
    const vector3 dirs[] = {{0.3f, -0.4f, 0.5f}, {-2, 1, -1}, {0.1f, 0.2f, -3}};
    for (vector3 d : dirs)
    {
        vector3 angles, forward;
        DirectionToAngles(d, angles);
        AnglesToDirVectors(&angles, &forward, nullptr, nullptr);
        d.normalize();
        EXPECT_TRUE(Near(forward, d, 1e-4f));
    }
}

TEST(RandomVector3, DrawsXYZInOrderFromTheEngineGenerator)
{
    EngineSeedRandom(4321);
    float draws[6];
    for (float& d : draws)
        d = static_cast<float>(EngineRandom()) / 32767.0f;

    EngineSeedRandom(4321);
    vector3 a;
    RandomVector3(a);
    vector3 b = RandomVector3();
    EXPECT_EQ(a, vector3(draws[0], draws[1], draws[2]));
    EXPECT_EQ(b, vector3(draws[3], draws[4], draws[5]));

    for (int i = 0; i < 1000; ++i)
    {
        vector3 v = RandomVector3();
        EXPECT_GE(v.x, 0.0f);
        EXPECT_LE(v.x, 1.0f);
        EXPECT_GE(v.z, 0.0f);
        EXPECT_LE(v.z, 1.0f);
    }
}
