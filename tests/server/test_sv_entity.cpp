// Server entities: their setters, enabling with and without a body, Reset, and the two
// movement models of the movement step, each flag on its own.
#include "ServerMaps.h"

#include "misc/CollisionMesh.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeSystem.h"
#include "server/PathNode.h"
#include "server/SVEntity.h"
#include "shared/mathlib.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float EPS = 1e-3f;

void ExpectNear(const vector3& a, const vector3& b, float eps = EPS)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

vector3 V(const dReal* v)
{
    return vector3(float(v[0]), float(v[1]), float(v[2]));
}

// An entity with a body of the physics system, turned by yaw 90: its forward vector is
// then (1, 0, 0), its second vector (0, 0, 1) and up (0, 1, 0).
struct BodyRig
{
    OdeSystem physics;
    CSVEntity entity;
    BodyRig()
    {
        EXPECT_TRUE(physics.Init());
        dWorldSetGravity(physics.GetWorld()->GetWorld(), 0, 0, 0);
        entity.physics = &physics;
        OdeBody* body = physics.GetWorld()->CreateBody();
        body->owner = &entity;
        entity.SetPhysicsBody(body);
    }
    ~BodyRig() { entity.Reset(); }
};

void Turn(CSVEntity& entity, float yawDegrees)
{
    quaternion q;
    q.FromAngleAxis(yawDegrees * MATH_DEG2RAD, vector3(0, 1, 0));
    entity.SetOrientation(q);
}

// Each move flag of the movement step: its force with a body (per unit of acceleration)
// and its displacement without one (per unit of speed and time), for yaw 90.
struct MoveCase
{
    const char* flag;
    bool CSVEntity::*member;
    vector3 force;
    vector3 displacement;
};
const MoveCase MOVE_CASES[] = {
    {"forward", &CSVEntity::moveForward, {1, 0, 0}, {1, 0, 0}},
    {"backward", &CSVEntity::moveBackward, {-1, 0, 0}, {-1, 0, 0}},
    // With a body left pushes against the second vector; without, it moves along it.
    {"left", &CSVEntity::moveLeft, {0, 0, -1}, {0, 0, 1}},
    {"right", &CSVEntity::moveRight, {0, 0, 1}, {0, 0, -1}},
    {"up", &CSVEntity::moveUp, {0, 1, 0}, {0, 1, 0}},
    {"down", &CSVEntity::moveDown, {0, -1, 0}, {0, -1, 0}},
};
} // namespace

TEST(SVEntity, SettersClampRangesAndSizeTheBox)
{
    CSVEntity entity;
    EXPECT_EQ(entity.GetType(), WorldObj_Entity);
    entity.SetYawRange(-10, 400);
    entity.SetPitchRange(-10, 400);
    entity.SetRollRange(400, -10);
    EXPECT_EQ(entity.yawMin, 0.0f);
    EXPECT_EQ(entity.yawMax, 360.0f);
    EXPECT_EQ(entity.pitchMin, 0.0f);
    EXPECT_EQ(entity.pitchMax, 360.0f);
    EXPECT_EQ(entity.rollMin, 360.0f);
    EXPECT_EQ(entity.rollMax, 0.0f);

    entity.SetRadius(2);
    ExpectNear(entity.boundsMin, vector3(-2, -5, -2));
    ExpectNear(entity.boundsMax, vector3(2, 5, 2));
    entity.SetHeight(4);
    ExpectNear(entity.boundsMin, vector3(-2, -2, -2));
    ExpectNear(entity.boundsMax, vector3(2, 2, 2));

    ASSERT_TRUE(entity.AllocClientFlags(4));
    entity.SetClientKnows(2, 1);
    entity.SetClientKnows(4, 1); // outside the array: ignored
    EXPECT_EQ(entity.ClientKnows(2), 1);
    EXPECT_EQ(entity.ClientKnows(4), 0);
    entity.SetRecycled(true);
    EXPECT_TRUE(entity.recycled);
    EXPECT_EQ(entity.ClientKnows(2), 0);

    entity.SetPathMarker(true);
    CPathNode* node = entity.pathNode;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->marker, &entity);
    entity.SetPathMarker(true);
    EXPECT_EQ(entity.pathNode, node) << "no change when equal";
    entity.SetPathMarker(false);
    EXPECT_EQ(entity.pathNode, nullptr);
}

TEST(SVEntity, RunScalesMovementAndTurningByTheRunMultiplier)
{
    CSVEntity entity;
    entity.runMultiplier = 2.5f;
    struct Case
    {
        bool affectsTurn;
        float turnScale;
    } cases[] = {{true, 2.5f}, {false, 1.0f}};
    for (const Case& c : cases)
    {
        entity.runAffectsTurnSpeed = c.affectsTurn;
        entity.Run(true);
        EXPECT_TRUE(entity.running);
        EXPECT_EQ(entity.moveSpeedScale, 2.5f);
        EXPECT_EQ(entity.turnSpeedScale, c.turnScale);
        entity.Run(false);
        EXPECT_EQ(entity.moveSpeedScale, 1.0f);
        EXPECT_EQ(entity.turnSpeedScale, 1.0f);
    }
}

