/*
 * Builds, stores and moves fluid surfaces. The base effect either generates a flat grid from its
 * tile counts and surface size or keeps a mesh copied or loaded from outside, and derives its
 * bounds from whichever it has. The animated kind locks the vertex buffer in each update, adds a
 * travelling wave to the heights and unlocks it. The drop kind adds ripples on top: random drops
 * set velocities, neighbouring heights give forces, and both are integrated back into the
 * vertices. Its arrays must match the grid's vertex count, so they are made again when the tile
 * counts change.
 */
#include "world/Fluid.h"

#include "common/StoreBuffer.h"
#include "gfx/IndexBuffer.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "platform/Random.h"
#include "shared/bbox.h"
#include "world/ObjectProperties.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
const char* const FLUID = "Fluid Effect";
// Stands in for negative sizes and depths; zero is let through.
constexpr float MIN_EXTENT = 0.001f;
// The streams a vertex format may name.
constexpr uint32_t KNOWN_STREAMS = ((1u << (VERTEX_STREAM_COUNT + 1)) - 1u) & ~1u;

// Accepts a property that exists in the list and was modified, or any existing one when all is
// set.
bool Take(const CObjectProperties* list, const char* name, bool all)
{
    return list->IsValid(FLUID, name) && (all || list->IsModified(FLUID, name));
}

void CopyText(char* dest, const char* text, int size)
{
    std::strncpy(dest, text ? text : "", size_t(size) - 1);
    // strncpy writes no terminator when the text fills the buffer, so the last byte is set by
    // hand.
    dest[size - 1] = 0;
}

// Turns any non-zero byte into 1 and leaves the flag as it was when the read fails.
bool ReadFlag(CStoreBuffer* buffer, uint8_t& flag)
{
    uint8_t value = 0;
    if (!buffer->ReadByte(value))
        return false;
    flag = value ? 1 : 0;
    return true;
}
} // namespace

// ---- CFluidEffect

CFluidEffect::CFluidEffect()
{
    type = WorldObj_FluidEffect;
    occlusionTested = 1;
    transparent = 1;
    transparency = 0.7f;
    cullInFogOfWar = 1;
    UpdateBounds();
}

CFluidEffect::~CFluidEffect()
{
    ReleaseMesh();
}

// A side has one vertex more than it has tiles, so 3 x 2 tiles need 4 x 3 = 12 vertices. The
// product is taken in 64 bits because large counts would overflow an int.
bool CFluidEffect::GridFits(int x, int y)
{
    return x >= 1 && y >= 1 && (int64_t(x) + 1) * (int64_t(y) + 1) <= MAX_GRID_VERTICES;
}

int CFluidEffect::GetVertexCount() const
{
    return vertexBuffer ? vertexBuffer->GetVertexCount() : 0;
}

int CFluidEffect::GetIndexCount() const
{
    return indexBuffer ? indexBuffer->GetIndexCount() : 0;
}

// Refused counts change nothing. Accepted ones are stored before the mesh is made, so they stay
// even if that fails.
bool CFluidEffect::SetTileCount(int x, int y)
{
    if (!GridFits(x, y))
        return false;
    tileCountX = x;
    tileCountY = y;
    return generateMesh ? CreateMesh() : true;
}

// Replaces the mesh with a new grid. The old buffers are released first, so a failure after that
// leaves no mesh at all, never just one of the two buffers.
bool CFluidEffect::CreateMesh()
{
    if (!generateMesh || !GridFits(tileCountX, tileCountY))
        return false;
    ReleaseMesh();
    CRenderDevice* device = g_RenderDevice;
    if (!device)
        return false;
    const int X = tileCountX, Y = tileCountY;
    vertexBuffer = device->CreateVertexBuffer(vertexPoolKind, vertexFormat, (X + 1) * (Y + 1));
    // Each tile is two triangles, hence six indices.
    indexBuffer = device->CreateIndexBuffer(IK_TRIANGLES, 6 * X * Y);
    if (!vertexBuffer || !indexBuffer)
    {
        ReleaseMesh();
        return false;
    }
    FillMesh();
    return true;
}

