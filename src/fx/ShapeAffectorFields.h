// The fields the bounce and sink kinds of the particle affectors and of the FX object
// affectors have in common: the same record bytes after each base record, the same
// property entries and the same reflection. Templates over the affector, which keeps
// the fields under the same names and the same setters.
#pragma once

#include "fx/ParticleAffectorIO.h"

namespace shapefields
{
// Bounce: Position (3), Friction, Resilience, Cutoff; the setters recompute the derived
// factors.
template <class A> bool LoadBounce(CStoreBuffer* b, A& a)
{
    if (!particles::ReadVec3(b, a.position) || !b->ReadFloat(a.friction) ||
        !b->ReadFloat(a.resilience) || !b->ReadFloat(a.cutoff))
        return false;
    a.SetFriction(a.friction);
    a.SetCutoff(a.cutoff);
    return true;
}

template <class A> bool SaveBounce(CStoreBuffer* b, const A& a)
{
    return particles::WriteVec3(b, a.position) && b->WriteFloat(a.friction) &&
           b->WriteFloat(a.resilience) && b->WriteFloat(a.cutoff);
}

template <class A> void AddBounceProperties(CObjectProperties* list, const char* group, const A& a)
{
    list->AddF(group, "Friction", a.friction, PROPERTY_ARCHIVE);
    list->AddF(group, "Resilience", a.resilience, PROPERTY_ARCHIVE);
    list->AddF(group, "Cutoff", a.cutoff, PROPERTY_ARCHIVE);
    list->AddVec3(group, "Position", a.position, PROPERTY_ARCHIVE);
}

template <class A> void SetBounceProperties(CObjectProperties* list, const char* group, A& a)
{
    using particles::Modified;
    if (Modified(list, group, "Friction"))
        a.SetFriction(list->GetValF(group, "Friction"));
    if (Modified(list, group, "Resilience"))
        a.SetResilience(list->GetValF(group, "Resilience"));
    if (Modified(list, group, "Cutoff"))
        a.SetCutoff(list->GetValF(group, "Cutoff"));
    if (Modified(list, group, "Position"))
        a.SetPosition(list->GetValVec3(group, "Position"));
}

// Splits the velocity at the unit normal n into its normal and tangent parts; slow
// tangents keep their whole speed: friction acts only above the cutoff.
template <class A> void Reflect(const A& a, vector3& velocity, const vector3& n)
{
    const vector3 q = n * DotProduct(velocity, n);
    const vector3 t = velocity - q;
    if (t.len_squared() <= a.cutoffSq)
        velocity = t - q * a.resilience;
    else
        velocity = t * a.oneMinusFriction - q * a.resilience;
}

// The sinks' sides, about the anchor (Position plus the owner's world position). On the
// plane, a box face or the sphere counts as inside.
inline bool InsidePlane(const vector3& at, const vector3& anchor, const vector3& direction)
{
    return DotProduct(direction, at) - DotProduct(direction, anchor) >= 0.0f;
}

// size: the full edge lengths.
inline bool InsideBox(const vector3& at, const vector3& anchor, const vector3& size)
{
    const vector3 lo = anchor - size * 0.5f;
    const vector3 hi = anchor + size * 0.5f;
    return lo.x <= at.x && at.x <= hi.x && lo.y <= at.y && at.y <= hi.y && lo.z <= at.z &&
           at.z <= hi.z;
}

inline bool InsideSphere(const vector3& at, const vector3& anchor, float radius)
{
    return (at - anchor).len_squared() <= radius * radius;
}

// Sink: Position (3), KillInside (byte).
template <class A> bool LoadSink(CStoreBuffer* b, A& a)
{
    return particles::ReadVec3(b, a.position) && b->ReadByte(a.killInside);
}

template <class A> bool SaveSink(CStoreBuffer* b, const A& a)
{
    return particles::WriteVec3(b, a.position) && b->WriteByte(a.killInside);
}

template <class A> void AddSinkProperties(CObjectProperties* list, const char* group, const A& a)
{
    list->AddB(group, "bKillInside", a.killInside != 0, PROPERTY_ARCHIVE);
    list->AddVec3(group, "Position", a.position, PROPERTY_ARCHIVE);
}

template <class A> void SetSinkProperties(CObjectProperties* list, const char* group, A& a)
{
    using particles::Modified;
    if (Modified(list, group, "bKillInside"))
        a.SetKillInside(list->GetValB(group, "bKillInside"));
    if (Modified(list, group, "Position"))
        a.SetPosition(list->GetValVec3(group, "Position"));
}

// The rectangle kinds' RectSize: width, depth.
template <class A> void SetRectSizeProperty(CObjectProperties* list, const char* group, A& a)
{
    if (particles::Modified(list, group, "RectSize"))
    {
        const vector2 size = list->GetValVec2(group, "RectSize");
        a.SetRectSize(size.x, size.y);
    }
}
} // namespace shapefields
