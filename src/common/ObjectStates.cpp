/*
 * Stores, reads back and compares the numbered byte fields of one record. The typed writes and
 * reads check the field number, then leave the work to that slot's buffer, so values come back in
 * the order they went in. Nothing here records a value's type, so a reader must repeat the
 * writer's sequence of calls.
 */
#include "common/ObjectStates.h"

#include "common/BoundObjects.h"
#include "common/String.h"

#include <cstring>

CObjectStates::~CObjectStates()
{
    // A destructor's body runs before its members are destroyed, so the slots still exist while
    // the object's whole address range is given up.
    ForgetBoundObject(this, sizeof(CObjectStates));
}

// The loop stops at the highest field marked by UseState: after UseState(3) and a write to field
// 7, slots 0 to 3 are reset and slot 7 keeps its bytes.
void CObjectStates::Clear()
{
    for (int n = 0; n <= highestUsed && n < SLOT_COUNT; ++n)
    {
        slots[n].used = false;
        slots[n].buffer.length = 0;
        slots[n].buffer.readPos = 0;
    }
    highestUsed = -1;
}

// An invalid number also comes back as n, so the result does not tell whether a field was marked.
int CObjectStates::UseState(int n)
{
    if (!IsValidField(n))
        return n;
    slots[n].used = true;
    if (highestUsed < n)
        highestUsed = n;
    return n;
}

bool CObjectStates::WriteByte(int n, uint8_t value)
{
    return IsValidField(n) && slots[n].buffer.WriteByte(value);
}

bool CObjectStates::WriteShort(int n, int16_t value)
{
    return IsValidField(n) && slots[n].buffer.WriteShort(value);
}

bool CObjectStates::WriteLong(int n, int32_t value)
{
    return IsValidField(n) && slots[n].buffer.WriteLong(value);
}

bool CObjectStates::WriteFloat(int n, float value)
{
    return IsValidField(n) && slots[n].buffer.WriteFloat(value);
}

bool CObjectStates::WriteString(int n, const char* text)
{
    return IsValidField(n) && slots[n].buffer.WriteString(text);
}

bool CObjectStates::WriteString(int n, const String& text)
{
    return IsValidField(n) && slots[n].buffer.WriteString(text);
}

bool CObjectStates::WriteBuffer(int n, CStoreBuffer* other)
{
    return IsValidField(n) && other && slots[n].buffer.WriteBuffer(other);
}

int CObjectStates::ReadByte(int n)
{
    uint8_t value = 0;
    if (!IsValidField(n) || !slots[n].buffer.ReadByte(value))
        return -1;
    return value;
}

// Reads the same single byte as ReadByte but sign-extends it: a stored 0xFF is 255 there and -1
// here.
int CObjectStates::ReadChar(int n)
{
    uint8_t value = 0;
    if (!IsValidField(n) || !slots[n].buffer.ReadByte(value))
        return -1;
    return int8_t(value);
}

int CObjectStates::ReadShort(int n)
{
    int16_t value = 0;
    if (!IsValidField(n) || !slots[n].buffer.ReadShort(value))
        return -1;
    return value;
}

int CObjectStates::ReadLong(int n)
{
    int32_t value = 0;
    if (!IsValidField(n) || !slots[n].buffer.ReadLong(value))
        return -1;
    return value;
}

float CObjectStates::ReadFloat(int n)
{
    float value = 0.0f;
    if (!IsValidField(n) || !slots[n].buffer.ReadFloat(value))
        return -1.0f;
    return value;
}

bool CObjectStates::ReadString(int n, String& text)
{
    return IsValidField(n) && slots[n].buffer.ReadString(text);
}

bool CObjectStates::FieldsEqual(const CObjectStates& a, const CObjectStates& b, int n)
{
    if (!IsValidField(n))
        return false;
    const Slot& x = a.slots[n];
    const Slot& y = b.slots[n];
    if (x.used != y.used || x.buffer.length != y.buffer.length)
        return false;
    // Two empty fields are equal without a look at their data pointers, since memcmp needs valid
    // pointers even for a length of 0.
    return x.buffer.length == 0 || std::memcmp(x.buffer.data, y.buffer.data, x.buffer.length) == 0;
}
