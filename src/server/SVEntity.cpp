#include "server/SVEntity.h"

#include "server/ServerScriptContext.h"

#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "misc/CollisionMesh.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeSystem.h"
#include "server/PathNode.h"
#include "server/SVWorld.h"
#include "shared/mathlib.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
const char* const SOURCE = "SVEntity";

float ClampAngle(float value)
{
    return value < 0.0f ? 0.0f : (value > 360.0f ? 360.0f : value);
}
} // namespace

CSVEntity::CSVEntity()
{
    poolKind = ENTITY_POOL_SERVER;
    ApplyBox();
}

CSVEntity::~CSVEntity()
{
    FreeOwned();
}

void CSVEntity::FreeOwned()
{
    // Reset and the destructor both come here: the script context never keeps a
    // collide entity past its entity.
    ForgetServerScriptEntity(this);
    delete[] clientKnows;
    clientKnows = nullptr;
    delete pathNode;
    pathNode = nullptr;
    if (physics && body && physics->GetWorld())
        physics->GetWorld()->DestroyBody(body);
    body = nullptr;
    if (physics && collideObject)
        physics->DestroyCollideObject(collideObject);
    collideObject = nullptr;
    DestroyRetired();
}

void CSVEntity::DestroyRetired()
{
    for (COdeCollideObject* object : retiredCollideObjects)
        if (physics)
            physics->DestroyCollideObject(object);
    retiredCollideObjects.clear();
}

void CSVEntity::ReplaceCollideObject(COdeCollideObject* object)
{
    const bool pairInHand = g_ServerScriptContext.collisionReport != nullptr;
    if (!pairInHand)
        DestroyRetired();
    COdeCollideObject* old = collideObject;
    COdeCollideSpace* space = old ? old->GetSpace() : nullptr;
    if (old)
    {
        if (space)
            space->Remove(old);
        if (pairInHand)
        {
            old->SetEnabled(false);
            old->SetBody(nullptr);
            retiredCollideObjects.push_back(old);
        }
        else if (physics)
            physics->DestroyCollideObject(old);
    }
    collideObject = object;
    if (space && object)
        space->Add(object);
}

void CSVEntity::Reset()
{
    delete[] clientKnows;
    clientKnows = nullptr;
    CEntity::Reset();
    FreeOwned();
    static_cast<SVEntityFields&>(*this) = SVEntityFields();
    poolKind = ENTITY_POOL_SERVER;
    ApplyBox();
}

int CSVEntity::ServerFrame() const
{
    if (!world || world->GetKind() != WORLD_SERVER)
        return 0;
    // Server worlds without a physics-owning creator are plain worlds in tests.
    auto* server = dynamic_cast<CSVWorld*>(world);
    return server ? server->frameCounter : 0;
}

void CSVEntity::SetEnabled(bool value)
{
    const bool was = enabled != 0;
    if (value && !was && body && body->body)
    {
        dBodySetLinearVel(body->body, 0, 0, 0);
        dBodySetAngularVel(body->body, 0, 0, 0);
    }
    if (!value && was)
        disabledAtFrame = ServerFrame();
    CEntity::SetEnabled(value);
    if (body && body->body)
    {
        if (!value)
            dBodyDisable(body->body);
        else
        {
            dBodyEnable(body->body);
            vector3 p = GetWorldPosition();
            dBodySetPosition(body->body, p.x, p.y, p.z);
        }
    }
}

const OdeMovement* CSVEntity::GetOdeMovement() const
{
    movement.kind = physicsKind;
    movement.forwardAxis = forward;
    movement.strafeAxis = second;
    movement.verticalAxis = up;
    movement.maxMoveSpeed = maxMoveSpeed;
    movement.maxVerticalMoveSpeed = maxVerticalSpeed;
    movement.maxStrafeSpeed = maxStrafeSpeed;
    movement.maxFallSpeed = maxFallSpeed;
    movement.maxJumpSpeed = maxJumpSpeed;
    movement.maxTurnSpeed = maxTurnSpeed;
    movement.linearDeceleration = linearDeceleration;
    movement.angularDeceleration = angularDeceleration;
    movement.moveSpeedScale = moveSpeedScale;
    movement.turnSpeedScale = turnSpeedScale;
    movement.movingUp = moveUp;
    movement.movingDown = moveDown;
    movement.movingLeft = moveLeft;
    movement.movingRight = moveRight;
    movement.jumping = jumping;
    return &movement;
}

bool CSVEntity::AllocClientFlags(int count)
{
    delete[] clientKnows;
    clientKnows = nullptr;
    clientSlots = 0;
    if (count < 0)
        return false;
    clientKnows = new (std::nothrow) uint8_t[size_t(count) + 1]();
    if (!clientKnows)
        return false;
    clientSlots = count;
    return true;
}

void CSVEntity::SetClientKnows(int slot, uint8_t value)
{
    if (clientKnows && slot >= 0 && slot < clientSlots)
        clientKnows[slot] = value;
}

uint8_t CSVEntity::ClientKnows(int slot) const
{
    return clientKnows && slot >= 0 && slot < clientSlots ? clientKnows[slot] : 0;
}

