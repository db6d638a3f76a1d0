#include "fx/ParticleAffector.h"

#include "common/BoundObjects.h"
#include "common/StoreBuffer.h"
#include "fx/AffectorTiming.h"
#include "fx/ParticleSystem.h"
#include "world/ObjectProperties.h"

using particles::Modified;
using particles::Random01;
using particles::RandomBetween;
using particles::TakeFloat;

namespace
{
const char* const OBJECT = "Object";
const char* const AFFECTOR = "Affector";
const char* const FADER = "Color Fader";
const char* const SIZE = "ParticleSize Adjust";
const char* const TARGET = "Target";
const char* const ROTATION = "Rotation";

} // namespace

// ---- CParticleAffector

CParticleAffector::~CParticleAffector()
{
    ForgetBoundObject(this, sizeof(CParticleAffector));
}

void CParticleAffector::RestartPhase()
{
    affectortiming::RestartPhase(*this, enabled != 0, durationCountdown, repeatCountdown);
}

void CParticleAffector::SetEnabled(bool on)
{
    enabled = on ? 1 : 0;
    RestartPhase();
}

void CParticleAffector::SetStartTime(float t)
{
    SetEnabled(t == 0.0f);
    startTime = t;
    startCountdown = t;
}

void CParticleAffector::SetDurationRange(float lo, float hi)
{
    durationMin = lo;
    durationMax = hi;
    RestartPhase();
}

void CParticleAffector::SetDuration(float t)
{
    SetDurationRange(t, t);
    RestartPhase();
}

void CParticleAffector::SetDurationMin(float t)
{
    durationMin = t;
    RestartPhase();
}

void CParticleAffector::SetDurationMax(float t)
{
    durationMax = t;
    RestartPhase();
}

void CParticleAffector::Affect(CParticleSystem* system, float dt)
{
    if (system)
        systemPosition = system->GetWorldPosition();
    stepTime = dt;
    affectortiming::Step(*this, dt, durationCountdown, repeatCountdown);
}

bool CParticleAffector::Load(CStoreBuffer* b)
{
    if (!b->ReadString(name, NAME_SIZE - 1) || !b->ReadByte(hiddenEd) ||
        !affectortiming::Read(b, *this, durationCountdown, repeatCountdown))
        return false;
    RestartPhase();
    return true;
}

bool CParticleAffector::Save(CStoreBuffer* b)
{
    return b->WriteString(name) && b->WriteByte(hiddenEd) &&
           affectortiming::Write(b, *this, durationCountdown, repeatCountdown);
}

void CParticleAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    list->AddB(OBJECT, "bHiddenEd", hiddenEd != 0, PROPERTY_ARCHIVE);
    affectortiming::AddProperties(list, AFFECTOR, *this);
}

void CParticleAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    if (Modified(list, OBJECT, "bHiddenEd"))
        hiddenEd = list->GetValB(OBJECT, "bHiddenEd") ? 1 : 0;
    affectortiming::SetProperties(list, AFFECTOR, *this);
}

// ---- CColorFaderAffector

void CColorFaderAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled || !system)
        return;
    AffectRange(system->GetParticles(), system->GetParticles() + system->GetLiveCount(), dt);
}

bool CColorFaderAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && b->ReadFloat(rAdjust) && b->ReadFloat(gAdjust) &&
           b->ReadFloat(bAdjust) && b->ReadFloat(aAdjust);
}

bool CColorFaderAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && b->WriteFloat(rAdjust) && b->WriteFloat(gAdjust) &&
           b->WriteFloat(bAdjust) && b->WriteFloat(aAdjust);
}

void CColorFaderAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    list->AddF(FADER, "R adjust", rAdjust, PROPERTY_ARCHIVE);
    list->AddF(FADER, "G adjust", gAdjust, PROPERTY_ARCHIVE);
    list->AddF(FADER, "B adjust", bAdjust, PROPERTY_ARCHIVE);
    list->AddF(FADER, "A adjust", aAdjust, PROPERTY_ARCHIVE);
}

void CColorFaderAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    TakeFloat(list, FADER, "R adjust", rAdjust);
    TakeFloat(list, FADER, "G adjust", gAdjust);
    TakeFloat(list, FADER, "B adjust", bAdjust);
    TakeFloat(list, FADER, "A adjust", aAdjust);
}