void CFluidEffect::ReleaseMesh()
{
    CRenderDevice* device = g_RenderDevice;
    if (device)
    {
        device->ReleaseVertexBuffer(vertexBuffer);
        device->ReleaseIndexBuffer(indexBuffer);
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}

// Writes the grid into the existing buffers, centred on the origin at height 0, so a change of
// size needs no new buffers.
void CFluidEffect::FillMesh()
{
    const int X = tileCountX, Y = tileCountY;
    // Buffers of another size (a mesh taken over) are never written as a grid.
    if (!vertexBuffer || !indexBuffer || !GridFits(X, Y) ||
        vertexBuffer->GetVertexCount() != (X + 1) * (Y + 1) ||
        indexBuffer->GetIndexCount() != 6 * X * Y || !vertexBuffer->HasStream(VS_POSITION))
        return;
    if (!vertexBuffer->Lock(LOCK_WRITE))
        return;
    const bool coords = vertexBuffer->HasStream(VS_TEXCOORD0);
    const bool normals = vertexBuffer->HasStream(VS_NORMAL);
    const float sx = surfaceSize.x, sz = surfaceSize.y;
    for (int j = 0; j <= X; ++j)
        for (int k = 0; k <= Y; ++k)
        {
            // Vertices run along z first. With 2 x 3 tiles and a surface of 10 x 12, j = 1 and k =
            // 2 give vertex 1 * 4 + 2 = 6 at x = 0, z = 2.
            const int v = j * (Y + 1) + k;
            vertexBuffer->SetPosition(
                v, vector3(sx / X * j - sx * 0.5f, 0.0f, sz / Y * k - sz * 0.5f));
            if (coords)
                vertexBuffer->SetTexCoord(v, 0, vector2(float(j) / X, 1.0f - float(k) / Y));
            if (normals)
                vertexBuffer->SetNormal(v, vector3(0.0f, 1.0f, 0.0f));
        }
    vertexBuffer->Unlock();
    if (!indexBuffer->Lock(LOCK_WRITE))
        return;
    uint16_t* out = indexBuffer->GetData();
    for (int j = 0; j < X; ++j)
        for (int k = 0; k < Y; ++k)
        {
            const int v = j * (Y + 1) + k;
            const int next = v + Y + 1;
            // Splits the tile along the diagonal from v + 1 to next. For v = 6 with three tiles
            // along z, next is 10 and the triangles are 6, 7, 10 and 7, 11, 10.
            const uint16_t cell[6] = {uint16_t(v),     uint16_t(v + 1),    uint16_t(next),
                                      uint16_t(v + 1), uint16_t(next + 1), uint16_t(next)};
            std::memcpy(out, cell, sizeof(cell));
            out += 6;
        }
    indexBuffer->Unlock();
    // Replaces the upward normals written above with ones computed from the triangles; those stay
    // in place if the index buffer could not be locked.
    if (normals)
        vertexBuffer->ComputeNormals(indexBuffer);
    if (vertexBuffer->HasStream(VS_TANGENT) && vertexBuffer->HasStream(VS_BINORMAL))
        vertexBuffer->ComputeTangents(indexBuffer);
}

// Switching off keeps the present buffers as they are; switching on replaces them with a generated
// grid.
void CFluidEffect::SetGenerateMesh(bool on)
{
    if ((generateMesh != 0) == on)
        return;
    generateMesh = on ? 1 : 0;
    if (on)
        CreateMesh();
}

void CFluidEffect::SetSurfaceSize(float x, float z)
{
    // The y component of surfaceSize holds the extent along z.
    surfaceSize.x = x < 0.0f ? MIN_EXTENT : x;
    surfaceSize.y = z < 0.0f ? MIN_EXTENT : z;
    UpdateBounds();
    if (generateMesh)
        FillMesh();
}

// A generated surface is measured from its settings, any other mesh from its vertices. When there
// is no readable mesh the old bounds stay.
void CFluidEffect::UpdateBounds()
{
    if (generateMesh)
    {
        boundsMin = vector3(-surfaceSize.x * 0.5f, -fluidDepth, -surfaceSize.y * 0.5f);
        boundsMax = vector3(surfaceSize.x * 0.5f, 0.0f, surfaceSize.y * 0.5f);
        return;
    }
    if (!vertexBuffer || !vertexBuffer->HasStream(VS_POSITION) || !vertexBuffer->Lock(LOCK_READ))
        return;
    CBBox box;
    box.Reset();
    for (int i = 0; i < vertexBuffer->GetVertexCount(); ++i)
        box.AddPoint(vertexBuffer->GetPosition(i));
    vertexBuffer->Unlock();
    // Adds a point fluidDepth below the box's centre, which can only extend the box downwards.
    // Heights from -1 to 3 with a depth of 5 give a lowest point of 1 - 5 = -4.
    box.AddPoint(box.GetCenter() - vector3(0.0f, fluidDepth, 0.0f));
    boundsMin = box.min;
    boundsMax = box.max;
}

// Copies a mesh into new buffers in this object's own vertex format. Normals and texture
// coordinates are carried over only when both the source and that format have them.
bool CFluidEffect::CreateFromMesh(CVertexBuffer* vertices, CIndexBuffer* indices)
{
    CRenderDevice* device = g_RenderDevice;
    if (!vertices || !indices || !device || !FormatHasStream(vertexFormat, VS_POSITION))
        return false;
    const int count = vertices->GetVertexCount();
    const int indexCount = indices->GetIndexCount();
    if (count <= 0 || count > MAX_GRID_VERTICES || indexCount <= 0)
        return false;

    // The source may share a pool with the new buffer, and a pool maps one block at a
    // time: copy out first.
    const bool normals = vertices->HasStream(VS_NORMAL) && FormatHasStream(vertexFormat, VS_NORMAL);
    const bool coords =
        vertices->HasStream(VS_TEXCOORD0) && FormatHasStream(vertexFormat, VS_TEXCOORD0);
    if (!vertices->HasStream(VS_POSITION) || !vertices->Lock(LOCK_READ))
        return false;
    std::vector<vector3> positions(static_cast<size_t>(count)), normalList;
    std::vector<vector2> coordList;
    if (normals)
        normalList.resize(size_t(count));
    if (coords)
        coordList.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        positions[size_t(i)] = vertices->GetPosition(i);
        if (normals)
            normalList[size_t(i)] = vertices->GetNormal(i);
        if (coords)
            coordList[size_t(i)] = vertices->GetTexCoord(i, 0);
    }
    vertices->Unlock();
    if (!indices->Lock(LOCK_READ))
        return false;
    std::vector<uint16_t> indexList(indices->GetData(), indices->GetData() + indexCount);
    indices->Unlock();
    // An index past the last vertex rejects the source while the present mesh is still whole; from
    // the release below onwards, a failure leaves the object without a mesh.
    for (uint16_t index : indexList)
        if (index >= count)
            return false;

    ReleaseMesh();
    vertexBuffer = device->CreateVertexBuffer(vertexPoolKind, vertexFormat, count);
    indexBuffer = device->CreateIndexBuffer(indices->GetKind(), indexCount);
    if (!vertexBuffer || !indexBuffer || !vertexBuffer->Lock(LOCK_WRITE))
    {
        ReleaseMesh();
        return false;
    }
    // Streams the source lacks start at zero, not at what the pool held before.
    std::memset(vertexBuffer->GetData(), 0, size_t(count) * size_t(vertexBuffer->GetByteStride()));
    for (int i = 0; i < count; ++i)
    {
        vertexBuffer->SetPosition(i, positions[size_t(i)]);
        if (normals)
            vertexBuffer->SetNormal(i, normalList[size_t(i)]);
        if (coords)
            vertexBuffer->SetTexCoord(i, 0, coordList[size_t(i)]);
    }
    vertexBuffer->Unlock();
    if (!indexBuffer->Lock(LOCK_WRITE))
    {
        ReleaseMesh();
        return false;
    }
    indexBuffer->SetData(indexList.data());
    indexBuffer->Unlock();
    const uint8_t generated = generateMesh;
    // Cleared for the moment so that UpdateBounds measures the copied vertices instead of using
    // the surface size; the flag is then put back.
    generateMesh = 0;
    UpdateBounds();
    generateMesh = generated;
    return true;
}

