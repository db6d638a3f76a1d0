// The affector kinds that change how particles move: their velocity, or in the vortex
// and the random displacement their position. Each runs the base's timing step first
// and acts only while enabled; all arithmetic is single precision, as the fields are.
//
// Records, after the base record (little-endian floats, ints as int32):
//   CLinearForceAffector (1)        ForceVector (3), ForceApply (int)
//   COrbitPointAffector (12)        Center (3), Magnitude, Epsilon, MaxRadius
//   COrbitLineAffector (13)         the orbit point's, then Axis (3)
//   CSpeedLimitAffector (14)        nothing: MinSpeed and MaxSpeed are not stored
//   CVortexAffector (15)            Center (3), Axis (3), Magnitude, Epsilon, MaxRadius
//   inter-particle kinds (16-18)    Magnitude, Epsilon, MaxRadius
//   random kinds (19-21)            SpaceType (int), P1 (3), P2 (3)
//   CJetAffector (22)               the random fields, then Center (3), Magnitude,
//                                   Epsilon, MaxRadius
//   CTargetVelocityAffector (23)    Velocity (3), Scale
//   CDampVelocityAffector (25)      Damping (3), LowCutoff, HighCutoff
//   CParticleSpeedAffector (27)     Adjust, MinSpeed, MaxSpeed
//   CExplosionAffector (28)         Center (3), Magnitude, Epsilon, Velocity, Sharpness, Age
//
// A MaxRadius whose square reaches RADIUS_UNLIMITED_SQ switches the radius test off.
// Particles at a force centre (distance 0), and particles at rest in the particle speed
// kind, would divide by zero: they are left unchanged for the step.
#pragma once

#include "fx/ParticleAffector.h"

namespace particles
{
constexpr float RADIUS_UNLIMITED_SQ = 3.4e28f;

inline bool RadiusLimited(float maxRadiusSq)
{
    return !(maxRadiusSq >= RADIUS_UNLIMITED_SQ);
}

// The editor's sphere: nine latitude bands of triangle strips about the y axis.
void DrawGizmoSphere(const vector3& center, float radius);
} // namespace particles

// The force and motion kind of that number, or null for any other number.
CParticleAffector* NewForceAffector(int kind);

class CLinearForceAffector : public CParticleAffector
{
public:
    enum
    {
        APPLY_AVERAGE = 0,
        APPLY_ADD = 1,
    };
    CLinearForceAffector() { kind = PAFFECTOR_LINEAR_FORCE; }
    void Affect(CParticleSystem* system, float dt) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;

    vector3 forceVector{0.0f, -10.0f, 0.0f};
    int32_t forceApply = APPLY_ADD;
};

// A random vector from a line, a box, a rectangle or a sphere shell; each kind uses
// one fresh vector per particle.
class CParticleRandomAffector : public CParticleAffector
{
public:
    enum
    {
        SPACE_LINE = 0,
        SPACE_BOX = 1,
        SPACE_RECTANGLE = 2,
        SPACE_SPHERE = 3,
    };
    void Affect(CParticleSystem* system, float dt) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    virtual void AffectParticle(CParticle& particle) = 0;

    // Stores the type and gives P1 and P2 the type's defaults (unknown types keep them).
    void SetSpaceType(int type);
    // Leaves `out` as it is for an unknown type.
    void RandomVector(vector3& out) const;

    int32_t spaceType = SPACE_BOX;
    vector3 p1{-5.0f, -5.0f, -5.0f};
    vector3 p2{5.0f, 5.0f, 5.0f};
};

class CRandomDisplaceAffector : public CParticleRandomAffector
{
public:
    CRandomDisplaceAffector() { kind = PAFFECTOR_RANDOM_DISPLACE; }
    void AffectParticle(CParticle& particle) override;
};

class CRandomAccelAffector : public CParticleRandomAffector
{
public:
    CRandomAccelAffector() { kind = PAFFECTOR_RANDOM_ACCEL; }
    void AffectParticle(CParticle& particle) override;
};

class CRandomVelocityAffector : public CParticleRandomAffector
{
public:
    CRandomVelocityAffector() { kind = PAFFECTOR_RANDOM_VELOCITY; }
    void AffectParticle(CParticle& particle) override;
};

// Pushes particles near its centre (relative to the system) along random vectors.
class CJetAffector : public CParticleRandomAffector
{
public:
    CJetAffector() { kind = PAFFECTOR_JET; }
    void Affect(CParticleSystem* system, float dt) override;
    void AffectParticle(CParticle& particle) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;

    vector3 center;
    float magnitude = 100.0f;
    float epsilon = 0.1f;
    float maxRadius = 100.0f;
    // Of the current step.
    float magdt = 0.0f;
    float maxRadiusSq = 0.0f;
    vector3 worldCenter;
};

