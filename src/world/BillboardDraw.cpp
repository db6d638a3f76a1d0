// The billboard's drawing: the textured quad through its material's shader or the fixed
// function, the quad alone for occlusion queries, and the editor's outline. Every GL call
// goes through g_GL and every state through the device's cache, so the cache stays true.
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "world/Billboard.h"

namespace
{
// What every drawing here but the textured one shares: no shader, no texture, no
// blending and depth writes off.
void PlainState(CRenderDevice* device, bool colourWrites)
{
    device->SetColorMask(colourWrites, colourWrites, colourWrites, colourWrites);
    device->BindShader(nullptr);
    device->DisableAllTextureUnits();
    device->SetDepthMask(false);
    device->SetBlendEnable(false);
}
} // namespace

void CBillboard::DrawQuad()
{
    g_GL.Begin(GL_QUADS);
    for (const vector3& c : corners)
        g_GL.Vertex3f(c.x, c.y, c.z);
    g_GL.End();
}

void CBillboard::DrawTexturedQuad()
{
    g_GL.Begin(GL_QUADS);
    for (int i = 0; i < 4; ++i)
    {
        g_GL.TexCoord2f(texCoords[i].x, texCoords[i].y);
        g_GL.Vertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    g_GL.End();
}

void CBillboard::Render()
{
    CRenderDevice* device = g_RenderDevice;
    if (!device)
        return;
    ComputeCorners();
    ComputeTexCoords();
    CShader* shader = material.GetShader();
    if (shader && shader->Begin())
    {
        const int passes = shader->GetNumPasses();
        for (int i = 0; i < passes; ++i)
        {
            shader->PreparePass(i);
            shader->BindPass(i);
            if (fullBright)
                g_GL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
            DrawTexturedQuad();
            shader->UnbindPass(i);
        }
        shader->End();
        return;
    }
    device->SetColorMask(true, true, true, true);
    device->BindShader(nullptr);
    device->SetActiveTextureUnit(0);
    const CTextureLayer* layer = material.GetTextureLayer(0);
    device->BindTexture(layer ? layer->texture : nullptr);
    device->SetTextureEnvMode(TEXENV_MODULATE);
    device->DisableHigherTextureUnits();
    device->SetPolygonOffsetEnable(false);
    device->SetStencilTestEnable(false);
    if (transparent)
    {
        device->SetDepthMask(false);
        device->SetBlendEnable(true);
        device->SetBlendFunc(GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD);
    }
    else
    {
        device->SetDepthMask(true);
        device->SetBlendEnable(false);
    }
    if (fullBright)
        g_GL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    DrawTexturedQuad();
}

void CBillboard::RenderOcclusionShape()
{
    CRenderDevice* device = g_RenderDevice;
    if (!device)
        return;
    PlainState(device, false);
    ComputeCorners();
    DrawQuad();
}

void CBillboard::DrawGizmo()
{
    CRenderDevice* device = g_RenderDevice;
    if (!device)
        return;
    PlainState(device, true);
    device->SetPolygonMode(GL_LINE);
    device->SetDepthTestEnable(true);
    device->SetDepthFunc(GL_LESS);
    ComputeCorners();
    DrawQuad();
    device->SetPolygonMode(GL_FILL);
}
