// Record and property helpers the affector kinds of the force and shape files share:
// vectors as two or three little-endian floats, and the reads of a property list that apply a
// value only when the list marks it modified.
#pragma once

#include "common/StoreBuffer.h"
#include "shared/vector.h"
#include "world/ObjectProperties.h"

namespace particles
{
inline bool ReadVec3(CStoreBuffer* b, vector3& v)
{
    return b->ReadFloat(v.x) && b->ReadFloat(v.y) && b->ReadFloat(v.z);
}

inline bool WriteVec3(CStoreBuffer* b, const vector3& v)
{
    return b->WriteFloat(v.x) && b->WriteFloat(v.y) && b->WriteFloat(v.z);
}

inline bool ReadVec2(CStoreBuffer* b, vector2& v)
{
    return b->ReadFloat(v.x) && b->ReadFloat(v.y);
}

inline bool WriteVec2(CStoreBuffer* b, const vector2& v)
{
    return b->WriteFloat(v.x) && b->WriteFloat(v.y);
}

inline bool Modified(const CObjectProperties* list, const char* group, const char* name)
{
    return list->IsValid(group, name) && list->IsModified(group, name);
}

inline void TakeFloat(const CObjectProperties* list, const char* group, const char* name,
                      float& out)
{
    if (Modified(list, group, name))
        out = list->GetValF(group, name);
}

inline void TakeVec3(const CObjectProperties* list, const char* group, const char* name,
                     vector3& out)
{
    if (Modified(list, group, name))
        out = list->GetValVec3(group, name);
}

// Each component divided by s (not multiplied by 1/s, which rounds differently).
inline vector3 Divided(const vector3& v, float s)
{
    return vector3(v.x / s, v.y / s, v.z / s);
}

// A vector of unit length; one of 0.001 or shorter becomes (0, 1, 0).
inline vector3 Normalized(vector3 v)
{
    v.normalize();
    return v;
}
} // namespace particles