// Reads and checks the whole record before making any buffer. It refuses to run while a mesh is
// held, which is why Load releases the old one first.
bool CFluidEffect::ReadMesh(CStoreBuffer* buffer)
{
    if (vertexBuffer || indexBuffer || !g_RenderDevice)
        return false;
    int32_t poolKind = 0, format = 0, count = 0, indexKind = 0, indexCount = 0;
    if (!buffer->ReadLong(poolKind) || !buffer->ReadLong(format) || !buffer->ReadLong(count))
        return false;
    const uint32_t mask = uint32_t(format);
    // Unknown stream bits, a format without positions, or more vertices than 16-bit
    // indices reach, or than the record holds, fail before anything is made.
    if (poolKind < 0 || poolKind >= VP_KIND_COUNT || (mask & ~KNOWN_STREAMS) != 0 ||
        !FormatHasStream(mask, VS_POSITION) || count <= 0 || count > MAX_GRID_VERTICES)
        return false;
    const int floats = FormatFloatStride(mask);
    // Compared in 64 bits and before allocating, so a false count cannot demand a huge block: 1000
    // vertices of 8 floats need 32000 bytes left in the buffer.
    if (int64_t(count) * floats * 4 > buffer->GetRemaining())
        return false;
    std::vector<float> data(static_cast<size_t>(count) * size_t(floats));
    for (float& f : data)
        if (!buffer->ReadFloat(f))
            return false;
    if (!buffer->ReadLong(indexKind) || !buffer->ReadLong(indexCount))
        return false;
    if (indexKind < 0 || indexKind >= IK_COUNT || indexCount <= 0 ||
        int64_t(indexCount) * 2 > buffer->GetRemaining())
        return false;
    std::vector<uint16_t> indices(static_cast<size_t>(indexCount));
    for (uint16_t& index : indices)
    {
        int16_t value = 0;
        if (!buffer->ReadShort(value))
            return false;
        // Indices are stored as signed shorts, so 40000 arrives as -25536 and this cast restores
        // it.
        index = uint16_t(value);
        if (index >= count)
            return false;
    }

    // Pool kind and format are taken over only now, so a malformed record leaves them unchanged.
    vertexPoolKind = poolKind;
    vertexFormat = mask;
    vertexBuffer = g_RenderDevice->CreateVertexBuffer(poolKind, mask, count);
    indexBuffer = g_RenderDevice->CreateIndexBuffer(indexKind, indexCount);
    if (!vertexBuffer || !indexBuffer || !vertexBuffer->Lock(LOCK_WRITE))
    {
        ReleaseMesh();
        return false;
    }
    vertexBuffer->SetData(data.data());
    vertexBuffer->Unlock();
    if (!indexBuffer->Lock(LOCK_WRITE))
    {
        ReleaseMesh();
        return false;
    }
    indexBuffer->SetData(indices.data());
    indexBuffer->Unlock();
    return true;
}

