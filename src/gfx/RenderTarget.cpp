// Framebuffer objects, GLX p-buffers and the render textures drawn through them.
#include "gfx/RenderTarget.h"

#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"

#include <new>

void CRenderTarget::GetClearColor(float out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = clearColor[i];
}

// Just stored; no GL call is made. A render texture passes its colour in through MakeTarget and
// takes it back in Unload.
void CRenderTarget::SetClearColor(float r, float g, float b, float a)
{
    clearColor[0] = r;
    clearColor[1] = g;
    clearColor[2] = b;
    clearColor[3] = a;
}

// ---- Framebuffer objects

static GLuint MakeRenderbuffer(GLenum format, int w, int h, GLenum attachment,
                               GLenum secondAttachment = 0)
{
    // The buffer is attached to whichever framebuffer is bound, so Create binds its own first. A
    // second attachment lets one packed buffer serve depth and stencil.
    GLuint id = 0;
    g_GL.GenRenderbuffersEXT(1, &id);
    g_GL.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, id);
    g_GL.RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format, w, h);
    g_GL.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT, id);
    if (secondAttachment)
        g_GL.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, secondAttachment, GL_RENDERBUFFER_EXT,
                                        id);
    g_GL.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    return id;
}

// Bad sizes and missing entry points are refused before Destroy, so the existing buffers survive
// such a call.
bool CFramebufferObject::Create(int w, int h, int targetFlags)
{
    if (!g_GL.GenFramebuffersEXT || !g_GL.GenRenderbuffersEXT || w <= 0 || h <= 0)
        return false;
    Destroy();
    // 1.
    g_GL.GenFramebuffersEXT(1, &framebuffer);
    if (!framebuffer)
        return false;
    g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    // 2.
    if (!(targetFlags & RT_RENDER_TO_TEXTURE))
        colorBuffer = MakeRenderbuffer(GL_RGBA, w, h, GL_COLOR_ATTACHMENT0_EXT);
    // 3-4. Depth with stencil is one packed buffer on both attachments.
    const bool depth = (targetFlags & (RT_DEPTH16 | RT_DEPTH24)) != 0;
    // RT_DEPTH16 with stencil also gets the 24-bit packed format. The buffer is kept in
    // stencilBuffer alone, with depthBuffer at 0, so that Destroy deletes it once.
    if ((targetFlags & RT_STENCIL) && depth)
    {
        stencilBuffer = MakeRenderbuffer(GL_DEPTH24_STENCIL8_EXT, w, h, GL_DEPTH_ATTACHMENT_EXT,
                                         GL_STENCIL_ATTACHMENT_EXT);
        depthBuffer = 0;
    }
    else
    {
        if (targetFlags & RT_DEPTH16)
            depthBuffer = MakeRenderbuffer(GL_DEPTH_COMPONENT16, w, h, GL_DEPTH_ATTACHMENT_EXT);
        else if (targetFlags & RT_DEPTH24)
            depthBuffer = MakeRenderbuffer(GL_DEPTH_COMPONENT24, w, h, GL_DEPTH_ATTACHMENT_EXT);
        // Stencil without depth uses the packed format too, attached for its stencil part alone.
        if (targetFlags & RT_STENCIL)
            stencilBuffer =
                MakeRenderbuffer(GL_DEPTH24_STENCIL8_EXT, w, h, GL_STENCIL_ATTACHMENT_EXT);
    }
    // 5.
    const bool usable = CheckStatus();
    g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // Recorded before the attach below, because AttachTexture makes no GL attachment unless flags
    // holds RT_RENDER_TO_TEXTURE.
    width = w;
    height = h;
    flags = targetFlags;
    state = RenderState();
    // Reads a pending error so that it does not turn up at a later, unrelated check.
    g_GL.GetError();
    // A texture attached before a re-creation is attached again.
    if (usable && attachedTexture)
        AttachTexture(attachedTexture);
    return usable;
}

// GL answers for the framebuffer bound at the moment, so the caller binds this one first, as
// Create does.
bool CFramebufferObject::CheckStatus()
{
    if (!g_GL.CheckFramebufferStatusEXT || !framebuffer)
        return false;
    // Without a texture attached a render-to-texture framebuffer is incomplete, not unusable.
    return g_GL.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_UNSUPPORTED_EXT;
}

