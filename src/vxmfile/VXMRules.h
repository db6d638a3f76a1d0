// The rules every consumer of a VXM scene applies the same way: the engine's axes, file
// names of the scene's texture paths, the texture-coordinate mapping of a material, and
// the bounds check of a consolidated mesh. The static model import and the editor's map
// build share them, so a scene gives the same coordinates in a model and in a map.
#pragma once

#include "vxmfile/VXMMesh.h"

#include "common/List.h"

class CVXMMaterial;

// The scene's axes turned -90 degrees about X into the engine's (Y up): (x, z, -y),
// exact, where a rotation by the angle would leave rounding in the zero terms.
inline vector3 VXMToEngineAxes(const vector3& p)
{
    return vector3(p.x, p.z, -p.y);
}

// The file-name part of a path of either separator.
const char* VXMFilePart(const char* path);

// The image file name (no folder) of the texture with that id; null for a negative id or
// a texture the scene lacks.
const char* VXMTextureFile(const CList* textures, int32_t id);

// A material's texture-coordinate mapping: (s, t) = (u, v, 0, 1) x the 4 x 3 matrix, then
// u' = offset u + tiling u x s and v' = 1 + tiling v x (t - 1) - offset v. Without a
// material: offsets 0, tiling 1, identity matrix, so every coordinate stays as it is.
struct VXMTexCoordRule
{
    float offset[2] = {0.0f, 0.0f};
    float tiling[2] = {1.0f, 1.0f};
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    VXMTexCoordRule() = default;
    explicit VXMTexCoordRule(const CVXMMaterial* material);
    void Apply(float u, float v, float& outU, float& outV) const;
};

// Floats per texture coordinate of a consolidated block (2 or 3).
inline size_t VXMTexCoordStride(const CVXMConsolidatedMesh& block)
{
    return block.texCoordSize == 2 ? 2 : 3;
}

// Whether everything the block indexes lies inside its arrays: one position and one
// texture-coordinate index per corner, each below its array's count, every triangle
// corner below the corner count, and the material groups together within the corners
// and the triangles.
bool VXMIndicesInRange(const CVXMConsolidatedMesh& block);
