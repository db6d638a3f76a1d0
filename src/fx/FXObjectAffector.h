// CFXObjectAffector: the base of the kinds an FX stage runs over its stage objects while
// the stage runs. Owned by one stage (CFXSystemStage), which names it, numbers it and
// hands it the FX system as its owner; every shape and centre of a kind is placed
// relative to the owner's world position S. The base keeps the kind number, a name, the
// editor's hide flag, a time source (stored, never read by the step) and the switch that
// turns the affector on and off over time (start delay, random duration, random repeat
// delay), the same as the particle affectors' timing; each kind's Affect runs that step
// first and acts only while enabled.
//
// An object's position P below is its stage object's offset plus the wrapped world
// object's world position. Objects at a force centre, at rest or moving parallel to a
// bounce plane are left unchanged for that step (their step would divide by zero).
//
// Base record (little-endian, after the kind number the stage writes):
//   name (zero-terminated, at most 47 characters read), bHiddenEd (uint8), TimeSource
//   (int32), StartTime, DurationMin, DurationMax, duration left, RepeatDelayMin,
//   RepeatDelayMax, repeat delay left (float32 each). The start countdown is not stored.
// Each kind's fields follow, floats unless said otherwise:
//   0  linear force      ForceVector x3, ForceApply (int32)
//   1  rotation          SpeedRangeStart x3, SpeedRangeEnd x3, RangeStart x3, RangeEnd x3
//   2  random displace   SpaceType (int32), P1 x3, P2 x3
//   3  plane bounce      Position x3, Friction, Resilience, Cutoff, PlaneDirection x3
//   4  rectangle bounce  the plane bounce's, then RectSize x2
//   5  sphere bounce     Position x3, Friction, Resilience, Cutoff, SphereRadius
//   6  plane sink        Position x3, KillInside (uint8), Direction x3
//   7  box sink          Position x3, KillInside (uint8), BoxSize x3
//   8  sphere sink       Position x3, KillInside (uint8), SphereRadius
//   9  orbit point       Center x3, Magnitude, Epsilon, MaxRadius
//  10  orbit line        the orbit point's, then Axis x3
//  11  vortex            Center x3, Axis x3, Magnitude, Epsilon, MaxRadius
#pragma once

#include "shared/vector.h"

#include <cstdint>

class CFXStageObject;
class CFXSystemStage;
class CObjectProperties;
class CStoreBuffer;
class CWorldObject;

enum
{
    FXAFFECTOR_LINEAR_FORCE = 0,
    FXAFFECTOR_ROTATION,
    FXAFFECTOR_RANDOM_DISPLACE,
    FXAFFECTOR_PLANE_BOUNCE,
    FXAFFECTOR_RECTANGLE_BOUNCE,
    FXAFFECTOR_SPHERE_BOUNCE,
    FXAFFECTOR_PLANE_SINK,
    FXAFFECTOR_BOX_SINK,
    FXAFFECTOR_SPHERE_SINK,
    FXAFFECTOR_ORBIT_POINT,
    FXAFFECTOR_ORBIT_LINE,
    FXAFFECTOR_VORTEX,
    FXAFFECTOR_KIND_COUNT,
};

enum
{
    FXTIME_SYSTEM = 0,
    FXTIME_OBJECT = 1,
};

class CFXObjectAffector
{
public:
    static constexpr int NAME_SIZE = 48;
    // A MaxRadius whose square reaches this switches the radius limit off.
    static constexpr float NO_RADIUS_LIMIT = 3.4e28f;

    CFXObjectAffector() = default;
    CFXObjectAffector(const CFXObjectAffector&) = delete;
    CFXObjectAffector& operator=(const CFXObjectAffector&) = delete;

    virtual bool Load(CStoreBuffer* buffer);
    virtual bool Save(CStoreBuffer* buffer);
    // The timing step; every kind calls it first.
    virtual void Affect(CFXSystemStage* stage, float dt);
    virtual void InitObject(CFXStageObject*) {}
    // GetProperties appends; SetProperties applies only modified entries.
    virtual void GetProperties(CObjectProperties* list);
    virtual void SetProperties(CObjectProperties* list);
    virtual void SetEnabled(bool on);
    virtual bool IsEnabled() const { return enabled != 0; }
    virtual void SetTimeSource(int source) { timeSource = source; }
    virtual int GetTimeSource() const { return timeSource; }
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
    virtual ~CFXObjectAffector();

    // Null gives "".
    void SetName(const char* text);
    const char* GetName() const { return name; }
    int GetKind() const { return kind; }

