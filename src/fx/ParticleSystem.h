// CParticleSystem: the world object that animates a cloud of particles. It owns a
// fixed-capacity store of particles (live ones packed from slot 0), an ordered list of
// emitters that create them and an ordered list of affectors that change them. Each
// Update advances the simulation in sub-steps: age and kill, affect, move, emit.
//
// Record, after the visual FX record (little-endian): MaxParticles, live count (read and
// discarded), ParticlesOrientation (int32 each), DepthSort, ParticlesInWorldSpace
// (bytes), InitialForwardTime (float), emitter and affector name counters (int32), the
// number of emitters and per emitter its kind (int32) and record, then the same for the
// affectors.
//
// Limits the simulation keeps whatever a file or a script says: at most MAX_PARTICLES
// particles (what 16-bit quad indices address; more is stored as that many), at most
// MAX_STEPS sub-steps in one update and in one prewarm (a huge rate or prewarm time
// cannot stall a frame).
//
// Ownership: the system owns its emitters, affectors, store and both buffers; Reset
// releases them all, the destructor only the store, so an owner resets before deleting.
#pragma once

#include "common/List.h"
#include "fx/Particle.h"
#include "world/RenderableObject.h"

#include <cstdint>
#include <vector>

class CIndexBuffer;
class CParticleAffector;
class CParticleEmitter;
class CVertexBuffer;

enum
{
    PSYS_ORIENT_VIEW = 0,
    PSYS_ORIENT_AIMED,
    PSYS_ORIENT_X,
    PSYS_ORIENT_Y,
    PSYS_ORIENT_Z,
};

class CParticleSystem : public CVisualFXObject
{
public:
    static constexpr int MAX_PARTICLES = 16384;
    static constexpr int MAX_STEPS = 10000;
    static constexpr float PREWARM_STEP = 0.1f;
    // Position, colour and one texture-coordinate set.
    static constexpr uint32_t VERTEX_FORMAT = 530;
    static constexpr int VERTEX_POOL_DYNAMIC = 2;
    static constexpr int INDEX_KIND_QUADS = 6;

    CParticleSystem();
    ~CParticleSystem() override;

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void Update(int frame, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    void ResetTime(bool forgetNodes) override;
    bool LoadMaterial() override;
    // Quads when the material's layer 0 has a texture, else points; the drawn count is
    // the live count.
    void Render() override;
    void SetCameraAxes(const vector3& right, const vector3& up, const vector3& forward) override;
    // Nothing without live particles; one indexed draw per shader pass or one
    // fixed-function draw; face culling back on after.
    void DrawQuads();
    // Immediate-mode points, always additive, alpha unscaled; no state restored.
    void DrawPoints();
    void RenderOcclusionShape() override;

    // Null for a kind outside the tables (or one not built yet).
    CParticleEmitter* CreateEmitter(int kind);
    CParticleAffector* CreateAffector(int kind);
    CParticleEmitter* GetEmitter(int i) const;
    CParticleAffector* GetAffector(int i) const;
    CParticleEmitter* FindEmitterByName(const char* name) const;
    void RemoveEmitter(int i);
    void RemoveAffector(int i);
    void ClearEmitters();
    void ClearAffectors();
    int GetEmitterCount() const { return emitters.GetCount(); }
    int GetAffectorCount() const { return affectors.GetCount(); }
    bool GetEmitterProperties(int i, CObjectProperties* list);
    bool SetEmitterProperties(int i, CObjectProperties* list);
    bool GetAffectorProperties(int i, CObjectProperties* list);
    bool SetAffectorProperties(int i, CObjectProperties* list);

    // n above MAX_PARTICLES is taken as MAX_PARTICLES; false for n < 1 or when a
    // buffer cannot be made (then MaxParticles is 0).
    bool SetMaxParticles(int n, bool force);
    int GetMaxParticles() const { return maxParticles; }
    void SetSize(const vector3& size);
    vector3 GetSize() const { return boundsMax - boundsMin; }
    void Restart();
    void ReleaseMaterial();
    void DrawEditorGizmos(bool picking) override;

    // The simulation's steps, in the order one sub-step runs them.
    // Age, affect and move in one pass when every affector changes each particle on its
    // own: the same arithmetic per particle in the same order as the three passes.
    void SubStep(float h);
    void Prewarm(float t);
    void AgeParticles(float h);
    void ApplyAffectors(float h);
    void MoveParticles(float h);
    void EmitParticles(float h);

    int GetLiveCount() const { return liveCount; }
    CParticle* GetParticles() { return store.data(); }
    CVertexBuffer* GetVertexBuffer() const { return vertexBuffer; }
    CIndexBuffer* GetIndexBuffer() const { return indexBuffer; }

    int32_t liveCount = 0;
    int32_t maxParticles = 0;
    int32_t particlesOrientation = PSYS_ORIENT_VIEW;
    float initialForwardTime = 0.0f;
    uint8_t firstUpdate = 1;
    std::vector<CParticle> store;
    CList emitters;
    CList affectors;
    std::vector<int> emitCounts;
    uint8_t simulationPaused = 0;
    uint8_t depthSort = 0;
    uint8_t particlesInWorldSpace = 1;
    uint8_t emittersPaused = 0;
    vector3 cameraRight, cameraUp, cameraForward;
    CVertexBuffer* vertexBuffer = nullptr;
    CIndexBuffer* indexBuffer = nullptr;
    int32_t emitterCounter = 0;
    int32_t affectorCounter = 0;
    float minUpdateRate = 0.0f;
    // Loaded from a particle-system resource: such a system keeps its content when it
    // goes back to its pool.
    uint8_t loadedFromResource = 0;
    // The editor's chosen emitter or affector gizmo (emitters first), -1 for none.
    int32_t selectedGizmo = -1;
    // The affectors acting in the current one-pass sub-step (kept to avoid allocating).
    std::vector<CParticleAffector*> acting;

private:
    bool FusedStep(float h);
    vector3 QuadCentre(const CParticle& p, const matrix4& world) const;
    // Writes every live particle's corners and indices; false when a buffer is missing
    // or will not lock.
    bool FillQuads();
    void FreeStore();
    void ReleaseBuffers();
    bool CreateBuffers(int n);
    bool LoadEmitters(CStoreBuffer* buffer);
    bool LoadAffectors(CStoreBuffer* buffer);
    bool SaveEmitters(CStoreBuffer* buffer);
    bool SaveAffectors(CStoreBuffer* buffer);
};
