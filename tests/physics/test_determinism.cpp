/*
 * Drops seeded random balls into a pit twice and compares every recorded coordinate bit for bit.
 * The seed feeds the shared generator that decides places and radii, so a run must seed before it
 * builds its scene. A further run with another seed shows that the comparison can fail at all.
 */
#include "PhysicsScene.h"

#include "platform/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
float RandomIn(float low, float high)
{
    return low + (high - low) * float(EngineRandom()) / float(ENGINE_RAND_MAX);
}

// Balls dropped at random places into a walled pit, 600 steps at 60 per second; the
// positions of every step, as ODE holds them.
std::vector<dReal> Simulate(uint32_t seed)
{
    EngineSeedRandom(seed);
    PhysicsScene scene;
    dWorldSetGravity(scene.world->GetWorld(), 0, -9.81, 0);
    auto* floor = static_cast<COdeCollidePlane*>(scene.Add(ODE_COLLIDE_PLANE, 0x2, 0x0));
    floor->SetParams(vector3(0, 1, 0), 0.0f);
    // With ODE's plane equation n·p = d, a distance of -3 puts the walls at x = ±3 and z = ±3,
    // facing inwards. A ball reaches at most 2.5 + 0.5 = 3 outwards at the start, so none begins
    // inside a wall.
    const vector3 walls[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const vector3& normal : walls)
        static_cast<COdeCollidePlane*>(scene.Add(ODE_COLLIDE_PLANE, 0x2, 0x0))
            ->SetParams(normal, -3.0f);
    std::vector<OdeBody*> balls;
    for (int i = 0; i < 24; ++i)
        balls.push_back(scene.AddBall(
            vector3(RandomIn(-2.5f, 2.5f), RandomIn(0.5f, 6.0f), RandomIn(-2.5f, 2.5f)),
            RandomIn(0.2f, 0.5f)));

    std::vector<dReal> positions;
    for (int step = 0; step < 600; ++step)
    {
        scene.Step(1.0f / 60.0f);
        for (const OdeBody* ball : balls)
        {
            const dReal* p = dBodyGetPosition(ball->body);
            // An ODE position has a fourth, padding element, which is left out.
            positions.insert(positions.end(), p, p + 3);
        }
    }
    return positions;
}
} // namespace

TEST(Determinism, SameSeedGivesBitIdenticalPositionsOver600Steps)
{
    const std::vector<dReal> first = Simulate(1234);
    const std::vector<dReal> second = Simulate(1234);
    ASSERT_EQ(first.size(), 600u * 24u * 3u);
    ASSERT_EQ(first.size(), second.size());
    // Bytes rather than values, so that 0 and -0 count as different.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(dReal)), 0);
    // The balls settled inside the pit.
    for (size_t i = first.size() - 24 * 3; i < first.size(); i += 3)
    {
        EXPECT_GT(first[i + 1], 0.1);
        EXPECT_LT(first[i + 1], 6.0);
        EXPECT_LT(std::fabs(first[i]), 3.0);
    }
    // Another seed places the balls elsewhere.
    EXPECT_NE(Simulate(99), first);
}