// Writes the fields in the order in which ReadMesh expects them.
bool CFluidEffect::WriteMesh(CStoreBuffer* buffer)
{
    if (!vertexBuffer || !indexBuffer)
        return false;
    const int count = vertexBuffer->GetVertexCount();
    const int floats = vertexBuffer->GetFloatStride();
    if (!buffer->WriteLong(vertexPoolKind) || !buffer->WriteLong(int32_t(vertexFormat)) ||
        !buffer->WriteLong(count) || !vertexBuffer->Lock(LOCK_READ))
        return false;
    const float* data = vertexBuffer->GetData();
    bool ok = true;
    // A failed write ends the loop without returning, so that the buffer is still unlocked below.
    for (int i = 0; ok && i < count * floats; ++i)
        ok = buffer->WriteFloat(data[i]);
    vertexBuffer->Unlock();
    if (!ok || !buffer->WriteLong(indexBuffer->GetKind()) ||
        !buffer->WriteLong(indexBuffer->GetIndexCount()) || !indexBuffer->Lock(LOCK_READ))
        return false;
    const uint16_t* indices = indexBuffer->GetData();
    for (int i = 0; ok && i < indexBuffer->GetIndexCount(); ++i)
        ok = buffer->WriteShort(int16_t(indices[i]));
    indexBuffer->Unlock();
    return ok;
}

// Reads the fields in the order Save writes them. Values read before a failure stay stored, so a
// false result can leave the object partly loaded.
bool CFluidEffect::Load(CStoreBuffer* buffer)
{
    if (!CVisualFXObject::Load(buffer) || !ReadFlag(buffer, generateMesh) ||
        !buffer->ReadFloat(surfaceSize.x) || !buffer->ReadFloat(surfaceSize.y) ||
        !buffer->ReadFloat(fluidDepth) || !buffer->ReadFloat(fluidColor.r) ||
        !buffer->ReadFloat(fluidColor.g) || !buffer->ReadFloat(fluidColor.b) ||
        !buffer->ReadFloat(fluidColor.a))
        return false;
    int32_t x = 0, y = 0;
    // Counts that no grid can have fail the load; the old counts stay.
    if (!buffer->ReadLong(x) || !buffer->ReadLong(y) || !GridFits(x, y))
        return false;
    tileCountX = x;
    tileCountY = y;
    if (!buffer->ReadString(technique, TECHNIQUE_SIZE - 1) ||
        !buffer->ReadString(description, DESCRIPTION_SIZE - 1))
        return false;
    // A flag of 0 means the mesh itself follows in the buffer; otherwise it is built from the
    // counts just read.
    if (!generateMesh)
    {
        ReleaseMesh();
        if (!ReadMesh(buffer))
            return false;
    }
    else if (!CreateMesh())
        return false;
    UpdateBounds();
    return true;
}

