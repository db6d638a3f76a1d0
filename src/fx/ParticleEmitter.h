// CParticleEmitter: what creates the particles of a particle system. Owned by one
// system, which asks each emitter per sub-step how many particles are due (Emit), grants
// a count (BeginEmit) and lets it fill each new record (InitParticle). An emitter
// switches itself on and off by a start delay, a random duration and a random repeat
// delay; every random draw is the engine generator's.
//
// Kinds: 0 point, 1 box, 2 cylinder, 3 ellipsoid, 4 hollow ellipsoid, 5 ring, 6 line.
// The area kinds (1 to 5) share an axis-aligned area size in the system's frame.
//
// Record (little-endian): name (zero-terminated, at most 47 characters), Position,
// Direction, perpendicular (3 floats each), ParticleSize, EmissionRate, Angle (radians),
// MinSpeed, MaxSpeed, MinTimeToLive, MaxTimeToLive, colour range start and end (4 floats
// each), emitting, bHiddenEd (bytes), StartTime, DurationMin, DurationMax, duration
// countdown, RepeatDelayMin, RepeatDelayMax, repeat countdown, emission remainder
// (floats). Then the area kinds' AreaSize (3 floats), the hollow ellipsoid's InnerSize
// (3 floats), the ring's InnerSize x and z (2 floats), or the line's Start, End
// (3 floats each), Distribution (int32) and ConstDist (float).
#pragma once

#include "common/List.h"
#include "fx/Particle.h"
#include "shared/vector.h"

#include <cstdint>

class CObjectProperties;
class CParticleSystem;
class CStoreBuffer;

enum
{
    PEMITTER_POINT = 0,
    PEMITTER_BOX,
    PEMITTER_CYLINDER,
    PEMITTER_ELLIPSOID,
    PEMITTER_HOLLOW_ELLIPSOID,
    PEMITTER_RING,
    PEMITTER_LINE,
    PEMITTER_KIND_COUNT,
};

class CParticleEmitter : public CNode
{
public:
    static constexpr int NAME_SIZE = 48;

    CParticleEmitter();
    CParticleEmitter(const CParticleEmitter&) = delete;
    CParticleEmitter& operator=(const CParticleEmitter&) = delete;

    virtual void SetPosition(const vector3& p) { position = p; }
    virtual vector3 GetPosition() const { return position; }
    virtual void SetDirection(const vector3& d);
    virtual vector3 GetDirection() const { return direction; }
    virtual void SetParticleSize(float s) { particleSize = s; }
    virtual float GetParticleSize() const { return particleSize; }
    // Degrees outside, radians inside.
    virtual void SetAngle(float degrees) { angle = degrees * 0.017453292f; }
    virtual float GetAngle() const { return angle * 57.29578f; }
    virtual void SetSpeedRange(float lo, float hi)
    {
        minSpeed = lo;
        maxSpeed = hi;
    }
    virtual void SetSpeed(float s) { minSpeed = maxSpeed = s; }
    virtual void SetMinSpeed(float s) { minSpeed = s; }
    virtual void SetMaxSpeed(float s) { maxSpeed = s; }
    virtual float GetMinSpeed() const { return minSpeed; }
    virtual float GetSpeed() const { return minSpeed; }
    virtual float GetMaxSpeed() const { return maxSpeed; }
    virtual void SetEmissionRate(float rate) { emissionRate = rate; }
    virtual float GetEmissionRate() const { return emissionRate; }
    virtual void SetTimeToLiveRange(float lo, float hi)
    {
        minTimeToLive = lo;
        maxTimeToLive = hi;
    }
    virtual void SetTimeToLive(float t) { minTimeToLive = maxTimeToLive = t; }
    virtual void SetMinTimeToLive(float t) { minTimeToLive = t; }
    virtual void SetMaxTimeToLive(float t) { maxTimeToLive = t; }
    virtual float GetMinTimeToLive() const { return minTimeToLive; }
    virtual float GetTimeToLive() const { return minTimeToLive; }
    virtual float GetMaxTimeToLive() const { return maxTimeToLive; }
    virtual void SetColorRange(const color4& start, const color4& end)
    {
        colorStart = start;
        colorEnd = end;
    }
    virtual void SetColor(const color4& c) { colorStart = colorEnd = c; }
    virtual void SetColorRangeStart(const color4& c) { colorStart = c; }
    virtual void SetColorRangeEnd(const color4& c) { colorEnd = c; }
    virtual color4 GetColorRangeStart() const { return colorStart; }
    virtual color4 GetColor() const { return colorStart; }
    virtual color4 GetColorRangeEnd() const { return colorEnd; }
    // Particles due in a sub-step of dt.
    virtual uint16_t Emit(float dt) = 0;
    virtual void InitParticle(CParticle& particle) = 0;
    virtual void BeginEmit(int count)
    {
        countThisStep = count;
        emittedThisStep = 0;
    }
    virtual bool Load(CStoreBuffer* buffer);
    virtual bool Save(CStoreBuffer* buffer);
    virtual void SetEmitting(bool on);
    virtual bool IsEmitting() const { return emitting != 0; }
    virtual void ResetEmission() { emissionRemainder = 0.0f; }
    // A start time above 0 holds the emitter off until it has run out.
    virtual void SetStartTime(float t);
    virtual float GetStartTime() const { return startTime; }
    virtual void SetDurationRange(float lo, float hi);
    virtual void SetDuration(float t) { SetDurationRange(t, t); }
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
    // GetProperties empties the list first; SetProperties applies only modified entries.
    virtual void GetProperties(CObjectProperties* list);
    virtual void SetProperties(CObjectProperties* list);
    virtual void DrawGizmo() {}
    virtual ~CParticleEmitter();
    virtual vector3 RandomDirection();
    virtual void RandomSpeed(vector3& v);
    virtual float RandomTimeToLive();
    virtual color4 RandomColor();
    virtual uint16_t ComputeEmitCount(float dt);

