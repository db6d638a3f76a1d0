// CLightMapper: the editor's static light maps. Owned by the editor as a member, set up
// by its Init (the six shadow-ray offsets, the commands "genlm" and "cancelgenlms") and
// taken down by its Shutdown. Start lays out one RGB light map per lit static mesh of a
// world and builds the shadow tree; then "genlm" lights one static mesh per frame and
// queues itself again as "wait genlm", so the editor keeps drawing. No threads: main
// thread only. The world's light maps belong to the world (CWorldRenderable); the mapper
// keeps only a pointer to the world it lights.
#pragma once

#include "common/CmdHandler.h"
#include "editor/CollisionSet.h"
#include "shared/vector.h"

class CWorldRenderable;

class CLightMapper : public CCmdHandler
{
public:
    static constexpr int SAMPLE_COUNT = 6;
    // A light map's largest side.
    static constexpr int MAX_LIGHTMAP_SIZE = 1024;
    // Shadow rays aim at points within this distance of the light.
    static constexpr float SAMPLE_SPREAD = 5.0f;
    // A texel's point is moved this far off a surface it lies on.
    static constexpr float PUSH_OUT_RADIUS = 0.01f;
    static constexpr float DEFAULT_DENSITY = 16.0f;

    enum
    {
        CMD_GENLM = 0,
        CMD_CANCELGENLMS = 1,
    };

    CLightMapper();
    ~CLightMapper() override;

    void ExecCommand(int id, Params* params) override;

    // The sample offsets from the engine's random numbers, then the two commands.
    bool Init();
    void Shutdown();

    // Light maps for the world at `density` world units per texel. The number of static
    // meshes of the world (0 for none) with the first "wait genlm" queued, or -1 when a
    // mesh's cells do not fit into one light map or a light map cannot be made.
    int Start(CWorldRenderable* world, float density);
    // Lights the next static mesh and queues the next step, or completes the run.
    void Step();
    void Cancel() { cancelled = true; }

    int GetMeshesDone() const { return meshesDone; }
    bool IsDone() const { return done; }
    bool IsCancelled() const { return cancelled; }
    CWorldRenderable* GetWorld() const { return world; }
    const vector3& GetSampleOffset(int i) const { return sampleOffsets[i]; }
    CCollisionSet& GetCollisionSet() { return collisionSet; }

    // The side of a triangle's square cell in texels: the longer of the edges p0p1 and
    // p0p2 (p1p2 only when p0p2 is not the longer), at least 4, to the nearest multiple
    // of 8, halves up.
    static int CellSize(const vector3& p0, const vector3& p1, const vector3& p2, float density);

private:
    vector3 sampleOffsets[SAMPLE_COUNT];
    CCollisionSet collisionSet;
    CWorldRenderable* world = nullptr;
    int nextMesh = 0;
    int meshesDone = 0;
    bool done = false;
    bool cancelled = false;
};
