// Drawing steps the fog and sky objects share: turning GL's model-view matrix by a
// rotation, putting a queued mesh into world space, running the passes of a shader's
// current technique, drawing a pair of buffers, and the fixed-function state a sky is
// drawn with when its material has no shader.
#pragma once

#include "gfx/VertexFormat.h"
#include "shared/quaternion.h"
#include "world/FXSceneView.h"

class CIndexBuffer;
class CMaterial;
class CShader;
class CVertexBuffer;
struct CVar;

namespace fxdraw
{
// glRotatef by the quaternion's angle and axis.
void Rotate(const quaternion& q);
// Multiplies the model-view matrix by the mesh's world matrix and its owner's spare
// rotation; the caller pushes and pops.
void MultiplyMeshMatrix(const FXQueuedMesh& entry);
// The same product as a column-major matrix for GL (texture matrix 0 of the layered fog).
void MeshMatrix(const FXQueuedMesh& entry, float columnMajor[16]);
// Distance culling as the scene renderer applies it: the variable on, the owner's
// bCullByDistance set and its squared eye distance beyond its cull distance squared.
bool CulledByDistance(const FXQueuedMesh& entry, const CVar* cullByDistance);
// The stream binding of pass i of the shader's current technique (positions only when
// the pass has none).
StreamBinding PassBinding(const CShader* shader, int pass);
// Positions and texture set 0.
StreamBinding TexturedBinding();
// Draws the vertices through the indices; the primitives drawn (0 when either is
// missing).
int Draw(CVertexBuffer* vertices, CIndexBuffer* indices, const StreamBinding& binding);
// Colour writes on, no program, the material's layer-0 texture on unit 0 with mode 2,
// higher units off, depth test LESS without writes or offset, no stencil, alpha test
// or blending, colour white.
void SetSkyState(const CMaterial& material);

// Runs every pass of the shader's current technique around draw(pass).
template <class Draw> void ForEachPass(CShader* shader, Draw draw);
} // namespace fxdraw

#include "gfx/Shader.h"

template <class Draw> void fxdraw::ForEachPass(CShader* shader, Draw draw)
{
    const int passes = shader->GetNumPasses();
    for (int i = 0; i < passes; ++i)
    {
        shader->PreparePass(i);
        shader->BindPass(i);
        draw(i);
        shader->UnbindPass(i);
    }
}
