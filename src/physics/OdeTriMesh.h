// OdeTriMesh: the triangle soup a mesh collision object collides with. Its creator
// allocates it, fills every vertex and triangle, then builds the ODE data over the two
// arrays, which must stay put while the data lives. Owned by its COdeCollideMesh.
#pragma once

#include "shared/vector.h"

#include <ode/ode.h>

class OdeTriMesh
{
public:
    OdeTriMesh() = default;
    OdeTriMesh(const OdeTriMesh&) = delete;
    OdeTriMesh& operator=(const OdeTriMesh&) = delete;
    ~OdeTriMesh() { Free(); }

    // Frees what it held, then allocates both arrays, zero-filled; a size beyond 32 bits
    // or a failed allocation is the fatal "Out Of Memory" error (false then).
    bool Alloc(int vertices, int triangles);
    // No checks beyond the counts allocated: the caller fills what it allocated.
    void SetVertex(int index, const vector3& v);
    void SetTriangle(int index, int a, int b, int c);
    // Creates the ODE data over the arrays. Refused (false) without a triangle or when
    // an index lies outside the vertex list, so a bad triangle never reaches ODE.
    bool Build();
    // Destroys the ODE data, frees both arrays and clears every field.
    void Free();

    dTriMeshDataID GetData() const { return data; }
    int GetVertexCount() const { return vertexCount; }
    int GetTriangleCount() const { return triangleCount; }
    const float* GetVertices() const { return vertices; }
    const int* GetTriangles() const { return triangles; }

private:
    dTriMeshDataID data = nullptr;
    int vertexCount = 0;
    int triangleCount = 0;
    float* vertices = nullptr; // 3 per vertex
    int* triangles = nullptr;  // 3 vertex indices per triangle
};