// Calls must come in pairs: the viewport pushed on entry is popped on exit, and an extra call
// would unbalance GL's attribute stack. Without a framebuffer neither side touches the stack.
bool CFramebufferObject::Activate(bool on)
{
    if (on)
    {
        if (!framebuffer)
            return false;
        g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        g_GL.PushAttrib(GL_VIEWPORT_BIT);
        g_GL.Viewport(0, 0, width, height);
        return true;
    }
    if (framebuffer)
    {
        g_GL.PopAttrib();
        g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    return true;
}

// The GL side of the texture must exist before it can be attached.
static bool EnsureLoaded(CRenderTexture* texture)
{
    // A load can give the texture a new GL name, so callers read glName after this, not before.
    return texture->IsLoaded() || texture->Load();
}

// The texture is remembered even when it cannot be attached yet, which lets a later Create attach
// it. The framebuffer bound on entry is bound again afterwards.
void CFramebufferObject::AttachTexture(CRenderTexture* texture)
{
    if (framebuffer && (flags & RT_RENDER_TO_TEXTURE) && texture && EnsureLoaded(texture))
    {
        GLint bound = 0;
        g_GL.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
        g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        // A cube map is attached one face at a time and starts with positive X; SetCubeFace picks
        // another.
        GLenum face =
            texture->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D;
        g_GL.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, face,
                                     texture->glName, 0);
        g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(bound));
    }
    attachedTexture = texture;
}

// Replaces the colour attachment with another face of the same texture. Faces follow GL's
// enumerant order, the numbering CRenderPass::Bind computes, so 3 is negative Y.
bool CFramebufferObject::SetCubeFace(int face)
{
    if (!framebuffer || !attachedTexture || !(flags & RT_RENDER_TO_TEXTURE) || face < 0 ||
        face > CUBE_FACE_NEGATIVE_Z || !EnsureLoaded(attachedTexture))
        return false;
    GLint bound = 0;
    g_GL.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    g_GL.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                 GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face),
                                 attachedTexture->glName, 0);
    g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(bound));
    return true;
}

void CFramebufferObject::BindTexture(CRenderTexture* texture)
{
    if (!texture)
        return;
    g_GL.Enable(texture->target);
    g_GL.BindTexture(texture->target, texture->glName);
}

// The names end at zero, so a repeated call has nothing left to delete.
void CFramebufferObject::Destroy()
{
    ReleaseTexture();
    if (!g_GL.DeleteRenderbuffersEXT)
    {
        colorBuffer = depthBuffer = stencilBuffer = framebuffer = 0;
        return;
    }
    if (colorBuffer)
        g_GL.DeleteRenderbuffersEXT(1, &colorBuffer);
    if (stencilBuffer)
        g_GL.DeleteRenderbuffersEXT(1, &stencilBuffer);
    if (depthBuffer)
        g_GL.DeleteRenderbuffersEXT(1, &depthBuffer);
    if (framebuffer)
        g_GL.DeleteFramebuffersEXT(1, &framebuffer);
    colorBuffer = depthBuffer = stencilBuffer = framebuffer = 0;
}

// ---- P-buffers

bool CPBuffer::Create(int w, int h, int targetFlags)
{
    // Unlike the framebuffer version, this drops the old p-buffer before the sizes are checked, so
    // a refused call leaves none.
    Destroy();
    // 1.
    platform::GLContextHandle window;
    if (!platform::GetCurrentGLContext(&window) || w <= 0 || h <= 0)
        return false;
    // 2-3.
    platform::PbufferRequest request;
    request.width = w;
    request.height = h;
    // The 16-bit request wins when both depth flags are set; with neither, no depth buffer is
    // asked for.
    request.depthBits = (targetFlags & RT_DEPTH16) ? 16 : (targetFlags & RT_DEPTH24) ? 24 : 0;
    request.stencilBits = (targetFlags & RT_STENCIL) ? 8 : 0;
    request.doubleBuffered = (targetFlags & RT_DOUBLE_BUFFERED) != 0;
    switch (platform::CreateGLPbuffer(window, request, &handle))
    {
    case platform::PBUFFER_OK:
        break;
    case platform::PBUFFER_NO_FORMAT:
        OutputPrintf(OUT_BOTH, "RenderTarget create: No matching format\n");
        return false;
    case platform::PBUFFER_SIZE_MISMATCH:
        // 4.
        OutputPrintf(OUT_BOTH,
                     "The width and height of the created p-buffer don't match the requirements\n");
        return false;
    default:
        return false;
    }
    // 5.
    width = w;
    height = h;
    flags = targetFlags;
    // A GL error here counts as failure, and the p-buffer just made is destroyed again.
    if (g_GL.GetError() != GL_NO_ERROR)
    {
        Destroy();
        return false;
    }
    // The p-buffer's new context begins with GL's initial state, so its record starts fresh to
    // match.
    state = RenderState();
    return true;
}