bool CFluidEffect::Save(CStoreBuffer* buffer)
{
    if (!CVisualFXObject::Save(buffer) || !buffer->WriteByte(generateMesh ? 1 : 0) ||
        !buffer->WriteFloat(surfaceSize.x) || !buffer->WriteFloat(surfaceSize.y) ||
        !buffer->WriteFloat(fluidDepth) || !buffer->WriteFloat(fluidColor.r) ||
        !buffer->WriteFloat(fluidColor.g) || !buffer->WriteFloat(fluidColor.b) ||
        !buffer->WriteFloat(fluidColor.a) || !buffer->WriteLong(tileCountX) ||
        !buffer->WriteLong(tileCountY) || !buffer->WriteString(technique) ||
        !buffer->WriteString(description))
        return false;
    // A generated mesh is not written, since its settings are enough to build it again.
    return generateMesh || WriteMesh(buffer);
}

void CFluidEffect::Reset()
{
    // Releases the buffers but leaves surface size, depth, colour and tile counts untouched here.
    ReleaseMesh();
    CVisualFXObject::Reset();
}

bool CFluidEffect::LoadMaterial()
{
    if (!CVisualFXObject::LoadMaterial())
        return false;
    material.SetTextureLayer(0, 2, "", "Base Texture", 0.0f, 0.0f, 0.0f);
    material.EnableTextureLayer(0, true);
    UpdateBounds();
    return generateMesh ? CreateMesh() : true;
}

void CFluidEffect::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CVisualFXObject::GetProperties(list);
    list->AddColor(FLUID, "FluidColor", fluidColor, PROPERTY_ARCHIVE);
    list->AddB(FLUID, "GenerateMesh", generateMesh != 0, PROPERTY_ARCHIVE);
    list->AddVec2(FLUID, "SurfaceSize", surfaceSize, PROPERTY_ARCHIVE);
    list->AddF(FLUID, "FluidDepth", fluidDepth, PROPERTY_ARCHIVE);
    list->AddI(FLUID, "TileCountX", tileCountX, PROPERTY_ARCHIVE);
    list->AddI(FLUID, "TileCountY", tileCountY, PROPERTY_ARCHIVE);
    list->AddS(FLUID, "Description", description, PROPERTY_ARCHIVE);
}

// Applies the properties that Take accepts. The generate flag comes before size and tile counts,
// because the setters for those look at it to decide whether to refill or rebuild the mesh.
void CFluidEffect::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CVisualFXObject::SetProperties(list, all);
    if (Take(list, "FluidColor", all))
        fluidColor = list->GetValColor(FLUID, "FluidColor");
    if (Take(list, "GenerateMesh", all))
        SetGenerateMesh(list->GetValB(FLUID, "GenerateMesh"));
    if (Take(list, "SurfaceSize", all))
    {
        const vector2 size = list->GetValVec2(FLUID, "SurfaceSize");
        SetSurfaceSize(size.x, size.y);
    }
    if (Take(list, "FluidDepth", all))
    {
        const float depth = list->GetValF(FLUID, "FluidDepth");
        fluidDepth = depth < 0.0f ? MIN_EXTENT : depth;
        UpdateBounds();
    }
    const bool takeX = Take(list, "TileCountX", all), takeY = Take(list, "TileCountY", all);
    // Both counts go in together, since each is checked against the other. If only one was
    // modified, the other comes from the list when present there, and otherwise from the current
    // value.
    if (takeX || takeY)
        SetTileCount(
            list->IsValid(FLUID, "TileCountX") ? list->GetValI(FLUID, "TileCountX") : tileCountX,
            list->IsValid(FLUID, "TileCountY") ? list->GetValI(FLUID, "TileCountY") : tileCountY);
    if (Take(list, "Description", all))
        CopyText(description, list->GetValS(FLUID, "Description"), DESCRIPTION_SIZE);
}

// ---- CFluidAnimated

CFluidAnimated::CFluidAnimated()
{
    kind = FLUID_ANIMATED;
}

bool CFluidAnimated::Load(CStoreBuffer* buffer)
{
    return CFluidEffect::Load(buffer) && ReadFlag(buffer, animateFluid) &&
           buffer->ReadFloat(waveSpeed) && buffer->ReadFloat(waveLength) &&
           buffer->ReadFloat(waveHeight);
}

bool CFluidAnimated::Save(CStoreBuffer* buffer)
{
    return CFluidEffect::Save(buffer) && buffer->WriteByte(animateFluid ? 1 : 0) &&
           buffer->WriteFloat(waveSpeed) && buffer->WriteFloat(waveLength) &&
           buffer->WriteFloat(waveHeight);
}

