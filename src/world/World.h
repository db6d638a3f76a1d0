// CWorld: the container of a loaded map's objects. This is its beginning: the object-id
// counter, the world time, the paths it owns, and the linking of the kinds it places
// without sectors (paths and camera objects). The sectors, entities and the other kinds
// join it with the world container and its map files.
//
// Ownership: the world owns every object it lists; destroying an object through the
// world unlinks it, Resets it and deletes it. The owner (a map handler) creates the
// world, Clears it and deletes it. Engine thread only.
#pragma once

#include "common/PointerArray.h"

#include <cstdint>

class CPath;
class CWorldObject;

// World kinds.
enum
{
    WORLD_EDITOR = 0,
    WORLD_SERVER = 1,
    WORLD_CLIENT = 2,
};

class CWorld
{
public:
    // Objects placed within this distance on each axis of their last place stay.
    static constexpr float RELINK_THRESHOLD = 5.0f;
    static constexpr int NAME_SIZE = 48;

    CWorld() = default;
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;
    virtual ~CWorld();

    virtual void Tick(float dt);
    virtual bool Init() { return true; }
    // Destroys every path; the id counter becomes 0.
    virtual void Clear();
    virtual void ResetTime();

    virtual bool LinkObject(CWorldObject* object, bool relink);
    virtual bool UnlinkObject(CWorldObject* object);
    virtual bool RelinkObject(CWorldObject* object, bool force);

    // Null when memory runs out; with newId the counter is incremented and given.
    CPath* CreatePath(const char* name, bool newId);
    // Unlinks, Resets and deletes a listed path; the last path takes its place.
    void DestroyPath(CPath* path);
    CPath* FindPath(const char* name) const;
    CPath* FindPathByID(int id) const;
    CPath* GetPath(int index) const;
    int GetPathCount() const { return paths.GetLength(); }
    // "path" and the counter's current value, into a buffer of NAME_SIZE.
    void MakePathName(char* out) const;

    int NewID() { return ++idCounter; }
    float GetTime() const { return time; }
    int GetKind() const { return kind; }

    CPointerArray paths;
    float time = 0.0f;
    float lastTimeStep = 0.0f;
    int32_t kind = WORLD_EDITOR;
    int32_t idCounter = 0;
};