// ---- CParticleSizeAffector

void CParticleSizeAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled || !system)
        return;
    AffectRange(system->GetParticles(), system->GetParticles() + system->GetLiveCount(), dt);
}

bool CParticleSizeAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && b->ReadFloat(adjust) && b->ReadFloat(minSize) &&
           b->ReadFloat(maxSize);
}

bool CParticleSizeAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && b->WriteFloat(adjust) && b->WriteFloat(minSize) &&
           b->WriteFloat(maxSize);
}

void CParticleSizeAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    list->AddF(SIZE, "Adjust", adjust, PROPERTY_ARCHIVE);
    list->AddF(SIZE, "MinSize", minSize, PROPERTY_ARCHIVE);
    list->AddF(SIZE, "MaxSize", maxSize, PROPERTY_ARCHIVE);
}

void CParticleSizeAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    TakeFloat(list, SIZE, "Adjust", adjust);
    TakeFloat(list, SIZE, "MinSize", minSize);
    TakeFloat(list, SIZE, "MaxSize", maxSize);
}

// ---- CTargetColorAffector

void CTargetColorAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled || !system)
        return;
    AffectRange(system->GetParticles(), system->GetParticles() + system->GetLiveCount(), dt);
}

bool CTargetColorAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && b->ReadFloat(color.r) && b->ReadFloat(color.g) &&
           b->ReadFloat(color.b) && b->ReadFloat(color.a) && b->ReadFloat(scale);
}

bool CTargetColorAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && b->WriteFloat(color.r) && b->WriteFloat(color.g) &&
           b->WriteFloat(color.b) && b->WriteFloat(color.a) && b->WriteFloat(scale);
}

void CTargetColorAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    list->AddColor(TARGET, "Color", color, PROPERTY_ARCHIVE);
    list->AddF(TARGET, "Scale", scale, PROPERTY_ARCHIVE);
}

void CTargetColorAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    if (Modified(list, TARGET, "Color"))
        color = list->GetValColor(TARGET, "Color");
    TakeFloat(list, TARGET, "Scale", scale);
}

// ---- CParticleRotationAffector

void CParticleRotationAffector::InitParticle(CParticle& particle)
{
    particle.angle = rangeStart + (rangeEnd - rangeStart) * Random01();
    particle.rotationSpeed = speedRangeStart + (speedRangeEnd - speedRangeStart) * Random01();
}

void CParticleRotationAffector::Affect(CParticleSystem* system, float dt)
{
    CParticleAffector::Affect(system, dt);
    if (!enabled || !system)
        return;
    AffectRange(system->GetParticles(), system->GetParticles() + system->GetLiveCount(), dt);
}

bool CParticleRotationAffector::Load(CStoreBuffer* b)
{
    return CParticleAffector::Load(b) && b->ReadFloat(speedRangeStart) &&
           b->ReadFloat(speedRangeEnd) && b->ReadFloat(rangeStart) && b->ReadFloat(rangeEnd);
}

bool CParticleRotationAffector::Save(CStoreBuffer* b)
{
    return CParticleAffector::Save(b) && b->WriteFloat(speedRangeStart) &&
           b->WriteFloat(speedRangeEnd) && b->WriteFloat(rangeStart) && b->WriteFloat(rangeEnd);
}

void CParticleRotationAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::GetProperties(list);
    list->AddF(ROTATION, "SpeedRangeStart", speedRangeStart, PROPERTY_ARCHIVE);
    list->AddF(ROTATION, "SpeedRangeEnd", speedRangeEnd, PROPERTY_ARCHIVE);
    list->AddF(ROTATION, "RangeStart", rangeStart, PROPERTY_ARCHIVE);
    list->AddF(ROTATION, "RangeEnd", rangeEnd, PROPERTY_ARCHIVE);
}

void CParticleRotationAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CParticleAffector::SetProperties(list);
    TakeFloat(list, ROTATION, "SpeedRangeStart", speedRangeStart);
    TakeFloat(list, ROTATION, "SpeedRangeEnd", speedRangeEnd);
    TakeFloat(list, ROTATION, "RangeStart", rangeStart);
    TakeFloat(list, ROTATION, "RangeEnd", rangeEnd);
}
