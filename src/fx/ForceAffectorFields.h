// The fields the force kinds of the particle affectors and of the FX object affectors
// have in common (linear force, orbit point and line, vortex): the same record bytes
// after each base record and the same property entries. Templates over the affector,
// which keeps the fields under the same names.
#pragma once

#include "fx/ParticleAffectorIO.h"

namespace forcefields
{
// Linear force: ForceVector (3), ForceApply (int32).
template <class A> bool LoadLinearForce(CStoreBuffer* b, A& a)
{
    return particles::ReadVec3(b, a.forceVector) && b->ReadLong(a.forceApply);
}

template <class A> bool SaveLinearForce(CStoreBuffer* b, const A& a)
{
    return particles::WriteVec3(b, a.forceVector) && b->WriteLong(a.forceApply);
}

template <class A> void SetLinearForceProperties(CObjectProperties* list, const char* group, A& a)
{
    particles::TakeVec3(list, group, "ForceVector", a.forceVector);
    if (particles::Modified(list, group, "ForceApply"))
        a.forceApply = list->GetValEnumI(group, "ForceApply");
}

// Orbit point: Center (3), Magnitude, Epsilon, MaxRadius; the orbit line adds Axis (3).
template <class A> bool LoadOrbit(CStoreBuffer* b, A& a)
{
    return particles::ReadVec3(b, a.center) && b->ReadFloat(a.magnitude) &&
           b->ReadFloat(a.epsilon) && b->ReadFloat(a.maxRadius);
}

template <class A> bool SaveOrbit(CStoreBuffer* b, const A& a)
{
    return particles::WriteVec3(b, a.center) && b->WriteFloat(a.magnitude) &&
           b->WriteFloat(a.epsilon) && b->WriteFloat(a.maxRadius);
}

template <class A> void AddOrbitProperties(CObjectProperties* list, const char* group, const A& a)
{
    list->AddVec3(group, "Center", a.center, PROPERTY_ARCHIVE);
    list->AddF(group, "Magnitude", a.magnitude, PROPERTY_ARCHIVE);
    list->AddF(group, "MaxRadius", a.maxRadius, PROPERTY_ARCHIVE);
    list->AddF(group, "Epsilon", a.epsilon, PROPERTY_ARCHIVE);
}

template <class A> void SetOrbitProperties(CObjectProperties* list, const char* group, A& a)
{
    particles::TakeVec3(list, group, "Center", a.center);
    particles::TakeFloat(list, group, "Magnitude", a.magnitude);
    particles::TakeFloat(list, group, "MaxRadius", a.maxRadius);
    particles::TakeFloat(list, group, "Epsilon", a.epsilon);
}

// The orbit line's axis is normalised by the property (a loaded one is used as stored).
template <class A> void SetOrbitAxisProperty(CObjectProperties* list, const char* group, A& a)
{
    if (particles::Modified(list, group, "Axis"))
        a.axis = particles::Normalized(list->GetValVec3(group, "Axis"));
}

// Vortex: Center (3), Axis (3), Magnitude, Epsilon, MaxRadius.
template <class A> bool LoadVortex(CStoreBuffer* b, A& a)
{
    return particles::ReadVec3(b, a.center) && particles::ReadVec3(b, a.axis) &&
           b->ReadFloat(a.magnitude) && b->ReadFloat(a.epsilon) && b->ReadFloat(a.maxRadius);
}

template <class A> bool SaveVortex(CStoreBuffer* b, const A& a)
{
    return particles::WriteVec3(b, a.center) && particles::WriteVec3(b, a.axis) &&
           b->WriteFloat(a.magnitude) && b->WriteFloat(a.epsilon) && b->WriteFloat(a.maxRadius);
}

template <class A> void AddVortexProperties(CObjectProperties* list, const char* group, const A& a)
{
    list->AddVec3(group, "Center", a.center, PROPERTY_ARCHIVE);
    list->AddVec3(group, "Axis", a.axis, PROPERTY_ARCHIVE);
    list->AddF(group, "Magnitude", a.magnitude, PROPERTY_ARCHIVE);
    list->AddF(group, "MaxRadius", a.maxRadius, PROPERTY_ARCHIVE);
    list->AddF(group, "Epsilon", a.epsilon, PROPERTY_ARCHIVE);
}

template <class A> void SetVortexProperties(CObjectProperties* list, const char* group, A& a)
{
    particles::TakeVec3(list, group, "Center", a.center);
    particles::TakeVec3(list, group, "Axis", a.axis);
    particles::TakeFloat(list, group, "Magnitude", a.magnitude);
    particles::TakeFloat(list, group, "MaxRadius", a.maxRadius);
    particles::TakeFloat(list, group, "Epsilon", a.epsilon);
}
} // namespace forcefields
