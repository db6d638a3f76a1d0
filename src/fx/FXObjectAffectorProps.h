// What the FX object affector kinds share in their records, properties and loops.
#pragma once

#include "shared/vector.h"

class CFXStageObject;
class CObjectProperties;
class CStoreBuffer;

namespace fxaffectors
{
bool Modified(const CObjectProperties* list, const char* group, const char* name);
void TakeFloat(const CObjectProperties* list, const char* group, const char* name, float& out);
void TakeVec3(const CObjectProperties* list, const char* group, const char* name, vector3& out);
// An enumeration property of the entries with the value chosen.
void AddChoice(CObjectProperties* list, const char* group, const char* name,
               const char* const* entries, int count, int value);
bool ReadVec3(CStoreBuffer* b, vector3& v);
bool WriteVec3(CStoreBuffer* b, const vector3& v);
// P: the stage object's offset plus its world object's world position.
vector3 ObjectPosition(CFXStageObject* object);
// Whether the per-object loop of most kinds visits it: a world object that is on, and
// the object does not ignore affectors.
bool Acts(const CFXStageObject* object);
} // namespace fxaffectors
