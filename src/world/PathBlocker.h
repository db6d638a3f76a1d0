// CPathBlocker: a world object made of triangles that blocks paths, lines of sight or
// flight for the server's path tests; the editor draws and picks it. The blocker owns
// its vertex and index arrays.
#pragma once

#include "world/WorldObject.h"

class CPathBlocker : public CWorldObject
{
public:
    CPathBlocker();
    ~CPathBlocker() override;

    // The common record, then: int32 vertex count v, v x (x, y, z float32), int32 index
    // count i, i x int32 (nothing for 0), uint8 bBlockPath, bBlockLOS, bFlyThrough.
    // Counts must fit the bytes left, indices come in threes and lie below v.
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    // The nearest front-side hit of the moved, indexed triangles; -1 for none.
    float IntersectRay(const CSegment& segment) override;

    // The segment moved by minus the root position against each indexed triangle.
    bool IntersectSegment(const CSegment& segment, bool twoSided) const;
    // Editor drawing; needs a current GL context.
    void DrawTriangles();

    // Takes copies of the arrays; false (nothing changed) for bad counts or indices.
    bool SetGeometry(const float* vertexData, int vertexCount, const int32_t* indexData,
                     int indexCount);

    uint8_t blockPath = 1;
    uint8_t blockLOS = 1;
    uint8_t flyThrough = 0;
    int32_t numVertices = 0;
    int32_t numIndices = 0;
    float* vertices = nullptr;
    int32_t* indices = nullptr;

private:
    void FreeArrays();
};
