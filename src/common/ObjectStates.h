// CObjectStates: the state of one object (the game, a player, an entity) for one
// frame, as up to 255 numbered fields. Each field is a CStoreBuffer that the scripts
// fill with typed values, little-endian as Archive stores them; only the scripts know
// the types. The network code sends a field only when it differs from the same field
// of the frame the peer acknowledged (FieldsEqual), and the receiver reads the fields
// back by number.
//
// Field numbers 1..MAX_FIELD are valid; slot 0 exists but no call accepts the number 0
// (a coded state ends at a 0 byte), so it is never used. Every call with another number
// does nothing and reports false or -1. Writing does not mark a field used: producers
// call UseState first. Clear touches only the slots up to the highest used, and keeps
// every slot's storage, so a steady game allocates nothing per frame.
//
// Slot record, per slot 0..255:
//   used     bool        flagged by UseState since the last Clear
//   buffer   CStoreBuffer the field's bytes (length = bytes written, readPos = next read)
#pragma once

#include "common/List.h"
#include "common/StoreBuffer.h"

#include <cstdint>

class String;

class CObjectStates : public CNode
{
public:
    static constexpr int MAX_FIELD = 255;
    static constexpr int SLOT_COUNT = MAX_FIELD + 1;

    struct Slot
    {
        bool used = false;
        CStoreBuffer buffer;
    };

    CObjectStates() = default;
    CObjectStates(const CObjectStates&) = delete;
    CObjectStates& operator=(const CObjectStates&) = delete;
    // Scripts may hold the server's records: their boxes read as null once it is freed.
    virtual ~CObjectStates();

    static bool IsValidField(int n) { return n >= 1 && n <= MAX_FIELD; }

    void Clear();
    // Marks the field used and raises the highest used number; returns n.
    int UseState(int n);

    bool WriteByte(int n, uint8_t value);
    bool WriteShort(int n, int16_t value);
    bool WriteLong(int n, int32_t value);
    bool WriteFloat(int n, float value);
    bool WriteString(int n, const char* text);
    bool WriteString(int n, const String& text);
    // Appends what `other` holds from its read position on (advancing it).
    bool WriteBuffer(int n, CStoreBuffer* other);

    // The next value of the field; -1 (-1.0) for an invalid number or when too few
    // bytes remain, the read position then unchanged. A stored -1 reads the same.
    int ReadByte(int n);
    int ReadChar(int n);
    int ReadShort(int n);
    int ReadLong(int n);
    float ReadFloat(int n);
    // The next text of the field (CStoreBuffer::ReadString); false for an invalid number.
    bool ReadString(int n, String& text);

    // The rule of the network delta: equal used flags, lengths and bytes; read
    // positions and capacities do not count. False for an invalid number.
    static bool FieldsEqual(const CObjectStates& a, const CObjectStates& b, int n);

    // Null for an invalid number.
    const Slot* GetSlot(int n) const { return IsValidField(n) ? &slots[n] : nullptr; }
    CStoreBuffer* GetBuffer(int n) { return IsValidField(n) ? &slots[n].buffer : nullptr; }
    bool IsUsed(int n) const { return IsValidField(n) && slots[n].used; }
    int GetHighestUsed() const { return highestUsed; }

    // The object the states describe; compared, never dereferenced.
    void* owner = nullptr;
    int highestUsed = -1;

private:
    Slot slots[SLOT_COUNT];
};