void CSVEntity::SetRecycled(bool flag)
{
    if (flag && clientKnows)
        std::memset(clientKnows, 0, size_t(clientSlots));
    recycled = flag;
}

void CSVEntity::ApplyBox()
{
    boundsMin = vector3(-radius, -height / 2.0f, -radius);
    boundsMax = vector3(radius, height / 2.0f, radius);
}

void CSVEntity::SetRadius(float r)
{
    radius = r;
    ApplyBox();
}

void CSVEntity::SetHeight(float h)
{
    height = h;
    ApplyBox();
}

void CSVEntity::SetPathMarker(bool flag)
{
    if (flag == pathMarker)
        return;
    if (flag)
    {
        pathNode = new (std::nothrow) CPathNode(this);
        if (!pathNode)
            FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
    }
    else
    {
        delete pathNode;
        pathNode = nullptr;
    }
    pathMarker = flag;
}

void CSVEntity::SetupCollideObject(COdeCollideObject* object)
{
    if (!object)
        return;
    object->SetCategoryBits(CATEGORY_BITS);
    object->SetCollideBits(COLLIDE_BITS);
    object->SetOwner(this);
    if (body)
        object->SetBody(body);
}

void CSVEntity::PlaceCollideObject()
{
    // A plane has no place of its own, and ODE refuses to turn one.
    if (!collideObject || body || collideObject->GetKind() == ODE_COLLIDE_PLANE)
        return;
    collideObject->SetPosition(GetWorldPosition());
    collideObject->SetQuaternion(rotation);
}

COdeCollideObject* CSVEntity::WrapInTransform(COdeCollideObject* inner)
{
    if (!physics || !inner || inner->GetSpace())
        return nullptr;
    auto* transform =
        static_cast<COdeCollideGeomTransform*>(physics->CreateCollideObject(ODE_COLLIDE_TRANSFORM));
    if (!transform)
        return nullptr;
    transform->SetGeom(inner);
    transform->SetCategoryBits(CATEGORY_BITS);
    transform->SetOwner(this);
    return transform;
}

namespace
{
bool CopyTriangles(const OdeTriMesh& from, OdeTriMesh& to)
{
    if (!to.Alloc(from.GetVertexCount(), from.GetTriangleCount()))
        return false;
    const float* v = from.GetVertices();
    for (int k = 0; k < from.GetVertexCount(); ++k)
        to.SetVertex(k, vector3(v[3 * k], v[3 * k + 1], v[3 * k + 2]));
    const int* t = from.GetTriangles();
    for (int k = 0; k < from.GetTriangleCount(); ++k)
        to.SetTriangle(k, t[3 * k], t[3 * k + 1], t[3 * k + 2]);
    return to.Build();
}
} // namespace

bool CSVEntity::LoadCollisionMesh(COdeCollideObject* object, const char* fileName)
{
    if (!object || object->GetKind() != ODE_COLLIDE_MESH || !fileName)
        return false;
    auto* mesh = static_cast<COdeCollideMesh*>(object);
    if (!mesh->GetTriMesh())
        return false;
    char path[MAX_MESH_PATH + 1];
    const char* dir =
        g_FileManager && g_FileManager->modelsdir ? g_FileManager->modelsdir->value : "";
    const int length = std::snprintf(path, sizeof(path), "%s%s%s", dir ? dir : "", fileName,
                                     CFileManager::HasAnyExtension(fileName) ? "" : ".cm");
    if (length < 0 || length > MAX_MESH_PATH)
        return false;
    // Read aside first: a failed read keeps the old geometry, and the old triangle data
    // is freed only once no geometry refers to it any more.
    OdeTriMesh loaded;
    if (!ReadCollisionMeshFile(path, &loaded))
        return false;
    // A wrapping transform lets go of the old geometry before it is destroyed.
    COdeCollideGeomTransform* wrapper = nullptr;
    if (collideObject && collideObject->GetKind() == ODE_COLLIDE_TRANSFORM &&
        static_cast<COdeCollideGeomTransform*>(collideObject)->GetGeom() == mesh)
        wrapper = static_cast<COdeCollideGeomTransform*>(collideObject);
    // A mesh that had no geometry yet takes the entity's bits now.
    const bool hadGeom = mesh->GetGeom() != nullptr;
    const unsigned category = hadGeom ? mesh->GetCategoryBits() : CATEGORY_BITS;
    const unsigned collide = hadGeom ? mesh->GetCollideBits() : COLLIDE_BITS;
    COdeCollideSpace* space = mesh->GetSpace();
    // A new geometry is made at the origin.
    vector3 position;
    quaternion orientation;
    if (hadGeom)
    {
        mesh->GetPosition(position);
        mesh->GetQuaternion(orientation);
    }
    if (wrapper)
        wrapper->SetGeom(nullptr);
    mesh->COdeCollideObject::Destroy();
    if (!CopyTriangles(loaded, *mesh->GetTriMesh()) || !mesh->CreateTriMeshGeom())
        return false;
    mesh->SetCategoryBits(category);
    mesh->SetCollideBits(collide);
    if (hadGeom)
    {
        mesh->SetPosition(position);
        mesh->SetQuaternion(orientation);
    }
    if (mesh == collideObject)
        PlaceCollideObject();
    if (space)
        space->Add(mesh);
    if (wrapper)
        wrapper->SetGeom(mesh);
    return true;
}

