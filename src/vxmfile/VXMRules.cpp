#include "vxmfile/VXMRules.h"

#include "vxmfile/VXMFile.h"

const char* VXMFilePart(const char* path)
{
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            part = p + 1;
    return part;
}

const char* VXMTextureFile(const CList* textures, int32_t id)
{
    if (id < 0)
        return nullptr;
    CVXMResource* texture = FindVXMItemById(textures, id);
    return texture ? VXMFilePart(texture->name.Get()) : nullptr;
}

VXMTexCoordRule::VXMTexCoordRule(const CVXMMaterial* material)
{
    if (!material)
        return;
    for (int i = 0; i < 2; ++i)
    {
        offset[i] = material->offset[i];
        tiling[i] = material->tiling[i];
    }
    for (int i = 0; i < 12; ++i)
        matrix[i] = material->matrix[i];
}

void VXMTexCoordRule::Apply(float u, float v, float& outU, float& outV) const
{
    const float* m = matrix;
    const float s = u * m[0] + v * m[3] + m[9];
    const float t = u * m[1] + v * m[4] + m[10];
    outU = offset[0] + tiling[0] * s;
    // The plain case is taken as it is, so that an untiled coordinate keeps every bit.
    outV = tiling[1] == 1.0f && offset[1] == 0.0f ? t : tiling[1] * (t - 1.0f) - offset[1] + 1.0f;
}

bool VXMIndicesInRange(const CVXMConsolidatedMesh& block)
{
    const size_t corners = block.cornerCount;
    const size_t positionCount = block.positions.size();
    const size_t texCoordCount = block.texCoords.size() / VXMTexCoordStride(block);
    const size_t triangleCount = block.triangles.size() / 3;
    bool valid = block.positionIndices.size() == corners && block.texCoordIndices.size() == corners;
    for (size_t i = 0; valid && i < corners; ++i)
        valid =
            block.positionIndices[i] < positionCount && block.texCoordIndices[i] < texCoordCount;
    for (size_t i = 0; valid && i < triangleCount * 3; ++i)
        valid = block.triangles[i] < corners;
    uint64_t groupCorners = 0, groupTriangles = 0;
    for (const auto& group : block.materialGroups)
        groupCorners += group.cornerCount, groupTriangles += group.triangleCount;
    return valid && groupCorners <= corners && groupTriangles <= triangleCount;
}
