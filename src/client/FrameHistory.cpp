/*
 * Keeps parsed frames in a fixed ring whose head moves backwards, so the place counted from head
 * is the frame's age. Each frame pairs a pool of state sets with a table from entity id to set,
 * and the two must be emptied together.
 */
#include "client/FrameHistory.h"

CObjectStates* CClientFrame::AllocStates(int id)
{
    if (id < 1 || id > MAX_INDEX)
        return nullptr;
    if (static_cast<int>(byIndex.size()) <= id)
        byIndex.resize(size_t(id) + 1, nullptr);
    if (byIndex[id])
        return byIndex[id];
    // When no set can be made the table entry stays null, so a later call for the id tries again.
    CObjectStates* states = objects.AllocStates(nullptr);
    byIndex[id] = states;
    return states;
}

void CClientFrame::Reset()
{
    objects.Reset(true);
    // The sets have just gone back, so the old pointers must not stay; the table keeps its size
    // for the next frame.
    byIndex.assign(byIndex.size(), nullptr);
    number = -1;
}

void CClientFrame::DeleteAll()
{
    objects.DeleteAll();
    objects.frameStates.Clear();
    byIndex.clear();
    number = -1;
}

void CFrameHistory::Init()
{
    for (CClientFrame& frame : ring)
        frame.Reset();
    head = 0;
}

CClientFrame& CFrameHistory::Rotate()
{
    // Adding FRAME_HISTORY - 1 steps back by one without going negative: head 0 becomes 15, and
    // the former newest, at (15 + 1) % 16 = 0, is now place 1.
    head = (head + FRAME_HISTORY - 1) % FRAME_HISTORY;
    ring[head].Reset();
    return ring[head];
}

CClientFrame* CFrameHistory::GetAt(int n)
{
    if (n < 0 || n >= FRAME_HISTORY)
        return nullptr;
    return &ring[(head + n) % FRAME_HISTORY];
}

CClientFrame* CFrameHistory::Find(int number, int limit)
{
    // Reset frames carry -1, so refusing numbers below 1 keeps an empty frame from being found.
    if (number < 1)
        return nullptr;
    if (limit > FRAME_HISTORY)
        limit = FRAME_HISTORY;
    for (int n = 0; n < limit; ++n)
    {
        CClientFrame& frame = ring[(head + n) % FRAME_HISTORY];
        if (frame.number == number)
            return &frame;
    }
    return nullptr;
}

void CFrameHistory::Free()
{
    for (CClientFrame& frame : ring)
        frame.DeleteAll();
    head = 0;
}
