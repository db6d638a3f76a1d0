// What every pass of a frame reads: the settings of the scene being drawn and the
// frame's polygon counters. The device holds one FrameSettings; RenderWorld sets all of
// it before its scene, and a pass that draws a scene of its own (a reflection, water)
// copies the whole record, changes what it needs and assigns the copy back afterwards.
#pragma once

#include "shared/bbox.h"

#include <cstdint>

class CRenderQueue;

// Lighting modes of a scene.
enum LightingMode
{
    LIGHTING_NONE = 0,    // no lights; unlit geometry takes the ambient override
    LIGHTING_AMBIENT = 1, // r_lighting 0: ambient only
    LIGHTING_LIGHTS = 2,  // lights without shadows
    LIGHTING_SHADOWS = 3, // lights with shadows
};

// Bits of FrameSettings::renderSet; 0 draws every kind.
enum RenderSetBits
{
    RENDERSET_OPAQUE = 0x01,
    RENDERSET_TRANSPARENT = 0x02,
    RENDERSET_PARTICLES = 0x04,
    RENDERSET_FLUIDS = 0x08,
    RENDERSET_VOLFOGS = 0x10,
    RENDERSET_BILLBOARDS = 0x20,
};

struct FrameSettings
{
    // The queue the passes read; the world's frame renderer owns the queues.
    CRenderQueue* queue = nullptr;
    int lightingMode = LIGHTING_SHADOWS;
    int renderSet = 0;
    bool occlusionQueries = true;
    // Previous results may hide objects (only while r_occlusiontest is on).
    bool occlusionCulling = true;
    // Per-object cull distances apply (only while r_cullbydist is on).
    bool distanceCulling = true;
    // Multiplies every cull distance; the passes compare squares.
    float cullDistanceScale = 1.0f;
    CBBox fogOfWarBox;
    bool fogOfWarCulling = false;
    bool fogOfWarPass = false;
    bool globalObjects = true;
    bool finalStage = true;
    bool reflectionsEnabled = true;
    // Camera-facing vectors come from the GL model-view matrix, not the stored view.
    bool mirrored = false;
    float ambientOverride[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool tickMaterials = true;
    bool measureDistances = true;
};

// The frame counters: enum name, the label the statistics show. The two shadow-map
// counters are shown only inside sums; ParticlesOcc and ShadowPolysOcc are only zeroed.
#define TNH_FRAME_COUNTERS(X)                                                                      \
    X(MESH_POLYS_REND, "MeshPolysRend")                                                            \
    X(MESH_POLYS_VIS, "MeshPolysVis")                                                              \
    X(MESH_POLYS_OCC, "MeshPolysOcc")                                                              \
    X(PARTICLES_REND, "ParticlesRend")                                                             \
    X(PARTICLES_OCC, "ParticlesOcc")                                                               \
    X(SHADOW_POLYS_VIS, "ShadowPolysVis")                                                          \
    X(SHADOW_POLYS_OCC, "ShadowPolysOcc")                                                          \
    X(SHADOW_MAP_POLYS_REND, "ShadowMapPolysRend")                                                 \
    X(SHADOW_MAP_POLYS_VIS, "ShadowMapPolysVis")                                                   \
    X(AMB_POLYS, "AmbPolys")                                                                       \
    X(AMB_FOR_OCCL_POLYS, "AmbForOcclPolys")                                                       \
    X(LIT_POLYS, "LitPolys")                                                                       \
    X(FULL_FOG_POLYS, "FullFogPolys")                                                              \
    X(FOG_OF_WAR_POLYS, "FogOfWarPolys")                                                           \
    X(SHADOW_POLYS, "ShadowPolys")

enum FrameCounter
{
#define TNH_FRAME_COUNTER_ENUM(id, label) FC_##id,
    TNH_FRAME_COUNTERS(TNH_FRAME_COUNTER_ENUM)
#undef TNH_FRAME_COUNTER_ENUM
        FRAME_COUNTER_COUNT
};

extern const char* const g_FrameCounterLabels[FRAME_COUNTER_COUNT];

struct FrameCounters
{
    int32_t value[FRAME_COUNTER_COUNT] = {};
    // Ambient passes run in the frame.
    int32_t ambientPasses = 0;

    void Add(FrameCounter counter, int32_t count) { value[counter] += count; }
    int32_t Get(FrameCounter counter) const { return value[counter]; }
    // The client's TotalPolys: ambient, occlusion-proxy, lit, fog and shadow primitives.
    int32_t GetTotalPolys() const
    {
        return value[FC_AMB_POLYS] + value[FC_AMB_FOR_OCCL_POLYS] + value[FC_LIT_POLYS] +
               value[FC_FULL_FOG_POLYS] + value[FC_FOG_OF_WAR_POLYS] + value[FC_SHADOW_POLYS];
    }
    void Clear() { *this = FrameCounters(); }
};