void CPBuffer::Destroy()
{
    ReleaseTexture();
    if (!handle.context)
        return;
    // The context goes only when it is not the current one.
    platform::GLContextHandle current;
    // If this context is the current one, the window's is made current first.
    if (platform::GetCurrentGLContext(&current) && current.context == handle.context &&
        g_RenderDevice)
        platform::MakeGLContextCurrent(g_RenderDevice->GetWindowContext());
    platform::DestroyGLPbuffer(&handle);
}

// The texture is released first, since a p-buffer must not be drawn into while bound as a texture.
// Turning off switches nothing: the context stays current until another is made current.
bool CPBuffer::Activate(bool on)
{
    if (on)
    {
        ReleaseTexture();
        platform::MakeGLContextCurrent(handle);
    }
    return true;
}

void CPBuffer::SwapBuffers()
{
    platform::SwapGLBuffers(handle);
}

bool CPBuffer::CheckStatus()
{
    // GLX p-buffers made with preserved contents are never lost.
    return handle.context != nullptr;
}

// The pointer is still kept, so that Unload can tell whether the texture it drops is recorded
// here.
void CPBuffer::BindTexture(CRenderTexture* texture)
{
    // GLX cannot bind a p-buffer as a texture.
    boundTexture = texture;
}

void CPBuffer::ReleaseTexture()
{
    boundTexture = nullptr;
}

bool CPBuffer::SetCubeFace(int)
{
    return false;
}

// ---- Render textures

CRenderTexture::CRenderTexture()
{
    // This size stays when the factory's request names none.
    width = height = 256;
    minFilter = magFilter = GL_LINEAR;
    wrapS = wrapT = wrapR = GL_CLAMP_TO_EDGE;
    mipmapped = 0;
    anisotropic = 0;
    anisotropy = 1.0f;
    fixedFilters = 1;
    levelCount = 1;
}

CRenderTexture::~CRenderTexture()
{
    Unload();
}

// P-buffers need both WGL flags. A preference that cannot be met falls back to automatic, which
// favours p-buffers: asking for a framebuffer where just the p-buffer pair exists gives
// RT_KIND_PBUFFER. 0 means no kind is available, and MakeTarget then fails.
int CRenderTexture::ChooseTargetKind(int preferred)
{
    if (!g_HasWGLPbuffer && !g_HasWGLRenderTexture && !g_HasFramebufferObject)
        return 0;
    const bool pbuffers = g_HasWGLPbuffer && g_HasWGLRenderTexture;
    if (preferred == RT_KIND_PBUFFER && !pbuffers)
        preferred = RT_KIND_AUTOMATIC;
    if (preferred == RT_KIND_FRAMEBUFFER && !g_HasFramebufferObject)
        preferred = RT_KIND_AUTOMATIC;
    if (preferred == RT_KIND_PBUFFER || preferred == RT_KIND_FRAMEBUFFER)
        return preferred;
    if (pbuffers)
        return RT_KIND_PBUFFER;
    return g_HasFramebufferObject ? RT_KIND_FRAMEBUFFER : 0;
}

// Last step of both Load methods and the place where loaded becomes 1. Failure goes through
// Unload, so no GL name is left without a target.
bool CRenderTexture::MakeTarget(int targetFlags)
{
    if (wantStencil)
        targetFlags |= RT_STENCIL;
    const int kind = ChooseTargetKind(preferredKind);
    if (kind && g_RenderDevice)
    {
        renderTarget = g_RenderDevice->CreateRenderTarget(kind, width, height, targetFlags);
        if (renderTarget)
        {
            // Unload saved this colour from the previous target, so it survives a reload.
            renderTarget->SetClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
            loaded = 1;
            return true;
        }
    }
    Unload();
    return false;
}