    int32_t kind = -1;
    char name[NAME_SIZE] = {};
    int32_t index = 0;
    CWorldObject* owner = nullptr;
    uint8_t hiddenEd = 1;
    uint8_t enabled = 1;
    int32_t timeSource = FXTIME_SYSTEM;
    float startTime = 0.0f;
    float startCountdown = 0.0f;
    float durationMin = 0.0f;
    float durationMax = 0.0f;
    float durationLeft = 0.0f;
    float repeatDelayMin = 0.0f;
    float repeatDelayMax = 0.0f;
    float repeatDelayLeft = 0.0f;
    float dt = 0.0f;

protected:
    // Draws the countdown of the current state.
    void RestartPhase();
    // S: the owner's world position (the origin without an owner).
    vector3 OwnerPosition() const;
};

class CFXLinearForceAffector : public CFXObjectAffector
{
public:
    CFXLinearForceAffector() { kind = FXAFFECTOR_LINEAR_FORCE; }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Affect(CFXSystemStage* stage, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;

    vector3 forceVector{0.0f, -10.0f, 0.0f};
    // 0 AVERAGE (any value but 1), 1 ADD.
    int32_t forceApply = 1;
};

class CFXRotationAffector : public CFXObjectAffector
{
public:
    CFXRotationAffector() { kind = FXAFFECTOR_ROTATION; }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Affect(CFXSystemStage* stage, float dt) override;
    // Random angles, then random speeds, x, y, z each.
    void InitObject(CFXStageObject* object) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;

    vector3 speedRangeStart;
    vector3 speedRangeEnd;
    vector3 rangeStart;
    vector3 rangeEnd;
};

enum
{
    FXSPACE_LINE = 0,
    FXSPACE_BOX,
    FXSPACE_RECTANGLE,
    FXSPACE_SPHERE,
};

class CFXRandomAffector : public CFXObjectAffector
{
public:
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Affect(CFXSystemStage* stage, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    virtual void AffectObject(CFXStageObject* object) = 0;

    // Stores the type and puts P1 and P2 to its defaults (another number keeps them).
    void SetSpaceType(int type);
    // One vector from the region; the output keeps its value for an unknown type.
    void RandomVector(vector3& out) const;

    int32_t spaceType = FXSPACE_BOX;
    vector3 p1{-5.0f, -5.0f, -5.0f};
    vector3 p2{5.0f, 5.0f, 5.0f};
};

class CFXRandomDisplaceAffector : public CFXRandomAffector
{
public:
    CFXRandomDisplaceAffector() { kind = FXAFFECTOR_RANDOM_DISPLACE; }
    void AffectObject(CFXStageObject* object) override;
};

class CFXBounceAffector : public CFXObjectAffector
{
public:
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Affect(CFXSystemStage* stage, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    virtual void SetPosition(const vector3& p) { position = p; }
    virtual const vector3& GetPosition() const { return position; }
    virtual void SetFriction(float f);
    virtual float GetFriction() const { return friction; }
    virtual void SetResilience(float r) { resilience = r; }
    virtual float GetResilience() const { return resilience; }
    virtual void SetCutoff(float c);
    virtual float GetCutoff() const { return cutoff; }
    virtual void BounceObject(CFXStageObject* object) = 0;

    vector3 position;
    float friction = 0.0f;
    float resilience = 0.5f;
    float cutoff = 0.0f;
    float oneMinusFriction = 1.0f;
    float cutoffSq = 0.0f;

protected:
    // The reflection of the velocity off a surface of unit normal n.
    void Reflect(vector3& velocity, const vector3& n) const;
    // Where the object is and its step's anchor: false when it has no world object.
    bool Place(CFXStageObject* object, vector3& p, vector3& anchor) const;
};

class CFXPlaneBounceAffector : public CFXBounceAffector
{
public:
    CFXPlaneBounceAffector() { kind = FXAFFECTOR_PLANE_BOUNCE; }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void BounceObject(CFXStageObject* object) override;
    void DrawGizmo() override;
    // Stored normalised.
    virtual void SetPlaneDirection(const vector3& d);
    virtual const vector3& GetPlaneDirection() const { return planeDirection; }

    vector3 planeDirection{0.0f, 1.0f, 0.0f};

protected:
    // Whether the object's step crosses the plane, and where it meets it, as an offset
    // from the anchor.
    bool Crossing(CFXStageObject* object, vector3& hit) const;
};

class CFXRectangleBounceAffector : public CFXPlaneBounceAffector
{
public:
    CFXRectangleBounceAffector() { kind = FXAFFECTOR_RECTANGLE_BOUNCE; }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void BounceObject(CFXStageObject* object) override;
    void DrawGizmo() override;
    virtual void SetRectSize(float width, float depth)
    {
        rectSize.x = width;
        rectSize.y = depth;
    }
    virtual vector2 GetRectSize() const { return rectSize; }

