/*
 * Holds the two flat arrays that ODE reads in place and the ODE data object built over them. Work
 * runs from Alloc through the two setters to Build, and Alloc starts with Free, so refilling a
 * mesh needs a new Build. A setter call outside the allocated counts is dropped silently, while
 * the vertex numbers inside triangles are checked in Build.
 */
#include "physics/OdeTriMesh.h"

#include "common/Messages.h"

#include <cstdint>
#include <cstring>
#include <new>

static_assert(sizeof(dTriIndex) == sizeof(int), "the triangle array is handed to ODE as is");

namespace
{
constexpr const char* SOURCE = "..\\physics\\OdeTriMesh";
constexpr int64_t BYTES_PER_ELEMENT = 12;
} // namespace

bool OdeTriMesh::Alloc(int vertices_, int triangles_)
{
    Free();
    // Widened before multiplying: 200,000,000 vertices give 2,400,000,000 bytes, which would
    // overflow an int before the limit test saw it.
    const int64_t vertexBytes = int64_t(vertices_) * BYTES_PER_ELEMENT;
    const int64_t triangleBytes = int64_t(triangles_) * BYTES_PER_ELEMENT;
    if (vertices_ < 0 || triangles_ < 0 || vertexBytes > INT32_MAX || triangleBytes > INT32_MAX)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return false;
    }
    vertices = new (std::nothrow) float[size_t(vertices_) * 3 + 1]();
    triangles = new (std::nothrow) int[size_t(triangles_) * 3 + 1]();
    if (!vertices || !triangles)
    {
        Free();
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return false;
    }
    // Set last, so the setters refuse every index until both arrays exist.
    vertexCount = vertices_;
    triangleCount = triangles_;
    return true;
}

void OdeTriMesh::SetVertex(int index, const vector3& v)
{
    if (index < 0 || index >= vertexCount)
        return;
    float* p = vertices + size_t(index) * 3;
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

void OdeTriMesh::SetTriangle(int index, int a, int b, int c)
{
    if (index < 0 || index >= triangleCount)
        return;
    int* p = triangles + size_t(index) * 3;
    p[0] = a;
    p[1] = b;
    p[2] = c;
}

bool OdeTriMesh::Build()
{
    if (!vertices || !triangles || triangleCount <= 0)
        return false;
    // The product fits an int because Alloc held the triangle bytes below 2^31.
    for (int i = 0; i < triangleCount * 3; ++i)
        if (triangles[i] < 0 || triangles[i] >= vertexCount)
            return false;
    if (data)
        dGeomTriMeshDataDestroy(data);
    data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data, vertices, 3 * sizeof(float), vertexCount, triangles,
                                triangleCount * 3, 3 * sizeof(int));
    return true;
}

void OdeTriMesh::Free()
{
    // Destroyed before the arrays, since it points into them.
    if (data)
        dGeomTriMeshDataDestroy(data);
    data = nullptr;
    delete[] vertices;
    delete[] triangles;
    vertices = nullptr;
    triangles = nullptr;
    vertexCount = 0;
    triangleCount = 0;
}