void CSVEntity::SetYawRange(float min, float max)
{
    yawMin = ClampAngle(min);
    yawMax = ClampAngle(max);
}

void CSVEntity::SetPitchRange(float min, float max)
{
    pitchMin = ClampAngle(min);
    pitchMax = ClampAngle(max);
}

void CSVEntity::SetRollRange(float min, float max)
{
    rollMin = ClampAngle(min);
    rollMax = ClampAngle(max);
}

void CSVEntity::Run(bool flag)
{
    running = flag;
    if (flag)
    {
        moveSpeedScale = runMultiplier;
        turnSpeedScale = runAffectsTurnSpeed ? runMultiplier : 1.0f;
    }
    else
    {
        moveSpeedScale = 1.0f;
        turnSpeedScale = 1.0f;
    }
}

void CSVEntity::Jump(bool flag)
{
    if (jumping)
        return;
    jumpStart = GetWorldPosition();
    jumping = flag;
}

void CSVEntity::ExecMovement(float t)
{
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    rotation.ToYawPitchRoll(yaw, pitch, roll, true, false);
    const vector3 angles(pitch, yaw, roll);
    AnglesToDirVectors(&angles, &forward, &second, &up);
    stepTime = t;
    dBodyID b = body ? body->body : nullptr;

    if (execMovement && b)
    {
        vector3 force;
        if (moveForward)
            force += forward * forwardAcceleration;
        if (moveBackward)
            force -= forward * forwardAcceleration;
        // With a body, left pushes against the second vector.
        if (moveLeft)
            force -= second * strafeAcceleration;
        if (moveRight)
            force += second * strafeAcceleration;
        if (moveUp)
            force += up * verticalAcceleration;
        if (moveDown)
            force -= up * verticalAcceleration;
        if (jumping)
        {
            const dReal* p = dBodyGetPosition(b);
            if (float(p[1]) - jumpStart.y > jumpHeight)
                jumping = false;
            else
                force += up * forwardAcceleration;
        }
        dBodyAddForce(b, force.x, force.y, force.z);
    }
    else if (execMovement && (moveForward || moveBackward || moveLeft || moveRight || moveUp ||
                              moveDown || jumping))
    {
        const vector3 from = GetParent() ? GetRootPosition() : position;
        vector3 p = from;
        const float s = moveSpeedScale * t;
        if (moveForward)
            p += forward * (maxMoveSpeed * s);
        if (moveBackward)
            p -= forward * (maxMoveSpeed * s);
        // Without a body, left displaces along the second vector.
        if (moveLeft)
            p += second * (maxStrafeSpeed * s);
        if (moveRight)
            p -= second * (maxStrafeSpeed * s);
        if (moveUp)
            p += up * (maxVerticalSpeed * s);
        if (moveDown)
            p -= up * (maxVerticalSpeed * s);
        if (jumping)
        {
            if (from.y - jumpStart.y > jumpHeight)
                jumping = false;
            else
                p += up * (maxJumpSpeed * t);
        }
        SetPosition(p);
    }

    if (execTurning && b)
    {
        const float a = angularAcceleration;
        vector3 torque;
        if (yawLeft)
            torque.y += a;
        if (yawRight)
            torque.y -= a;
        if (pitchUp)
            torque.x += a;
        if (pitchDown)
            torque.x -= a;
        if (rollLeft)
            torque.z -= a;
        if (rollRight)
            torque.z += a;
        dBodyAddTorque(b, torque.x, torque.y, torque.z);
    }
    else if (execTurning && (yawLeft || yawRight || pitchUp || pitchDown || rollLeft || rollRight))
    {
        const float step = turnSpeedScale * maxTurnSpeed * t * MATH_DEG2RAD;
        auto turn = [this](float angle, const vector3& axis)
        {
            quaternion q;
            q.FromAngleAxis(angle, axis);
            SetOrientation(q * rotation);
        };
        if (yawLeft)
            turn(step, vector3(0.0f, 1.0f, 0.0f));
        if (yawRight)
            turn(-step, vector3(0.0f, 1.0f, 0.0f));
        if (pitchUp)
            turn(step, rotation.RotateVector(vector3(1.0f, 0.0f, 0.0f)));
        if (pitchDown)
            turn(-step, rotation.RotateVector(vector3(1.0f, 0.0f, 0.0f)));
        if (rollLeft)
            turn(-step, rotation.RotateVector(vector3(0.0f, 0.0f, 1.0f)));
        if (rollRight)
            turn(step, rotation.RotateVector(vector3(0.0f, 0.0f, 1.0f)));
    }
    // Moved or turned without a body, the collision object comes along before the pass.
    if (!b && (execMovement || execTurning))
        PlaceCollideObject();
}
