#include "world/World.h"

#include "common/Messages.h"
#include "world/Path.h"
#include "world/WorldObject.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <strings.h>

CWorld::~CWorld()
{
    // The owner clears the world first; paths left over are still the world's.
    for (int i = 0; i < paths.GetLength(); ++i)
        delete static_cast<CPath*>(paths.Get(i));
}

void CWorld::Tick(float dt)
{
    lastTimeStep = dt;
    time += dt;
}

void CWorld::Clear()
{
    idCounter = 0;
    while (paths.GetLength() > 0)
        DestroyPath(static_cast<CPath*>(paths.Get(0)));
    paths.Resize(0);
}

void CWorld::ResetTime()
{
    time = 0.0f;
}

bool CWorld::LinkObject(CWorldObject* object, bool relink)
{
    if (!object)
        return false;
    if (object->linked)
    {
        if (!relink)
            return RelinkObject(object, false);
        UnlinkObject(object);
    }
    switch (object->type)
    {
    case WorldObj_Path:
    case WorldObj_Camera:
        break;
    default:
        return false;
    }
    object->linked = 1;
    object->lastPlacedPosition = object->GetWorldPosition();
    return true;
}

bool CWorld::UnlinkObject(CWorldObject* object)
{
    if (!object)
        return false;
    switch (object->type)
    {
    case WorldObj_Path:
    case WorldObj_Camera:
        break;
    default:
        return false;
    }
    object->linked = 0;
    return true;
}

bool CWorld::RelinkObject(CWorldObject* object, bool force)
{
    if (!object)
        return false;
    if (!object->linked)
        return LinkObject(object, false);
    vector3 p = object->GetWorldPosition();
    const vector3& last = object->lastPlacedPosition;
    if (!force && std::fabs(p.x - last.x) <= RELINK_THRESHOLD &&
        std::fabs(p.y - last.y) <= RELINK_THRESHOLD && std::fabs(p.z - last.z) <= RELINK_THRESHOLD)
        return true;
    switch (object->type)
    {
    case WorldObj_Path:
    case WorldObj_Camera:
        break;
    default:
        return false;
    }
    object->lastPlacedPosition = p;
    return true;
}

CPath* CWorld::CreatePath(const char* name, bool newId)
{
    auto* path = new (std::nothrow) CPath;
    if (!path || !paths.Put(paths.GetLength(), path))
    {
        delete path;
        FatalError(FATAL_OUT_OF_MEMORY, "..\\world\\World", __LINE__);
        return nullptr;
    }
    path->SetName(name);
    path->world = this;
    path->CreatePickHandle();
    if (newId)
        path->id = NewID();
    path->resetFlag = 0;
    return path;
}

void CWorld::DestroyPath(CPath* path)
{
    for (int i = 0; i < paths.GetLength(); ++i)
    {
        if (paths.Get(i) != path)
            continue;
        UnlinkObject(path);
        path->Reset();
        delete path;
        int last = paths.GetLength() - 1;
        paths.Put(i, paths.Get(last));
        paths.Remove(last, 1);
        return;
    }
}

CPath* CWorld::FindPath(const char* name) const
{
    if (!name)
        return nullptr;
    for (int i = 0; i < paths.GetLength(); ++i)
    {
        auto* path = static_cast<CPath*>(paths.Get(i));
        if (strcasecmp(path->name, name) == 0)
            return path;
    }
    return nullptr;
}

CPath* CWorld::FindPathByID(int pathId) const
{
    for (int i = 0; i < paths.GetLength(); ++i)
    {
        auto* path = static_cast<CPath*>(paths.Get(i));
        if (path->id == pathId)
            return path;
    }
    return nullptr;
}

CPath* CWorld::GetPath(int index) const
{
    return static_cast<CPath*>(paths.Get(index));
}

void CWorld::MakePathName(char* out) const
{
    std::snprintf(out, NAME_SIZE, "path%i", idCounter);
}