TEST(SVEntity, DisablingRecordsTheFrameAndEnablingClearsTheBodysVelocities)
{
    ServerWorldFixture fixture;
    ASSERT_TRUE(fixture.Load(EmptyMapLumps()));
    CSVEntity* entity = fixture.AddEntity("e", vector3(10, 20, 30));
    ASSERT_NE(entity, nullptr);
    OdeBody* body = fixture.handler->physics.GetWorld()->CreateBody();
    entity->SetPhysicsBody(body);
    fixture.World()->frameCounter = 41;

    entity->SetEnabled(false);
    EXPECT_EQ(entity->disabledAtFrame, 41);
    EXPECT_FALSE(dBodyIsEnabled(body->body));
    fixture.World()->frameCounter = 42;
    entity->SetEnabled(false);
    EXPECT_EQ(entity->disabledAtFrame, 41) << "only a change records the frame";

    dBodySetLinearVel(body->body, 1, 2, 3);
    dBodySetAngularVel(body->body, 4, 5, 6);
    entity->SetEnabled(true);
    EXPECT_TRUE(dBodyIsEnabled(body->body));
    ExpectNear(V(dBodyGetLinearVel(body->body)), vector3());
    ExpectNear(V(dBodyGetAngularVel(body->body)), vector3());
    ExpectNear(V(dBodyGetPosition(body->body)), vector3(10, 20, 30));
    // Enabling an enabled entity leaves the velocities alone.
    dBodySetLinearVel(body->body, 1, 2, 3);
    entity->SetEnabled(true);
    ExpectNear(V(dBodyGetLinearVel(body->body)), vector3(1, 2, 3));
}

TEST(SVEntity, ResetFreesWhatItOwnsAndRestoresConstructionValues)
{
    BodyRig rig;
    CSVEntity& e = rig.entity;
    COdeCollideObject* sphere = rig.physics.CreateCollideObject(ODE_COLLIDE_SPHERE);
    e.SetCollideObject(sphere);
    e.SetupCollideObject(sphere);
    EXPECT_EQ(sphere->GetCategoryBits(), 0x1u);
    EXPECT_EQ(sphere->GetCollideBits(), 0x3u);
    EXPECT_EQ(sphere->GetOwner(), static_cast<OdeOwner*>(&e));
    EXPECT_EQ(sphere->GetBody(), e.body);
    ASSERT_TRUE(e.AllocClientFlags(8));
    e.SetPathMarker(true);
    e.SetRadius(1);
    e.maxMoveSpeed = 7;
    e.physicsKind = SV_PHYSICS_FLYING;
    e.jumping = true;
    e.disabledAtFrame = 5;
    const int bodies = rig.physics.GetWorld()->GetActiveBodies().GetCount();
    e.Reset();
    EXPECT_EQ(rig.physics.GetWorld()->GetActiveBodies().GetCount(), bodies - 1);
    EXPECT_EQ(e.body, nullptr);
    EXPECT_EQ(e.collideObject, nullptr);
    EXPECT_EQ(e.clientKnows, nullptr);
    EXPECT_EQ(e.pathNode, nullptr);
    EXPECT_FALSE(e.pathMarker);
    EXPECT_EQ(e.radius, 5.0f);
    ExpectNear(e.boundsMax, vector3(5, 5, 5));
    EXPECT_EQ(e.maxMoveSpeed, 45.0f);
    EXPECT_EQ(e.physicsKind, SV_PHYSICS_WALKING);
    EXPECT_FALSE(e.jumping);
    EXPECT_EQ(e.disabledAtFrame, -1);
}

TEST(SVEntity, DirectionVectorsFollowTheOrientation)
{
    CSVEntity entity;
    quaternion q;
    q.SetRotateXYZ(20 * MATH_DEG2RAD, 30 * MATH_DEG2RAD, 0);
    entity.SetOrientation(q);
    entity.ExecMovement(0.01f);
    ExpectNear(entity.forward, q.RotateVector(vector3(0, 0, 1)));
    ExpectNear(entity.second, q.RotateVector(vector3(-1, 0, 0)));
    ExpectNear(entity.up, q.RotateVector(vector3(0, 1, 0)));
    EXPECT_EQ(entity.stepTime, 0.01f);
}

