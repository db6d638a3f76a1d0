/*
 * Gives scripts control of the client's entities and of the player camera. Entity calls resolve an
 * index through g_Client on each use and keep no pointer, so a missing client or entity turns a
 * call into a no-op or an answer of 0 or false. Velocities need a CCLEntity, while the other
 * entity calls work on the base type. The XYZ variants pack their numbers into a vector and
 * forward to the pointer variants, which hold the checks.
 */
#include "bindings/ClientEntityPackage.h"

#include "client/CLEntity.h"
#include "client/CLWorld.h"
#include "client/Client.h"
#include "common/Camera.h"
#include "shared/vector.h"
#include "world/Entity.h"

namespace
{
// The client's entity at the index; these functions never reach the editor's world.
CEntity* ClientEntity(int index)
{
    return g_Client ? g_Client->GetEntity(index) : nullptr;
}

// The cast passes null through, so one test in the caller covers no client, no entity and an
// entity of another kind.
CCLEntity* ClientCLEntity(int index)
{
    return dynamic_cast<CCLEntity*>(ClientEntity(index));
}

CCamera* PlayerCamera()
{
    // The player camera is asked for only when the client has a world.
    return g_Client && g_Client->GetWorld() ? g_Client->GetPlayerCamera() : nullptr;
}

// Pi divided by 180.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
} // namespace

int lCL_EntCreate(int index, const char* className)
{
    if (!g_Client || !className)
        return 0;
    return g_Client->lEntCreate(index, className);
}

void lCL_EntDestroy(int index)
{
    if (g_Client)
        g_Client->EntDestroy(index);
}

bool lCL_EntInsertIntoWorld(int index)
{
    return g_Client && g_Client->EntInsertIntoWorld(index);
}

bool lCL_EntSetPos(int index, const vector3* position)
{
    CEntity* entity = ClientEntity(index);
    if (!entity || !position)
        return false;
    entity->SetPosition(*position);
    return true;
}

bool lCL_EntSetPosXYZ(int index, float x, float y, float z)
{
    const vector3 position(x, y, z);
    return lCL_EntSetPos(index, &position);
}

bool lCL_EntSetRot(int index, const vector3* degrees)
{
    CEntity* entity = ClientEntity(index);
    if (!entity || !degrees)
        return false;
    entity->SetRotationDegrees(*degrees);
    return true;
}

bool lCL_EntSetRotXYZ(int index, float x, float y, float z)
{
    const vector3 degrees(x, y, z);
    return lCL_EntSetRot(index, &degrees);
}

bool lCL_EntSetLinearVel(int index, const vector3* velocity)
{
    CCLEntity* entity = ClientCLEntity(index);
    if (!entity || !velocity)
        return false;
    // Stored on the entity as given; the position is not touched here.
    entity->linearVelocity = *velocity;
    return true;
}

bool lCL_EntSetLinearVelXYZ(int index, float x, float y, float z)
{
    const vector3 velocity(x, y, z);
    return lCL_EntSetLinearVel(index, &velocity);
}

bool lCL_EntSetAngularVel(int index, const vector3* velocity)
{
    CCLEntity* entity = ClientCLEntity(index);
    if (!entity || !velocity)
        return false;
    entity->angularVelocity = *velocity;
    return true;
}

bool lCL_EntSetAngularVelXYZ(int index, float x, float y, float z)
{
    const vector3 velocity(x, y, z);
    return lCL_EntSetAngularVel(index, &velocity);
}

void lCL_EntEnable(int index, bool on)
{
    if (CEntity* entity = ClientEntity(index))
        entity->SetEnabled(on);
}

void lCL_EntPause(int index, bool on)
{
    if (CEntity* entity = ClientEntity(index))
        entity->PauseAttachedObjects(on);
}

int lCL_EntGetObjectId(int index)
{
    CEntity* entity = ClientEntity(index);
    return entity ? entity->GetID() : 0;
}

bool lCL_EntScheduleEvent(int index, int eventId, float delay)
{
    CEntity* entity = ClientEntity(index);
    // The event is stored with an absolute time: at game time 12.5 a delay of 2 gives 14.5. A
    // non-null entity implies g_Client is set, so it is used untested.
    return entity && entity->ScheduleEvent(eventId, g_Client->GetGameTime() + delay);
}

void lCL_EntCancelEvent(int index, int eventId)
{
    if (CEntity* entity = ClientEntity(index))
        entity->CancelEvent(eventId);
}

void lCL_CamSetPos(const vector3* position)
{
    CCamera* camera = PlayerCamera();
    if (camera && position)
        camera->SetPosition(*position);
}

// From (0, 0, 1): about X by the first angle, then Y by the second, then Z by the third.
void lCL_CamSetRot(const vector3* degrees)
{
    CCamera* camera = PlayerCamera();
    if (!camera || !degrees)
        return;
    // With (0, 180, 0) the vector turns to about (0, 0, -1). With (0, 0, 45) it stays (0, 0, 1),
    // since a turn about Z does not move it, so the third angle matters only after the first two
    // have tilted the vector.
    vector3 direction(0.0f, 0.0f, 1.0f);
    direction.rotateX(degrees->x * DEGREES_TO_RADIANS);
    direction.rotateY(degrees->y * DEGREES_TO_RADIANS);
    direction.rotateZ(degrees->z * DEGREES_TO_RADIANS);
    direction.normalize();
    camera->SetDirection(direction);
}

void lCL_CamSetDir(vector3* direction)
{
    CCamera* camera = PlayerCamera();
    if (!camera || !direction)
        return;
    // Normalizes the caller's own vector in place, so the caller sees the changed value
    // afterwards.
    direction->normalize();
    camera->SetDirection(*direction);
}

void lCL_CamRestoreToDefault()
{
    // Undoes a switch made by lCL_EntAttCameraActivate.
    if (g_Client && g_Client->GetWorld())
        g_Client->GetWorld()->activeCamera = g_Client->GetWorld()->defaultCamera;
}
