// Device services: the built-in shaders and the fog-of-war material, the matrices, the
// textured screen quad, render effects and the current viewport.
#include "gfx/RenderDevice.h"

#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/Material.h"
#include "gfx/RenderEffect.h"
#include "gfx/RenderTarget.h"
#include "gfx/Shader.h"
#include "gfx/Viewport.h"

#include <GL/glu.h>
#include <cstring>
#include <new>
#include <strings.h>

namespace
{
// One technique of one pass; the pass is left open for the caller's settings.
CShaderTechnique* OnePassTechnique(CShader* shader, const char* name, int stages)
{
    CShaderTechnique* technique = shader->BeginNewTechnique(name, 1);
    if (!technique || !technique->BeginRenderPass(0))
        return nullptr;
    technique->SetNumStages(stages);
    technique->SetVertexAttribSource(0, 1);
    return technique;
}

void CloseTechnique(CShader* shader, CShaderTechnique* technique)
{
    technique->EndRenderPass();
    shader->EndTechnique();
}

bool FinishShader(CShader* shader, const char* technique)
{
    const bool active = shader->SetActiveTechnique(technique);
    const bool fallback = shader->SetDefaultTechnique(technique);
    shader->EndDefinition();
    return active && fallback;
}
} // namespace

bool CRenderDevice::CreateBuiltinShaders()
{
    // Made again from nothing, so a second call leaves no shader behind.
    for (CShader** slot : {&defaultShader, &wireframeShader, &depthShader})
    {
        delete *slot;
        *slot = nullptr;
    }
    defaultShader = new (std::nothrow) CShader;
    wireframeShader = new (std::nothrow) CShader;
    depthShader = new (std::nothrow) CShader;
    if (!defaultShader || !wireframeShader || !depthShader)
        return false;
    bool built = true;

    // 1. The base texture layer is forwarded to a material; a built-in shader has none.
    shaderBeingDefined = defaultShader;
    built &= defaultShader->BeginDefinition();
    defaultShader->SetTextureLayer(0, 2, "", "Base Texture", 0.0f, 0.0f, 0.0f);
    defaultShader->UseTextureLayer(0);
    if (CShaderTechnique* t = OnePassTechnique(defaultShader, "default", 1))
    {
        t->SetVertexAttribSource(6, 9);
        CloseTechnique(defaultShader, t);
    }
    built &= FinishShader(defaultShader, "default");
    shaderBeingDefined = nullptr;

    // 2.
    shaderBeingDefined = wireframeShader;
    built &= wireframeShader->BeginDefinition();
    if (CShaderTechnique* t = OnePassTechnique(wireframeShader, "wireframe", 0))
    {
        t->SetFillMode(GL_LINE);
        CloseTechnique(wireframeShader, t);
    }
    built &= FinishShader(wireframeShader, "wireframe");
    shaderBeingDefined = nullptr;

    // 3.
    shaderBeingDefined = depthShader;
    built &= depthShader->BeginDefinition();
    if (CShaderTechnique* t = OnePassTechnique(depthShader, "default", 0))
        CloseTechnique(depthShader, t);
    if (CShaderTechnique* t = OnePassTechnique(depthShader, "todepth", 0))
    {
        t->SetColorMask(false, false, false, false);
        CloseTechnique(depthShader, t);
    }
    built &= FinishShader(depthShader, "default");
    // 4.
    shaderBeingDefined = nullptr;
    if (!built)
        return false;

    // 5.
    if (!directMaterial)
        directMaterial = new (std::nothrow) CMaterialDirect;
    if (!fogOfWarMaterial)
        fogOfWarMaterial = new (std::nothrow) CMaterial;
    if (!directMaterial || !fogOfWarMaterial)
        return false;
    return fogOfWarMaterial->SetShader("FogOfWar") && fogOfWarMaterial->GetShader() &&
           fogOfWarMaterial->GetShader()->SetActiveTechnique("fogA_full");
}

void CRenderDevice::ReleaseDeviceObjects()
{
    for (CShader** slot : {&defaultShader, &wireframeShader, &depthShader})
    {
        delete *slot;
        *slot = nullptr;
    }
    if (staticShadowTarget)
        ReleaseRenderTarget(staticShadowTarget);
    staticShadowTarget = nullptr;
    if (g_ResourceManager)
    {
        if (shadowMapTexture)
            g_ResourceManager->Release(shadowMapTexture);
        if (reflectionTexture)
            g_ResourceManager->Release(reflectionTexture);
        if (depthToColorTexture)
            g_ResourceManager->Release(depthToColorTexture);
    }
    shadowMapTexture = reflectionTexture = nullptr;
    depthToColorTexture = nullptr;
    if (quadric)
        gluDeleteQuadric(quadric);
    quadric = nullptr;
    delete fogOfWarMaterial;
    fogOfWarMaterial = nullptr;
    if (directMaterial)
        directMaterial->SetNumLayers(0);
    delete directMaterial;
    directMaterial = nullptr;
    currentTarget = restoreTarget = nullptr;
    currentViewport = nullptr;
}

