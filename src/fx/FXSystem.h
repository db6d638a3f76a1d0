// CFXSystemObject: an authored effect (world type 17) of stages that play one after
// another. A stage (CFXSystemStage) waits for its Delay, runs for its Duration (-1
// endless) and holds stage objects and FX object affectors. A stage object
// (CFXStageObject) wraps one real world object of the world (a light, a particle system,
// a static or keyframe model, a billboard), the FX system's child: it switches that
// object on and off on its own timeline within the stage, gives it a start velocity,
// moves and turns it, and can fire a named event that switches on other objects of the
// stage. The FX system draws nothing itself; the world updates and draws its objects.
//
// Ownership: the system owns its stages, a stage its stage objects and affectors. The
// wrapped world objects belong to the world's lists: a stage object only refers to one,
// and releasing it (stage removed, stages cleared, Reset) removes the object from the
// world. The world destroys its FX systems before the other kinds, so a system's objects
// are alive while it releases them; the destructor releases nothing (an owner Resets
// first). Engine thread only.
//
// .fx record, after the common world-object record (little-endian):
//   int32 stage count, then per stage:
//     float32 Duration, float32 Delay, int32 object count N,
//     N x { int32 wrapped type (3 light, 4 particle system, 8 model, 18 billboard;
//           7 is read as a model too), for a model its file name (zero-terminated),
//           the stage-object record },
//     int32 affector count A, A x { int32 kind 0..11, the affector's record }.
//   Stage-object record: Name (zero-terminated), Delay Enable, Delay Disable, Duration
//   (float32), IgnoreAffectors, EnabledByEvent (uint8), Direction x3, perpendicular x3,
//   Angle (radians), MinSpeed, MaxSpeed (float32), EventName, TagName (zero-terminated),
//   OnDisable, DerivePos, DeriveRot (uint8); then for a model the base position x3 and
//   base rotation x, y, z, w (float32), for the other kinds the wrapped object's record.
#pragma once

#include "common/List.h"
#include "shared/quaternion.h"
#include "shared/vector.h"
#include "world/WorldObject.h"

#include <cstdint>
#include <vector>

class CFXObjectAffector;
class CFXSystemObject;
class CFXSystemStage;
class CObjectProperties;
class CStoreBuffer;
class CWorldRenderable;

class CFXStageObject
{
public:
    static constexpr int NAME_SIZE = 48;

    CFXStageObject() = default;
    CFXStageObject(const CFXStageObject&) = delete;
    CFXStageObject& operator=(const CFXStageObject&) = delete;
    virtual ~CFXStageObject();

    // Keeps the object, makes it the FX system's child and switches it off.
    void SetObject(CWorldObject* w);
    // The wrapped object leaves its world.
    void ReleaseObject();
    bool Load(CStoreBuffer* buffer);
    bool Save(CStoreBuffer* buffer);
    void GetProperties(CObjectProperties* list);
    void SetProperties(CObjectProperties* list, bool all);
    // Stored normalised, with a perpendicular to it.
    void SetDirection(const vector3& d);
    // Ready for a stage start: timing cleared, base transform taken, start velocity drawn.
    void Reset();
    // Back at the base position and rotation.
    void RestoreTransform();
    // Announces the end: a particle system stops emitting.
    void Stop();
    bool IsModel() const;

    CFXSystemStage* stage = nullptr;
    CWorldObject* object = nullptr;
    vector3 velocity;
    vector3 offset;
    vector3 rotationAngles;
    vector3 rotationSpeeds;
    vector3 direction{0.0f, 1.0f, 0.0f};
    vector3 perpendicular{0.0f, 0.0f, -1.0f};
    float angle = 0.0f;
    float minSpeed = 0.0f;
    float maxSpeed = 0.0f;
    char eventName[NAME_SIZE] = {};
    char tagName[NAME_SIZE] = {};
    uint8_t onDisable = 0;
    uint8_t derivePos = 0;
    uint8_t deriveRot = 0;
    float timeAlive = 0.0f;
    uint8_t triggered = 0;
    uint8_t killed = 0;
    uint8_t stopping = 0;
    vector3 basePosition;
    quaternion baseRotation;
    char name[NAME_SIZE] = "obj";
    float delayEnable = 0.0f;
    float delayDisable = 0.0f;
    float duration = 0.0f;
    uint8_t ignoreAffectors = 0;
    uint8_t enabledByEvent = 0;
};

class CFXSystemStage : public CNode
{
public:
    CFXSystemStage() = default;
    CFXSystemStage(const CFXSystemStage&) = delete;
    CFXSystemStage& operator=(const CFXSystemStage&) = delete;
    virtual ~CFXSystemStage();

    bool Load(CStoreBuffer* buffer);
    bool Save(CStoreBuffer* buffer);
    void GetProperties(CObjectProperties* list);
    void SetProperties(CObjectProperties* list, bool all);