// Moves the phase on by speed times dt even while the animation is off. The result of LockSurface
// needs no test, because AnimateSurface checks surfaceLocked itself.
void CFluidAnimated::Update(int frame, float dt)
{
    wavePhase += waveSpeed * dt;
    CFluidEffect::Update(frame, dt);
    LockSurface();
    AnimateSurface();
    UnlockSurface();
}

// Sets surfaceLocked only when the buffer was really locked, and the other surface steps go by
// that flag. The animate flag must keep its value until UnlockSurface, which tests it too.
bool CFluidAnimated::LockSurface()
{
    if (!animateFluid)
        return false;
    surfaceLocked =
        vertexBuffer && vertexBuffer->HasStream(VS_POSITION) && vertexBuffer->Lock(LOCK_READ_WRITE)
            ? 1
            : 0;
    return surfaceLocked != 0;
}

void CFluidAnimated::AnimateSurface()
{
    if (!surfaceLocked || !animateFluid)
        return;
    // A wave length of 0 would make every height NaN; it then moves the surface evenly.
    const float q = waveLength != 0.0f ? 1.0f / waveLength : 0.0f;
    // Sine plus cosine stays between -2 and 2, so a wave height of 50 gives a scale of 0.05 and
    // moves a vertex by at most 0.1 per call.
    const float scale = waveHeight / 1000.0f;
    const int count = vertexBuffer->GetVertexCount();
    const int stride = vertexBuffer->GetFloatStride();
    // Points at the x of the first position, so p[1] is the height and p[2] is z; the stride
    // counts floats, not bytes.
    float* p = vertexBuffer->GetData() + vertexBuffer->GetOffset(VS_POSITION);
    // The wave is added to the height already there, so each call builds on the one before. At x =
    // z = 0 and phase 0 the sum is 0 + 1, which raises the vertex by one scale.
    for (int i = 0; i < count; ++i, p += stride)
        p[1] += (std::sin(q * p[0] + wavePhase) + std::cos(q * p[2] + wavePhase)) * scale;
}

void CFluidAnimated::UnlockSurface()
{
    if (!animateFluid)
        return;
    if (vertexBuffer && surfaceLocked)
        vertexBuffer->Unlock();
    surfaceLocked = 0;
}

void CFluidAnimated::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFluidEffect::GetProperties(list);
    list->AddB(FLUID, "bAnimateFluid", animateFluid != 0, PROPERTY_ARCHIVE);
    list->AddF(FLUID, "WaveSpeed", waveSpeed, PROPERTY_ARCHIVE);
    list->AddF(FLUID, "WaveLength", waveLength, PROPERTY_ARCHIVE);
    list->AddF(FLUID, "WaveHeight", waveHeight, PROPERTY_ARCHIVE);
}

void CFluidAnimated::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CFluidEffect::SetProperties(list, all);
    // Set by any accepted wave property, even if its value is the same as before. The flattening
    // also needs a successful lock, so it does not happen when the animation has just been
    // switched off.
    bool taken = false;
    if (Take(list, "bAnimateFluid", all))
        animateFluid = list->GetValB(FLUID, "bAnimateFluid") ? 1 : 0, taken = true;
    if (Take(list, "WaveSpeed", all))
        waveSpeed = list->GetValF(FLUID, "WaveSpeed"), taken = true;
    if (Take(list, "WaveLength", all))
        waveLength = list->GetValF(FLUID, "WaveLength"), taken = true;
    if (Take(list, "WaveHeight", all))
        waveHeight = list->GetValF(FLUID, "WaveHeight"), taken = true;
    // New wave settings start again from a flat surface.
    if (taken && LockSurface())
    {
        const int count = vertexBuffer->GetVertexCount();
        for (int i = 0; i < count; ++i)
        {
            vector3 p = vertexBuffer->GetPosition(i);
            p.y = 0.0f;
            vertexBuffer->SetPosition(i, p);
        }
        UnlockSurface();
    }
}

// ---- CFluidDropEffect

CFluidDropEffect::CFluidDropEffect()
{
    // The base constructor has already run, so these values replace the ones it set.
    animateFluid = 0;
    kind = FLUID_DROP_EFFECT;
}

CFluidDropEffect::~CFluidDropEffect()
{
    FreeArrays();
}

// Only heights may be deleted: the other two pointers lie inside its block. All three are cleared
// so that none is left dangling.
void CFluidDropEffect::FreeArrays()
{
    // The three arrays are one block.
    delete[] heights;
    heights = velocities = forces = nullptr;
    arrayCount = 0;
}

