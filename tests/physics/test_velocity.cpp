/*
 * Gives a body known velocities and checks what the world's AdjustVelocities makes of them:
 * deceleration, speed limits and resets that depend on the owner's movement. The fixture ties one
 * body to one owner with fixed axes; a test sets the movement and velocity, runs the adjustment,
 * then reads the velocity back from ODE. The last test goes through whole steps instead, with
 * gravity off.
 */
#include "PhysicsScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
// Decelerations are per second, so a step takes off 0.05 of them: 20 slows a body by 1.
constexpr float STEP = 0.05f;

struct VelocityCase
{
    const char* name;
    int kind;
    vector3 velocity;
    std::function<void(OdeMovement&, OdeBody&, TestOwner&)> setup;
    vector3 expected;
    vector3 gravity = vector3(0, -10, 0);
};

vector3 Linear(const OdeBody* body)
{
    const dReal* v = dBodyGetLinearVel(body->body);
    return vector3(float(v[0]), float(v[1]), float(v[2]));
}

vector3 Angular(const OdeBody* body)
{
    const dReal* v = dBodyGetAngularVel(body->body);
    return vector3(float(v[0]), float(v[1]), float(v[2]));
}

// A body owned by an entity with forward z, strafe x and vertical y axes.
class VelocityTest : public ::testing::Test
{
protected:
    VelocityTest()
    {
        body = scene.world->CreateBody();
        body->owner = &owner;
        owner.hasMovement = true;
        owner.movement.forwardAxis.set(0, 0, 1);
        owner.movement.strafeAxis.set(1, 0, 0);
        owner.movement.verticalAxis.set(0, 1, 0);
    }

    PhysicsScene scene;
    TestOwner owner;
    OdeBody* body = nullptr;
};

// Takes deceleration out, so that a case shows a limit alone.
auto NoDeceleration = [](OdeMovement& m, OdeBody&, TestOwner&) { m.linearDeceleration = 0; };
} // namespace

TEST_F(VelocityTest, LinearAdjustmentByKind)
{
    // For kind 2 the motion along gravity is split off and only the rest decelerates: (3, -2, 0)
    // at 20 per second loses 20 × 0.05 = 1 sideways and keeps its fall. Without gravity there is
    // no direction to split by, so the whole velocity of length 5 loses 50 × 0.05 = 2.5, which
    // halves (0, 3, 4). The unscaled forward limit follows from the scaled case: 22.5 / 0.5 = 45.
    const VelocityCase cases[] = {
        {"walker sliding stops within one step", 2, {5, 0, 0}, nullptr, {0, 0, 0}},
        {"walker's fall untouched by deceleration", 2, {0, -8, 0}, nullptr, {0, -8, 0}},
        {"walker decelerates beside gravity",
         2,
         {3, -2, 0},
         [](OdeMovement& m, OdeBody&, TestOwner&) { m.linearDeceleration = 20; },
         {2, -2, 0}},
        {"walker falls at most the falling speed", 2, {0, -80, 0}, NoDeceleration, {0, -50, 0}},
        {"walker jumps at most the jump speed",
         2,
         {0, 80, 0},
         [](OdeMovement& m, OdeBody&, TestOwner&)
         {
             m.linearDeceleration = 0;
             // The upward limit depends on this flag; the next case keeps its 80 without it.
             m.jumping = true;
         },
         {0, 50, 0}},
        {"walker rising without a jump is not limited", 2, {0, 80, 0}, NoDeceleration, {0, 80, 0}},
        {"forward speed scaled",
         2,
         {0, 0, 60},
         [](OdeMovement& m, OdeBody&, TestOwner&)
         {
             m.linearDeceleration = 0;
             m.moveSpeedScale = 0.5f;
         },
         {0, 0, 22.5f}},
        {"flyer without up or down loses its vertical part",
         3,
         {0, 5, 1},
         NoDeceleration,
         {0, 0, 1}},
        {"flyer moving up rises at most its vertical speed",
         3,
         {0, 60, 0},
         [](OdeMovement& m, OdeBody&, TestOwner&)
         {
             m.linearDeceleration = 0;
             m.movingUp = true;
             m.maxVerticalMoveSpeed = 30;
         },
         {0, 30, 0}},
        {"flyer strafes unlimited without left or right",
         3,
         {60, 0, 0},
         NoDeceleration,
         {60, 0, 0}},
        {"flyer strafing left is limited",
         3,
         {60, 0, 0},
         [](OdeMovement& m, OdeBody&, TestOwner&)
         {
             m.linearDeceleration = 0;
             // The sideways limit depends on this flag; the case above keeps its 60 without it.
             m.movingLeft = true;
         },
         {45, 0, 0}},
        {"flyer decelerates as a whole",
         3,
         {0, 0, 10},
         [](OdeMovement& m, OdeBody&, TestOwner&) { m.linearDeceleration = 100; },
         {0, 0, 5}},
        {"projectile keeps only its forward part", 5, {1, 2, 60}, NoDeceleration, {0, 0, 45}},
        {"other kinds are left alone", 1, {3, 4, 5}, nullptr, {3, 4, 5}},
        {"disabled owners are left alone",
         2,
         {3, 4, 5},
         [](OdeMovement&, OdeBody&, TestOwner& o) { o.enabled = false; },
         {3, 4, 5}},
        {"auto-reset linear velocity",
         2,
         {3, 4, 5},
         [](OdeMovement&, OdeBody& b, TestOwner&) { b.autoResetLinearVel = true; },
         {0, 0, 0}},
        {"zero gravity: no split, finite result",
         2,
         {0, 3, 4},
         [](OdeMovement& m, OdeBody&, TestOwner&) { m.linearDeceleration = 50; },
         {0, 1.5f, 2.0f},
         vector3(0, 0, 0)},
    };
    for (const VelocityCase& c : cases)
    {
        // Starts from defaults so that nothing a setup changed reaches the next case. This resets
        // the axes too, so they are set again; enabled and autoResetLinearVel live outside the
        // movement and are restored separately.
        owner.movement = OdeMovement();
        owner.movement.forwardAxis.set(0, 0, 1);
        owner.movement.strafeAxis.set(1, 0, 0);
        owner.movement.verticalAxis.set(0, 1, 0);
        owner.movement.kind = c.kind;
        owner.enabled = true;
        body->autoResetLinearVel = false;
        if (c.setup)
            c.setup(owner.movement, *body, owner);
        dWorldSetGravity(scene.world->GetWorld(), c.gravity.x, c.gravity.y, c.gravity.z);
        dBodySetLinearVel(body->body, c.velocity.x, c.velocity.y, c.velocity.z);
        // Called directly, not through a step, so ODE adds no gravity to the velocity and the
        // result is the adjustment alone.
        scene.world->AdjustVelocities(STEP);
        const vector3 v = Linear(body);
        // Checked apart, since a tolerance test can let NaN through, depending on how it compares.
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.name;
        EXPECT_TRUE(v.isequal(c.expected, 1e-4f))
            << c.name << ": " << v.x << ", " << v.y << ", " << v.z;
    }
}

