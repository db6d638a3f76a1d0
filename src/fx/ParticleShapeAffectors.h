// The affector kinds that make particles react to a shape placed in their system: avoid
// steers them around it, bounce reflects them off it, sink removes them on one side of
// it. Every shape sits at Position relative to the system: a step uses Position plus the
// system's world position W (without the system's rotation). Rectangles are measured
// along world X (width) and Z (depth) whatever their plane's direction.
//
// Records, after the base record (little-endian floats):
//   avoid kinds       Position (3), Magnitude, Epsilon, LookAhead, then
//                     plane, rectangle: PlaneDirection (3); rectangle: RectSize (2)
//                     sphere: SphereRadius
//   bounce kinds      Position (3), Friction, Resilience, Cutoff, then
//                     plane, rectangle: PlaneDirection (3); rectangle: RectSize (2)
//                     sphere: SphereRadius
//   sink kinds        Position (3), KillInside (byte), then
//                     plane: Direction (3); box: BoxSize (3); sphere: SphereRadius
//
// Particles at rest in the avoid kinds, at a sphere's centre, moving parallel to a plane
// or meeting a rectangle of zero width or depth would divide by zero: they are left
// unchanged for the step.
#pragma once

#include "fx/ParticleAffector.h"
#include "shared/vector.h"

// The shape kind of that number, sized from the system's extents (its bounding box's
// max - min) as the system's factory sizes new members; null for any other number.
CParticleAffector* NewShapeAffector(int kind, const vector3& extents);

class CParticleAvoidAffector : public CParticleAffector
{
public:
    void Affect(CParticleSystem* system, float dt) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    virtual void SetPosition(const vector3& v) { position = v; }
    virtual vector3 GetPosition() const { return position; }
    virtual void SetMagnitude(float v) { magnitude = v; }
    virtual float GetMagnitude() const { return magnitude; }
    virtual void SetEpsilon(float v) { epsilon = v; }
    virtual float GetEpsilon() const { return epsilon; }
    virtual void SetLookAhead(float v) { lookAhead = v; }
    virtual float GetLookAhead() const { return lookAhead; }
    virtual void AvoidParticle(CParticle& particle) = 0;

    float magnitude = 5.0f;
    float epsilon = 2.0f;
    float lookAhead = 10.0f;
    vector3 position;
    // Of the current step: Magnitude·dt and Position + W.
    float magdt = 0.0f;
    vector3 anchor;
};

class CPlaneAvoidAffector : public CParticleAvoidAffector
{
public:
    CPlaneAvoidAffector() { kind = PAFFECTOR_PLANE_AVOID; }
    void AvoidParticle(CParticle& particle) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;
    // Stored normalised; a loaded direction is used as stored.
    virtual void SetPlaneDirection(const vector3& v);
    virtual vector3 GetPlaneDirection() const { return planeDirection; }

    vector3 planeDirection{0.0f, 1.0f, 0.0f};
};

class CRectangleAvoidAffector : public CPlaneAvoidAffector
{
public:
    CRectangleAvoidAffector();
    void AvoidParticle(CParticle& particle) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;
    virtual void SetRectSize(float width, float depth) { rectSize = vector2(width, depth); }
    virtual vector2 GetRectSize() const { return rectSize; }

    vector2 rectSize{10.0f, 10.0f};
};

class CSphereAvoidAffector : public CParticleAvoidAffector
{
public:
    CSphereAvoidAffector();
    void AvoidParticle(CParticle& particle) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;
    virtual void SetSphereRadius(float r) { sphereRadius = r; }
    virtual float GetSphereRadius() const { return sphereRadius; }

    float sphereRadius = 10.0f;
};

// Reflection keeps 1 - Friction and Cutoff² beside the fields; the setters and Load
// recompute them.
class CParticleBounceAffector : public CParticleAffector
{
public:
    void Affect(CParticleSystem* system, float dt) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    virtual void SetPosition(const vector3& v) { position = v; }
    virtual vector3 GetPosition() const { return position; }
    virtual void SetFriction(float v);
    virtual float GetFriction() const { return friction; }
    virtual void SetResilience(float v) { resilience = v; }
    virtual float GetResilience() const { return resilience; }
    virtual void SetCutoff(float v);
    virtual float GetCutoff() const { return cutoff; }
    virtual void BounceParticle(CParticle& particle) = 0;

