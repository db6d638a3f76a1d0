// Fluids: drawn water surfaces placed in a world. CFluidEffect is a flat grid of
// TileCountX x TileCountY cells (or a mesh taken over from another object, saved with the
// fluid) with one colour, one material and a depth that reaches its bounds below the
// surface. CFluidAnimated moves the grid's vertices with a travelling wave;
// CFluidDropEffect lets drops fall whose ripples spread over the grid.
//
// Grid numbering: the vertex with x index j (0 .. X) and z index k (0 .. Y) is number
// j * (Y + 1) + k; triangles, ripple neighbours and drops all address vertices so.
// Indices are 16 bits wide, so a grid holds at most 65536 vertices.
//
// Ownership: the fluid owns its vertex and index buffer (given back through the render
// device) and, for drops, its three per-vertex arrays; Reset releases all of them and
// the material. Main thread only.
#pragma once

#include "gfx/VertexFormat.h"
#include "shared/color4.h"
#include "shared/vector.h"
#include "world/RenderableObject.h"

#include <cstdint>

class CIndexBuffer;
class CRenderPass;
class CVertexBuffer;

// Kind numbers stored before each record of the fluid lump.
enum FluidKind
{
    FLUID_ADVANCED_WATER = 0,
    FLUID_ADVANCED_WATER2 = 1,
    FLUID_ANIMATED = 2,
    FLUID_DROP_EFFECT = 3,
};

class CFluidEffect : public CVisualFXObject
{
public:
    static constexpr int TECHNIQUE_SIZE = 64;
    static constexpr int DESCRIPTION_SIZE = 48;
    static constexpr int MAX_GRID_VERTICES = 65536;
    static constexpr uint32_t DEFAULT_FORMAT = 0x20A; // position, normal, texture set 0

    CFluidEffect();
    ~CFluidEffect() override;

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    bool LoadMaterial() override;
    void Render() override;
    void RenderOcclusionShape() override;

    // The editor's outline of the selected fluid: the surface as a wireframe in the
    // colour the caller set.
    virtual void RenderSelected();
    // False for a count below 1 or a grid of more than 65536 vertices (the old counts
    // stay); otherwise stores both and, with a generated mesh, rebuilds the grid.
    virtual bool SetTileCount(int x, int y);
    virtual bool CreateMesh();
    virtual void ReleaseMesh();
    virtual void FillMesh();

    void SetGenerateMesh(bool on);
    void SetSurfaceSize(float x, float z);
    void UpdateBounds();
    // Takes over a copy of another object's mesh: positions, normals and texture set 0 as
    // far as both formats have them, and the indices.
    bool CreateFromMesh(CVertexBuffer* vertices, CIndexBuffer* indices);
    // The mesh block of a fluid that keeps its own mesh.
    bool ReadMesh(CStoreBuffer* buffer);
    bool WriteMesh(CStoreBuffer* buffer);

    int GetVertexCount() const;
    int GetIndexCount() const;
    static bool GridFits(int x, int y);

    int32_t kind = FLUID_ANIMATED;
    CVertexBuffer* vertexBuffer = nullptr;
    CIndexBuffer* indexBuffer = nullptr;
    uint32_t vertexFormat = DEFAULT_FORMAT;
    // The usage kind passed to CRenderDevice::CreateVertexBuffer.
    int32_t vertexPoolKind = 1;
    char technique[TECHNIQUE_SIZE] = "default";
    color4 fluidColor{0.85f, 1.0f, 0.85f, 1.0f};
    char description[DESCRIPTION_SIZE] = "Water";
    uint8_t generateMesh = 1;
    vector2 surfaceSize{100.0f, 100.0f};
    float fluidDepth = 1.0f;
    int32_t tileCountX = 10;
    int32_t tileCountY = 10;

protected:
    // Pushes the world position and rotation on the model-view matrix.
    void PushTransform();
    // The surface through the vertex pool, its arrays bound as the binding says.
    void DrawSurface(const StreamBinding& binding);
    // Positions, normals and texture set 0 of the fluid's own format.
    StreamBinding OwnBinding() const;
    // The arrays a shader pass asks for; positions always.
    static StreamBinding PassBinding(const CRenderPass* pass);
    // The occlusion shape's state; the wireframe differs only in colour writes.
    void PlainSurfaceState(bool colourWrites);
};

// The base of the advanced water kinds; nothing of its own.
class CAdvancedFluidEffect : public CFluidEffect
{
};

class CFluidAnimated : public CFluidEffect
{
public:
    CFluidAnimated();

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Update(int frame, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;

    virtual bool LockSurface();
    virtual void AnimateSurface();
    virtual void UnlockSurface();

    uint8_t animateFluid = 1;
    float waveSpeed = 5.0f;
    float waveLength = 9.0f;
    float waveHeight = 5.0f;
    float wavePhase = 0.0f;
    uint8_t surfaceLocked = 0;
};

class CFluidDropEffect : public CFluidAnimated
{
public:
    static constexpr float DROP_INTERVAL = 1.0f;
    static constexpr float DROP_VELOCITY = 5.0f;
    static constexpr float DIAGONAL_WEIGHT = 0.7f;

    CFluidDropEffect();
    ~CFluidDropEffect() override;

    bool Load(CStoreBuffer* buffer) override;
    void Reset() override;
    void Update(int frame, float dt) override;
    bool LoadMaterial() override;
    bool SetTileCount(int x, int y) override;
    void AnimateSurface() override;

    // One drop at a random interior vertex, its velocity set.
    void AddDrop();
    // The vertex a drop with the two uniform numbers falls on.
    int DropIndex(float u, float w) const;
    // The neighbour sums and the integration of one frame over the arrays.
    void StepRipples(float dt);
    // Every vertex's force from the heights.
    void ComputeForces();
    // Velocities and heights of one step, the heights also into y (every stride floats).
    void Integrate(float dt, float* y, int stride);
    // The ripples of one frame on the locked surface: its heights in, one step, out.
    void RippleSurface();
    bool AllocateArrays();
    void FreeArrays();

    float* heights = nullptr;
    float* velocities = nullptr;
    float* forces = nullptr;
    int32_t arrayCount = 0;
    float dropTimer = 0.0f;
    float dropInterval = DROP_INTERVAL;
};
