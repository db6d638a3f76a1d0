// CPatchSurface: turns a grid of quadratic Bezier control points (rows of `width`
// points, row-major) into a vertex buffer and a triangle-list index buffer, the sky
// patch's tessellator.
//
// The mesh grid puts control point (column c, row r) at vertex (c x 2^U, r x 2^V) of a
// grid of ((width - 1) / 2 x 2^(U+1) + 1) x ((height - 1) / 2 x 2^(V+1) + 1) vertices.
// Build writes the control points there, then subdivides every row that holds control
// points and afterwards every column, halving the step U (V) times: each pass sets the
// middle of every segment to the average of its ends and, from the second segment on,
// moves the segment's left end to the average of its new neighbours, so that after the
// first pass the on-curve points stay where they are. A level of -1 finds U and V from
// the first control triple that is bent along a row (a column), by FindLevel.
//
// A count that is not a multiple of the width, or an even width or height, puts some
// control points outside the grid: those are left out (the width message is still
// shown), so the buffers are never written past their end. A grid of more vertices than
// 16-bit indices reach is not built.
//
// The surface does not own its control data; it owns its two buffers, made and released
// through the render device (g_RenderDevice). Main thread only.
#pragma once

#include "shared/vector.h"

#include <cstdint>

class CIndexBuffer;
class CVertexBuffer;

enum
{
    PATCH_SIDE_FRONT = 0,
    PATCH_SIDE_BACK = 1,
    PATCH_SIDE_BOTH = 2,
};

class CPatchSurface
{
public:
    static constexpr int AUTOMATIC_LEVEL = -1;
    static constexpr int MAX_FOUND_LEVEL = 4;
    // The squared distance below which FindLevel takes a curve as flat enough.
    static constexpr float FLAT_DISTANCE_SQ = 100.0f;
    static constexpr int MAX_VERTICES = 65536;
    static constexpr uint32_t DEFAULT_FORMAT = 0x202;

    CPatchSurface() = default;
    virtual ~CPatchSurface();
    CPatchSurface(const CPatchSurface&) = delete;
    CPatchSurface& operator=(const CPatchSurface&) = delete;

    void DefineSurface(int count, const vector3* points, const vector3* normals,
                       const vector2* texCoords, int width);
    void SetSubdivisionLevel(int level);
    // False when there is nothing to build or the buffers cannot be made.
    bool Build();
    CVertexBuffer* GetVertexBuffer();
    CIndexBuffer* GetIndexBuffer();
    void Release();

    static int FindLevel(vector3 a, vector3 b, vector3 c);

    bool CreateVertexBuffer();
    bool DistributeControlPoints();
    void SubdivideCurve(int start, int step, int count, int iterations);
    void InterpolateVertexData(int a, int b, int dest);
    bool MakeTriangles();

    const vector3* controlPoints = nullptr;
    const vector3* controlNormals = nullptr;
    const vector2* controlTexCoords = nullptr;
    int32_t controlCount = 0;
    int32_t visibleSide = PATCH_SIDE_BACK;
    uint8_t dirty = 0;
    uint8_t vertexBufferCreated = 0;
    int32_t controlWidth = 0;
    int32_t controlHeight = 0;
    int32_t levelU = 0;
    int32_t levelV = 0;
    int32_t meshWidth = 0;
    int32_t meshHeight = 0;
    int32_t subdivisionLevel = AUTOMATIC_LEVEL;
    uint32_t vertexFormat = DEFAULT_FORMAT;
    int32_t poolKind = 0;
    CVertexBuffer* vertexBuffer = nullptr;
    CIndexBuffer* indexBuffer = nullptr;

private:
    const vector3& Control(int column, int row) const
    {
        return controlPoints[row * controlWidth + column];
    }
};
