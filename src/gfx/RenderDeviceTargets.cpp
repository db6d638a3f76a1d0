// The render device's render targets: the counted list, the switch between targets and
// the window, the re-creation around a video mode change, and the device's own render
// textures (the shadow maps and the reflection texture) behind the size variables.
#include "gfx/RenderDevice.h"

#include "common/ResourceManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/RenderTarget.h"

#include <new>

CRenderTarget* CRenderDevice::CreateRenderTarget(int kind, int w, int h, int flags)
{
    CRenderTarget* target = nullptr;
    if (kind == RT_KIND_PBUFFER)
        target = new (std::nothrow) CPBuffer;
    else if (kind == RT_KIND_FRAMEBUFFER)
        target = new (std::nothrow) CFramebufferObject;
    if (!target)
        return nullptr;
    if (!target->Create(w, h, flags))
    {
        delete target;
        return nullptr;
    }
    target->refCount = 1;
    renderTargets.AddTail(target);
    // A p-buffer has a context of its own: its cache and clear colour are set up once.
    if (kind == RT_KIND_PBUFFER)
        PrepareRecreatedTarget(target);
    return target;
}

void CRenderDevice::ReleaseRenderTarget(CRenderTarget* target)
{
    if (!target || --target->refCount > 0)
        return;
    // A target going away is never left current nor to be restored.
    if (currentTarget == target)
        SetRenderTarget(nullptr, false);
    if (restoreTarget == target)
        restoreTarget = nullptr;
    if (staticShadowTarget == target)
        staticShadowTarget = nullptr;
    target->Remove();
    target->Destroy();
    delete target;
}

void CRenderDevice::DestroyRenderTargets()
{
    for (CNode* node = renderTargets.GetHead(); node; node = node->GetNext())
    {
        CRenderTarget* target = static_cast<CRenderTarget*>(node);
        if (!(target->flags & RT_RENDER_TO_TEXTURE))
            target->Destroy();
    }
}

void CRenderDevice::RecreateRenderTargets()
{
    for (CNode* node = renderTargets.GetHead(); node; node = node->GetNext())
    {
        CRenderTarget* target = static_cast<CRenderTarget*>(node);
        if (target->flags & RT_RENDER_TO_TEXTURE)
            continue;
        if (target->Create(target->width, target->height, target->flags))
            PrepareRecreatedTarget(target);
    }
}

void CRenderDevice::PrepareRecreatedTarget(CRenderTarget* target)
{
    SetRenderTarget(target, false);
    if (currentTarget != target)
        return;
    ResetStateCache();
    g_GL.ClearColor(target->clearColor[0], target->clearColor[1], target->clearColor[2],
                    target->clearColor[3]);
    ClearTarget(target);
    SetRenderTarget(nullptr, false);
}

void CRenderDevice::ClearTarget(CRenderTarget* target)
{
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (target->HasDepth())
        mask |= GL_DEPTH_BUFFER_BIT;
    if (target->HasStencil())
        mask |= GL_STENCIL_BUFFER_BIT;
    g_GL.Clear(mask);
}