TEST(SVEntity, MovementWithABodyPushesAndTurnsIt)
{
    for (const MoveCase& c : MOVE_CASES)
    {
        SCOPED_TRACE(c.flag);
        BodyRig rig;
        CSVEntity& e = rig.entity;
        Turn(e, 90);
        e.forwardAcceleration = 300;
        e.strafeAcceleration = 200;
        e.verticalAcceleration = 100;
        e.execMovement = true;
        e.*(c.member) = true;
        e.ExecMovement(0.1f);
        const float scale = (c.force.x != 0) ? 300.0f : (c.force.z != 0 ? 200.0f : 100.0f);
        ExpectNear(V(dBodyGetForce(e.body->body)), c.force * scale, 0.05f);
        ExpectNear(e.position, vector3()); // a body is pushed, the entity not moved
        // Without execute movement nothing is pushed.
        dBodySetForce(e.body->body, 0, 0, 0);
        e.execMovement = false;
        e.ExecMovement(0.1f);
        ExpectNear(V(dBodyGetForce(e.body->body)), vector3());
    }

    struct TurnCase
    {
        const char* flag;
        bool CSVEntity::*member;
        vector3 torque;
    } turns[] = {
        {"yaw left", &CSVEntity::yawLeft, {0, 1, 0}},
        {"yaw right", &CSVEntity::yawRight, {0, -1, 0}},
        {"pitch up", &CSVEntity::pitchUp, {1, 0, 0}},
        {"pitch down", &CSVEntity::pitchDown, {-1, 0, 0}},
        {"roll left", &CSVEntity::rollLeft, {0, 0, -1}},
        {"roll right", &CSVEntity::rollRight, {0, 0, 1}},
    };
    for (const TurnCase& c : turns)
    {
        SCOPED_TRACE(c.flag);
        BodyRig rig;
        rig.entity.execTurning = true;
        rig.entity.*(c.member) = true;
        rig.entity.ExecMovement(0.1f);
        ExpectNear(V(dBodyGetTorque(rig.entity.body->body)), c.torque * 1500.0f, 0.05f);
        ExpectNear(rig.entity.rotation.RotateVector(vector3(0, 0, 1)), vector3(0, 0, 1));
    }
}

TEST(SVEntity, MovementWithoutABodyDisplacesAndRotates)
{
    for (const MoveCase& c : MOVE_CASES)
    {
        SCOPED_TRACE(c.flag);
        CSVEntity e;
        Turn(e, 90);
        e.SetPosition(vector3(10, 0, 0));
        e.maxMoveSpeed = 40;
        e.maxStrafeSpeed = 20;
        e.maxVerticalSpeed = 10;
        e.moveSpeedScale = 2;
        e.execMovement = true;
        e.*(c.member) = true;
        // Over fixed steps the displacement is speed x scale x time.
        for (int i = 0; i < 4; ++i)
            e.ExecMovement(0.25f);
        const float speed =
            (c.displacement.x != 0) ? 40.0f : (c.displacement.z != 0 ? 20.0f : 10.0f);
        ExpectNear(e.position, vector3(10, 0, 0) + c.displacement * (speed * 2.0f));
    }

    // Turning about the world's up axis by scale x maximum turn speed x time degrees.
    CSVEntity e;
    e.execTurning = true;
    e.yawLeft = true;
    e.maxTurnSpeed = 30;
    e.turnSpeedScale = 3;
    for (int i = 0; i < 2; ++i)
        e.ExecMovement(0.5f); // 90 degrees in all
    ExpectNear(e.rotation.RotateVector(vector3(0, 0, 1)), vector3(1, 0, 0));
    e.yawLeft = false;
    e.rollRight = true;
    e.ExecMovement(1.0f); // 90 degrees about its own Z axis, now (1, 0, 0)
    ExpectNear(e.rotation.RotateVector(vector3(0, 1, 0)), vector3(0, 0, 1));
    EXPECT_TRUE(e.transformDirty);
}

TEST(SVEntity, JumpEndsAboveTheJumpHeightAndASecondJumpChangesNothing)
{
    CSVEntity e;
    e.SetPosition(vector3(0, 100, 0));
    e.execMovement = true;
    e.maxJumpSpeed = 50;
    e.jumpHeight = 20;
    e.moveSpeedScale = 4; // not applied to the jump
    e.Jump(true);
    ASSERT_TRUE(e.jumping);
    ExpectNear(e.jumpStart, vector3(0, 100, 0));
    int steps = 0;
    while (e.jumping && steps < 100)
    {
        e.ExecMovement(0.1f);
        ++steps;
        if (steps == 2)
        {
            e.Jump(true); // while jumping: neither the start nor the flag changes
            ExpectNear(e.jumpStart, vector3(0, 100, 0));
        }
    }
    // Five steps of 5 units rise 25; the sixth finds 25 > 20 and ends the jump.
    EXPECT_EQ(steps, 6);
    EXPECT_FALSE(e.jumping);
    EXPECT_NEAR(e.position.y, 125.0f, EPS);
    EXPECT_GT(e.position.y - 100.0f, e.jumpHeight);

    // With a body the jump pushes up with the forward acceleration until the body is high
    // enough.
    BodyRig rig;
    rig.entity.execMovement = true;
    rig.entity.Jump(true);
    rig.entity.ExecMovement(0.1f);
    ExpectNear(V(dBodyGetForce(rig.entity.body->body)), vector3(0, 300, 0));
    dBodySetForce(rig.entity.body->body, 0, 0, 0);
    dBodySetPosition(rig.entity.body->body, 0, 20.5, 0);
    rig.entity.ExecMovement(0.1f);
    EXPECT_FALSE(rig.entity.jumping);
    ExpectNear(V(dBodyGetForce(rig.entity.body->body)), vector3());
}