// Forces between the particles of one system.
class CInterParticleForceAffector : public CParticleAffector
{
public:
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    virtual void SetMagnitude(float v) { magnitude = v; }
    virtual float GetMagnitude() const { return magnitude; }
    virtual void SetMaxRadius(float v) { maxRadius = v; }
    virtual float GetMaxRadius() const { return maxRadius; }
    virtual void SetEpsilon(float v) { epsilon = v; }
    virtual float GetEpsilon() const { return epsilon; }

    float magnitude = 30.0f;
    float epsilon = 0.1f;
    float maxRadius = 100.0f;
};

// Each particle is drawn to the next one in the store; the last is not moved.
class CFollowParticleAffector : public CInterParticleForceAffector
{
public:
    CFollowParticleAffector() { kind = PAFFECTOR_FOLLOW_PARTICLE; }
    void Affect(CParticleSystem* system, float dt) override;
};

// Every pair attracts, i before j in the store.
class CParticleGravitateAffector : public CInterParticleForceAffector
{
public:
    CParticleGravitateAffector() { kind = PAFFECTOR_PARTICLE_GRAVITATE; }
    void Affect(CParticleSystem* system, float dt) override;
};

// Every near pair moves particle j's velocity towards particle i.
class CMatchVelocityAffector : public CInterParticleForceAffector
{
public:
    CMatchVelocityAffector()
    {
        kind = PAFFECTOR_MATCH_VELOCITY;
        magnitude = 10.0f;
    }
    void Affect(CParticleSystem* system, float dt) override;
};

// A spherical wave travelling out from its centre (relative to the system); Age grows
// with every enabled step and is stored.
class CExplosionAffector : public CParticleAffector
{
public:
    CExplosionAffector() { kind = PAFFECTOR_EXPLOSION; }
    void Affect(CParticleSystem* system, float dt) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;

    vector3 center;
    float magnitude = 10.0f;
    float epsilon = 0.1f;
    float velocity = 1.0f;
    float sharpness = 3.0f;
    float age = 0.0f;
};

// Pulls towards a point, taken as it is (not relative to the system).
class COrbitPointAffector : public CParticleAffector
{
public:
    COrbitPointAffector() { kind = PAFFECTOR_ORBIT_POINT; }
    void Affect(CParticleSystem* system, float dt) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;

    vector3 center;
    float magnitude = 10.0f;
    float epsilon = 0.1f;
    float maxRadius = 100.0f;
};

// Pulls towards the line through Center along Axis.
class COrbitLineAffector : public COrbitPointAffector
{
public:
    COrbitLineAffector() { kind = PAFFECTOR_ORBIT_LINE; }
    void Affect(CParticleSystem* system, float dt) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;

    // Normalised by the property; a loaded axis is used as stored.
    vector3 axis{0.0f, 1.0f, 0.0f};
};

class CSpeedLimitAffector : public CParticleAffector
{
public:
    CSpeedLimitAffector() { kind = PAFFECTOR_SPEED_LIMIT; }
    void Affect(CParticleSystem* system, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;

    float minSpeed = 0.1f;
    float maxSpeed = 10.0f;
};

// Turns positions about the axis through Center; the velocity is not changed.
class CVortexAffector : public CParticleAffector
{
public:
    CVortexAffector() { kind = PAFFECTOR_VORTEX; }
    void Affect(CParticleSystem* system, float dt) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;

    vector3 center;
    // Used as given, not normalised.
    vector3 axis{0.0f, 1.0f, 0.0f};
    float magnitude = 30.0f;
    float epsilon = 0.1f;
    float maxRadius = 100.0f;
};

class CTargetVelocityAffector : public CParticleAffector
{
public:
    CTargetVelocityAffector() { kind = PAFFECTOR_TARGET_VELOCITY; }
    void Affect(CParticleSystem* system, float dt) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;

    vector3 velocity{0.0f, 0.0f, 5.0f};
    float scale = 0.2f;
};

// Damps each axis of the velocities whose speed lies in [LowCutoff, HighCutoff].
class CDampVelocityAffector : public CParticleAffector
{
public:
    CDampVelocityAffector() { kind = PAFFECTOR_DAMP_VELOCITY; }
    void Affect(CParticleSystem* system, float dt) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void SetLowCutoff(float v);
    void SetHighCutoff(float v);

    vector3 damping{0.9f, 0.9f, 0.9f};
    float lowCutoff = 0.0f;
    float highCutoff = 10000.0f;
    // The squares of the cutoffs, kept beside them (not stored).
    float lowCutoffSq = 0.0f;
    float highCutoffSq = 1e8f;
};

// Speeds up along the direction of travel; the band is tested on the speed before the
// step's increase.
class CParticleSpeedAffector : public CParticleAffector
{
public:
    CParticleSpeedAffector() { kind = PAFFECTOR_PARTICLE_SPEED; }
    void Affect(CParticleSystem* system, float dt) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;

    float adjust = 0.8f;
    float minSpeed = 1.0f;
    float maxSpeed = 3.0f;
};