// Steps 2-3 of both loads: the GL name, bound, with its sampling settings.
static bool DefineTexture(CRenderTexture* texture, bool cube)
{
    GLuint name = 0;
    g_GL.GenTextures(1, &name);
    if (!name)
        return false;
    texture->glName = name;
    // Texture parameters go to the bound texture, so binding comes first; the Load methods unbind
    // after the upload.
    texture->Bind();
    const GLenum target = texture->target;
    const bool mipmaps = g_HasGenerateMipmap && texture->mipmapped;
    // Without mipmaps the texture's own filter (GL_LINEAR unless the device chose
    // another), so that a reload after a mode change keeps it.
    GLint minification = GL_LINEAR_MIPMAP_LINEAR;
    // GL's default minification filter expects mipmaps and would leave a single-level texture
    // incomplete. Mipmap filters are narrowed for the same reason: GL_LINEAR_MIPMAP_LINEAR becomes
    // GL_LINEAR.
    if (!mipmaps)
        minification = texture->minFilter == GL_NEAREST ? GL_NEAREST : GL_LINEAR;
    g_GL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, minification);
    g_GL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(texture->magFilter));
    if (!cube && g_HasAnisotropicFilter && texture->anisotropic)
        g_GL.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, texture->anisotropy);
    g_GL.TexParameteri(target, GL_TEXTURE_WRAP_S, GLint(texture->wrapS));
    g_GL.TexParameteri(target, GL_TEXTURE_WRAP_T, GLint(texture->wrapT));
    // Set before Load defines level 0, so that GL rebuilds the smaller levels whenever that level
    // changes.
    if (mipmaps)
        g_GL.TexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    texture->levelCount = mipmaps ? 0 : 1;
    return true;
}

CRenderTexture2d::CRenderTexture2d()
{
    textureKind = TK_RenderTexture2d;
    target = GL_TEXTURE_2D;
}

// Unloading comes before the size check, so a refused size also leaves the texture unloaded.
bool CRenderTexture2d::Load()
{
    // 1.
    Unload();
    if (width <= 0 || height <= 0 || width > MaxTextureSize(GL_MAX_TEXTURE_SIZE) ||
        height > MaxTextureSize(GL_MAX_TEXTURE_SIZE))
        return false;
    // 2-3.
    if (!DefineTexture(this, false))
        return false;
    // 4.
    g_GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    nullptr);
    // Four bytes per texel of level 0, mipmaps not counted: 256 by 256 gives 262144. The null data
    // above reserves storage whose contents are undefined until drawn.
    textureMemory = width * height * 4;
    Unbind();
    // 5-7.
    int targetFlags = RT_RENDER_TO_TEXTURE | RT_DEPTH24;
    if (mipmapped)
        targetFlags |= RT_MIPMAPS;
    return MakeTarget(targetFlags);
}

CRenderTextureCubeMap::CRenderTextureCubeMap()
{
    textureKind = TK_RenderTextureCubeMap;
    target = GL_TEXTURE_CUBE_MAP;
}

