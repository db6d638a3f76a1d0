// CFrameObjects: one frame's snapshot of object states: a pool of CObjectStates, one
// per object in the frame, and one state set of the frame's own (the game state).
// The owner (a frame history of the client or the server) keeps the frame and, each
// frame, calls Reset and then AllocStates once per object. Pooled sets and their field
// storage survive resets and are cleared when handed out again, so the pool grows by
// one set at a time to the largest frame and never shrinks until DeleteAll. The frame
// owns its pooled sets.
#pragma once

#include "common/List.h"
#include "common/ObjectStates.h"
#include "shared/dynarray.h"

class CFrameObjects : public CNode
{
public:
    CFrameObjects() = default;
    CFrameObjects(const CFrameObjects&) = delete;
    CFrameObjects& operator=(const CFrameObjects&) = delete;
    virtual ~CFrameObjects();

    // The next pooled set (created when every pooled set is in use), cleared, with its
    // owner; null (after the out-of-memory fatal error) when it cannot be created.
    CObjectStates* AllocStates(void* owner);
    // The first set in use whose owner is the argument, or null.
    CObjectStates* FindStates(void* owner) const;
    // Hands every pooled set back (they stay in the pool); with the flag the frame's
    // own set is cleared too.
    void Reset(bool alsoFrameStates);
    void DeleteAll();

    int GetUsedCount() const { return usedCount; }
    int GetPoolCount() const { return pool.GetCount(); }
    // The n-th set in use, or null.
    CObjectStates* GetStatesAt(int index) const
    {
        return index >= 0 && index < usedCount ? pool[index] : nullptr;
    }

    dynarray<CObjectStates*> pool{1.0f};
    int usedCount = 0;
    CObjectStates frameStates;
};