// Makes one zeroed block for the three arrays, which drops any ripples in progress. A grid of 4 x
// 4 tiles has 25 vertices, so the block holds 75 floats, with velocities starting at 25 and forces
// at 50.
bool CFluidDropEffect::AllocateArrays()
{
    FreeArrays();
    if (!GridFits(tileCountX, tileCountY))
        return false;
    const int count = (tileCountX + 1) * (tileCountY + 1);
    heights = new (std::nothrow) float[size_t(count) * 3]();
    if (!heights)
        return false;
    velocities = heights + count;
    forces = velocities + count;
    arrayCount = count;
    return true;
}

void CFluidDropEffect::Reset()
{
    FreeArrays();
    CFluidEffect::Reset();
}

// Loading does not make arrays where there were none; LoadMaterial or SetTileCount does that.
bool CFluidDropEffect::Load(CStoreBuffer* buffer)
{
    if (!CFluidAnimated::Load(buffer))
        return false;
    // Arrays made for other tile counts are made again for the loaded ones.
    return !heights || arrayCount == (tileCountX + 1) * (tileCountY + 1) || AllocateArrays();
}

bool CFluidDropEffect::LoadMaterial()
{
    return CFluidAnimated::LoadMaterial() && AllocateArrays();
}

// The arrays follow only after the base has accepted the counts, so refused counts keep both the
// grid and its ripples.
bool CFluidDropEffect::SetTileCount(int x, int y)
{
    return CFluidAnimated::SetTileCount(x, y) && AllocateArrays();
}

void CFluidDropEffect::Update(int frame, float dt)
{
    dropTimer += dt;
    // Gives at most one drop per call, and the time beyond the interval is discarded. With an
    // interval of 0.5 and steps of 0.2 the drop falls on the third call, ahead of that call's
    // surface step.
    if (dropInterval < dropTimer)
    {
        AddDrop();
        dropTimer = 0.0f;
    }
    CFluidAnimated::Update(frame, dt);
}

// Maps two fractions from 0 to 1 to a vertex. With 10 x 10 tiles, 0.5 gives int(2 + 7 * 0.5) = 5
// on both axes and so vertex 5 * 11 + 5 = 60; the ends give 2 and 9.
int CFluidDropEffect::DropIndex(float u, float w) const
{
    const int X = tileCountX, Y = tileCountY;
    int j = int(2.0f + float(X - 3) * u);
    int k = int(2.0f + float(Y - 3) * w);
    // Below three tiles the formula leaves the interior: keep the drop inside the grid,
    // on an interior vertex where there is one.
    j = std::clamp(j, X >= 2 ? 1 : 0, X >= 2 ? X - 1 : X);
    k = std::clamp(k, Y >= 2 ? 1 : 0, Y >= 2 ? Y - 1 : Y);
    return j * (Y + 1) + k;
}

void CFluidDropEffect::AddDrop()
{
    const float u = float(EngineRandom()) / float(ENGINE_RAND_MAX);
    const float w = float(EngineRandom()) / float(ENGINE_RAND_MAX);
    const int index = DropIndex(u, w);
    // The velocity is set, not added, so two drops on one vertex do not add up. Nothing happens
    // before the arrays exist or where they are too short for the index.
    if (velocities && index < arrayCount)
        velocities[index] = DROP_VELOCITY;
}

namespace
{
// The force on one vertex, summed the way the pairs give it: for each neighbour n of an
// interior vertex a, d = (h[a] - h[n]) x weight goes off a and onto n. Seen from vertex v
// that is weight x (h[n] - h[v]) once for each end of the pair that is interior.
float GridForce(const float* h, int X, int Y, int j, int k)
{
    const int row = Y + 1;
    const float hv = h[j * row + k];
    const bool inside = j > 0 && j < X && k > 0 && k < Y;
    float force = 0.0f;
    for (int dj = -1; dj <= 1; ++dj)
        for (int dk = -1; dk <= 1; ++dk)
        {
            const int nj = j + dj, nk = k + dk;
            if ((dj == 0 && dk == 0) || nj < 0 || nj > X || nk < 0 || nk > Y)
                continue;
            // Counts the interior ends of the pair: 2 between interior vertices, 1 between an edge
            // and an interior vertex, 0 along the edge. Both vertices of a pair get the same
            // count, so the pushes they give each other are equal and opposite.
            const int ends = (inside ? 1 : 0) + (nj > 0 && nj < X && nk > 0 && nk < Y ? 1 : 0);
            const float weight = dj != 0 && dk != 0 ? CFluidDropEffect::DIAGONAL_WEIGHT : 1.0f;
            force += float(ends) * weight * (h[nj * row + nk] - hv);
        }
    return force;
}
} // namespace

