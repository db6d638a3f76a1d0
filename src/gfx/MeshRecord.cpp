// The mesh and sub-mesh records (layout in Mesh.h). Scalars go field by field through
// the store buffer, which is little-endian; the vertex, index and coordinate arrays are
// copied as blocks, which is the same byte order on the little-endian hosts this engine
// builds for (the assertion below keeps it so).
#include "gfx/Mesh.h"

#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "gfx/IndexBuffer.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"

#include <cstdint>
#include <cstring>
#include <new>

// Reads and writes a mesh as one flat record: scalars, vertices, indices, optional light-map
// coordinates, then the sub-meshes. CMesh::Load empties the mesh, lets LoadRecord fill it and
// empties it again if that fails. Counts, kinds and indices are checked against the bytes left and
// the vertices already read before buffers are made from them. The save methods write the fields
// in the order the load methods read them, so a change to one side needs the same change on the
// other.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "mesh records copy their arrays in host order");

namespace
{
// Stream bits 1 to 18: anything else names no stream.
constexpr uint32_t FORMAT_BITS = ((1u << (VERTEX_STREAM_COUNT + 1)) - 1) & ~1u;

// Returns false so that a caller can report and fail in one statement; ReadIndices turns that into
// null with a comma expression.
bool Bad(const char* what)
{
    OutputPrintf(OUT_BOTH, "Bad mesh record: %s\n", what);
    return false;
}

// The product is taken in 64 bits: a count of 2^30 with size 8 would overflow 32 bits and could
// pass as small. Once this holds, the block can be read whole.
bool Fits(const CStoreBuffer* buffer, int64_t count, int64_t size)
{
    return count >= 0 && count * size <= buffer->GetRemaining();
}

// Reads count indices into a new buffer of that kind, each below vertexCount.
CIndexBuffer* ReadIndices(CStoreBuffer* buffer, int vertexCount)
{
    int32_t kind = 0, count = 0;
    if (!buffer->ReadLong(kind) || !buffer->ReadLong(count))
        return Bad("indices cut short"), nullptr;
    if (kind < 0 || kind >= IK_COUNT)
        return Bad("unknown index kind"), nullptr;
    if (count <= 0 || !Fits(buffer, count, 2))
        return Bad("index count out of range"), nullptr;
    // Checked in the record before anything is made. The largest index decides; it is
    // taken over values moved into the signed range, whose maximum the baseline vector
    // instructions have.
    const uint8_t* bytes = buffer->GetData() + buffer->GetReadPos();
    int16_t biased = INT16_MIN;
    for (int i = 0; i < count; ++i)
    {
        uint16_t index;
        // Copied out bytewise because single-byte fields come earlier in the record, so the
        // indices may start at an odd address.
        std::memcpy(&index, bytes + 2 * size_t(i), 2);
        // Flipping the top bit keeps the order of unsigned values in signed ones: 5 becomes -32763
        // and 40000 becomes 7232, so 40000 is still the larger. The same flip after the loop turns
        // 7232 back into 40000.
        const int16_t v = int16_t(index ^ 0x8000u);
        biased = v > biased ? v : biased;
    }
    const int largest = uint16_t(biased) ^ 0x8000u;
    if (int64_t(largest) >= vertexCount)
        return Bad("index beyond the vertices"), nullptr;
    CIndexBuffer* indices =
        g_RenderDevice ? g_RenderDevice->CreateIndexBuffer(kind, count) : nullptr;
    if (!indices)
        return Bad("no index buffer"), nullptr;
    if (!indices->Lock(LOCK_WRITE))
    {
        g_RenderDevice->ReleaseIndexBuffer(indices);
        return Bad("index buffer not writable"), nullptr;
    }
    // The result needs no check, as Fits has already found these count * 2 bytes in the record.
    buffer->ReadData(indices->GetData(), count * 2);
    indices->Unlock();
    return indices;
}

bool WriteIndices(CStoreBuffer* buffer, CIndexBuffer* indices)
{
    if (!indices || !buffer->WriteLong(indices->GetKind()) ||
        !buffer->WriteLong(indices->GetIndexCount()) || !indices->Lock(LOCK_READ))
        return false;
    const bool ok = buffer->WriteData(indices->GetData(), indices->GetIndexCount() * 2);
    indices->Unlock();
    return ok;
}
} // namespace

