// The Server package's entity bodies and collision objects over ODE. ODE aborts the
// program on a mass it cannot simulate (zero or negative, an inertia that is not positive
// definite, a centre away from the body's origin), on a bad axis number, on a negative or
// undefined size of a shape, on an angular velocity it cannot integrate and on a plane
// wrapped in a transform, and prints a message for a mass of no size, so those are
// refused here with false before ODE sees them; so are velocities, placements and
// plane values that are not finite, which would carry on into every later step.
#include "bindings/ServerPhysicsPackage.h"

#include "physics/OdeCollideObject.h"
#include "physics/OdePhysicsWorld.h"
#include "physics/OdeSystem.h"
#include "server/SVEntity.h"
#include "server/SVFluid.h"
#include "server/Server.h"
#include "shared/mathlib.h"
#include "shared/segment.h"
#include "world/World.h"
#include "world/WorldObject.h"

#include <ode/ode.h>

#include <cfloat>
#include <cmath>

namespace
{
CSVEntity* Ent(int index)
{
    return g_Server ? g_Server->GetSVEntity(index) : nullptr;
}

dBodyID BodyOf(int index)
{
    CSVEntity* e = Ent(index);
    return e && e->body ? e->body->body : nullptr;
}

COdeCollideObject* CollideOf(int index)
{
    CSVEntity* e = Ent(index);
    return e ? e->collideObject : nullptr;
}

// The physics system the entity's body and objects come from and go back to.
OdeSystem* PhysicsOf(CSVEntity& e)
{
    if (!e.physics && g_Server)
        e.physics = g_Server->GetPhysics();
    return e.physics;
}

// The geometry a shape setter works on: the collide object, or the object inside it when
// it is a transform; null unless that is of the kind asked for.
COdeCollideObject* Shape(int index, int kind)
{
    COdeCollideObject* object = CollideOf(index);
    if (object && object->GetKind() == ODE_COLLIDE_TRANSFORM)
        object = static_cast<COdeCollideGeomTransform*>(object)->GetGeom();
    return object && object->GetKind() == kind ? object : nullptr;
}

COdeCollideGeomTransform* Transform(int index)
{
    COdeCollideObject* object = CollideOf(index);
    return object && object->GetKind() == ODE_COLLIDE_TRANSFORM
               ? static_cast<COdeCollideGeomTransform*>(object)
               : nullptr;
}

vector3 Vec(const dReal* v)
{
    return vector3(float(v[0]), float(v[1]), float(v[2]));
}

// The unit vector of the world's gravity; zero without gravity.
vector3 GravityDirection()
{
    OdeSystem* physics = g_Server ? g_Server->GetPhysics() : nullptr;
    if (!physics || !physics->GetWorld() || !physics->GetWorld()->GetWorld())
        return vector3();
    dVector3 g;
    dWorldGetGravity(physics->GetWorld()->GetWorld(), g);
    const vector3 gravity = Vec(g);
    const float length = gravity.len();
    return length > 0.0f ? gravity * (1.0f / length) : vector3();
}

// What dBodySetMass accepts without aborting: a finite positive mass, its centre at the
// origin and an inertia tensor that is positive definite (its leading minors positive).
bool MassIsValid(const dMass& m)
{
    if (!std::isfinite(m.mass) || !(m.mass > 0))
        return false;
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(m.c[k]) <= DBL_EPSILON))
            return false;
    const dReal* I = m.I; // rows of four, the fourth unused
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(I[row * 4 + k]))
                return false;
    const dReal minor1 = I[0];
    const dReal minor2 = I[0] * I[5] - I[1] * I[4];
    const dReal minor3 = I[0] * (I[5] * I[10] - I[6] * I[9]) - I[1] * (I[4] * I[10] - I[6] * I[8]) +
                         I[2] * (I[4] * I[9] - I[5] * I[8]);
    return minor1 > 0 && minor2 > 0 && minor3 > 0;
}

