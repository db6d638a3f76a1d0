// Cal3D fixtures written through Cal3D's own saver: a two-bone skeleton ("root" and
// "arm", the arm one unit up), a mesh of one quad (vertex 0 on the root, 1 on both
// at 0.4 and 0.6, 2 and 3 on the arm), a material with one map, and an animation of the given
// length.
#pragma once

#include <string>

namespace cal3dfiles
{
// Binary or XML by the extension of each name.
bool WriteSkeleton(const std::string& path);
// quads: that many quads side by side in one sub-mesh; subMeshes: copies of it.
bool WriteMesh(const std::string& path, int quads = 1, int subMeshes = 1);
bool WriteMaterial(const std::string& path, const char* map);
bool WriteAnimation(const std::string& path, float duration);
} // namespace cal3dfiles
