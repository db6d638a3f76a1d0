// CCLEntity: an entity of the client's world. The game scripts make one for each entity
// the server announces and for the client's own (ids 6001 to 8000). It carries two
// velocities for the scripts and any number of named sounds: each sound node owns one
// audio source of the audio device and gives it back when the entity is reset. Pooled
// like every entity (the client-entity pool); the world that holds it frees it.
#pragma once

#include "common/HashTable.h"
#include "shared/vector.h"
#include "world/Entity.h"

class CAudioSource;

class CCLEntity : public CEntity
{
public:
    static constexpr int SOUND_BUCKETS = 16;

    // One attached sound: its name (the hash node's) and the source it owns.
    struct SoundNode : public CHashNode
    {
        CAudioSource* source = nullptr;
    };

    CCLEntity();
    ~CCLEntity() override;

    // A new source playing the file for this entity under the name; its id, or 0 when
    // the name holds a source with a sound loaded or the source cannot be made.
    int AttachSound(const char* file, const char* name);
    // The newest sound node of that name, or null.
    SoundNode* FindSound(const char* name) const;
    int GetSoundCount() const { return sounds.GetCount(); }
    // Every sound released; then the entity part. The velocities keep their values.
    void Reset() override;
    void ReleaseSounds();

    vector3 linearVelocity{0.0f, 0.0f, 0.0f};
    vector3 angularVelocity{0.0f, 0.0f, 0.0f};
    CHashList sounds{SOUND_BUCKETS};
};

// The client-entity pool's factory; the client installs it.
CWorldObject* MakeClientEntity();