// The new indices are read before the old buffer is released, so a failure leaves the sub-mesh its
// old index buffer. The flags, physics type and material may have changed by then.
bool CSubMesh::Load(CStoreBuffer* buffer)
{
    int32_t physics = 0;
    if (!buffer->ReadByte(unlit) || !buffer->ReadByte(fullBright) || !buffer->ReadLong(physics))
        return Bad("sub-mesh cut short");
    if (physics < 0 || physics >= PHYSICS_TYPE_COUNT)
        return Bad("unknown physics type");
    physicsType = physics;
    if (!material.Load(buffer))
        return Bad("sub-mesh material");
    // Without a parent vertex buffer the count is 0, and ReadIndices then refuses every record,
    // since even index 0 is beyond the vertices.
    const int vertexCount =
        parent && parent->vertexBuffer ? parent->vertexBuffer->GetVertexCount() : 0;
    CIndexBuffer* indices = ReadIndices(buffer, vertexCount);
    if (!indices)
        return false;
    // Shared buffers are not this sub-mesh's to free. The buffer just read is its own, so the
    // sharing flag is cleared afterwards.
    if (!sharesBuffers)
    {
        ReleaseLightmapIndexBuffer();
        if (indexBuffer && g_RenderDevice)
            g_RenderDevice->ReleaseIndexBuffer(indexBuffer);
    }
    sharesBuffers = 0;
    indexBuffer = activeIndexBuffer = indices;
    return true;
}

bool CSubMesh::Save(CStoreBuffer* buffer)
{
    return buffer->WriteByte(unlit) && buffer->WriteByte(fullBright) &&
           buffer->WriteLong(physicsType) && material.Save(buffer) &&
           WriteIndices(buffer, indexBuffer);
}

bool CMesh::Load(CStoreBuffer* buffer)
{
    // A mesh read twice gives its old contents back first; a bad record leaves it empty.
    // Its editor handle stays: the mesh is the same one to pick and select.
    SelHandle* kept = selHandle;
    // Taken out of the mesh around each Clear, so that clearing does not touch the handle.
    selHandle = nullptr;
    Clear();
    selHandle = kept;
    if (LoadRecord(buffer))
        return true;
    selHandle = nullptr;
    Clear();
    selHandle = kept;
    return false;
}