    vector2 rectSize{10.0f, 10.0f};
};

class CFXSphereBounceAffector : public CFXBounceAffector
{
public:
    CFXSphereBounceAffector() { kind = FXAFFECTOR_SPHERE_BOUNCE; }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void BounceObject(CFXStageObject* object) override;
    void DrawGizmo() override;
    virtual void SetSphereRadius(float r) { sphereRadius = r; }
    virtual float GetSphereRadius() const { return sphereRadius; }

    float sphereRadius = 10.0f;
};

class CFXSinkAffector : public CFXObjectAffector
{
public:
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Affect(CFXSystemStage* stage, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    virtual void SetKillInside(bool on) { killInside = on ? 1 : 0; }
    virtual bool GetKillInside() const { return killInside != 0; }
    virtual void SetPosition(const vector3& p) { position = p; }
    virtual const vector3& GetPosition() const { return position; }
    // p is the object's position; the anchor is Position + S.
    virtual bool IsInside(const vector3& p, const vector3& anchor) const = 0;

    vector3 position;
    uint8_t killInside = 1;
};

class CFXPlaneSinkAffector : public CFXSinkAffector
{
public:
    CFXPlaneSinkAffector() { kind = FXAFFECTOR_PLANE_SINK; }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    bool IsInside(const vector3& p, const vector3& anchor) const override;
    void DrawGizmo() override;
    // Stored normalised.
    virtual void SetDirection(const vector3& d);
    virtual const vector3& GetDirection() const { return direction; }

    vector3 direction{0.0f, 1.0f, 0.0f};
};

class CFXBoxSinkAffector : public CFXSinkAffector
{
public:
    CFXBoxSinkAffector() { kind = FXAFFECTOR_BOX_SINK; }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    bool IsInside(const vector3& p, const vector3& anchor) const override;
    void DrawGizmo() override;
    virtual void SetBoxSize(const vector3& size) { boxSize = size; }
    virtual const vector3& GetBoxSize() const { return boxSize; }

    // Full edge lengths.
    vector3 boxSize{10.0f, 10.0f, 10.0f};
};

class CFXSphereSinkAffector : public CFXSinkAffector
{
public:
    CFXSphereSinkAffector() { kind = FXAFFECTOR_SPHERE_SINK; }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    bool IsInside(const vector3& p, const vector3& anchor) const override;
    void DrawGizmo() override;
    virtual void SetSphereRadius(float r) { sphereRadius = r; }
    virtual float GetSphereRadius() const { return sphereRadius; }

    float sphereRadius = 10.0f;
};

class CFXOrbitPointAffector : public CFXObjectAffector
{
public:
    CFXOrbitPointAffector() { kind = FXAFFECTOR_ORBIT_POINT; }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Affect(CFXSystemStage* stage, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;

    vector3 center;
    float magnitude = 10.0f;
    float epsilon = 0.1f;
    float maxRadius = 100.0f;

protected:
    // The pull of one object; the orbit line replaces it.
    virtual void Pull(CFXStageObject* object, const vector3& centre, float magdt, float maxRadiusSq,
                      bool limited) const;
};

class CFXOrbitLineAffector : public CFXOrbitPointAffector
{
public:
    CFXOrbitLineAffector() { kind = FXAFFECTOR_ORBIT_LINE; }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;

    vector3 axis{0.0f, 1.0f, 0.0f};

protected:
    void Pull(CFXStageObject* object, const vector3& centre, float magdt, float maxRadiusSq,
              bool limited) const override;
};

class CFXVortexAffector : public CFXObjectAffector
{
public:
    CFXVortexAffector() { kind = FXAFFECTOR_VORTEX; }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Affect(CFXSystemStage* stage, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;

    vector3 center;
    // Not normalised.
    vector3 axis{0.0f, 1.0f, 0.0f};
    float magnitude = 30.0f;
    float epsilon = 0.1f;
    float maxRadius = 100.0f;
};

// A new affector of the kind; null outside 0 .. FXAFFECTOR_KIND_COUNT - 1.
CFXObjectAffector* NewFXObjectAffector(int kind);
// The stem of the kind's names ("LinearForce", ...); null outside the table.
const char* FXObjectAffectorStem(int kind);
