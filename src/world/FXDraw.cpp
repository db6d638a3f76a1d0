/*
 * Supplies the GL steps shared by objects that draw queued meshes, and holds the pointer to the
 * current scene view. A mesh is placed by multiplying its world matrix with its owner's spare
 * rotation, then drawn through its vertex pool with a stream binding taken from a shader pass or a
 * fixed one.
 */
#include "world/FXDraw.h"

#include "common/VarSystem.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderPass.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "world/WorldObject.h"

#include <GL/gl.h>
#include <cstring>

namespace
{
constexpr float RAD_TO_DEG = 57.29577951f;
CFXSceneView* s_view = nullptr;

matrix4 SpareRotation(const FXQueuedMesh& entry)
{
    matrix4 m;
    if (entry.owner)
        entry.owner->spareRotation.ToMatrix4(m);
    return m;
}
} // namespace

void SetFXSceneView(CFXSceneView* view)
{
    // Only the pointer is kept, so the view must stay alive until another view or null is set.
    s_view = view;
}

CFXSceneView* GetFXSceneView()
{
    return s_view;
}

void fxdraw::Rotate(const quaternion& q)
{
    float angle = 0.0f;
    vector3 axis;
    q.ToAngleAxis(angle, axis);
    // A zero angle needs no turn, and its axis may have no usable direction.
    if (angle != 0.0f)
        glRotatef(angle * RAD_TO_DEG, axis.x, axis.y, axis.z);
}

void fxdraw::MultiplyMeshMatrix(const FXQueuedMesh& entry)
{
    float m[16];
    MeshMatrix(entry, m);
    glMultMatrixf(m);
}

void fxdraw::MeshMatrix(const FXQueuedMesh& entry, float columnMajor[16])
{
    matrix4 world;
    if (entry.mesh)
        entry.mesh->GetWorldMatrix(world);
    // The spare rotation stands on the right, so under GL's column-vector rule it turns the mesh
    // in its own space before the world matrix places it.
    matrix4 product = world * SpareRotation(entry);
    matrix4 transposed;
    product.GetTranspose(transposed);
    std::memcpy(columnMajor, transposed.Data(), 16 * sizeof(float));
}

bool fxdraw::CulledByDistance(const FXQueuedMesh& entry, const CVar* cullByDistance)
{
    // Both sides are squares: with a cull distance of 50 the limit is 2500, so 2600 is culled and
    // exactly 2500 is still drawn.
    return cullByDistance && cullByDistance->floatValue != 0.0f && entry.owner &&
           entry.owner->cullByDistance && entry.owner->eyeDistance > entry.owner->cullDistanceSq;
}

StreamBinding fxdraw::PassBinding(const CShader* shader, int pass)
{
    StreamBinding binding;
    const CRenderPass* p =
        shader && shader->currentTechnique ? shader->currentTechnique->GetPass(pass) : nullptr;
    if (p)
        std::memcpy(binding.entry, p->vertexAttribSource, sizeof(binding.entry));
    else
        binding.entry[SB_POSITION] = VS_POSITION;
    return binding;
}

StreamBinding fxdraw::TexturedBinding()
{
    StreamBinding binding;
    binding.entry[SB_POSITION] = VS_POSITION;
    binding.entry[SB_TEXTURE_UNIT0] = VS_TEXCOORD0;
    return binding;
}

int fxdraw::Draw(CVertexBuffer* vertices, CIndexBuffer* indices, const StreamBinding& binding)
{
    CVertexBubble* bubble = vertices ? vertices->GetBubble() : nullptr;
    if (!bubble || !bubble->pool || !indices)
        return 0;
    bubble->pool->Draw(bubble, indices, &binding, 0, -1);
    // This is the index buffer's own count, not a figure reported by the draw call.
    return indices->GetPrimitiveCount();
}

void fxdraw::SetSkyState(const CMaterial& material)
{
    CRenderDevice* device = g_RenderDevice;
    if (!device)
        return;
    device->SetColorMask(true, true, true, true);
    device->BindShader(nullptr);
    device->SetActiveTextureUnit(0);
    device->BindTexture(material.layers[0].texture);
    device->SetTextureEnvMode(TEXENV_MODULATE);
    device->DisableHigherTextureUnits();
    device->SetDepthTestEnable(true);
    device->SetDepthFunc(GL_LESS);
    device->SetPolygonOffsetEnable(false);
    // The sky is tested against depth but writes none, so it cannot hide geometry drawn after it.
    device->SetDepthMask(false);
    device->SetStencilTestEnable(false);
    device->SetAlphaTestEnable(false);
    device->SetBlendEnable(false);
    // The texture is modulated by the current colour, so white leaves its colours as they are.
    glColor3f(1.0f, 1.0f, 1.0f);
}