    int GetKind() const { return kind; }
    const char* GetName() const { return name; }

    int32_t kind = PEMITTER_POINT;
    char name[NAME_SIZE] = {};
    int32_t index = 0;
    CParticleSystem* owner = nullptr;
    uint8_t hiddenEd = 1;
    int32_t countThisStep = 0;
    int32_t emittedThisStep = 0;
    int32_t emittedSinceStart = 0;
    vector3 position;
    vector3 direction{0.0f, 1.0f, 0.0f};
    vector3 perpendicular{0.0f, 0.0f, -1.0f};
    float particleSize = 1.0f;
    float emissionRate = 10.0f;
    float angle = 0.0f;
    float minSpeed = 1.0f;
    float maxSpeed = 1.0f;
    float minTimeToLive = 5.0f;
    float maxTimeToLive = 5.0f;
    color4 colorStart{1.0f, 1.0f, 1.0f, 1.0f};
    color4 colorEnd{1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t emitting = 1;
    float startTime = 0.0f;
    float startCountdown = 0.0f;
    float durationMin = 0.1f;
    float durationMax = 0.2f;
    float durationCountdown = 0.0f;
    float repeatDelayMin = 0.1f;
    float repeatDelayMax = 0.2f;
    float repeatCountdown = 0.0f;
    float emissionRemainder = 0.0f;

protected:
    void RestartPhase();
    // The steps after a kind has set the particle's position: size, colour, velocity,
    // time to live, in that order of draws.
    void InitCommon(CParticle& particle);
};

class CPointEmitter : public CParticleEmitter
{
public:
    CPointEmitter() { kind = PEMITTER_POINT; }
    uint16_t Emit(float dt) override { return ComputeEmitCount(dt); }
    void InitParticle(CParticle& particle) override;
    void DrawGizmo() override;
};

class CAreaEmitter : public CParticleEmitter
{
public:
    CAreaEmitter();

    virtual void SetAreaSizeXYZ(float x, float y, float z);
    virtual void SetAreaSize(const vector3& size) { SetAreaSizeXYZ(size.x, size.y, size.z); }
    virtual void SetAreaSizeX(float x) { SetAreaSizeXYZ(x, areaSize.y, areaSize.z); }
    virtual float GetAreaSizeX() const { return areaSize.x; }
    virtual void SetAreaSizeY(float y) { SetAreaSizeXYZ(areaSize.x, y, areaSize.z); }
    virtual float GetAreaSizeY() const { return areaSize.y; }
    virtual void SetAreaSizeZ(float z) { SetAreaSizeXYZ(areaSize.x, areaSize.y, z); }
    virtual float GetAreaSizeZ() const { return areaSize.z; }

    void SetDirection(const vector3& d) override;
    uint16_t Emit(float dt) override { return ComputeEmitCount(dt); }
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;

    vector3 areaSize{100.0f, 100.0f, 100.0f};
    vector3 a0, a1, a2;

protected:
    void ComputeHalfAxes();
};

class CBoxEmitter : public CAreaEmitter
{
public:
    CBoxEmitter() { kind = PEMITTER_BOX; }
    void InitParticle(CParticle& particle) override;
};

class CCylinderEmitter : public CAreaEmitter
{
public:
    CCylinderEmitter() { kind = PEMITTER_CYLINDER; }
    void InitParticle(CParticle& particle) override;
};

class CEllipsoidEmitter : public CAreaEmitter
{
public:
    CEllipsoidEmitter() { kind = PEMITTER_ELLIPSOID; }
    void InitParticle(CParticle& particle) override;
};

class CHollowEllipsoidEmitter : public CEllipsoidEmitter
{
public:
    CHollowEllipsoidEmitter() { kind = PEMITTER_HOLLOW_ELLIPSOID; }
    void InitParticle(CParticle& particle) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;

    vector3 innerSize{0.5f, 0.5f, 0.5f};
};

class CRingEmitter : public CAreaEmitter
{
public:
    CRingEmitter() { kind = PEMITTER_RING; }
    void InitParticle(CParticle& particle) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    // Both stored only when each lies strictly between 0 and 1.
    void SetInnerSize(float x, float z);

    vector2 innerSize{0.5f, 0.5f};
};

enum
{
    LINE_RANDOM = 0,
    LINE_UNIFORM = 1,
    LINE_CONSTANT = 2,
};

class CLineEmitter : public CParticleEmitter
{
public:
    CLineEmitter() { kind = PEMITTER_LINE; }
    // With "Constant", at most length / ConstDist particles from Start; a ConstDist of
    // 0 or less lays none.
    uint16_t Emit(float dt) override;
    // A line of length 0 places its particles at Start.
    void InitParticle(CParticle& particle) override;
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list) override;
    void DrawGizmo() override;

    vector3 start;
    vector3 end{5.0f, 0.0f, 0.0f};
    int32_t distribution = LINE_RANDOM;
    float constDist = 1.0f;
};
