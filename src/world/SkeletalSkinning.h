// The processor skinning of skeletal models: one Cal3D sub-mesh in the pose of its model's
// skeleton, written as 11 floats per vertex (position, normal, tangent of map 0, texture
// coordinates of map 0), the layout of vertex format 650. Normals and tangents come out
// normalised, as Cal3D's renderer gives them.
#pragma once

class CalModel;
class CalSubmesh;

constexpr int SKINNED_VERTEX_FLOATS = 11;

// Writes sub-mesh vertices to out (room for 11 × its vertex count floats); returns the
// vertex count, or -1 when the model has no skeleton.
int WriteSkinnedVertices(CalModel* model, CalSubmesh* submesh, float* out);
