// Collision mesh file, little-endian, no header, no padding:
//   0        i32        V: vertex count
//   4        i32        I: index count, three per triangle (one or two beyond a
//                       multiple of three are never read)
//   8        12 × V     vertices: x, y, z as f32
//   8+12V    4 × I      triangles: three i32 vertex indices each, each below V
// Anything after the last index is ignored.
#include "misc/CollisionMesh.h"

#include "common/Archive.h"
#include "common/Messages.h"
#include "physics/OdeTriMesh.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

#include <cstring>
#include <string>

namespace
{
constexpr int64_t HEADER_BYTES = 8;
constexpr int64_t VERTEX_BYTES = 12;
constexpr int64_t INDEX_BYTES = 4;

bool Bad(const char* path, const char* reason)
{
    OutputPrintf(OUT_BOTH, "Bad collision mesh file %s: %s\n", path, reason);
    return false;
}

// Little-endian words gathered into blocks: one archive write a block, not one a value.
class BlockWriter
{
public:
    explicit BlockWriter(Archive& target) : archive(target) {}
    bool Word(uint32_t value)
    {
        unsigned char* at = block + used;
        at[0] = static_cast<unsigned char>(value);
        at[1] = static_cast<unsigned char>(value >> 8);
        at[2] = static_cast<unsigned char>(value >> 16);
        at[3] = static_cast<unsigned char>(value >> 24);
        used += 4;
        return used < BLOCK_BYTES || Flush();
    }
    bool Float(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return Word(bits);
    }
    bool Flush()
    {
        const bool ok = used == 0 || archive.SerializeBytes(block, used);
        used = 0;
        return ok;
    }

private:
    static constexpr int BLOCK_BYTES = 1 << 16;
    Archive& archive;
    unsigned char block[BLOCK_BYTES];
    int used = 0;
};

bool WriteMeshes(Archive& archive, const CollisionMeshSource* meshes, int meshCount)
{
    int64_t vertices = 0;
    int64_t indices = 0;
    for (int m = 0; m < meshCount; ++m)
    {
        if (meshes[m].vertexCount < 0 || meshes[m].indexCount < 0)
            return false;
        vertices += meshes[m].vertexCount;
        indices += meshes[m].indexCount;
    }
    if (vertices > INT32_MAX || indices > INT32_MAX)
        return false;
    BlockWriter out(archive);
    if (!out.Word(uint32_t(vertices)) || !out.Word(uint32_t(indices)))
        return false;
    for (int m = 0; m < meshCount; ++m)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(meshes[m].positions);
        for (int k = 0; k < meshes[m].vertexCount; ++k)
        {
            const float* p = reinterpret_cast<const float*>(bytes + int64_t(k) * meshes[m].stride);
            if (!out.Float(p[0]) || !out.Float(p[1]) || !out.Float(p[2]))
                return false;
        }
    }
    int32_t base = 0;
    for (int m = 0; m < meshCount; ++m)
    {
        for (int k = 0; k < meshes[m].indexCount; ++k)
            if (!out.Word(uint32_t(int32_t(meshes[m].indices[k]) + base)))
                return false;
        base += meshes[m].vertexCount;
    }
    return out.Flush();
}
} // namespace

bool ReadCollisionMeshFile(const char* path, OdeTriMesh* mesh)
{
    if (!path || !mesh)
        return false;
    Archive archive;
    if (!archive.Open(path, true, true))
        return false;
    const int64_t size = archive.GetSize();
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    if (!archive.SerializeInt(vertexCount) || !archive.SerializeInt(indexCount))
        return Bad(path, "truncated header");
    if (vertexCount < 0 || indexCount < 0)
        return Bad(path, "negative count");
    const int32_t triangleCount = indexCount / 3;
    // Checked before anything is allocated, so a count can never ask for more memory
    // than the file could fill.
    if (HEADER_BYTES + VERTEX_BYTES * vertexCount + INDEX_BYTES * 3 * int64_t(triangleCount) > size)
        return Bad(path, "counts larger than the file");
    if (triangleCount == 0)
        return Bad(path, "no triangles");
    if (!mesh->Alloc(vertexCount, triangleCount))
        return false;
    for (int32_t k = 0; k < vertexCount; ++k)
    {
        vector3 v;
        if (!archive.SerializeFloat(v.x) || !archive.SerializeFloat(v.y) ||
            !archive.SerializeFloat(v.z))
            return Bad(path, "truncated vertex list");
        mesh->SetVertex(k, v);
    }
    for (int32_t t = 0; t < triangleCount; ++t)
    {
        int32_t corner[3];
        for (int32_t& index : corner)
        {
            if (!archive.SerializeInt(index))
                return Bad(path, "truncated triangle list");
            if (index < 0 || index >= vertexCount)
                return Bad(path, "vertex index out of range");
        }
        mesh->SetTriangle(t, corner[0], corner[1], corner[2]);
    }
    archive.Close();
    if (!mesh->Build())
        return Bad(path, "cannot build the triangle data");
    return true;
}

bool WriteCollisionMeshFile(const char* path, const CollisionMeshSource* meshes, int meshCount)
{
    if (!path || (meshCount > 0 && !meshes) || meshCount < 0)
        return false;
    const std::string temporary = std::string(path) + ".tmp";
    Archive archive;
    if (!archive.Open(temporary.c_str(), false, true))
        return false;
    // The close reports what the buffered writes could not put on disk.
    const bool written = WriteMeshes(archive, meshes, meshCount);
    const bool closed = archive.Close();
    if (!written || !closed || !platform::ReplaceFile(temporary.c_str(), path))
    {
        platform::DeleteFile(temporary.c_str());
        return false;
    }
    return true;
}