// ---- Matrices

void CRenderDevice::SetViewMatrix(const matrix4& m)
{
    viewMatrix = m;
    matrix4 t;
    viewMatrix.GetTranspose(t);
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.LoadMatrixf(t.Data());
    worldMatrix.GetTranspose(t);
    g_GL.MultMatrixf(t.Data());
}

void CRenderDevice::SetWorldMatrix(const matrix4& m)
{
    worldMatrix = m;
    matrix4 product, t;
    viewMatrix.Multiply(product, worldMatrix);
    product.GetTranspose(t);
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.LoadMatrixf(t.Data());
}

void CRenderDevice::SetProjectionMatrix(const matrix4& m)
{
    projectionMatrix = m;
    matrix4 t;
    projectionMatrix.GetTranspose(t);
    g_GL.MatrixMode(GL_PROJECTION);
    if (picking)
        g_GL.MultMatrixf(t.Data());
    else
        g_GL.LoadMatrixf(t.Data());
    g_GL.MatrixMode(GL_MODELVIEW);
}

// ---- Screen quad

void CRenderDevice::DrawTexturedQuad(CTexture* texture, float x, float y, float w, float h)
{
    SetActiveTextureUnit(0);
    BindTexture(texture);
    DisableHigherTextureUnits();
    SetBlendEnable(true);
    SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    g_GL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    g_GL.Begin(GL_QUADS);
    g_GL.TexCoord2f(1.0f, 1.0f);
    g_GL.Vertex2f(x + w, y);
    g_GL.TexCoord2f(0.0f, 1.0f);
    g_GL.Vertex2f(x, y);
    g_GL.TexCoord2f(0.0f, 0.0f);
    g_GL.Vertex2f(x, y + h);
    g_GL.TexCoord2f(1.0f, 0.0f);
    g_GL.Vertex2f(x + w, y + h);
    g_GL.End();
    BindTexture(nullptr);
    SetBlendEnable(false);
}

// ---- Render effects

CRenderEffect* CRenderDevice::NewRenderEffect(int kind, const char* name)
{
    if (!name)
        return nullptr;
    if (std::strlen(name) > size_t(CRenderEffect::MAX_NAME_LENGTH))
    {
        OutputPrintf(OUT_BOTH, "Render effect name '%s' is longer than %d characters\n", name,
                     CRenderEffect::MAX_NAME_LENGTH);
        return nullptr;
    }
    if (FindRenderEffect(name))
    {
        OutputPrintf(OUT_BOTH, "Render effect '%s' already exists\n", name);
        return nullptr;
    }
    CRenderEffect* effect = nullptr;
    switch (kind)
    {
    case RE_SCENE_FADER:
        effect = new (std::nothrow) CSceneFaderRenderEffect;
        break;
    case RE_FRAME_FADER:
        effect = new (std::nothrow) CFrameFaderRenderEffect;
        break;
    case RE_SCENE_OVERLAY:
        effect = new (std::nothrow) CSceneOverlayRenderEffect;
        break;
    case RE_FRAME_OVERLAY:
        effect = new (std::nothrow) CFrameOverlayRenderEffect;
        break;
    default:
        return nullptr;
    }
    if (!effect)
        return nullptr;
    if (!effect->Init())
    {
        delete effect;
        return nullptr;
    }
    std::strncpy(effect->name, name, CRenderEffect::MAX_NAME_LENGTH);
    effect->name[CRenderEffect::MAX_NAME_LENGTH] = '\0';
    renderEffects.push_back(effect);
    return effect;
}

CRenderEffect* CRenderDevice::FindRenderEffect(const char* name) const
{
    if (!name)
        return nullptr;
    for (CRenderEffect* effect : renderEffects)
        if (strcasecmp(effect->name, name) == 0)
            return effect;
    return nullptr;
}

void CRenderDevice::ReleaseRenderEffect(CRenderEffect* effect)
{
    for (size_t i = 0; i < renderEffects.size(); ++i)
    {
        if (renderEffects[i] != effect)
            continue;
        effect->Release();
        renderEffects[i] = renderEffects.back();
        renderEffects.pop_back();
        delete effect;
        return;
    }
}

void CRenderDevice::ReleaseAllRenderEffects()
{
    for (CRenderEffect* effect : renderEffects)
    {
        effect->Release();
        delete effect;
    }
    renderEffects.clear();
}

// ---- Viewport

void CRenderDevice::SetViewport(CViewport* viewport)
{
    if (viewport == currentViewport)
        return;
    currentViewport = viewport;
    if (viewport)
        g_GL.Viewport(viewport->pixelX, height - viewport->pixelY - viewport->pixelHeight,
                      viewport->pixelWidth, viewport->pixelHeight);
}