void CRenderDevice::SetRenderTarget(CRenderTarget* target, bool remember)
{
    // 1.
    if (remember)
        restoreTarget = target;
    // 2.
    if (target == currentTarget)
        return;
    CRenderTarget* previous = currentTarget;
    if (previous)
        previous->Activate(false);

    if (target)
    {
        // 3.
        SetDefaultRenderState();
        DisableRenderTextureUnits();
        if (target->kind == RT_KIND_FRAMEBUFFER)
        {
            // The previous target may have had a context of its own.
            if (previous && previous->GetRenderState())
            {
                platform::MakeGLContextCurrent(windowContext);
                currentState = &windowState;
            }
            DisableAllTextureUnits();
        }
        if (!target->Activate(true))
        {
            // Nothing is current but the window now: the record says so, rather than
            // naming a target that was switched off.
            if (previous && previous->GetRenderState())
                platform::MakeGLContextCurrent(windowContext);
            currentState = &windowState;
            currentTarget = nullptr;
            g_GL.Viewport(0, 0, width, height);
            return;
        }
        currentTarget = target;
        RenderState* own = target->GetRenderState();
        currentState = own ? own : &windowState;
        if (own)
            SetDefaultRenderState();
        g_GL.Viewport(0, 0, target->width, target->height);
        // 5. A new context (a p-buffer's) has none of the matrices of the world being drawn.
        SetCameraMatrices(currentCamera);
        g_GL.ClearColor(target->clearColor[0], target->clearColor[1], target->clearColor[2],
                        target->clearColor[3]);
        ClearTarget(target);
        return;
    }

    // 4.
    if (!(previous && previous->kind == RT_KIND_FRAMEBUFFER))
        platform::MakeGLContextCurrent(windowContext);
    currentState = &windowState;
    currentTarget = nullptr;
    g_GL.Viewport(0, 0, width, height);
    // 5.
    SetCameraMatrices(currentCamera);
}

void CRenderDevice::RestoreRenderTarget()
{
    SetRenderTarget(restoreTarget, false);
}

void CRenderDevice::SetRenderTexture(CRenderTexture* texture)
{
    if (!texture)
    {
        SetRenderTarget(nullptr, true);
        return;
    }
    CRenderTarget* target = texture->GetRenderTarget();
    if (!target)
        return;
    // Attached first, so that the clear of the switch reaches the texture.
    target->AttachTexture(texture);
    SetRenderTarget(target, true);
}

bool CRenderDevice::CreateShadowMapTexture(int size)
{
    if (rendererClass == RENDERER_NONE || rendererClass == RENDERER_R200)
        return true;
    if (!g_ResourceManager)
        return false;
    // The new texture is made before the old goes, so a refused size keeps the old one.
    CResource* made = g_ResourceManager->LoadRenderTextureCubeMap("rt", size, 0, 0, -1);
    if (!made)
        return false;
    if (shadowMapTexture)
        g_ResourceManager->Release(shadowMapTexture);
    shadowMapTexture = static_cast<CRenderTexture*>(made);
    shadowMapTexture->GetRenderTarget()->SetClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    shadowMapTexture->minFilter = shadowMapTexture->magFilter = GL_NEAREST;
    shadowMapTexture->ApplyTexParameters(true);
    return true;
}

bool CRenderDevice::CreateReflectionTexture(int size)
{
    if (rendererClass == RENDERER_NONE || rendererClass == RENDERER_R200)
        return true;
    if (!g_ResourceManager)
        return false;
    CResource* made =
        g_ResourceManager->LoadRenderTexture2D("reflections_rt", size, size, 0, 0, -1);
    if (!made)
        return false;
    if (reflectionTexture)
        g_ResourceManager->Release(reflectionTexture);
    reflectionTexture = static_cast<CRenderTexture*>(made);
    reflectionTexture->GetRenderTarget()->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    reflectionTexture->minFilter = reflectionTexture->magFilter = GL_LINEAR;
    reflectionTexture->ApplyTexParameters(true);
    return true;
}

bool CRenderDevice::CreateStaticShadowMapTarget(int size)
{
    if (rendererClass == RENDERER_NONE || rendererClass == RENDERER_R200)
        return true;
    if (staticShadowTarget)
    {
        staticShadowTarget->Destroy();
        if (!staticShadowTarget->Create(size, size, RT_DEPTH24))
            return false;
    }
    else
    {
        int kind = 0;
        if (g_HasWGLPbuffer && g_HasWGLRenderTexture)
            kind = RT_KIND_PBUFFER;
        else if (g_HasFramebufferObject)
            kind = RT_KIND_FRAMEBUFFER;
        if (!kind)
            return false;
        staticShadowTarget = CreateRenderTarget(kind, size, size, RT_DEPTH24);
        if (!staticShadowTarget)
            return false;
    }
    staticShadowTarget->SetClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    return true;
}
