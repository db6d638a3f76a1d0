// CResource: a named, reference-counted asset that loads itself from its path (textures
// of every kind, fonts, sounds, music, GPU programs, models, object resources, light maps).
//
// Ownership: the resource manager creates every resource, lists it in the list of its
// kind and deletes it; a user holds a pointer and one reference, gives the reference back
// through the manager's release of the kind and clears its own pointer. Light maps are the
// exception: the world that creates them deletes them through the manager.
//
// The load contract every kind follows: Load returns false at once when HasPath is false,
// otherwise it first calls its own Unload (so Load doubles as reload), then reads or
// builds, sets `loaded` and returns true; a failure returns false with `loaded` clear.
// Unload frees what Load made; the resource stays listed and can be loaded again.
#pragma once

#include "common/HashTable.h"

#include <cstdint>

// The key a resource name is hashed and compared by: lower case, "/" as "\". Writes at
// most NAME_SIZE bytes; false (and an empty key) for a name that does not fit.
bool FoldResourceName(const char* name, char* key);

class CResource : public CHashNode
{
public:
    // 63 characters of name and 255 of path, each with its terminator.
    static constexpr int NAME_SIZE = 64;
    static constexpr int PATH_SIZE = 256;

    CResource();
    CResource(const CResource&) = delete;
    CResource& operator=(const CResource&) = delete;

    virtual bool IsLoaded() const { return loaded != 0; }
    virtual bool Load() = 0;
    virtual void Unload() = 0;
    // A resource still linked leaves its bucket and list first.
    virtual ~CResource();

    // Null means the empty text. A text longer than the field is refused (false) and the
    // field keeps its old value: a cut name would name another file. The hash link is
    // named by the folded key, so the kind's table finds the name however it is spelt.
    bool SetName(const char* text);
    bool SetPath(const char* text);
    bool HasPath() const { return path[0] != '\0'; }
    const char* GetName() const { return name; }
    const char* GetPath() const { return path; }

    // Unique within the manager, from 1; 0 for light maps.
    int32_t id = 0;
    int32_t refCount = 0;
    // Only shared resources are found by the loaders' lookups.
    uint8_t shared = 1;
    // When set, the release that brings the count to 0 unloads and deletes the resource.
    uint8_t unloadWhenUnreferenced = 1;
    char name[NAME_SIZE] = {};
    char path[PATH_SIZE] = {};
    uint8_t loaded = 0;
};
