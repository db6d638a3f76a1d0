// What the FX object affector kinds share in their records, properties and loops.
#pragma once

#include "fx/ParticleAffectorIO.h"
#include "shared/vector.h"

class CFXStageObject;

namespace fxaffectors
{
// The record and property helpers are the particle affectors' own.
using particles::Modified;
using particles::ReadVec3;
using particles::TakeFloat;
using particles::TakeVec3;
using particles::WriteVec3;
// An enumeration property of the entries with the value chosen.
void AddChoice(CObjectProperties* list, const char* group, const char* name,
               const char* const* entries, int count, int value);
// P: the stage object's offset plus its world object's world position.
vector3 ObjectPosition(CFXStageObject* object);
// Whether the per-object loop of most kinds visits it: a world object that is on, and
// the object does not ignore affectors.
bool Acts(const CFXStageObject* object);
} // namespace fxaffectors