    // Null when the object cannot be made (a model: an extension other than smdl or
    // kmdl, or a name leaving the models folder).
    CFXStageObject* AddLight();
    CFXStageObject* AddParticleSystem();
    CFXStageObject* AddBillboard();
    CFXStageObject* AddModel(const char* fileName);
    void RemoveObject(CFXStageObject* object);
    int GetObjectCount() const { return static_cast<int>(objects.size()); }
    CFXStageObject* GetObject(int i) const;

    // Null for a kind outside 0..11.
    CFXObjectAffector* CreateAffector(int kind);
    CFXObjectAffector* GetAffector(int i) const;
    void RemoveAffector(int i);
    int GetAffectorCount() const { return static_cast<int>(affectors.size()); }
    bool GetAffectorProperties(int i, CObjectProperties* list);
    bool SetAffectorProperties(int i, CObjectProperties* list);

    void SetObjectsEnabled(bool on);
    void Start();
    void Finish(bool immediately);
    // False once the stage has ended and none of its objects runs any more.
    bool Tick(float dt);
    void MoveObjects(float dt);
    void FireEvent(CFXStageObject* from);
    // Switched off by a sink; the timing leaves it alone until the next start.
    void KillObject(CFXStageObject* object);
    // Releases every object and deletes it and every affector.
    void Clear();

    // The material calls, to every object (nested FX systems pass them on).
    void SetMatFinalRenderTechnique(const char* technique);
    void SetMatTransIpolTime(float time);
    void SetMatTransIpolPaused(bool paused);
    void SetMatShaderConstIpolTime(const char* constant, float time);

    float GetDuration() const { return duration; }
    float GetDelay() const { return delay; }
    void SetDuration(float d) { duration = d < 0.0f ? -1.0f : d; }
    void SetDelay(float d) { delay = d < 0.0f ? 0.0f : d; }

    float stageTime = 0.0f;
    uint8_t objectsEnabled = 0;
    float duration = 1.0f;
    float delay = 0.0f;
    uint8_t finishing = 0;
    CFXSystemObject* owner = nullptr;
    std::vector<CFXStageObject*> objects;
    std::vector<CFXObjectAffector*> affectors;
    int32_t affectorCounter = 0;

private:
    // Wraps a world object just made (null gives null) and appends it.
    CFXStageObject* Adopt(CWorldObject* w);
    CWorldRenderable* World() const;
};

class CFXSystemObject : public CWorldObject
{
public:
    CFXSystemObject();
    ~CFXSystemObject() override;

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void Update(int frame, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    void ResetTime(bool forgetNodes) override;
    void SetEnabled(bool value) override;

    CFXSystemStage* AddStage();
    void RemoveStage(CFXSystemStage* stage);
    void ClearStages();
    CFXSystemStage* GetStage(int i) const;
    int GetStageCount() const { return stages.GetCount(); }
    void SetActiveStage(int i);
    int GetActiveStage() const { return activeStageIndex; }

    void Play();
    void PlayStage(int i);
    // At once: every object off and back at its base; else the running stage's objects
    // run out over their Delay Disable.
    void Stop(bool immediately);
    bool IsPlaying() const { return !playQueue.empty(); }
    // Delay + Duration of every stage (an endless stage adds -1).
    float GetPlayLength() const;
    void RecalcBBox();

    // True (the FX system has no technique of its own to refuse).
    bool SetMatFinalRenderTechnique(const char* technique);
    void SetMatTransIpolTime(float time);
    void SetMatTransIpolPaused(bool paused);
    void SetMatShaderConstIpolTime(const char* constant, float time);

    void LinkStageObjects();
    void RelinkStageObjects();
    void UnlinkStageObjects();

    // The world that makes the stage objects: the renderable world the system is in.
    CWorldRenderable* GetRenderableWorld() const;

    CList stages;
    float stageElapsed = 0.0f;
    float stageTotal = 0.0f;
    CFXSystemStage* currentStage = nullptr;
    std::vector<CFXSystemStage*> playQueue;
    std::vector<CFXSystemStage*> finishingStages;
    int32_t activeStageIndex = -1;
    CFXSystemStage* activeStage = nullptr;
    int32_t savedActiveStageIndex = -1;

private:
    template <class F> void ForEachStage(F f) const
    {
        for (CNode* n = stages.GetHead(); n; n = n->GetNext())
            f(static_cast<CFXSystemStage*>(n));
    }
    // f(world, object) for every stage object that wraps a world object, when the system
    // is in a renderable world.
    template <class F> void ForEachStageWorldObject(F f) const;
    // The stage leaves the play queue, the finishing list and the current slot.
    void ForgetStage(CFXSystemStage* stage);
};