    // Splits the velocity at the unit normal n into its normal and tangent parts.
    void Reflect(vector3& velocity, const vector3& n) const;

    float friction = 0.0f;
    float resilience = 0.5f;
    float cutoff = 0.0f;
    vector3 position;
    float oneMinusFriction = 1.0f;
    float cutoffSq = 0.0f;
    // Of the current step: Position + W.
    vector3 anchor;
};

class CPlaneBounceAffector : public CParticleBounceAffector
{
public:
    CPlaneBounceAffector() { kind = PAFFECTOR_PLANE_BOUNCE; }
    void BounceParticle(CParticle& particle) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;
    virtual void SetPlaneDirection(const vector3& v);
    virtual vector3 GetPlaneDirection() const { return planeDirection; }

    vector3 planeDirection{0.0f, 1.0f, 0.0f};

protected:
    // Whether the step's path crosses the plane strictly (a start or an end on it does
    // not count); a is the signed distance at its start.
    bool Crosses(const CParticle& particle, float& a) const;
};

class CRectangleBounceAffector : public CPlaneBounceAffector
{
public:
    CRectangleBounceAffector() { kind = PAFFECTOR_RECTANGLE_BOUNCE; }
    void BounceParticle(CParticle& particle) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;
    virtual void SetRectSize(float width, float depth) { rectSize = vector2(width, depth); }
    virtual vector2 GetRectSize() const { return rectSize; }

    vector2 rectSize{10.0f, 10.0f};
};

class CSphereBounceAffector : public CParticleBounceAffector
{
public:
    CSphereBounceAffector() { kind = PAFFECTOR_SPHERE_BOUNCE; }
    void BounceParticle(CParticle& particle) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;
    virtual void SetSphereRadius(float r) { sphereRadius = r; }
    virtual float GetSphereRadius() const { return sphereRadius; }

    float sphereRadius = 10.0f;
};

// A particle dies when its IsInside equals KillInside; the pass walks from the last
// particle down, so the record moved into a freed slot was tested already.
class CParticleSinkAffector : public CParticleAffector
{
public:
    void Affect(CParticleSystem* system, float dt) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    virtual void SetKillInside(bool on) { killInside = on ? 1 : 0; }
    virtual bool GetKillInside() const { return killInside != 0; }
    virtual void SetPosition(const vector3& v) { position = v; }
    virtual vector3 GetPosition() const { return position; }
    // Against the step's anchor, Position + W.
    virtual bool IsInside(const vector3& at) const = 0;

    vector3 position;
    // A byte in the record; any value but 0 kills inside.
    uint8_t killInside = 1;
    vector3 anchor;
};

class CPlaneSinkAffector : public CParticleSinkAffector
{
public:
    CPlaneSinkAffector() { kind = PAFFECTOR_PLANE_SINK; }
    bool IsInside(const vector3& at) const override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;
    virtual void SetDirection(const vector3& v);
    virtual vector3 GetDirection() const { return direction; }

    vector3 direction{0.0f, 1.0f, 0.0f};
};

class CBoxSinkAffector : public CParticleSinkAffector
{
public:
    CBoxSinkAffector() { kind = PAFFECTOR_BOX_SINK; }
    bool IsInside(const vector3& at) const override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;
    // Full edge lengths.
    virtual void SetBoxSize(float x, float y, float z) { boxSize = vector3(x, y, z); }
    virtual vector3 GetBoxSize() const { return boxSize; }

    vector3 boxSize{10.0f, 10.0f, 10.0f};
};

class CSphereSinkAffector : public CParticleSinkAffector
{
public:
    CSphereSinkAffector() { kind = PAFFECTOR_SPHERE_SINK; }
    bool IsInside(const vector3& at) const override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;
    virtual void SetSphereRadius(float r) { sphereRadius = r; }
    virtual float GetSphereRadius() const { return sphereRadius; }

    float sphereRadius = 10.0f;
};
