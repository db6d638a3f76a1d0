// Collision mesh files (".cm" in the models folder): the triangle soup with which the
// server's physics collides a model. The editor writes one from a static model; the
// server reads it straight into a mesh collision object's triangle data.
#pragma once

#include <cstdint>

class OdeTriMesh;

// One mesh of a model as the writer reads it: positions (three floats at the start of
// each vertex, vertices `stride` bytes apart) and 16-bit indices into them.
struct CollisionMeshSource
{
    const float* positions = nullptr;
    int stride = 3 * sizeof(float);
    int vertexCount = 0;
    const uint16_t* indices = nullptr;
    int indexCount = 0;
};

// Fills and builds the triangle data. False when the file cannot be opened (silently:
// the caller gives up the object's mesh) or is bad (with a message): a negative count,
// a count the file is too short for, an index outside the vertex list, no triangle.
bool ReadCollisionMeshFile(const char* path, OdeTriMesh* mesh);
// Writes the meshes as one vertex list and one index list, each index moved past the
// vertices of the meshes before its own. The old file stays when the write fails.
bool WriteCollisionMeshFile(const char* path, const CollisionMeshSource* meshes, int meshCount);
