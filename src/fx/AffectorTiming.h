// The switch that turns an affector on and off over time (start delay, random duration,
// random repeat delay), the same for the particle affectors and the FX object
// affectors: its step, its record floats and its property entries; the particle
// emitters' switch draws its countdowns and stores its floats the same way. Templates
// over the owner, which keeps the timing fields under the same names; the two
// countdowns, named differently by each, are passed in.
#pragma once

#include "common/StoreBuffer.h"
#include "fx/Particle.h"
#include "fx/ParticleAffectorIO.h"
#include "world/ObjectProperties.h"

namespace affectortiming
{
// Draws the countdown of the current state: the duration while on, else the repeat delay.
template <class A> void RestartPhase(const A& a, bool on, float& durationLeft, float& repeatLeft)
{
    if (on)
        durationLeft = particles::RandomBetween(a.durationMin, a.durationMax);
    else
        repeatLeft = particles::RandomBetween(a.repeatDelayMax, a.repeatDelayMin);
}

template <class A> void Step(A& a, float dt, float& durationLeft, float& repeatLeft)
{
    if (a.enabled)
    {
        if (a.durationMax == 0.0f)
            return;
        durationLeft -= dt;
        if (durationLeft <= 0.0f)
            a.SetEnabled(false);
        return;
    }
    if (a.startCountdown != 0.0f)
    {
        a.startCountdown -= dt;
        if (a.startCountdown <= 0.0f)
        {
            a.SetEnabled(true);
            a.startCountdown = 0.0f;
        }
    }
    else if (a.repeatDelayMax != 0.0f)
    {
        repeatLeft -= dt;
        if (repeatLeft <= 0.0f)
            a.SetEnabled(true);
    }
}

// StartTime, DurationMin, DurationMax, duration left, RepeatDelayMin, RepeatDelayMax,
// repeat delay left.
template <class A> bool Read(CStoreBuffer* b, A& a, float& durationLeft, float& repeatLeft)
{
    return b->ReadFloat(a.startTime) && b->ReadFloat(a.durationMin) &&
           b->ReadFloat(a.durationMax) && b->ReadFloat(durationLeft) &&
           b->ReadFloat(a.repeatDelayMin) && b->ReadFloat(a.repeatDelayMax) &&
           b->ReadFloat(repeatLeft);
}

template <class A>
bool Write(CStoreBuffer* b, const A& a, const float& durationLeft, const float& repeatLeft)
{
    return b->WriteFloat(a.startTime) && b->WriteFloat(a.durationMin) &&
           b->WriteFloat(a.durationMax) && b->WriteFloat(durationLeft) &&
           b->WriteFloat(a.repeatDelayMin) && b->WriteFloat(a.repeatDelayMax) &&
           b->WriteFloat(repeatLeft);
}

template <class A> void AddProperties(CObjectProperties* list, const char* group, const A& a)
{
    list->AddF(group, "StartTime", a.startTime, PROPERTY_ARCHIVE);
    list->AddF(group, "DurationMin", a.durationMin, PROPERTY_ARCHIVE);
    list->AddF(group, "DurationMax", a.durationMax, PROPERTY_ARCHIVE);
    list->AddF(group, "RepeatDelayMin", a.repeatDelayMin, PROPERTY_ARCHIVE);
    list->AddF(group, "RepeatDelayMax", a.repeatDelayMax, PROPERTY_ARCHIVE);
}

template <class A> void SetProperties(CObjectProperties* list, const char* group, A& a)
{
    using particles::Modified;
    if (Modified(list, group, "StartTime"))
        a.SetStartTime(list->GetValF(group, "StartTime"));
    if (Modified(list, group, "DurationMin"))
        a.SetDurationMin(list->GetValF(group, "DurationMin"));
    if (Modified(list, group, "DurationMax"))
        a.SetDurationMax(list->GetValF(group, "DurationMax"));
    if (Modified(list, group, "RepeatDelayMin"))
        a.SetRepeatDelayMin(list->GetValF(group, "RepeatDelayMin"));
    if (Modified(list, group, "RepeatDelayMax"))
        a.SetRepeatDelayMax(list->GetValF(group, "RepeatDelayMax"));
}
} // namespace affectortiming
