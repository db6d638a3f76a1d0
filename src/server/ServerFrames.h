// The server's frames: numbered snapshots of state sets (the game's own and one per
// entity), the last FRAME_HISTORY of them, the baseline that new clients and newly seen
// entities are told from, and the coding of a state set against the one of the frame a
// client acknowledged. The server owns one CServerFrames; the frame messages themselves
// are written by CServer (ServerFrames.cpp). Server tick only.
//
// Coded state: for each field f from 1 up to the new set's highest used field (never
// above 255) that is used in the new set and differs from the base set's field f (not
// used there, another length or other bytes): the byte f, then the field's bytes raw.
// Then the byte 0. A field used only in the base is not written; the client keeps it.
//
// Frame messages, in the order a frame is written (little-endian):
//   12  int32 frame number, int32 base frame number or -1             unreliable
//   13  coded game state                                              unreliable
//   14  coded player state (a lone end byte when the player has none)  unreliable
//   10  int16 count, count x int32 index of a destroyed entity         reliable
//   15  int16 entity index, coded entity state (one per entity)       unreliable
//   16  end of the entity states                                      unreliable
//    9  int32 entity index, string class name, coded baseline state   reliable
//   11  int32 entity index, coded baseline state (recycled entity)    reliable
//   17  int16 length, length bytes of script data for this client     unreliable
// 14, 15 and 16 are left out while the server shares its state with the client of its
// own process (the local-state flag); 10, 9, 11 and 17 only when there is something.
#pragma once

#include "common/FrameObjects.h"

#include <cstdint>
#include <vector>

class CSVEntity;
class NetworkMessage;
struct OdeCollidePair;

constexpr int FRAME_HISTORY = 16;
// A client's acknowledged frame is a base only while it is at most this many frames
// behind the newest; an older one costs a full state.
constexpr int MAX_BASE_AGE = FRAME_HISTORY - 1;

// One snapshot. Sets are keyed by entity index and found through a table, never by
// searching the pool nor by an entity's address (pooled entities reuse addresses).
class CServerFrame
{
public:
    // Indexes 1..MAX_INDEX have sets (the world's entity table).
    static constexpr int MAX_INDEX = 8000;

    CServerFrame() = default;
    CServerFrame(const CServerFrame&) = delete;
    CServerFrame& operator=(const CServerFrame&) = delete;

    // The frame's set for the index, created empty when it has none; null for an index
    // outside 1..MAX_INDEX or when no set can be made.
    CObjectStates* AllocStates(int index);
    // The frame's set for the index, or null.
    CObjectStates* FindStates(int index) const
    {
        return index >= 1 && index < static_cast<int>(byIndex.size()) ? byIndex[index] : nullptr;
    }
    CObjectStates& GameStates() { return objects.frameStates; }
    const CObjectStates& GameStates() const { return objects.frameStates; }
    // Hands every set back to the pool and empties the game state; number -1.
    void Reset();
    int UsedCount() const { return objects.GetUsedCount(); }

    // The frame counter when this frame was made; -1 for none.
    int number = -1;

private:
    CFrameObjects objects;
    std::vector<CObjectStates*> byIndex;
};

class CServerFrames
{
public:
    // Takes the oldest frame off the end, resets it, numbers it and puts it first.
    CServerFrame& NewFrame(int number);
    CServerFrame& Newest() { return ring[head]; }
    // The frame `age` places behind the newest; null outside 0..MAX_BASE_AGE.
    CServerFrame* Behind(int age);
    // The base frame for a client that acknowledged `acknowledged` while the counter is
    // `counter`: null (base number -1) when it acknowledged nothing (0 or less), is more
    // than MAX_BASE_AGE frames behind, is ahead of the counter (left over from an earlier
    // map), or the frame at that place has another number.
    CServerFrame* FindBase(int acknowledged, int counter);
    // A map starts: every frame and the baseline are reset.
    void ResetAll();

    CServerFrame baseline;

private:
    CServerFrame ring[FRAME_HISTORY];
    int head = 0;
};

// The entity messages (15) of one SendFrames pass coded against one base frame. Every
// client whose frame has that base gets the same bytes for an entity, so each message
// is coded once a pass instead of once a client. Emptied at the start of each pass.
class CCodedEntityCache
{
public:
    // Forgets every message; the cache now serves frames of this base number.
    void Begin(int baseNumber);
    // The stored message of the index, or null.
    const uint8_t* Find(int index, int& length) const
    {
        if (index < 0 || index >= static_cast<int>(offsets.size()) || offsets[index] < 0)
            return nullptr;
        length = lengths[index];
        return bytes.data() + offsets[index];
    }
    void Store(int index, const uint8_t* data, int length);

    // -2 while unused in this pass.
    int baseNumber = -2;

private:
    std::vector<uint8_t> bytes;
    std::vector<int32_t> offsets;
    std::vector<int32_t> lengths;
    std::vector<int32_t> stored;
};

// Appends the coded state of `states` against `base` (null: against an empty set);
// false when the message ran out of room (it then holds part of the state).
bool WriteStatesDelta(NetworkMessage& message, const CObjectStates& states,
                      const CObjectStates* base);
