// The client's frames: the last FRAME_HISTORY frames the client parsed, newest first,
// each numbered with the server's frame number, and the baseline (every entity's state
// as it was created or recycled). A frame names its base by number; the client looks
// the base up by that number, never by its place in the history, since over UDP frames
// are lost and a place counts only the frames that arrived. Sets are keyed by entity id
// (1..MAX_INDEX) through a table. Client only; main thread.
#pragma once

#include "common/FrameObjects.h"

#include <vector>

class CClientFrame
{
public:
    static constexpr int MAX_INDEX = 8000;

    CClientFrame() = default;
    CClientFrame(const CClientFrame&) = delete;
    CClientFrame& operator=(const CClientFrame&) = delete;

    // The frame's set for the id, created empty when it has none; null for an id outside
    // 1..MAX_INDEX or when no set can be made.
    CObjectStates* AllocStates(int id);
    CObjectStates* FindStates(int id) const
    {
        return id >= 1 && id < static_cast<int>(byIndex.size()) ? byIndex[id] : nullptr;
    }
    CObjectStates& GameStates() { return objects.frameStates; }
    // Every set goes back to the pool and the game state is emptied; number -1.
    void Reset();
    void DeleteAll();
    int UsedCount() const { return objects.GetUsedCount(); }

    // The server's frame number; -1 for none.
    int number = -1;

private:
    CFrameObjects objects;
    std::vector<CObjectStates*> byIndex;
};

class CFrameHistory
{
public:
    static constexpr int FRAME_HISTORY = 16;

    // Every frame reset (numbers -1), the newest at place 0.
    void Init();
    // The oldest frame is reset and becomes the newest (place 0).
    CClientFrame& Rotate();
    // The frame at place n (0 the newest); null outside 0..FRAME_HISTORY-1.
    CClientFrame* GetAt(int n);
    // The frame with that number among places 0..limit-1; null for a number below 1
    // or when none has it.
    CClientFrame* Find(int number, int limit = FRAME_HISTORY);
    void Free();

private:
    CClientFrame ring[FRAME_HISTORY];
    int head = 0;
};
