// CVertexBuffer: a window onto one block of a vertex pool. It owns no storage: the
// render device gives it a block (CRenderDevice::CreateVertexBuffer) and returns the
// block to its pool when the buffer is released. Every accessor needs the buffer locked
// and the stream present in the format; vertex i counts from the block's first vertex.
// Only one buffer of a pool is locked at a time (the pool keeps one mapping).
#pragma once

#include "gfx/IndexBuffer.h"
#include "gfx/VertexFormat.h"
#include "shared/color4.h"
#include "shared/vector.h"

#include <cstdint>

class CVertexBubble;

class CVertexBuffer
{
public:
    CVertexBuffer();
    virtual ~CVertexBuffer() = default;
    CVertexBuffer(const CVertexBuffer&) = delete;
    CVertexBuffer& operator=(const CVertexBuffer&) = delete;

    // Takes the block with its count and its pool's format and strides.
    void SetBubble(CVertexBubble* bubble);
    void ComputeOffsets();

    // False, with the buffer unchanged, when the pool cannot lock the block.
    bool Lock(int mode);
    void Unlock();
    float* GetData() const { return data; }
    // Copies a whole buffer's vertices (count x byte stride bytes) into the locked data.
    void SetData(const void* source);

    void SetPosition(int i, const vector3& v) { Set3(i, VS_POSITION, v); }
    vector3 GetPosition(int i) const { return Get3(i, VS_POSITION); }
    void SetWeights(int i, const vector4& v) { Set4(i, VS_WEIGHTS, v); }
    vector4 GetWeights(int i) const { return Get4(i, VS_WEIGHTS); }
    void SetNormal(int i, const vector3& v) { Set3(i, VS_NORMAL, v); }
    vector3 GetNormal(int i) const { return Get3(i, VS_NORMAL); }
    void SetColor(int i, const color4& c) { Set4(i, VS_COLOR, vector4(c.r, c.g, c.b, c.a)); }
    void SetTangent(int i, const vector3& v) { Set3(i, VS_TANGENT, v); }
    vector3 GetTangent(int i) const { return Get3(i, VS_TANGENT); }
    void SetBinormal(int i, const vector3& v) { Set3(i, VS_BINORMAL, v); }
    vector3 GetBinormal(int i) const { return Get3(i, VS_BINORMAL); }
    void SetTexCoord(int i, int set, const vector2& t);
    vector2 GetTexCoord(int i, int set) const;
    void SetMatrixIndices(int i, const vector4& v) { Set4(i, VS_MATRIX_INDICES, v); }
    vector4 GetMatrixIndices(int i) const { return Get4(i, VS_MATRIX_INDICES); }

    // Generation at mesh build time (quadratic; never per frame).
    void ComputeNormals(CIndexBuffer* indices);
    void ComputeTangents(CIndexBuffer* indices);
    void SmoothTangentSpace(CIndexBuffer* indices, bool withNormals);

    CVertexBubble* GetBubble() const { return bubble; }
    uint32_t GetFormat() const { return format; }
    bool HasStream(int stream) const { return FormatHasStream(format, stream); }
    int GetVertexCount() const { return vertexCount; }
    int GetByteStride() const { return byteStride; }
    int GetFloatStride() const { return floatStride; }
    int GetOffset(int stream) const { return offsets[stream - 1]; }
    int GetLockMode() const { return lockMode; }
    int GetLockCount() const { return lockCount; }

private:
    float* At(int i, int stream) const { return data + i * floatStride + offsets[stream - 1]; }
    void Set3(int i, int stream, const vector3& v)
    {
        float* f = At(i, stream);
        f[0] = v.x, f[1] = v.y, f[2] = v.z;
    }
    vector3 Get3(int i, int stream) const { return vector3(At(i, stream)); }
    void Set4(int i, int stream, const vector4& v)
    {
        float* f = At(i, stream);
        f[0] = v.x, f[1] = v.y, f[2] = v.z, f[3] = v.w;
    }
    vector4 Get4(int i, int stream) const { return vector4(At(i, stream)); }

    CVertexBubble* bubble = nullptr;
    int lockMode = LOCK_READ;
    uint32_t format = 0;
    int vertexCount = 0;
    int byteStride = 0;
    int floatStride = 0;
    int lockCount = 0;
    int offsets[VERTEX_STREAM_COUNT];
    float* data = nullptr;
};