bool SetMass(dBodyID body, const dMass& m)
{
    if (!MassIsValid(m))
        return false;
    dBodySetMass(body, &m);
    return true;
}

bool ValidAxis(int direction)
{
    return direction >= 1 && direction <= 3;
}

// A density, total or size that makes a mass: finite and above 0.
bool Positive(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

// A size ODE takes for a shape: finite and not below 0.
bool Size(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}

bool Finite(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A setter of one non-negative entity value.
template <float SVEntityFields::*F> bool SetNonNegative(int index, float value)
{
    CSVEntity* e = Ent(index);
    if (!e || value < 0.0f)
        return false;
    e->*F = value;
    return true;
}

bool SetCollideBit(int index, unsigned bit, bool flag)
{
    COdeCollideObject* object = CollideOf(index);
    if (!object)
        return false;
    const unsigned bits = object->GetCollideBits();
    object->SetCollideBits(flag ? bits | bit : bits & ~bit);
    return true;
}

bool CollideBitSet(int index, unsigned bit)
{
    COdeCollideObject* object = CollideOf(index);
    return object && (object->GetCollideBits() & bit) != 0;
}

bool SetVelocity(int index, const vector3* v, void (*set)(dBodyID, dReal, dReal, dReal))
{
    dBodyID body = BodyOf(index);
    if (!body || !v || !Finite(*v))
        return false;
    set(body, v->x, v->y, v->z);
    return true;
}

bool GetVelocity(int index, vector3* out, const dReal* (*get)(dBodyID))
{
    if (!out)
        return false;
    dBodyID body = BodyOf(index);
    if (!body)
    {
        out->set(0.0f, 0.0f, 0.0f);
        return false;
    }
    *out = Vec(get(body));
    return true;
}
} // namespace

// ---- Body and collide object ---------------------------------------------------------

bool lSV_EntEnablePhysics(int index)
{
    CSVEntity* e = Ent(index);
    if (!e)
        return false;
    if (e->body)
        return true;
    OdeSystem* physics = PhysicsOf(*e);
    OdeBody* body = physics && physics->GetWorld() ? physics->GetWorld()->CreateBody() : nullptr;
    if (!body)
        return false;
    body->owner = e;
    // The body starts where the entity stands.
    const vector3 p = e->GetWorldPosition();
    const quaternion& q = e->rotation;
    const dReal wxyz[4] = {q.w, q.x, q.y, q.z};
    dBodySetPosition(body->body, p.x, p.y, p.z);
    dBodySetQuaternion(body->body, wxyz);
    e->SetPhysicsBody(body);
    if (e->collideObject)
        e->collideObject->SetBody(body);
    return true;
}

bool lSV_EntEnableCollision(int index, int kind, bool transform, const char* modelName)
{
    CSVEntity* e = Ent(index);
    if (!e || (kind == ODE_COLLIDE_MESH && !modelName))
        return false;
    OdeSystem* physics = PhysicsOf(*e);
    // A plane inside a transform crashes ODE's collision of the transform; an empty mesh
    // has no geometry to go inside one, and would be lost in it.
    if (!physics ||
        (transform && (kind == ODE_COLLIDE_PLANE || (kind == ODE_COLLIDE_MESH && !modelName[0]))))
        return false;
    COdeCollideObject* object = physics->CreateCollideObject(kind);
    if (!object)
        return false;
    object->SetCategoryBits(CSVEntity::CATEGORY_BITS);
    object->SetCollideBits(CSVEntity::COLLIDE_BITS);
    object->SetOwner(e);
    // The mesh is read before it is wrapped: only a made geometry can go inside.
    if (kind == ODE_COLLIDE_MESH && modelName[0] && !e->LoadCollisionMesh(object, modelName))
    {
        physics->DestroyCollideObject(object);
        return false;
    }
    COdeCollideObject* outer = object;
    if (transform)
    {
        auto* wrapper = static_cast<COdeCollideGeomTransform*>(
            physics->CreateCollideObject(ODE_COLLIDE_TRANSFORM));
        if (!wrapper)
        {
            physics->DestroyCollideObject(object);
            return false;
        }
        wrapper->SetGeom(object);
        wrapper->SetCategoryBits(CSVEntity::CATEGORY_BITS);
        wrapper->SetOwner(e);
        outer = wrapper;
    }
    if (e->body)
        outer->SetBody(e->body);
    // The old object would go on colliding for the entity: it goes, out of its space,
    // and the new one takes its place there.
    e->ReplaceCollideObject(outer);
    e->PlaceCollideObject();
    return true;
}

bool lSV_EntCollideEntity(int index, bool flag)
{
    return SetCollideBit(index, ODE_CATEGORY_ENTITY, flag);
}
bool lSV_EntCollideWorld(int index, bool flag)
{
    return SetCollideBit(index, ODE_CATEGORY_WORLD, flag);
}
bool lSV_EntCollideEntityEnabled(int index)
{
    return CollideBitSet(index, ODE_CATEGORY_ENTITY);
}
bool lSV_EntCollideWorldEnabled(int index)
{
    return CollideBitSet(index, ODE_CATEGORY_WORLD);
}

bool lSV_EntSetPhysics(int index, int mode)
{
    CSVEntity* e = Ent(index);
    if (e)
        e->physicsKind = mode;
    return e != nullptr;
}
int lSV_EntGetPhysics(int index)
{
    CSVEntity* e = Ent(index);
    return e ? e->physicsKind : -1;
}

// ---- Body state and velocities -------------------------------------------------------

bool lSV_EntPhysEnable(int index, bool flag)
{
    dBodyID body = BodyOf(index);
    if (!body)
        return false;
    if (flag)
        dBodyEnable(body);
    else
        dBodyDisable(body);
    return true;
}
bool lSV_EntPhysIsEnabled(int index)
{
    dBodyID body = BodyOf(index);
    return body && dBodyIsEnabled(body) == 1;
}
bool lSV_EntPhysEnableGravity(int index, bool flag)
{
    dBodyID body = BodyOf(index);
    if (body)
        dBodySetGravityMode(body, flag ? 1 : 0);
    return body != nullptr;
}

bool lSV_EntPhysSetLinearVel(int index, const vector3* v)
{
    return SetVelocity(index, v, dBodySetLinearVel);
}
bool lSV_EntPhysSetLinearVelXYZ(int index, float x, float y, float z)
{
    const vector3 v(x, y, z);
    return lSV_EntPhysSetLinearVel(index, &v);
}
bool lSV_EntPhysGetLinearVel(int index, vector3* out)
{
    return GetVelocity(index, out, dBodyGetLinearVel);
}
bool lSV_EntPhysSetAngularVel(int index, const vector3* v)
{
    return SetVelocity(index, v, dBodySetAngularVel);
}
bool lSV_EntPhysSetAngularVelXYZ(int index, float x, float y, float z)
{
    const vector3 v(x, y, z);
    return lSV_EntPhysSetAngularVel(index, &v);
}
bool lSV_EntPhysGetAngularVel(int index, vector3* out)
{
    return GetVelocity(index, out, dBodyGetAngularVel);
}

bool lSV_EntPhysAutoResetLinearVel(int index, bool flag)
{
    CSVEntity* e = Ent(index);
    if (!e || !e->body)
        return false;
    e->body->autoResetLinearVel = flag;
    return true;
}
bool lSV_EntPhysAutoResetAngularVel(int index, bool flag)
{
    CSVEntity* e = Ent(index);
    if (!e || !e->body)
        return false;
    e->body->autoResetAngularVel = flag;
    return true;
}

// Both resets split the velocity by the absolute value of its dot product with gravity's
// direction, so a body rising is turned to fall: game scripts rely on that.
bool lSV_EntPhysResetLinearVel(int index)
{
    dBodyID body = BodyOf(index);
    if (!body)
        return false;
    const vector3 g = GravityDirection();
    const vector3 v = Vec(dBodyGetLinearVel(body));
    const vector3 kept = g * std::fabs(DotProduct(v, g));
    dBodySetLinearVel(body, kept.x, kept.y, kept.z);
    return true;
}
bool lSV_EntPhysResetGravity(int index)
{
    dBodyID body = BodyOf(index);
    if (!body)
        return false;
    const vector3 g = GravityDirection();
    const vector3 v = Vec(dBodyGetLinearVel(body));
    const vector3 rest = v - g * std::fabs(DotProduct(v, g));
    dBodySetLinearVel(body, rest.x, rest.y, rest.z);
    return true;
}
bool lSV_EntPhysResetAngularVel(int index)
{
    dBodyID body = BodyOf(index);
    if (body)
        dBodySetAngularVel(body, 0, 0, 0);
    return body != nullptr;
}

// ---- Speed limits and accelerations --------------------------------------------------

bool lSV_EntPhysSetMaxMoveSpeed(int index, float speed)
{
    return lSV_EntPhysSetMaxMoveSpeedBoth(index, speed, speed);
}
bool lSV_EntPhysSetMaxMoveSpeedBoth(int index, float forward, float vertical)
{
    CSVEntity* e = Ent(index);
    if (!e || forward < 0.0f || vertical < 0.0f)
        return false;
    e->maxMoveSpeed = forward;
    e->maxVerticalSpeed = vertical;
    return true;
}
bool lSV_EntPhysSetMaxStrafeSpeed(int index, float value)
{
    return SetNonNegative<&SVEntityFields::maxStrafeSpeed>(index, value);
}
bool lSV_EntPhysSetMaxFallingSpeed(int index, float value)
{
    return SetNonNegative<&SVEntityFields::maxFallSpeed>(index, value);
}
bool lSV_EntPhysSetMaxJumpSpeed(int index, float value)
{
    return SetNonNegative<&SVEntityFields::maxJumpSpeed>(index, value);
}
bool lSV_EntPhysSetMaxTurnSpeed(int index, float value)
{
    return SetNonNegative<&SVEntityFields::maxTurnSpeed>(index, value);
}
bool lSV_EntPhysSetLinearAccel(int index, float value)
{
    return lSV_EntPhysSetLinearAccelAxes(index, value, value, value);
}
bool lSV_EntPhysSetLinearAccelAxes(int index, float forward, float vertical, float sideways)
{
    CSVEntity* e = Ent(index);
    if (!e || forward < 0.0f || vertical < 0.0f || sideways < 0.0f)
        return false;
    e->forwardAcceleration = forward;
    e->verticalAcceleration = vertical;
    e->strafeAcceleration = sideways;
    return true;
}
bool lSV_EntPhysSetAngularAccel(int index, float value)
{
    return SetNonNegative<&SVEntityFields::angularAcceleration>(index, value);
}
bool lSV_EntPhysSetLinearDecel(int index, float value)
{
    return SetNonNegative<&SVEntityFields::linearDeceleration>(index, value);
}
bool lSV_EntPhysSetAngularDecel(int index, float value)
{
    return SetNonNegative<&SVEntityFields::angularDeceleration>(index, value);
}

// ---- Masses --------------------------------------------------------------------------

// ODE cannot hold a zero mass: the reset gives the mass of a new body (1, unit inertia,
// centred).
bool lSV_EntMassReset(int index)
{
    dBodyID body = BodyOf(index);
    if (!body)
        return false;
    dMass m;
    dMassSetParameters(&m, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0);
    return SetMass(body, m);
}
// ODE keeps a body's centre of mass at its origin: only (0, 0, 0) is taken.
bool lSV_EntMassSetCenterOfGravity(int index, float x, float y, float z)
{
    dBodyID body = BodyOf(index);
    if (!body)
        return false;
    dMass m;
    dBodyGetMass(body, &m);
    m.c[0] = x;
    m.c[1] = y;
    m.c[2] = z;
    return SetMass(body, m);
}
bool lSV_EntMassSetSphere(int index, float density, float radius)
{
    dBodyID body = BodyOf(index);
    if (!body)
        return false;
    if (!Positive(density) || !Positive(radius))
        return false;
    dMass m;
    dMassSetSphere(&m, density, radius);
    return SetMass(body, m);
}
bool lSV_EntMassSetSphereTotal(int index, float total, float radius)
{
    dBodyID body = BodyOf(index);
    if (!body)
        return false;
    if (!Positive(total) || !Positive(radius))
        return false;
    dMass m;
    dMassSetSphereTotal(&m, total, radius);
    return SetMass(body, m);
}

namespace
{
using AxisMass = void (*)(dMass*, dReal, int, dReal, dReal);
bool SetAxisMass(int index, AxisMass make, bool capsule, float value, float radius, float length,
                 int direction)
{
    dBodyID body = BodyOf(index);
    // A capsule of length 0 is a sphere; a cylinder needs one.
    if (!body || !ValidAxis(direction) || !Positive(value) || !Positive(radius) ||
        !(length >= 0.0f && std::isfinite(length)) || (!capsule && !(length > 0.0f)))
        return false;
    dMass m;
    make(&m, value, direction, radius, length);
    return SetMass(body, m);
}

using BoxMass = void (*)(dMass*, dReal, dReal, dReal, dReal);
bool SetBoxMass(int index, BoxMass make, float value, float x, float y, float z)
{
    dBodyID body = BodyOf(index);
    if (!body || !Positive(value) || !Positive(x) || !Positive(y) || !Positive(z))
        return false;
    dMass m;
    make(&m, value, x, y, z);
    return SetMass(body, m);
}
} // namespace

bool lSV_EntMassSetCapsule(int index, float density, float radius, float length, int direction)
{
    return SetAxisMass(index, dMassSetCapsule, true, density, radius, length, direction);
}
bool lSV_EntMassSetCapsuleTotal(int index, float total, float radius, float length, int direction)
{
    return SetAxisMass(index, dMassSetCapsuleTotal, true, total, radius, length, direction);
}
bool lSV_EntMassSetCylinder(int index, float density, float radius, float length, int direction)
{
    return SetAxisMass(index, dMassSetCylinder, false, density, radius, length, direction);
}
bool lSV_EntMassSetCylinderTotal(int index, float total, float radius, float length, int direction)
{
    return SetAxisMass(index, dMassSetCylinderTotal, false, total, radius, length, direction);
}
bool lSV_EntMassSetBox(int index, float density, float x, float y, float z)
{
    return SetBoxMass(index, dMassSetBox, density, x, y, z);
}
bool lSV_EntMassSetBoxTotal(int index, float total, float x, float y, float z)
{
    return SetBoxMass(index, dMassSetBoxTotal, total, x, y, z);
}
bool lSV_EntMassAdjustTo(int index, float total)
{
    dBodyID body = BodyOf(index);
    if (!body || !Positive(total))
        return false;
    dMass m;
    dBodyGetMass(body, &m);
    dMassAdjust(&m, total);
    return SetMass(body, m);
}

// ---- Collide object shapes -----------------------------------------------------------

bool lSV_EntCollEnable(int index, bool flag)
{
    COdeCollideObject* object = CollideOf(index);
    if (object)
        object->SetEnabled(flag);
    return object != nullptr;
}
bool lSV_EntCollIsEnabled(int index)
{
    COdeCollideObject* object = CollideOf(index);
    return object && object->IsEnabled();
}
bool lSV_EntCollBoxSetParams(int index, float x, float y, float z)
{
    auto* box = static_cast<COdeCollideBox*>(Shape(index, ODE_COLLIDE_BOX));
    if (!Size(x) || !Size(y) || !Size(z))
        return false;
    if (box)
        box->SetLengths(x, y, z);
    return box != nullptr;
}
bool lSV_EntCollSphereSetParams(int index, float radius)
{
    auto* sphere = static_cast<COdeCollideSphere*>(Shape(index, ODE_COLLIDE_SPHERE));
    if (!Size(radius))
        return false;
    if (sphere)
        sphere->SetRadius(radius);
    return sphere != nullptr;
}
bool lSV_EntCollCapsuleSetParams(int index, float radius, float length)
{
    auto* capsule = static_cast<COdeCollideCapsule*>(Shape(index, ODE_COLLIDE_CAPSULE));
    if (!Size(radius) || !Size(length))
        return false;
    if (capsule)
        capsule->SetParams(radius, length);
    return capsule != nullptr;
}
bool lSV_EntCollPlaneSetParams(int index, float x, float y, float z, float distance)
{
    auto* plane = static_cast<COdeCollidePlane*>(Shape(index, ODE_COLLIDE_PLANE));
    if (!Finite(vector3(x, y, z)) || !std::isfinite(distance))
        return false;
    if (plane)
        plane->SetParams(vector3(x, y, z), distance);
    return plane != nullptr;
}
bool lSV_EntCollSetCollisionModel(int index, const char* modelName)
{
    CSVEntity* e = Ent(index);
    COdeCollideObject* mesh = Shape(index, ODE_COLLIDE_MESH);
    return e && mesh && modelName && modelName[0] && e->LoadCollisionMesh(mesh, modelName);
}

// A fluid surface counts from either side: the segment rises through it.
bool lSV_EntIsCollidingWithFluid(int index, int fluidId)
{
    CSVEntity* e = Ent(index);
    CWorld* world = g_Server ? g_Server->GetWorld() : nullptr;
    if (!e || !world)
        return false;
    CWorldObject* object = world->GetObjectById(fluidId);
    if (!object || object->GetType() != WorldObj_SVFluid)
        return false;
    const vector3 p = e->GetWorldPosition();
    const float half = e->height / 2.0f;
    const CSegment segment(vector3(p.x, p.y - half, p.z), vector3(p.x, p.y + half, p.z));
    float t = 0.0f;
    return static_cast<CSVFluid*>(object)->IntersectSegment(segment, t, true) >= 0;
}

bool lSV_EntCollGeomTransformSetRelPos(int index, const vector3* p)
{
    COdeCollideGeomTransform* transform = Transform(index);
    COdeCollideObject* inner = transform ? transform->GetGeom() : nullptr;
    if (!inner || !p || !Finite(*p))
        return false;
    inner->SetPosition(*p);
    return true;
}
bool lSV_EntCollGeomTransformSetRelPosXYZ(int index, float x, float y, float z)
{
    const vector3 p(x, y, z);
    return lSV_EntCollGeomTransformSetRelPos(index, &p);
}
bool lSV_EntCollGeomTransformSetRelRot(int index, const vector3* degrees)
{
    COdeCollideGeomTransform* transform = Transform(index);
    COdeCollideObject* inner = transform ? transform->GetGeom() : nullptr;
    if (!inner || !degrees || !Finite(*degrees))
        return false;
    float x = degrees->x, y = degrees->y, z = degrees->z;
    WrapAngle360(x);
    WrapAngle360(y);
    WrapAngle360(z);
    quaternion q;
    q.SetRotateXYZ(x * MATH_DEG2RAD, y * MATH_DEG2RAD, z * MATH_DEG2RAD);
    inner->SetQuaternion(q);
    return true;
}
bool lSV_EntCollGeomTransformSetRelRotXYZ(int index, float x, float y, float z)
{
    const vector3 degrees(x, y, z);
    return lSV_EntCollGeomTransformSetRelRot(index, &degrees);
}