TEST(SVEntity, VelocityAdjustmentReadsTheEntitysMovementSettings)
{
    struct Case
    {
        float deceleration;
        bool enabled;
        float speedAfter;
    } cases[] = {{100, true, 40}, {300, true, 20}, {300, false, 50}};
    for (const Case& c : cases)
    {
        BodyRig rig;
        CSVEntity& e = rig.entity;
        e.physicsKind = SV_PHYSICS_FLYING;
        e.linearDeceleration = c.deceleration;
        e.enabled = c.enabled;
        e.ExecMovement(0.1f); // the axes the adjustment limits along
        dBodySetLinearVel(e.body->body, 0, 0, 50);
        rig.physics.GetWorld()->AdjustVelocities(0.1f);
        EXPECT_NEAR(V(dBodyGetLinearVel(e.body->body)).len(), c.speedAfter, 0.01f)
            << c.deceleration << (c.enabled ? "" : " disabled");
    }
    CSVEntity e;
    e.moveLeft = true;
    e.maxStrafeSpeed = 12;
    const OdeMovement* m = e.GetOdeMovement();
    EXPECT_TRUE(m->movingLeft);
    EXPECT_EQ(m->maxStrafeSpeed, 12.0f);
    EXPECT_EQ(m->kind, SV_PHYSICS_WALKING);
}

TEST(SVEntity, ACollisionMeshComesFromItsFileWithTheDefaultExtension)
{
    TempDir dir;
    const float positions[12] = {0, 0, 0, 10, 0, 0, 10, 0, 10, 0, 0, 10};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    CollisionMeshSource source;
    source.positions = positions;
    source.vertexCount = 4;
    source.indices = indices;
    source.indexCount = 6;
    ASSERT_TRUE(WriteCollisionMeshFile(dir.EngineJoin("crate.cm").c_str(), &source, 1));

    OdeSystem physics;
    ASSERT_TRUE(physics.Init());
    CSVEntity entity;
    entity.physics = &physics;
    COdeCollideObject* mesh = physics.CreateCollideObject(ODE_COLLIDE_MESH);
    ASSERT_TRUE(entity.LoadCollisionMesh(mesh, dir.EngineJoin("crate").c_str()));
    EXPECT_EQ(static_cast<COdeCollideMesh*>(mesh)->GetTriMesh()->GetTriangleCount(), 2);
    EXPECT_NE(mesh->GetGeom(), nullptr);
    EXPECT_FALSE(entity.LoadCollisionMesh(mesh, dir.EngineJoin("missing").c_str()));
    COdeCollideObject* sphere = physics.CreateCollideObject(ODE_COLLIDE_SPHERE);
    EXPECT_FALSE(entity.LoadCollisionMesh(sphere, dir.EngineJoin("crate").c_str()))
        << "only a mesh object takes a mesh";
    physics.DestroyCollideObject(sphere);
    // Wrapped in a transform that carries the entity's bits and the body.
    OdeBody* body = physics.GetWorld()->CreateBody();
    entity.SetPhysicsBody(body);
    COdeCollideObject* wrapped = entity.WrapInTransform(mesh);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->GetKind(), ODE_COLLIDE_TRANSFORM);
    EXPECT_EQ(static_cast<COdeCollideGeomTransform*>(wrapped)->GetGeom(), mesh);
    EXPECT_EQ(wrapped->GetOwner(), static_cast<OdeOwner*>(&entity));
    entity.SetupCollideObject(wrapped);
    entity.SetCollideObject(wrapped);
    EXPECT_EQ(wrapped->GetCategoryBits(), 0x1u);
    EXPECT_EQ(wrapped->GetCollideBits(), 0x3u);
    EXPECT_EQ(dGeomGetBody(wrapped->GetGeom()), body->body);
    entity.Reset(); // destroys the transform and the mesh through the physics system
    EXPECT_EQ(entity.collideObject, nullptr);
    EXPECT_EQ(entity.body, nullptr);
}