bool CRenderTextureCubeMap::Load()
{
    Unload();
    // Cube map faces must be square, so unequal sides are refused.
    if (width <= 0 || width != height || width > MaxTextureSize(GL_MAX_CUBE_MAP_TEXTURE_SIZE))
        return false;
    if (!DefineTexture(this, true))
        return false;
    static const GLenum faces[6] = {
        GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
        GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
        GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
    };
    // A complete cube map needs the same size and format on all six faces; the order they are
    // defined in does not matter.
    for (GLenum face : faces)
        g_GL.TexImage2D(face, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    textureMemory = width * height * 4 * 6;
    Unbind();
    int targetFlags = RT_RENDER_TO_TEXTURE | RT_DEPTH24 | RT_CUBE_MAP;
    if (mipmapped)
        targetFlags |= RT_MIPMAPS;
    return MakeTarget(targetFlags);
}

// Each part is tested before it is freed, so this also cleans up after a load that stopped
// halfway, as MakeTarget relies on.
void CRenderTexture::Unload()
{
    if (glName)
        DeleteName();
    glName = 0;
    if (renderTarget)
    {
        // Read while the target still exists, for the next MakeTarget to hand on.
        renderTarget->GetClearColor(clearColor);
        if (renderTarget->boundTexture == this)
            renderTarget->ReleaseTexture();
        CFramebufferObject* fbo = renderTarget->kind == RT_KIND_FRAMEBUFFER
                                      ? static_cast<CFramebufferObject*>(renderTarget)
                                      : nullptr;
        // Otherwise the framebuffer would keep pointing at a texture that may be about to be
        // deleted, and a later Create would try to attach it.
        if (fbo && fbo->attachedTexture == this)
            fbo->attachedTexture = nullptr;
        // The device created the target and takes it back; deleting directly is for when no device
        // is left.
        if (g_RenderDevice)
            g_RenderDevice->ReleaseRenderTarget(renderTarget);
        else
            delete renderTarget;
        renderTarget = nullptr;
    }
    loaded = 0;
    textureMemory = 0;
}

// ---- The factory of the render-texture list and the hooks of the state cache

namespace
{
class CRenderTextureFactory : public CResourceFactory
{
public:
    // Makes the object alone; GL storage and target come with Load. An operation other than the
    // two gives null.
    CResource* Create(const ResourceRequest& request) override
    {
        CRenderTexture* texture = nullptr;
        if (request.operation == RQ_RENDER_TEXTURE_2D)
            texture = new (std::nothrow) CRenderTexture2d;
        else if (request.operation == RQ_RENDER_TEXTURE_CUBE_MAP)
            texture = new (std::nothrow) CRenderTextureCubeMap;
        if (!texture)
            return nullptr;
        // A side that is not given stays at 256: a cube map requested with width 512 and no height
        // becomes 512 by 256, which its Load refuses.
        if (request.width > 0)
            texture->width = request.width;
        if (request.height > 0)
            texture->height = request.height;
        // The option byte asks for mipmaps; the extra value is the preferred target kind.
        texture->mipmapped = request.option ? 1 : 0;
        if (request.extra == RT_KIND_PBUFFER || request.extra == RT_KIND_FRAMEBUFFER)
            texture->preferredKind = request.extra;
        return texture;
    }

    // The cast is unchecked, so the resource must be one this factory made.
    void Describe(const CResource* resource, ResourceInfo* info) const override
    {
        const CRenderTexture* t = static_cast<const CRenderTexture*>(resource);
        info->textureKind = t->textureKind;
        info->width = t->width;
        info->height = t->height;
    }

    void Unbind() override
    {
        if (g_RenderDevice)
            g_RenderDevice->DisableAllTextureUnits();
    }
};

CRenderTextureFactory s_renderTextureFactory;

// Null counts as no render texture, so the hooks below can cast right after this test.
bool HookIsRenderTexture(const CTexture* texture)
{
    return texture && (texture->textureKind == TK_RenderTexture2d ||
                       texture->textureKind == TK_RenderTextureCubeMap);
}

// Framebuffer targets are left out because their texture is an ordinary GL texture, bound by
// target and name.
void HookBind(CTexture* texture)
{
    if (!HookIsRenderTexture(texture))
        return;
    CRenderTexture* render = static_cast<CRenderTexture*>(texture);
    if (render->renderTarget && render->renderTarget->kind == RT_KIND_PBUFFER)
        render->renderTarget->BindTexture(render);
}

// Forwards to a target of either kind; a texture without one is passed over.
void HookRelease(CTexture* texture)
{
    if (!HookIsRenderTexture(texture))
        return;
    CRenderTexture* render = static_cast<CRenderTexture*>(texture);
    if (render->renderTarget)
        render->renderTarget->ReleaseTexture();
}
} // namespace

// The manager gets the address of a static object, so it must not delete the factory.
void RegisterRenderTextureResources(CResourceManager* manager)
{
    if (manager)
        manager->SetFactory(RES_RENDER_TEXTURES, &s_renderTextureFactory);
}

void UnregisterRenderTextureResources(CResourceManager* manager)
{
    if (manager)
        manager->SetFactory(RES_RENDER_TEXTURES, nullptr);
}

// Fills three of the five hooks and leaves target and name as they are. hooks must not be null.
void AddRenderTextureHooks(TextureBindingHooks* hooks)
{
    hooks->isRenderTexture = HookIsRenderTexture;
    hooks->renderTargetBind = HookBind;
    hooks->renderTargetRelease = HookRelease;
}
