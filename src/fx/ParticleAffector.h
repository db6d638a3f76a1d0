// CParticleAffector: the base of the kinds a particle system runs over its particles
// every sub-step. Owned by one system. The base keeps the kind number, a name, the
// editor's hide flag and a switch that turns the affector on and off over time (a start
// delay, a random active duration, a random repeat delay); each kind's Affect runs the
// base's timing step first and acts only while enabled.
//
// Base record (little-endian): name (zero-terminated, at most 47 characters), bHiddenEd
// (byte), StartTime, DurationMin, DurationMax, duration countdown, RepeatDelayMin,
// RepeatDelayMax, repeat countdown (floats); each kind's fields follow.
//
// The kinds here change how particles look:
//   CColorFaderAffector (0)        RAdjust, GAdjust, BAdjust, AAdjust
//   CParticleSizeAffector (11)     Adjust, MinSize, MaxSize
//   CTargetColorAffector (24)      Color r, g, b, a, Scale
//   CParticleRotationAffector (26) SpeedRangeStart, SpeedRangeEnd, RangeStart, RangeEnd
#pragma once

#include "common/List.h"
#include "fx/Particle.h"

#include <algorithm>
#include <cstdint>

class CObjectProperties;
class CParticleSystem;
class CStoreBuffer;

// The kind numbers of files and scripts; forces and motion are in
// ParticleForceAffectors.h, the avoid, bounce and sink shapes in ParticleShapeAffectors.h.
enum
{
    PAFFECTOR_COLOR_FADER = 0,
    PAFFECTOR_LINEAR_FORCE = 1,
    PAFFECTOR_PLANE_SINK = 2,
    PAFFECTOR_BOX_SINK = 3,
    PAFFECTOR_SPHERE_SINK = 4,
    PAFFECTOR_PLANE_BOUNCE = 5,
    PAFFECTOR_RECTANGLE_BOUNCE = 6,
    PAFFECTOR_SPHERE_BOUNCE = 7,
    PAFFECTOR_PLANE_AVOID = 8,
    PAFFECTOR_RECTANGLE_AVOID = 9,
    PAFFECTOR_SPHERE_AVOID = 10,
    PAFFECTOR_PARTICLE_SIZE = 11,
    PAFFECTOR_ORBIT_POINT = 12,
    PAFFECTOR_ORBIT_LINE = 13,
    PAFFECTOR_SPEED_LIMIT = 14,
    PAFFECTOR_VORTEX = 15,
    PAFFECTOR_FOLLOW_PARTICLE = 16,
    PAFFECTOR_PARTICLE_GRAVITATE = 17,
    PAFFECTOR_MATCH_VELOCITY = 18,
    PAFFECTOR_RANDOM_DISPLACE = 19,
    PAFFECTOR_RANDOM_ACCEL = 20,
    PAFFECTOR_RANDOM_VELOCITY = 21,
    PAFFECTOR_JET = 22,
    PAFFECTOR_TARGET_VELOCITY = 23,
    PAFFECTOR_TARGET_COLOR = 24,
    PAFFECTOR_DAMP_VELOCITY = 25,
    PAFFECTOR_ROTATION = 26,
    PAFFECTOR_PARTICLE_SPEED = 27,
    PAFFECTOR_EXPLOSION = 28,
    PAFFECTOR_KIND_COUNT = 29,
};

class CParticleAffector : public CNode
{
public:
    static constexpr int NAME_SIZE = 48;

    CParticleAffector() = default;
    CParticleAffector(const CParticleAffector&) = delete;
    CParticleAffector& operator=(const CParticleAffector&) = delete;

    // The timing step; every kind calls it first.
    virtual void Affect(CParticleSystem* system, float dt);
    virtual void InitParticle(CParticle&) {}
    virtual bool Load(CStoreBuffer* buffer);
    virtual bool Save(CStoreBuffer* buffer);
    // GetProperties appends; SetProperties applies only modified entries.
    virtual void GetProperties(CObjectProperties* list);
    virtual void SetProperties(CObjectProperties* list);
    virtual void SetEnabled(bool on);
    virtual bool IsEnabled() const { return enabled != 0; }
    virtual void SetStartTime(float t);
    virtual float GetStartTime() const { return startTime; }
    virtual void SetDurationRange(float lo, float hi);
    virtual void SetDuration(float t);
    virtual float GetDurationMin() const { return durationMin; }
    virtual void SetDurationMin(float t);
    virtual void SetDurationMax(float t);
    virtual float GetDuration() const { return durationMin; }
    virtual float GetDurationMax() const { return durationMax; }
    virtual void SetRepeatDelayRange(float lo, float hi)
    {
        repeatDelayMin = lo;
        repeatDelayMax = hi;
    }
    virtual void SetRepeatDelay(float t) { repeatDelayMin = repeatDelayMax = t; }
    virtual float GetRepeatDelayMin() const { return repeatDelayMin; }
    virtual void SetRepeatDelayMin(float t) { repeatDelayMin = t; }
    virtual void SetRepeatDelayMax(float t) { repeatDelayMax = t; }
    virtual float GetRepeatDelay() const { return repeatDelayMin; }
    virtual float GetRepeatDelayMax() const { return repeatDelayMax; }
    virtual void DrawGizmo() {}
    virtual ~CParticleAffector();
    // Whether the kind changes each particle on its own (its Affect is the timing step,
    // then AffectRange over the live particles; its fields are read once per range, as
    // the particles' stores could otherwise alias them): the system may then run it in one pass
    // with the ageing and the motion.
    virtual bool IsPerParticle() const { return false; }

