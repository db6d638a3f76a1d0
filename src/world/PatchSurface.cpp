/*
 * Tessellates a quadratic Bezier patch lazily, in the vertex buffer itself. DefineSurface and
 * SetSubdivisionLevel settle the levels and the grid size and set dirty; the next buffer getter
 * then runs Build. Build spreads the control points over a fresh vertex buffer, refines rows and
 * then columns in place, and writes the indices last. The control arrays are read through the
 * stored pointers at build time, so they must stay alive until then.
 */
#include "world/PatchSurface.h"

#include "common/Messages.h"
#include "gfx/IndexBuffer.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"

#include <algorithm>
#include <vector>

namespace
{
// Explicit levels beyond this would only make grids too large for 16-bit indices.
constexpr int MAX_LEVEL = 15;

bool Differs(const vector3& a, const vector3& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

// (controls - 1) / 2 x 2^(level + 1) + 1, in 64 bits.
int64_t GridSize(int controls, int level)
{
    // Five controls at level 2 give 2 x 8 + 1 = 17 vertices, with the controls on 0, 4, 8, 12 and
    // 16. The integer division ignores the last control of an even count.
    return int64_t((controls - 1) / 2) * (int64_t(1) << (level + 1)) + 1;
}
} // namespace

CPatchSurface::~CPatchSurface()
{
    Release();
}

void CPatchSurface::DefineSurface(int count, const vector3* points, const vector3* normals,
                                  const vector2* texCoords, int width)
{
    if (!points || width <= 0 || count <= 0)
        return;
    controlPoints = points;
    controlNormals = normals;
    controlTexCoords = texCoords;
    controlCount = count;
    controlWidth = width;
    if (count % width != 0)
        ConsolePrintf(
            "Invalid patch width - does not divide equally into number of control points.\n");
    controlHeight = count / width;
    dirty = 1;
    // Runs again even for an unchanged level, because the automatic levels and the mesh size
    // depend on the new control data.
    SetSubdivisionLevel(subdivisionLevel);
}

void CPatchSurface::SetSubdivisionLevel(int level)
{
    subdivisionLevel = level;
    if (level != AUTOMATIC_LEVEL)
    {
        // subdivisionLevel keeps the requested value; only the working levels are clamped, so 20
        // works as 15.
        levelU = levelV = std::clamp(level, 0, MAX_LEVEL);
    }
    else if (controlPoints)
    {
        // A triple whose two ends coincide is skipped. The first other one decides the level for
        // the whole direction; if there is none, the level keeps its earlier value.
        bool found = false;
        for (int r = 0; r < controlHeight && !found; ++r)
            for (int c = 0; c + 2 < controlWidth && !found; c += 2)
                if (Differs(Control(c + 2, r), Control(c, r)))
                {
                    levelU = FindLevel(Control(c, r), Control(c + 1, r), Control(c + 2, r));
                    found = true;
                }
        if (!found)
            ConsolePrintf(
                "Can't find suitable control points for determining U subdivision level\n");
        found = false;
        for (int c = 0; c < controlWidth && !found; ++c)
            for (int r = 0; r + 2 < controlHeight && !found; r += 2)
                if (Differs(Control(c, r + 2), Control(c, r)))
                {
                    levelV = FindLevel(Control(c, r), Control(c, r + 1), Control(c, r + 2));
                    found = true;
                }
        if (!found)
            ConsolePrintf(
                "Can't find suitable control points for determining V subdivision level\n");
    }
    // A 3 x 3 patch at level 6 gives 129 x 129 = 16641 vertices and fits; at level 7 it gives 257
    // x 257 = 66049, which is over the limit.
    const int64_t w = GridSize(controlWidth, levelU);
    const int64_t h = GridSize(controlHeight, levelV);
    // A grid too large to index is kept at 0 x 0, which Build refuses.
    const bool fits = w * h <= MAX_VERTICES;
    meshWidth = fits ? int(w) : 0;
    meshHeight = fits ? int(h) : 0;
    dirty = 1;
}

// Halves the curve repeatedly, keeping the half next to a, until the curve's midpoint lies within
// 10 units of the middle control point. That distance shrinks to a quarter each round: for
// (0,0,0), (100,100,0), (200,0,0) it is 50, 12.5, then 3.125, so the result is 2.
int CPatchSurface::FindLevel(vector3 a, vector3 b, vector3 c)
{
    for (int i = 0; i < MAX_FOUND_LEVEL; ++i)
    {
        const vector3 m1 = (a + b) * 0.5f;
        const vector3 m2 = (b + c) * 0.5f;
        c = (m1 + m2) * 0.5f;
        const vector3 d = c - b;
        if (d.x * d.x + d.y * d.y + d.z * d.z < FLAT_DISTANCE_SQ)
            return i;
        b = m1;
    }
    return MAX_FOUND_LEVEL;
}

bool CPatchSurface::Build()
{
    if (!controlPoints || meshWidth < 2 || meshHeight < 2)
        return false;
    if (!CreateVertexBuffer() || !DistributeControlPoints())
        return false;
    // Neighbouring control points lie 2^level vertices apart, so only every stepV-th row holds
    // data at this stage.
    const int stepU = 1 << levelU, stepV = 1 << levelV;
    for (int r = 0; r < meshHeight; r += stepV)
        SubdivideCurve(r * meshWidth, stepU, meshWidth / stepU, levelU);
    // Every column can be refined now, since the row pass has filled the gaps between the control
    // columns. Running this first would average unwritten vertices.
    for (int i = 0; i < meshWidth; ++i)
        SubdivideCurve(i, stepV * meshWidth, meshHeight / stepV, levelV);
    if (!MakeTriangles())
        return false;
    // Reached only on full success; after a failure dirty stays set and the next getter call tries
    // again.
    dirty = 0;
    return true;
}

bool CPatchSurface::CreateVertexBuffer()
{
    // Drops the index buffer too, so buffer pointers fetched before a rebuild must not be used
    // after it.
    Release();
    if (!g_RenderDevice)
        return false;
    vertexBuffer =
        g_RenderDevice->CreateVertexBuffer(poolKind, vertexFormat, meshWidth * meshHeight);
    vertexBufferCreated = vertexBuffer ? 1 : 0;
    return vertexBuffer != nullptr;
}

bool CPatchSurface::DistributeControlPoints()
{
    if (!vertexBuffer || !vertexBuffer->Lock(LOCK_WRITE))
        return false;
    const bool normals = controlNormals && vertexBuffer->HasStream(VS_NORMAL);
    const bool texCoords = controlTexCoords && vertexBuffer->HasStream(VS_TEXCOORD0);
    for (int k = 0; k < controlCount; ++k)
    {
        const int column = (k % controlWidth) << levelU;
        const int row = (k / controlWidth) << levelV;
        // Points of an uneven grid fall outside it and are left out.
        if (column >= meshWidth || row >= meshHeight)
            continue;
        const int v = column + meshWidth * row;
        vertexBuffer->SetPosition(v, controlPoints[k]);
        if (normals)
            vertexBuffer->SetNormal(v, controlNormals[k]);
        if (texCoords)
            vertexBuffer->SetTexCoord(v, 0, controlTexCoords[k]);
    }
    vertexBuffer->Unlock();
    return true;
}

// Also serves columns, where step is a multiple of meshWidth. The two ends of the curve are never
// written. With values 0, 100, 0 at offsets 0, 4, 8, the first pass sets offsets 2, 4 and 6 to 50;
// the second sets offset 2 to 37.5, the curve's value at a quarter.
void CPatchSurface::SubdivideCurve(int start, int step, int count, int iterations)
{
    // The curve keeps its extent while the step halves.
    const int end = start + step * count;
    for (int pass = 0; pass < iterations; ++pass)
    {
        const int half = step / 2;
        if (half == 0)
            break;
        for (int left = start; left < end; left += step)
        {
            // The midpoint must come first: it needs the old value of left, and moving left then
            // needs the new midpoints on both sides.
            InterpolateVertexData(left, left + step, left + half);
            if (left != start)
                InterpolateVertexData(left - half, left + half, left);
        }
        step = half;
    }
}

void CPatchSurface::InterpolateVertexData(int a, int b, int dest)
{
    if (!vertexBuffer || !vertexBuffer->Lock(LOCK_READ_WRITE))
        return;
    vertexBuffer->SetPosition(dest,
                              (vertexBuffer->GetPosition(a) + vertexBuffer->GetPosition(b)) * 0.5f);
    // Tests the same conditions as DistributeControlPoints, so only streams that were filled there
    // are averaged.
    if (controlNormals && vertexBuffer->HasStream(VS_NORMAL))
        vertexBuffer->SetNormal(dest,
                                (vertexBuffer->GetNormal(a) + vertexBuffer->GetNormal(b)) * 0.5f);
    if (controlTexCoords && vertexBuffer->HasStream(VS_TEXCOORD0))
    {
        const vector2 ta = vertexBuffer->GetTexCoord(a, 0), tb = vertexBuffer->GetTexCoord(b, 0);
        vertexBuffer->SetTexCoord(dest, 0, vector2((ta.x + tb.x) * 0.5f, (ta.y + tb.y) * 0.5f));
    }
    vertexBuffer->Unlock();
}

bool CPatchSurface::MakeTriangles()
{
    if (!g_RenderDevice)
        return false;
    const int passes = visibleSide == PATCH_SIDE_BOTH ? 2 : 1;
    g_RenderDevice->ReleaseIndexBuffer(indexBuffer);
    indexBuffer = nullptr;
    // Two triangles of three indices for each grid cell, doubled when both sides are visible: a 3
    // x 3 mesh needs 24 or 48.
    const int count = (meshHeight - 1) * (meshWidth - 1) * passes * 6;
    indexBuffer = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, count);
    if (!indexBuffer)
        return false;
    std::vector<uint16_t> indices;
    indices.reserve(count);
    const int W = meshWidth;
    for (int p = 0; p < passes; ++p)
    {
        // Walking the rows from the bottom up swaps the roles of v and w, which reverses the
        // winding. In a 3 x 3 mesh the first cell is 3,0,4, 4,0,1 from the top and 3,6,4, 4,6,7
        // from the bottom.
        const bool fromTop = p == 0 && visibleSide != PATCH_SIDE_BACK;
        int v = fromTop ? 0 : meshHeight - 1;
        const int step = fromTop ? 1 : -1;
        for (int row = 0; row < meshHeight - 1; ++row)
        {
            const int w = v + step;
            for (int u = 0; u < W - 1; ++u)
                for (int index :
                     {u + w * W, u + v * W, u + w * W + 1, u + w * W + 1, u + v * W, u + v * W + 1})
                    indices.push_back(uint16_t(index));
            v = w;
        }
    }
    if (!indexBuffer->Lock(LOCK_WRITE))
        return false;
    indexBuffer->SetData(indices.data());
    indexBuffer->Unlock();
    return true;
}

CVertexBuffer* CPatchSurface::GetVertexBuffer()
{
    if (dirty)
        Build();
    return vertexBuffer;
}

CIndexBuffer* CPatchSurface::GetIndexBuffer()
{
    if (dirty)
        Build();
    return indexBuffer;
}

// Leaves dirty alone: if it was clear, the getters return null until Build runs or the surface or
// level is set again.
void CPatchSurface::Release()
{
    if (g_RenderDevice)
    {
        g_RenderDevice->ReleaseVertexBuffer(vertexBuffer);
        g_RenderDevice->ReleaseIndexBuffer(indexBuffer);
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    vertexBufferCreated = 0;
}