// Fills the forces from the heights, using GridForce near the edges and a shorter sum deep inside.
// The two must agree, so a change to the weights or neighbours in one belongs in the other.
// Heights are only read, so the order of vertices does not matter.
void CFluidDropEffect::ComputeForces()
{
    const int X = tileCountX, Y = tileCountY;
    const int row = Y + 1;
    // The two arrays are separate parts of one block and never overlap, which is what __restrict
    // promises.
    const float* __restrict h = heights;
    float* __restrict f = forces;
    // Splits a row so that no vertex is missed or done twice. For Y = 10 the ranges are 0 to 1, 2
    // to 8 and 9 to 10; for Y = 2 the middle one is empty and the last starts at 2; for Y = 1 the
    // first covers the row.
    const int lowEnd = std::min(1, Y), highStart = std::max(2, Y - 1);
    for (int j = 0; j <= X; ++j)
    {
        if (j < 2 || j > X - 2)
        {
            for (int k = 0; k <= Y; ++k)
                f[j * row + k] = GridForce(h, X, Y, j, k);
            continue;
        }
        for (int k = 0; k <= lowEnd; ++k)
            f[j * row + k] = GridForce(h, X, Y, j, k);
        // Deep inside every pair has two interior ends.
        const float* a = h + (j - 1) * row;
        const float* b = h + j * row;
        const float* c = h + (j + 1) * row;
        float* out = f + j * row;
        for (int k = 2; k <= Y - 2; ++k)
        {
            const float centre = b[k];
            const float straight = a[k] + c[k] + b[k - 1] + b[k + 1] - 4.0f * centre;
            const float diagonal = a[k - 1] + a[k + 1] + c[k - 1] + c[k + 1] - 4.0f * centre;
            // The factor 2 stands for the two interior ends of each pair. A lone height of 1 among
            // zeros gives -4 for both sums and so a force of -8 * (1 + DIAGONAL_WEIGHT), pulling
            // it down.
            out[k] = 2.0f * (straight + DIAGONAL_WEIGHT * diagonal);
        }
        for (int k = highStart; k <= Y; ++k)
            f[j * row + k] = GridForce(h, X, Y, j, k);
    }
}

// Advances velocities, then heights, from forces that ComputeForces must have filled beforehand.
// With y given, the new heights are also written out, one every stride floats.
void CFluidDropEffect::Integrate(float dt, float* y, int stride)
{
    const float damping = 1.0f / float(tileCountX);
    float* __restrict h = heights;
    float* __restrict v = velocities;
    const float* __restrict f = forces;
    for (int i = 0; i < arrayCount; ++i)
    {
        v[i] += f[i] * dt;
        const float moved = h[i] + v[i];
        // Each step draws the height towards 0 by one part in tileCountX. With 20 tiles, height 1,
        // velocity 0, force 2 and dt 0.1, the velocity becomes 0.2, the moved height 1.2 and the
        // result 1.14.
        h[i] = moved - moved * damping;
    }
    if (y)
        for (int i = 0; i < arrayCount; ++i)
            y[i * stride] = h[i];
}

// Moves the ripples in the arrays alone, without a vertex buffer, and does nothing unless they fit
// the present tile counts.
void CFluidDropEffect::StepRipples(float dt)
{
    if (!heights || arrayCount != (tileCountX + 1) * (tileCountY + 1))
        return;
    ComputeForces();
    Integrate(dt, nullptr, 0);
}

void CFluidDropEffect::AnimateSurface()
{
    if (!surfaceLocked)
        return;
    // The wave goes first, so the ripple step reads heights that already contain it.
    CFluidAnimated::AnimateSurface();
    RippleSurface();
}

void CFluidDropEffect::RippleSurface()
{
    // The ripples address the grid; a mesh of another size keeps only the wave.
    if (!surfaceLocked || !heights || arrayCount != vertexBuffer->GetVertexCount())
        return;
    const int stride = vertexBuffer->GetFloatStride();
    // One float past the start of the position is its y.
    float* y = vertexBuffer->GetData() + vertexBuffer->GetOffset(VS_POSITION) + 1;
    for (int i = 0; i < arrayCount; ++i)
        heights[i] = y[i * stride];
    ComputeForces();
    Integrate(lastTimeStep, y, stride);
}
