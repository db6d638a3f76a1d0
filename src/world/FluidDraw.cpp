// The fluid's drawing: the surface through its material's shader or the fixed function,
// the bare surface for occlusion queries, and the editor's wireframe. Every GL call goes
// through g_GL and every state through the device's cache, so the cache stays true.
#include "gfx/GLDispatch.h"
#include "gfx/IndexBuffer.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderPass.h"
#include "gfx/Shader.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "world/Fluid.h"

namespace
{
// Row-major rotation as GL's column-major array.
void RotationColumns(const quaternion& q, float out[16])
{
    matrix4 m;
    q.ToMatrix4(m);
    // The element in row r and column c lands at index c * 4 + r, so m[0][3] goes to out[12] and
    // m[1][0] to out[1].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = m.m[r][c];
}
} // namespace

// Leaves one extra matrix on the stack, so each caller pops it after drawing. GL applies the last
// multiplied matrix first: a vertex is rotated about the fluid's own origin and then moved to the
// world position.
void CFluidEffect::PushTransform()
{
    const vector3 p = GetWorldPosition();
    float columns[16];
    RotationColumns(rotation, columns);
    g_GL.PushMatrix();
    g_GL.Translatef(p.x, p.y, p.z);
    g_GL.MultMatrixf(columns);
}

StreamBinding CFluidEffect::PassBinding(const CRenderPass* pass)
{
    // The pass's attribute sources are stream numbers already, entry for entry.
    StreamBinding binding;
    for (int i = 0; i < STREAM_BINDING_SIZE && i < MAX_VERTEX_ATTRIBS; ++i)
        binding.entry[i] = pass->vertexAttribSource[i];
    // An entry of 0 counts as unset here. A pass that names no position source still gets the
    // position stream, as there is nothing to draw without it.
    if (!binding.entry[SB_POSITION])
        binding.entry[SB_POSITION] = VS_POSITION;
    return binding;
}

// Normal and texture entries are filled only if vertexFormat has those streams; otherwise they
// keep the binding's initial value.
StreamBinding CFluidEffect::OwnBinding() const
{
    StreamBinding binding;
    binding.entry[SB_POSITION] = VS_POSITION;
    if (FormatHasStream(vertexFormat, VS_NORMAL))
        binding.entry[SB_NORMAL] = VS_NORMAL;
    if (FormatHasStream(vertexFormat, VS_TEXCOORD0))
        binding.entry[SB_TEXTURE_UNIT0] = VS_TEXCOORD0;
    return binding;
}

// Adds to drawnPolygons on every call, so an index buffer of 200 primitives drawn in three shader
// passes counts 600. Without a bubble or an index buffer it draws and counts nothing.
void CFluidEffect::DrawSurface(const StreamBinding& binding)
{
    CVertexBubble* bubble = vertexBuffer ? vertexBuffer->GetBubble() : nullptr;
    if (!bubble || !indexBuffer)
        return;
    bubble->pool->Draw(bubble, indexBuffer, &binding, 0, -1);
    drawnPolygons += indexBuffer->GetPrimitiveCount();
}

void CFluidEffect::Render()
{
    // Cleared before the early return, so a fluid without buffers reports 0 instead of its
    // previous count.
    drawnPolygons = 0;
    CRenderDevice* device = g_RenderDevice;
    if (!device || !vertexBuffer || !indexBuffer)
        return;
    PushTransform();
    CShader* shader = material.GetShader();
    // If there is no shader, or either call fails, control falls through to the fixed-function
    // path with the matrix still pushed; both paths pop it themselves.
    if (shader && shader->SetActiveTechnique(technique) && shader->Begin())
    {
        const int passes = shader->GetNumPasses();
        for (int i = 0; i < passes; ++i)
        {
            shader->PreparePass(i);
            shader->BindPass(i);
            // The colour is set once, after the first pass is bound. Its alpha comes from
            // transparency; fluidColor.a is not used.
            if (i == 0)
                g_GL.Color4f(fluidColor.r, fluidColor.g, fluidColor.b, transparency);
            const CRenderPass* pass = shader->currentTechnique->GetPass(i);
            DrawSurface(pass ? PassBinding(pass) : OwnBinding());
            shader->UnbindPass(i);
        }
        g_GL.PopMatrix();
        shader->End();
        return;
    }
    device->BindShader(nullptr);
    const CTextureLayer* layer = material.GetTextureLayer(0);
    if (layer && layer->texture)
    {
        device->SetActiveTextureUnit(0);
        device->BindTexture(layer->texture);
        device->DisableHigherTextureUnits();
    }
    else
        device->DisableAllTextureUnits();
    device->SetCullMode(0);
    g_GL.Color4f(fluidColor.r, fluidColor.g, fluidColor.b, transparency);
    if (transparent)
    {
        // The source alpha weights the mix: an alpha of 0.25 gives a quarter surface and three
        // quarters background.
        device->SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
        device->SetBlendEnable(true);
    }
    DrawSurface(OwnBinding());
    g_GL.PopMatrix();
}

// Dereferences the device unchecked, so callers test g_RenderDevice first. Depth is tested but not
// written: nearer geometry hides the surface, while the surface itself leaves the depth buffer
// unchanged.
void CFluidEffect::PlainSurfaceState(bool colourWrites)
{
    CRenderDevice* device = g_RenderDevice;
    device->SetColorMask(colourWrites, colourWrites, colourWrites, colourWrites);
    device->BindShader(nullptr);
    device->DisableAllTextureUnits();
    device->SetCullMode(0);
    device->SetPolygonMode(GL_FILL);
    device->SetDepthTestEnable(true);
    device->SetDepthFunc(GL_LESS);
    device->SetPolygonOffsetEnable(false);
    device->SetDepthMask(false);
    device->SetStencilTestEnable(false);
    device->SetAlphaTestEnable(false);
    device->SetBlendEnable(false);
}

void CFluidEffect::RenderOcclusionShape()
{
    drawnPolygons = 0;
    if (!g_RenderDevice || !vertexBuffer || !indexBuffer)
        return;
    PushTransform();
    PlainSurfaceState(false);
    StreamBinding positions;
    positions.entry[SB_POSITION] = VS_POSITION;
    DrawSurface(positions);
    g_GL.PopMatrix();
    // Without this, whatever is drawn next would leave no colour on the screen.
    g_RenderDevice->SetColorMask(true, true, true, true);
    g_RenderDevice->SetCullMode(GL_CW);
}

void CFluidEffect::RenderSelected()
{
    if (!g_RenderDevice || !vertexBuffer || !indexBuffer)
        return;
    // DrawSurface adds to the counter, so the value is saved before it runs.
    const int32_t counted = drawnPolygons;
    PushTransform();
    PlainSurfaceState(true);
    // Must follow PlainSurfaceState, which sets GL_FILL and would turn the outline into a filled
    // surface.
    g_RenderDevice->SetPolygonMode(GL_LINE);
    StreamBinding positions;
    positions.entry[SB_POSITION] = VS_POSITION;
    DrawSurface(positions);
    g_GL.PopMatrix();
    // The outline is not part of the frame's drawn polygons.
    drawnPolygons = counted;
    g_RenderDevice->SetPolygonMode(GL_FILL);
    g_RenderDevice->SetCullMode(GL_CW);
}