    int GetKind() const { return kind; }
    const char* GetName() const { return name; }

    int32_t kind = 0;
    char name[NAME_SIZE] = {};
    int32_t index = 0;
    uint8_t hiddenEd = 1;
    uint8_t enabled = 1;
    float startTime = 0.0f;
    float startCountdown = 0.0f;
    float durationMin = 0.0f;
    float durationMax = 0.0f;
    float durationCountdown = 0.0f;
    float repeatDelayMin = 0.0f;
    float repeatDelayMax = 0.0f;
    float repeatCountdown = 0.0f;
    float stepTime = 0.0f;
    vector3 systemPosition;

protected:
    void RestartPhase();
};

// A colour channel held to 0 .. 1 (v < 0 gives 0, v > 1 gives 1, NaN stays): the two
// library calls are exactly those comparisons, and compile to min/max instructions.
inline float Clamp01(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

class CColorFaderAffector : public CParticleAffector
{
public:
    CColorFaderAffector() { kind = PAFFECTOR_COLOR_FADER; }
    void Affect(CParticleSystem* system, float dt) override;
    bool IsPerParticle() const override { return true; }
    void AffectOne(CParticle& p, float dt) const { AffectRange(&p, &p + 1, dt); }
    void AffectRange(CParticle* from, CParticle* to, float dt) const
    {
        const float r = rAdjust, g = gAdjust, b = bAdjust, a = aAdjust;
        for (CParticle* p = from; p < to; ++p)
        {
            p->color.r = Clamp01(p->color.r + r * dt);
            p->color.g = Clamp01(p->color.g + g * dt);
            p->color.b = Clamp01(p->color.b + b * dt);
            p->color.a = Clamp01(p->color.a + a * dt);
        }
    }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;

    float rAdjust = 0.0f;
    float gAdjust = 0.0f;
    float bAdjust = 0.0f;
    float aAdjust = 0.0f;
};

class CParticleSizeAffector : public CParticleAffector
{
public:
    CParticleSizeAffector() { kind = PAFFECTOR_PARTICLE_SIZE; }
    void Affect(CParticleSystem* system, float dt) override;
    bool IsPerParticle() const override { return true; }
    void AffectOne(CParticle& p, float dt) const { AffectRange(&p, &p + 1, dt); }
    void AffectRange(CParticle* from, CParticle* to, float dt) const
    {
        const float step = dt * adjust, lo = minSize, hi = maxSize;
        for (CParticle* p = from; p < to; ++p)
        {
            // Below MinSize gives MinSize, else above MaxSize gives MaxSize (ends that
            // cross keep this order); both selects without a branch.
            const float s = p->size + step;
            const float capped = std::min(s, hi);
            p->size = lo > s ? lo : capped;
        }
    }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;

    float adjust = 0.8f;
    float minSize = 1.0f;
    float maxSize = 3.0f;
};

class CTargetColorAffector : public CParticleAffector
{
public:
    CTargetColorAffector() { kind = PAFFECTOR_TARGET_COLOR; }
    void Affect(CParticleSystem* system, float dt) override;
    bool IsPerParticle() const override { return true; }
    void AffectOne(CParticle& p, float dt) const { AffectRange(&p, &p + 1, dt); }
    void AffectRange(CParticle* from, CParticle* to, float dt) const
    {
        const float k = dt * scale;
        const color4 target = color;
        for (CParticle* p = from; p < to; ++p)
        {
            p->color.r += (target.r - p->color.r) * k;
            p->color.g += (target.g - p->color.g) * k;
            p->color.b += (target.b - p->color.b) * k;
            p->color.a += (target.a - p->color.a) * k;
        }
    }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;

    color4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float scale = 0.2f;
};

class CParticleRotationAffector : public CParticleAffector
{
public:
    CParticleRotationAffector() { kind = PAFFECTOR_ROTATION; }
    void Affect(CParticleSystem* system, float dt) override;
    bool IsPerParticle() const override { return true; }
    void AffectOne(CParticle& p, float dt) const { AffectRange(&p, &p + 1, dt); }
    void AffectRange(CParticle* from, CParticle* to, float dt) const
    {
        for (CParticle* p = from; p < to; ++p)
            p->angle += dt * p->rotationSpeed;
    }
    // A random angle, then a random spin, for each new particle.
    void InitParticle(CParticle& particle) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;

    float speedRangeStart = 0.0f;
    float speedRangeEnd = 0.0f;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
};