// Expects a mesh already cleared, because it overwrites the buffer pointers without releasing what
// they held. On failure it leaves whatever it has made so far in the members for Load to clear.
bool CMesh::LoadRecord(CStoreBuffer* buffer)
{
    int32_t mode = 0;
    float t = 0.0f;
    uint8_t reflect = 0;
    bool ok = buffer->ReadLong(mode) && buffer->ReadByte(transparent) && buffer->ReadFloat(t) &&
              buffer->ReadByte(alphaTest) && buffer->ReadByte(reflect) &&
              buffer->ReadByte(reflectAtFinalStage);
    for (int i = 0; ok && i < 4; ++i)
        ok = buffer->ReadFloat(reflBaseColor[i]);
    for (int i = 0; ok && i < 3; ++i)
        ok = buffer->ReadFloat(boundsMin[i]);
    for (int i = 0; ok && i < 3; ++i)
        ok = buffer->ReadFloat(boundsMax[i]);
    int32_t usage = 0, format = 0, count = 0;
    ok = ok && buffer->ReadLong(lightmapped) && buffer->ReadLong(usage) &&
         buffer->ReadLong(format) && buffer->ReadLong(count);
    if (!ok)
        return Bad("cut short");
    if (mode < 0 || mode >= SHADOW_MODE_COUNT)
        return Bad("unknown shadow mode");
    shadowMode = mode;
    SetTransparency(t);

    if (usage < 0 || usage >= VP_KIND_COUNT)
        return Bad("unknown vertex usage");
    // The unsigned cast makes a negative value an ordinary one with its top bit set, which the
    // mask refuses as well.
    if (format == 0 || (uint32_t(format) & ~FORMAT_BITS) != 0)
        return Bad("unknown vertex format");
    const int stride = FormatByteStride(uint32_t(format));
    if (count <= 0 || !Fits(buffer, count, stride))
        return Bad("vertex count out of range");
    vertexBuffer = g_RenderDevice
                       ? g_RenderDevice->CreateVertexBuffer(usage, uint32_t(format), count)
                       : nullptr;
    if (!vertexBuffer)
        return Bad("no vertex buffer");
    if (!vertexBuffer->Lock(LOCK_WRITE))
        return Bad("vertex buffer not writable");
    ok = buffer->ReadData(vertexBuffer->GetData(), count * stride);
    vertexBuffer->Unlock();
    if (!ok)
        return Bad("vertices cut short");

    indexBuffer = ReadIndices(buffer, count);
    if (!indexBuffer)
        return false;

    int32_t n = 0;
    if (!buffer->ReadLong(n))
        return Bad("cut short");
    // There is one coordinate pair per index, not per vertex: 36 indices need n = 36, which is 288
    // bytes. Zero means the mesh has none; a negative n fails here too, as the index count is
    // positive.
    if (n != 0 && n != indexBuffer->GetIndexCount())
        return Bad("light-map coordinates do not match the indices");
    if (!Fits(buffer, n, 8))
        return Bad("light-map coordinates cut short");
    if (n != 0)
    {
        lightmapCoords = new (std::nothrow) float[size_t(n) * 2];
        if (!lightmapCoords)
            return Bad("no memory for light-map coordinates");
        lightmapCoordCount = n;
        if (!buffer->ReadData(lightmapCoords, n * 8))
            return Bad("light-map coordinates cut short");
    }

    int32_t subCount = 0;
    if (!buffer->ReadLong(subCount))
        return Bad("cut short");
    // Every sub-mesh takes more than one byte, so a count above the bytes left cannot be true and
    // is refused before any is made.
    if (subCount < 0 || subCount > buffer->GetRemaining())
        return Bad("sub-mesh count out of range");
    // The vertex buffer has to be in place by now, since each sub-mesh checks its indices against
    // its parent's vertex count.
    for (int i = 0; i < subCount; ++i)
    {
        CSubMesh* sub = CreateSubMesh();
        if (!sub)
            return Bad("no sub-mesh");
        if (!sub->Load(buffer))
            return false;
    }

    SetReflection(reflect != 0);
    // Drawing starts from the own buffers. The light-mapped copy is not part of the record and is
    // built separately from the coordinates read above.
    activeVertexBuffer = vertexBuffer;
    activeIndexBuffer = indexBuffer;
    // Left until last, when the buffers and all sub-meshes are in place.
    if (shadowMode == SHADOW_VOLUME)
        CreateShadowVolume();
    return true;
}

// Kind and format are taken from the pool that holds the vertices, so a mesh whose vertex buffer
// has no bubble is refused before anything is written. A later failure leaves a partial record in
// the buffer.
bool CMesh::Save(CStoreBuffer* buffer)
{
    if (!vertexBuffer || !vertexBuffer->GetBubble() || !indexBuffer)
        return false;
    const CVertexPool* pool = vertexBuffer->GetBubble()->pool;
    bool ok = buffer->WriteLong(shadowMode) && buffer->WriteByte(transparent) &&
              buffer->WriteFloat(transparency) && buffer->WriteByte(alphaTest) &&
              buffer->WriteByte(reflections) && buffer->WriteByte(reflectAtFinalStage);
    for (int i = 0; ok && i < 4; ++i)
        ok = buffer->WriteFloat(reflBaseColor[i]);
    for (int i = 0; ok && i < 3; ++i)
        ok = buffer->WriteFloat(boundsMin[i]);
    for (int i = 0; ok && i < 3; ++i)
        ok = buffer->WriteFloat(boundsMax[i]);
    const int count = vertexBuffer->GetVertexCount();
    ok = ok && buffer->WriteLong(lightmapped) && buffer->WriteLong(pool->GetKind()) &&
         buffer->WriteLong(int32_t(pool->GetFormat())) && buffer->WriteLong(count);
    if (!ok || !vertexBuffer->Lock(LOCK_READ))
        return false;
    ok = buffer->WriteData(vertexBuffer->GetData(), count * vertexBuffer->GetByteStride());
    vertexBuffer->Unlock();
    // Without coordinates a count of 0 is written and no block follows, which LoadRecord accepts
    // as a mesh with none.
    const int n = lightmapCoords ? lightmapCoordCount : 0;
    ok = ok && WriteIndices(buffer, indexBuffer) && buffer->WriteLong(n) &&
         (n == 0 || buffer->WriteData(lightmapCoords, n * 8)) &&
         buffer->WriteLong(subMeshes.GetCount());
    for (int i = 0; ok && i < subMeshes.GetCount(); ++i)
        ok = subMeshes[i]->Save(buffer);
    return ok;
}