TEST_F(VelocityTest, AngularDecelerationThenTurnLimit)
{
    owner.movement.kind = 2;
    // 12 × 0.05 = 0.6 per step towards zero; below that a component stops.
    dBodySetAngularVel(body->body, 1, -0.5, 0.3);
    scene.world->AdjustVelocities(STEP);
    EXPECT_TRUE(Angular(body).isequal(vector3(0.4f, 0, 0), 1e-5f));

    // Deceleration comes first: 10 - 0.6 = 9.4 is cut to 1.5, while 2 - 0.6 = 1.4 already fits. In
    // the reverse order each component would end at 0.9 in size. A limit of 1.5 at scale 0.5 means
    // 3 unscaled.
    dBodySetAngularVel(body->body, 10, -10, 2);
    owner.movement.turnSpeedScale = 0.5f;
    scene.world->AdjustVelocities(STEP);
    EXPECT_TRUE(Angular(body).isequal(vector3(1.5f, -1.5f, 1.4f), 1e-5f));

    // Deceleration alone would leave 1.5 - 0.6 = 0.9 in x, so the zero shows the reset.
    body->autoResetAngularVel = true;
    scene.world->AdjustVelocities(STEP);
    EXPECT_EQ(Angular(body), vector3(0, 0, 0));
}

TEST_F(VelocityTest, ZeroGravityWorldStepsStayFinite)
{
    owner.movement.kind = 2;
    dWorldSetGravity(scene.world->GetWorld(), 0, 0, 0);
    dBodySetLinearVel(body->body, 0, 0, 20);
    // More steps than the stop needs, so the body is also stepped at zero velocity, where dividing
    // by its length would give NaN.
    for (int i = 0; i < 10; ++i)
        scene.Step(STEP);
    EXPECT_EQ(scene.world->GetGravityDirection(), vector3(0, 0, 0));
    const dReal* p = dBodyGetPosition(body->body);
    EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
    // The world moves the body first, then it slows by 5 a step: 20, 15, 10, 5, 0.
    EXPECT_NEAR(p[2], (20 + 15 + 10 + 5) * STEP, 1e-4);
}
