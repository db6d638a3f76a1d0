// The editor's entities by entity id (the 1-based slot of the map world's entity table)
// and the path test. Ids from sv_maxclients + 1 to 6000 are the editor's to hand out;
// the ids below are the players'.
#include "editor/Editor.h"

#include "common/Camera.h"
#include "editor/EditorEntity.h"
#include "editor/WorldEditor.h"
#include "shared/mathlib.h"
#include "world/Path.h"

#include <cstdio>

// Null without a map world or without an entity for the id. The methods below lean on this: once
// it has returned an entity, they use GetMapWorld() without testing it again.
CEntity* CEditor::MapEntity(int id) const
{
    CWorldEditor* w = GetMapWorld();
    return w ? w->GetEntityByIndex(id) : nullptr;
}

int CEditor::ObjGetType() const
{
    const CWorldObject* o = GetSelectedObject();
    return o ? o->GetType() : 0;
}

// 0 stands for no entity selected, which cannot clash with a real id because ids start at 1.
int CEditor::ObjEntityGetId() const
{
    const CWorldObject* o = GetSelectedObject();
    return o && o->GetType() == WorldObj_Entity ? static_cast<const CEntity*>(o)->entityIndex : 0;
}

// Returns the new entity's id, or 0 when no entity could be made or no id is free. Class, id and
// slot are set before the entity is linked, so it enters the world complete.
int CEditor::EntCreate(const char* className)
{
    CWorldEditor* w = GetMapWorld();
    if (!w || !className)
        return 0;
    char name[CWorldObject::NAME_SIZE];
    w->MakeEntityName(name);
    CEntity* entity = w->CreateEntity(name, true);
    if (!entity)
        return 0;
    const int id = w->FindFreeEntityId();
    if (id == 0)
    {
        // No slot to put it in: it must not stay in the world's entity list unslotted.
        w->DestroyEntity(entity);
        return 0;
    }
    entity->SetClassName(className);
    entity->entityIndex = id;
    // Ids count from 1 and slots from 0, so the entity with id 33 goes into slot 32.
    w->SetEntitySlot(id - 1, entity);
    w->LinkRenderableObject(entity);
    if (mapOpen)
        SelectObject(entity);
    return id;
}

void CEditor::EntDestroy(int id)
{
    CEntity* entity = MapEntity(id);
    if (!entity)
        return;
    // Dropped before the entity is destroyed, as the selection would otherwise go on pointing at
    // it.
    if (GetSelectedObject() == entity)
        selection = nullptr;
    GetMapWorld()->DestroyEntityByIndex(id);
}

// False both when the id has no entity and when the world does not link it.
bool CEditor::EntInsertIntoWorld(int id)
{
    CEntity* entity = MapEntity(id);
    return entity && GetMapWorld()->LinkObject(entity, false);
}

void CEditor::EntSetClientServerType(int id, int type)
{
    if (CEntity* entity = MapEntity(id))
        entity->clsvType = type;
}

void CEditor::EntSetPos(int id, const vector3* position)
{
    CEntity* entity = MapEntity(id);
    if (!entity || !position)
        return;
    entity->SetPosition(*position);
    // The relink follows the move so that the world's links match the new position.
    GetMapWorld()->RelinkObject(entity, false);
}

bool CEditor::EntGetPos(int id, vector3* out) const
{
    CEntity* entity = MapEntity(id);
    if (!entity || !out)
        return false;
    entity->GetRootPosition(*out);
    return true;
}

void CEditor::EntSetRot(int id, const vector3* degrees)
{
    CEntity* entity = MapEntity(id);
    if (entity && degrees)
        entity->SetRotationDegrees(*degrees);
}

bool CEditor::EntGetRot(int id, vector3* out) const
{
    CEntity* entity = MapEntity(id);
    if (!entity || !out)
        return false;
    // The angles come from where the rotated +z axis points. A turn about that axis itself leaves
    // the direction unchanged and so does not show in the result.
    DirectionToAngles(entity->rotation.RotateVector(vector3(0.0f, 0.0f, 1.0f)), *out);
    return true;
}

