#include "gfx/RenderEffect.h"

#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"

void CRenderEffect::Update(float frameTime)
{
    if (!paused)
    {
        time = frameTime;
        material.Tick(frameTime);
    }
    drawnCount = 0;
    Draw();
}

void CRenderEffect::Restart(int)
{
    time = 0.0f;
    material.ResetTime();
}

bool CFaderRenderEffect::Init()
{
    fade.Clear();
    if (!fade.AddKey1f(0.0f, 1.0f) || !fade.AddKey1f(1.0f, 0.0f))
        return false;
    fade.SetRepType(0);
    return true;
}

void CFaderRenderEffect::Update(float frameTime)
{
    if (!paused)
        elapsed += frameTime;
    // Past the duration the alpha keeps its last evaluated value.
    if (fade.numKeys >= 2 && elapsed <= fade.keys[1].time)
    {
        fade.Evaluate(elapsed);
        color[3] = fade.value[0];
    }
    CRenderEffect::Update(frameTime);
}

void CFaderRenderEffect::Enable(bool on)
{
    CRenderEffect::Enable(on);
    if (on)
        elapsed = 0.0f;
}

void CFaderRenderEffect::SetColor(float r, float g, float b)
{
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = 1.0f;
}

void CFaderRenderEffect::SetFadingValues(float start, float end)
{
    if (fade.numKeys < 2)
        return;
    fade.SetKey1f(0, 0.0f, start);
    fade.SetKey1f(1, fade.keys[1].time, end);
}

void CFaderRenderEffect::SetDuration(float seconds)
{
    if (seconds > 0.0f && fade.numKeys >= 2)
        fade.SetKey1f(1, seconds, fade.keys[1].value[0]);
}

float CFaderRenderEffect::GetDuration() const
{
    return fade.numKeys >= 2 ? fade.keys[1].time : 0.0f;
}

void CFaderRenderEffect::Draw()
{
    CRenderDevice* device = g_RenderDevice;
    if (!device)
        return;
    device->Begin2D();
    device->SetBlendEnable(true);
    device->SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    g_GL.Color4f(color[0], color[1], color[2], color[3]);
    const float w = float(device->GetWidth());
    const float h = float(device->GetHeight());
    g_GL.Begin(GL_TRIANGLE_STRIP);
    g_GL.Vertex2f(0.0f, h);
    g_GL.Vertex2f(0.0f, 0.0f);
    g_GL.Vertex2f(w, h);
    g_GL.Vertex2f(w, 0.0f);
    g_GL.End();
    drawnCount = 2;
}

void COverlayRenderEffect::SetColor(float r, float g, float b, float a)
{
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

void COverlayRenderEffect::DrawQuad()
{
    const float w = float(g_RenderDevice->GetWidth());
    const float h = float(g_RenderDevice->GetHeight());
    g_GL.Begin(GL_TRIANGLE_STRIP);
    g_GL.TexCoord2f(0.0f, 0.0f);
    g_GL.Vertex2f(0.0f, h);
    g_GL.TexCoord2f(0.0f, 1.0f);
    g_GL.Vertex2f(0.0f, 0.0f);
    g_GL.TexCoord2f(1.0f, 0.0f);
    g_GL.Vertex2f(w, h);
    g_GL.TexCoord2f(1.0f, 1.0f);
    g_GL.Vertex2f(w, 0.0f);
    g_GL.End();
}

void COverlayRenderEffect::Draw()
{
    CRenderDevice* device = g_RenderDevice;
    if (!device)
        return;
    // 1.
    device->Begin2D();
    const float alpha = material.transparency ? material.GetTransparency() : color[3];
    CShader* shader = material.GetShader();
    if (!shader)
    {
        // 2. Additive.
        device->SetColorMask(true, true, true, true);
        device->BindShader(nullptr);
        device->SetCullMode(0);
        device->SetPolygonMode(GL_FILL);
        device->SetShadeModel(GL_SMOOTH);
        device->SetDepthTestEnable(true);
        device->SetDepthFunc(GL_LESS);
        device->SetPolygonOffsetEnable(false);
        device->SetDepthMask(false);
        device->SetStencilTestEnable(false);
        device->SetAlphaTestEnable(false);
        device->SetBlendEnable(true);
        device->SetBlendFunc(GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD);
        const CTextureLayer* layer = material.GetTextureLayer(0);
        CTexture* texture = layer ? layer->texture : nullptr;
        if (texture)
        {
            device->SetActiveTextureUnit(0);
            device->BindTexture(texture);
            device->DisableHigherTextureUnits();
            device->SetTextureEnvMode(2);
        }
        else
            device->DisableAllTextureUnits();
        g_GL.Color4f(color[0], color[1], color[2], alpha);
        DrawQuad();
        drawnCount = 2;
        return;
    }
    // 3.
    if (!shader->Begin())
        return;
    const int passes = shader->GetNumPasses();
    for (int i = 0; i < passes; ++i)
    {
        shader->PreparePass(i);
        shader->BindPass(i);
        g_GL.Color4f(color[0], color[1], color[2], alpha);
        DrawQuad();
        shader->UnbindPass(i);
        drawnCount += 2;
    }
    shader->End();
}
