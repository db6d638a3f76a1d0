// The velocity adjustment after each world step: the server's entities move at speeds
// their movement settings bound, and slow down by their decelerations, whatever the
// solver made of their contacts. Walking entities (kind 2) keep the part of their
// velocity along gravity apart from the deceleration, so they fall at the rate gravity
// gives them; flying and projectile kinds are slowed as a whole.
#include "physics/OdeOwner.h"
#include "physics/OdePhysicsWorld.h"

#include <cmath>

namespace
{
vector3 Vec(const dReal* v)
{
    return vector3(float(v[0]), float(v[1]), float(v[2]));
}

// Shortened to the length when longer.
void Shorten(vector3& v, float length)
{
    // The zero test avoids dividing by zero. For example (3, 4, 0) has length 5; a limit of 2
    // scales it by 0.4 to (1.2, 1.6, 0).
    const float l = v.len();
    if (l > length && l > 0.0f)
        v *= length / l;
}

float TowardsZero(float x, float amount)
{
    if (std::fabs(x) < amount)
        return 0.0f;
    return x > 0.0f ? x - amount : x + amount;
}
} // namespace

void OdePhysicsWorld::AdjustVelocities(float step)
{
    if (!world)
        return;
    dVector3 g;
    dWorldGetGravity(world, g);
    // Without gravity there is no direction to split the velocity along.
    const vector3 gravity = Vec(g);
    const float length = gravity.len();
    // Unit length, as AdjustBody projects onto it: (0, 0, -9.8) becomes (0, 0, -1). A zero vector
    // makes the projected part zero, so the whole velocity is then slowed.
    gravityDirection = length > 0.0f ? gravity * (1.0f / length) : vector3();
    gravityPlaneNormal = gravityDirection;
    gravityPlaneDistance = 0.0f;

    // The next node is read after AdjustBody returns, so adjusting a body must not unlink it from
    // this list.
    for (CNode* node = activeBodies.GetHead(); node; node = node->GetNext())
        AdjustBody(static_cast<OdeBody*>(node), step);
}

void OdePhysicsWorld::AdjustBody(OdeBody* body, float step)
{
    if (!body->body || !body->owner || !body->owner->IsOdeEnabled())
        return;
    const OdeMovement* mv = body->owner->GetOdeMovement();
    if (!mv)
        return;
    const int kind = mv->kind;
    if (kind != ODE_MOVE_WALKING && kind != ODE_MOVE_FLYING && kind != ODE_MOVE_PROJECTILE)
        return;

    if (body->autoResetLinearVel)
        dBodySetLinearVel(body->body, 0, 0, 0);
    else
    {
        vector3 v = Vec(dBodyGetLinearVel(body->body));
        const float d = mv->linearDeceleration;
        if (d != 0.0f)
        {
            vector3 p;
            vector3 r = v;
            if (kind == ODE_MOVE_WALKING)
            {
                const float h = std::fabs(DotProduct(v, gravityPlaneNormal) + gravityPlaneDistance);
                p = gravityPlaneNormal * h;
                r = v - p;
            }
            const float rest = r.len();
            // Speed 5 with deceleration 20 and a step of 0.05 leaves 4, so r is scaled by 0.8. A
            // result at or below zero stops this part rather than reversing it.
            const float shortened = rest - d * step;
            if (shortened <= 0.0f || rest <= 0.0f)
                r = vector3();
            else
                r *= shortened / rest;
            v = r + p;
        }

        const vector3& A = mv->forwardAxis;
        const vector3& B = mv->strafeAxis;
        const vector3& C = mv->verticalAxis;
        const float s = mv->moveSpeedScale;
        // The projections assume unit axes. The sum written back holds just these parts, so a
        // projectile keeps its forward speed alone; b and c rely on a default-constructed vector3
        // being zero.
        vector3 a = A * DotProduct(v, A);
        vector3 b;
        vector3 c;
        float w = DotProduct(v, A);
        if (kind != ODE_MOVE_PROJECTILE)
        {
            b = B * DotProduct(v, B);
            c = C * DotProduct(v, C);
            w = DotProduct(v, C);
        }
        if (mv->maxMoveSpeed > 0.0f)
        {
            Shorten(a, mv->maxMoveSpeed * s);
            // With a move limit set, a flying entity that is moving neither up nor down loses its
            // vertical speed at once.
            if (kind == ODE_MOVE_FLYING)
            {
                if (mv->movingUp || mv->movingDown)
                    Shorten(c, mv->maxVerticalMoveSpeed * s);
                else
                    c = vector3();
            }
        }
        if (kind != ODE_MOVE_PROJECTILE && mv->maxStrafeSpeed > 0.0f &&
            (kind != ODE_MOVE_FLYING || mv->movingLeft || mv->movingRight))
            Shorten(b, mv->maxStrafeSpeed * s);
        // The sign of w picks the limit: negative is falling, positive is rising, which is bounded
        // only while jumping. Neither limit is multiplied by the speed scale.
        if (kind == ODE_MOVE_WALKING)
        {
            if (mv->maxFallSpeed > 0.0f && w < 0.0f)
                Shorten(c, mv->maxFallSpeed);
            else if (mv->maxJumpSpeed > 0.0f && mv->jumping && w > 0.0f)
                Shorten(c, mv->maxJumpSpeed);
        }
        v = b + a + c;
        dBodySetLinearVel(body->body, v.x, v.y, v.z);
    }

    if (body->autoResetAngularVel)
    {
        dBodySetAngularVel(body->body, 0, 0, 0);
        return;
    }
    vector3 av = Vec(dBodyGetAngularVel(body->body));
    const float e = mv->angularDeceleration;
    if (e != 0.0f)
        for (int i = 0; i < 3; ++i)
            av[i] = TowardsZero(av[i], e * step);
    const float t = mv->maxTurnSpeed;
    if (t > 0.0f)
    {
        // Bounds each component by itself, so a turn about several axes can exceed the limit in
        // total length.
        const float limit = t * mv->turnSpeedScale;
        for (int i = 0; i < 3; ++i)
            av[i] = std::fmax(-limit, std::fmin(limit, av[i]));
    }
    dBodySetAngularVel(body->body, av.x, av.y, av.z);
}