// Works as a switch: a call during a running test ends it. Starting needs a selected path with at
// least two points; otherwise nothing happens.
void CEditor::PathTest()
{
    if (pathTestRunning)
    {
        StopPathTest();
        return;
    }
    CWorldObject* o = GetSelectedObject();
    CWorldEditor* w = GetActiveWorld();
    if (!w || !o || o->GetType() != WorldObj_Path || static_cast<CPath*>(o)->GetPointCount() < 2)
        return;
    pathTestCamera = w->CreateCamera("PathTest");
    if (!pathTestCamera)
        return;
    w->activeCamera = pathTestCamera;
    // The world is remembered because another one may be active by the time StopPathTest has to
    // remove the camera.
    pathTestWorld = w;
    pathTestTime = 0.0f;
    pathTestRunning = true;
}

// Moves the test camera one step on and returns it; null tells RunFrame to keep the camera it had.
// Each call adds dt to the path time, so it has to be called once per frame.
CCamera* CEditor::StepPathTest(float dt)
{
    if (!pathTestRunning || !pathTestCamera || (editMode != 1 && editMode != 3))
        return nullptr;
    CWorldObject* o = GetSelectedObject();
    // If the selection is no longer a path, the test goes on with the camera where it was and the
    // time standing still.
    if (!o || o->GetType() != WorldObj_Path)
        return pathTestCamera;
    auto* path = static_cast<CPath*>(o);
    pathTestTime += dt;
    const vector3 at = path->GetPosition(pathTestTime);
    const quaternion turn = path->GetRotation(pathTestTime);
    // The path's positions are relative to its root, so the root position is added each step.
    pathTestCamera->SetPosition(path->GetRootPosition() + at);
    pathTestCamera->SetDirection(turn.RotateVector(vector3(0.0f, 0.0f, -1.0f)));
    return pathTestCamera;
}

void CEditor::StopPathTest()
{
    if (!pathTestRunning)
        return;
    pathTestRunning = false;
    CWorldEditor* w = pathTestWorld;
    // The camera is looked up by name and compared, so it is destroyed only if the world still has
    // this very one. The default camera takes over first, so activeCamera never points at a
    // destroyed camera.
    if (w && pathTestCamera && w->FindCamera("PathTest") == pathTestCamera)
    {
        w->activeCamera = w->defaultCamera;
        w->DestroyCamera(pathTestCamera);
    }
    pathTestCamera = nullptr;
    pathTestWorld = nullptr;
}

// Like the other setters by id, this does nothing when the id has no entity.
void CEditor::EntSetEdDrawType(int id, int drawType)
{
    if (CEntity* entity = MapEntity(id))
        entity->SetEdDrawType(drawType);
}

void CEditor::EntSetEdDrawColor(int id, const color4* color)
{
    CEntity* entity = MapEntity(id);
    if (entity && color)
        entity->edDrawColor = *color;
}

void CEditor::EntSetEdDrawSize(int id, float size)
{
    if (CEntity* entity = MapEntity(id))
        entity->SetEdDrawSize(size);
}

void CEditor::EntSetEdDrawResourceName(int id, const char* name)
{
    CEntity* entity = MapEntity(id);
    if (entity && name)
        entity->SetEdDrawResourceName(name);
}

void CEditor::EntSetTagName(int id, const char* name)
{
    // Only the editor's entities carry labels.
    auto* entity = dynamic_cast<CEditorEntity*>(MapEntity(id));
    if (entity && name)
        entity->SetTagName(name);
}

void CEditor::EntSetEventName(int id, const char* name)
{
    // The cast gives null for an empty slot and for an entity of another class, so both are passed
    // over.
    auto* entity = dynamic_cast<CEditorEntity*>(MapEntity(id));
    if (entity && name)
        entity->SetEventName(name);
}
