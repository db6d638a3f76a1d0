/*
 * Hands out pooled state sets in order: entries below usedCount are this frame's, the others are
 * spare. Resetting only sets the count to 0, so pointers kept from the previous frame soon refer
 * to reused sets.
 */
#include "common/FrameObjects.h"

#include "common/Messages.h"

#include <new>

CFrameObjects::~CFrameObjects()
{
    DeleteAll();
}

CObjectStates* CFrameObjects::AllocStates(void* owner)
{
    if (usedCount == pool.GetCount())
    {
        CObjectStates* states = new (std::nothrow) CObjectStates;
        if (!states || !pool.Push(states))
        {
            // The set never entered the pool, so nothing else would free it; deleting null is
            // harmless.
            delete states;
            FatalError(FATAL_OUT_OF_MEMORY, "FrameObjects", 52);
            return nullptr;
        }
    }
    CObjectStates* states = pool[usedCount++];
    states->owner = owner;
    states->Clear();
    return states;
}

CObjectStates* CFrameObjects::FindStates(void* owner) const
{
    for (int i = 0; i < usedCount; ++i)
        if (pool[i]->owner == owner)
            return pool[i];
    return nullptr;
}

void CFrameObjects::Reset(bool alsoFrameStates)
{
    usedCount = 0;
    if (alsoFrameStates)
        frameStates.Clear();
}

void CFrameObjects::DeleteAll()
{
    for (int i = 0; i < pool.GetCount(); ++i)
        delete pool[i];
    pool.Free();
    usedCount = 0;
}
