// What the physics asks of the objects it serves. Collision objects and bodies belong
// to world objects and server entities, which sit above the physics; they implement
// this interface and install themselves as the owner, so the contact filter and the
// velocity adjustment read their flags without knowing their classes.
#pragma once

#include "shared/vector.h"

// Movement kinds the velocity adjustment acts on (others are left alone).
enum
{
    ODE_MOVE_WALKING = 2, // adjusted with the gravity part kept apart
    ODE_MOVE_FLYING = 3,
    ODE_MOVE_PROJECTILE = 5, // only the forward axis is limited
};

// A server entity's movement settings, read after every world step.
struct OdeMovement
{
    int kind = 0;
    vector3 forwardAxis;
    vector3 strafeAxis;
    vector3 verticalAxis;
    float maxMoveSpeed = 45.0f;
    float maxVerticalMoveSpeed = 45.0f;
    float maxStrafeSpeed = 45.0f;
    float maxFallSpeed = 50.0f;
    float maxJumpSpeed = 50.0f;
    float maxTurnSpeed = 3.0f;
    float linearDeceleration = 100.0f;
    float angularDeceleration = 12.0f;
    float moveSpeedScale = 1.0f;
    float turnSpeedScale = 1.0f;
    bool movingUp = false;
    bool movingDown = false;
    bool movingLeft = false;
    bool movingRight = false;
    bool jumping = false;
};

class OdeOwner
{
public:
    virtual ~OdeOwner() = default;

    // The world object's enabled flag: a disabled entity collides with nothing and its
    // body's velocities are not adjusted.
    virtual bool IsOdeEnabled() const = 0;
    // A world mesh's collide-with-entities flag; everything else collides.
    virtual bool CollidesWithEntities() const { return true; }
    // The settings the velocity adjustment reads; null for owners that never move.
    virtual const OdeMovement* GetOdeMovement() const { return nullptr; }
};
