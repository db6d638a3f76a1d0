// Off-screen rendering. A render target is a framebuffer object or a GLX p-buffer behind
// one abstract class; a render texture is a texture resource that owns a target and can
// be drawn into and then sampled (the shadow map "rt", the reflections, the meshes'
// planar reflections). The render device creates targets, counts their references and
// makes them current; after a video mode change it makes the GL side of every target
// again, except of those that render straight into a texture.
//
// GLX has no bind-to-texture and no cube-face attribute for p-buffers, so the window
// layer never reports them and render textures always get framebuffer objects; a
// p-buffer exists only when kind 1 is asked for directly. A framebuffer that wants both
// depth and stencil gets one packed 24/8 renderbuffer on both attachments (a separate
// stencil renderbuffer is unsupported by common drivers). Main thread only.
#pragma once

#include "common/List.h"
#include "gfx/RenderState.h"
#include "gfx/Texture.h"
#include "platform/GLWindow.h"

#include <cstdint>

enum RenderTargetFlag
{
    RT_DOUBLE_BUFFERED = 0x01,
    RT_DEPTH16 = 0x02,
    RT_DEPTH24 = 0x04,
    RT_STENCIL = 0x08,
    RT_RENDER_TO_TEXTURE = 0x10,
    RT_CUBE_MAP = 0x20,
    RT_MIPMAPS = 0x40,
};

enum RenderTargetKind
{
    RT_KIND_AUTOMATIC = -1,
    RT_KIND_PBUFFER = 1,
    RT_KIND_FRAMEBUFFER = 2,
};

// Cube faces in the order +X, -X, +Y, -Y, +Z, -Z; GL's face is
// GL_TEXTURE_CUBE_MAP_POSITIVE_X + face.
enum CubeFace
{
    CUBE_FACE_POSITIVE_X = 0,
    CUBE_FACE_NEGATIVE_X,
    CUBE_FACE_POSITIVE_Y,
    CUBE_FACE_NEGATIVE_Y,
    CUBE_FACE_POSITIVE_Z,
    CUBE_FACE_NEGATIVE_Z,
};

class CRenderTexture;

class CRenderTarget : public CNode
{
public:
    CRenderTarget() = default;
    CRenderTarget(const CRenderTarget&) = delete;
    CRenderTarget& operator=(const CRenderTarget&) = delete;

    virtual bool Create(int w, int h, int targetFlags) = 0;
    virtual void Destroy() = 0;
    virtual bool Activate(bool on) = 0;
    virtual void SwapBuffers() = 0;
    virtual bool CheckStatus() = 0;
    virtual void AttachTexture(CRenderTexture* texture) = 0;
    virtual void Unused(int) {}
    virtual void BindTexture(CRenderTexture* texture) = 0;
    virtual void ReleaseTexture() = 0;
    virtual bool SetCubeFace(int face) = 0;
    virtual RenderState* GetRenderState() = 0;
    virtual ~CRenderTarget() = default;

    void GetClearColor(float out[4]) const;
    void SetClearColor(float r, float g, float b, float a);
    // Whether a clear of this target clears depth and stencil too.
    bool HasDepth() const { return (flags & (RT_DEPTH16 | RT_DEPTH24)) != 0; }
    bool HasStencil() const { return (flags & RT_STENCIL) != 0; }

    int32_t kind = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t flags = 0;
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int32_t refCount = 0;
    CRenderTexture* boundTexture = nullptr;
    RenderState state;
};

class CFramebufferObject : public CRenderTarget
{
public:
    CFramebufferObject() { kind = RT_KIND_FRAMEBUFFER; }
    ~CFramebufferObject() override { Destroy(); }

    bool Create(int w, int h, int targetFlags) override;
    void Destroy() override;
    bool Activate(bool on) override;
    void SwapBuffers() override {}
    bool CheckStatus() override;
    void AttachTexture(CRenderTexture* texture) override;
    void BindTexture(CRenderTexture* texture) override;
    void ReleaseTexture() override {}
    bool SetCubeFace(int face) override;
    RenderState* GetRenderState() override { return nullptr; }

    CRenderTexture* attachedTexture = nullptr;
    GLuint framebuffer = 0;
    GLuint colorBuffer = 0;
    GLuint depthBuffer = 0;
    // The packed depth-stencil buffer when depth and stencil are both wanted, which then
    // is the depth buffer too.
    GLuint stencilBuffer = 0;
};

// A GLX p-buffer whose context shares objects with the window's. It renders; it cannot
// be bound as a texture nor select a cube face (GLX has neither).
class CPBuffer : public CRenderTarget
{
public:
    CPBuffer() { kind = RT_KIND_PBUFFER; }
    ~CPBuffer() override { Destroy(); }

    bool Create(int w, int h, int targetFlags) override;
    void Destroy() override;
    bool Activate(bool on) override;
    void SwapBuffers() override;
    bool CheckStatus() override;
    void AttachTexture(CRenderTexture*) override {}
    void BindTexture(CRenderTexture* texture) override;
    void ReleaseTexture() override;
    bool SetCubeFace(int face) override;
    RenderState* GetRenderState() override { return &state; }

    // The p-buffer as drawable with its own context; empty when none.
    platform::GLContextHandle handle;
};

// A texture drawn through its render target: kind 13 (2D) or 14 (cube map).
class CRenderTexture : public CTexture
{
public:
    CRenderTexture();
    ~CRenderTexture() override;
    void Unload() override;
    CRenderTarget* GetRenderTarget() const { return renderTarget; }

    CRenderTarget* renderTarget = nullptr;
    int32_t preferredKind = RT_KIND_AUTOMATIC;
    uint8_t wantStencil = 0;
    // The clear colour the last target had, given to the next one a reload makes.
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};

    // The kind a load asks the device for with the extensions present: 0 when neither
    // kind is available.
    static int ChooseTargetKind(int preferred);

protected:
    // Steps shared by both kinds after the GL texture is defined: the target of that
    // kind and flags; false (texture unloaded) when none can be made.
    bool MakeTarget(int targetFlags);
};

class CRenderTexture2d : public CRenderTexture
{
public:
    CRenderTexture2d();
    bool Load() override;
};

class CRenderTextureCubeMap : public CRenderTexture
{
public:
    CRenderTextureCubeMap();
    bool Load() override;
};

// The resource factory of the render textures and the texture hooks that tell the
// state cache about them.
class CResourceManager;
struct TextureBindingHooks;
void RegisterRenderTextureResources(CResourceManager* manager);
void UnregisterRenderTextureResources(CResourceManager* manager);
void AddRenderTextureHooks(TextureBindingHooks* hooks);
