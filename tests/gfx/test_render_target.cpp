// Render targets and render textures on the test window: framebuffer objects with and
// without a texture, the cube faces, stencil, p-buffers, the device's switch between
// targets and the window, and what a video mode change keeps.
#include "TextureFixture.h"

#include "gfx/GLExtensions.h"
#include "gfx/Material.h"
#include "gfx/RenderPass.h"
#include "gfx/RenderTarget.h"

namespace
{
struct RGBA
{
    int r, g, b, a;
};

RGBA TexturePixel(GLenum target, GLenum face, GLuint name, int size, int x, int y)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    glBindTexture(target, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(face, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(target, 0);
    const uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

RGBA ReadPixel(int x, int y)
{
    uint8_t p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

// A quad over clip space [x0, x1] x [-1, 1] in one colour, with identity matrices.
void FillClip(float x0, float x1, float r, float g, float b)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(r, g, b, 1.0f);
    glBegin(GL_QUADS);
    glVertex2f(x0, -1.0f);
    glVertex2f(x1, -1.0f);
    glVertex2f(x1, 1.0f);
    glVertex2f(x0, 1.0f);
    glEnd();
}

// Saves and restores the window system flags a test changes.
struct ExtensionFlags
{
    bool pbuffer = g_HasWGLPbuffer, renderTexture = g_HasWGLRenderTexture,
         framebuffer = g_HasFramebufferObject;
    ~ExtensionFlags()
    {
        g_HasWGLPbuffer = pbuffer;
        g_HasWGLRenderTexture = renderTexture;
        g_HasFramebufferObject = framebuffer;
    }
};
} // namespace

class RenderTargetGL : public TextureGL
{
protected:
    void SetUp() override
    {
        TextureGL::SetUp();
        RegisterRenderTextureResources(&manager);
        ASSERT_TRUE(g_HasFramebufferObject);
    }
    void TearDown() override
    {
        device.SetRenderTarget(nullptr, true);
        manager.DeleteAll();
        UnregisterRenderTextureResources(&manager);
        TextureGL::TearDown();
    }
    // The device's drawing state for a plain fill: no depth, culling or blending.
    void PlainFill()
    {
        device.SetDepthTestEnable(false);
        device.SetCullMode(0);
        device.SetBlendEnable(false);
        device.SetStencilTestEnable(false);
        device.DisableAllTextureUnits();
    }
    CRenderTexture* Load2D(const char* name, int size)
    {
        return static_cast<CRenderTexture*>(
            manager.LoadRenderTexture2D(name, size, size, 0, 0, -1));
    }
    int CountTargets()
    {
        int n = 0;
        for (CNode* node = device.GetRenderTargets().GetHead(); node; node = node->GetNext())
            ++n;
        return n;
    }
};

// One suite per class under test.
class CRenderTexture2dTest : public RenderTargetGL
{
};
class CRenderTextureCubeMapTest : public RenderTargetGL
{
};
class CFramebufferObjectTest : public RenderTargetGL
{
};
class CRenderDeviceTargetsTest : public RenderTargetGL
{
};
class CRenderTextureTest : public RenderTargetGL
{
};
class CPBufferTest : public RenderTargetGL
{
};
class CRenderPassTest : public RenderTargetGL
{
};

TEST_F(CRenderTexture2dTest, DrawsIntoItsTextureAndSamplesIt)
{
    CRenderTexture* texture = Load2D("target2d", 64);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->textureKind, TK_RenderTexture2d);
    CRenderTarget* target = texture->GetRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->kind, RT_KIND_FRAMEBUFFER);
    EXPECT_EQ(target->flags, 0x14);
    CFramebufferObject* fbo = static_cast<CFramebufferObject*>(target);
    EXPECT_EQ(fbo->colorBuffer, 0u);
    EXPECT_NE(fbo->depthBuffer, 0u);

    target->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    device.SetRenderTexture(texture);
    EXPECT_EQ(device.GetRenderTarget(), target);
    EXPECT_EQ(fbo->attachedTexture, texture);
    GLint attached = 0;
    auto attachment = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC>(
        SDL_GL_GetProcAddress("glGetFramebufferAttachmentParameterivEXT"));
    ASSERT_NE(attachment, nullptr);
    attachment(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &attached);
    EXPECT_EQ(GLuint(attached), texture->glName);
    EXPECT_EQ(g_GL.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT),
              GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    // The switch cleared to blue; the left half is drawn red.
    PlainFill();
    FillClip(-1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    device.SetRenderTexture(nullptr);
    EXPECT_EQ(device.GetRenderTarget(), nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    RGBA left = TexturePixel(GL_TEXTURE_2D, GL_TEXTURE_2D, texture->glName, 64, 8, 32);
    RGBA right = TexturePixel(GL_TEXTURE_2D, GL_TEXTURE_2D, texture->glName, 64, 56, 32);
    EXPECT_EQ(left.r, 255);
    EXPECT_EQ(left.b, 0);
    EXPECT_EQ(right.r, 0);
    EXPECT_EQ(right.b, 255);

    // Sampled on the window through the screen quad.
    device.Begin2D();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    device.DrawTexturedQuad(texture, 0, 0, 64, 64);
    const int h = device.GetHeight();
    // Texture row 0 is at the quad's bottom (window y = h - 64 from the bottom).
    RGBA sampledLeft = ReadPixel(8, h - 32);
    RGBA sampledRight = ReadPixel(56, h - 32);
    EXPECT_GT(sampledLeft.r, 250);
    EXPECT_LT(sampledLeft.b, 5);
    EXPECT_LT(sampledRight.r, 5);
    EXPECT_GT(sampledRight.b, 250);

    // Unloading drops the target; unloading again does nothing.
    texture->Unload();
    EXPECT_EQ(texture->GetRenderTarget(), nullptr);
    EXPECT_EQ(CountTargets(), 0);
    texture->Unload();
    EXPECT_FALSE(texture->IsLoaded());
}

TEST_F(CRenderTextureCubeMapTest, TakesADrawingIntoItsNegativeYFace)
{
    CRenderTexture* cube =
        static_cast<CRenderTexture*>(manager.LoadRenderTextureCubeMap("cube", 32, 0, 0, -1));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->textureKind, TK_RenderTextureCubeMap);
    CRenderTarget* target = cube->GetRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->flags, 0x34);
    target->SetClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    device.SetRenderTexture(cube);
    ASSERT_TRUE(target->SetCubeFace(CUBE_FACE_NEGATIVE_Y));
    EXPECT_FALSE(target->SetCubeFace(6));
    PlainFill();
    FillClip(-1.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    device.RestoreRenderTarget();
    device.SetRenderTexture(nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    RGBA negY =
        TexturePixel(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, cube->glName, 32, 16, 16);
    RGBA posX =
        TexturePixel(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X, cube->glName, 32, 16, 16);
    RGBA posY =
        TexturePixel(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, cube->glName, 32, 16, 16);
    EXPECT_EQ(negY.g, 255);
    EXPECT_EQ(negY.r, 0);
    // +X was the face attached when the switch cleared it to white.
    EXPECT_EQ(posX.r, 255);
    EXPECT_EQ(posX.g, 255);
    EXPECT_NE(posY.g, 255);
}

TEST_F(CFramebufferObjectTest, WithStencilMasksADrawing)
{
    CRenderTexture2d texture;
    texture.width = texture.height = 64;
    texture.wantStencil = 1;
    ASSERT_TRUE(texture.Load());
    CRenderTarget* target = texture.GetRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->flags, 0x1C);
    device.SetRenderTexture(&texture);
    PlainFill();
    // Stencil 1 on the left half only, then red where the stencil is 1.
    device.SetStencilTestEnable(true);
    device.SetStencilFunc(GL_ALWAYS, 1, 0xFF);
    device.SetStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    device.SetColorMask(false, false, false, false);
    FillClip(-1.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    device.SetColorMask(true, true, true, true);
    device.SetStencilFunc(GL_EQUAL, 1, 0xFF);
    device.SetStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    FillClip(-1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    device.SetStencilTestEnable(false);
    device.SetRenderTexture(nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(TexturePixel(GL_TEXTURE_2D, GL_TEXTURE_2D, texture.glName, 64, 8, 32).r, 255);
    EXPECT_EQ(TexturePixel(GL_TEXTURE_2D, GL_TEXTURE_2D, texture.glName, 64, 56, 32).r, 0);
    texture.Unload();
}

// Two-sided stencil on this context, which offers both two-sided mechanisms: in one pass
// a back face takes the back state and a front face the front state.
TEST_F(CFramebufferObjectTest, TwoSidedStencilGivesEachFaceItsOwnState)
{
    CRenderTexture2d texture;
    texture.width = texture.height = 64;
    texture.wantStencil = 1;
    ASSERT_TRUE(texture.Load());
    device.SetRenderTexture(&texture);
    PlainFill();
    glClearStencil(0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    device.SetStencilTestEnable(true);
    device.SetStencilTwoSideEnable(true);
    device.SetStencilFunc(GL_ALWAYS, 1, 0xFF);
    device.SetStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    device.SetBackStencilFunc(GL_ALWAYS, 2, 0xFF);
    device.SetBackStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    device.SetColorMask(false, false, false, false);
    // The left half wound clockwise (a back face), the right half a front face.
    FillClip(0.0f, -1.0f, 1.0f, 1.0f, 1.0f);
    FillClip(0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    device.SetStencilTwoSideEnable(false);
    // Red where the stencil is 2, green where it is 1.
    device.SetColorMask(true, true, true, true);
    device.SetStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    device.SetStencilFunc(GL_EQUAL, 2, 0xFF);
    FillClip(-1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    device.SetStencilFunc(GL_EQUAL, 1, 0xFF);
    FillClip(-1.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    device.SetStencilTestEnable(false);
    device.SetRenderTexture(nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const RGBA backFace = TexturePixel(GL_TEXTURE_2D, GL_TEXTURE_2D, texture.glName, 64, 8, 32);
    const RGBA frontFace = TexturePixel(GL_TEXTURE_2D, GL_TEXTURE_2D, texture.glName, 64, 56, 32);
    EXPECT_EQ(backFace.r, 255);
    EXPECT_EQ(backFace.g, 0);
    EXPECT_EQ(frontFace.r, 0);
    EXPECT_EQ(frontFace.g, 255);
    texture.Unload();
}

TEST_F(CFramebufferObjectTest, IsUsableForEveryBufferChoice)
{
    for (int flags : {0x00, 0x02, 0x04, 0x08, 0x0A, 0x0C, 0x10, 0x14, 0x1C})
    {
        CFramebufferObject fbo;
        ASSERT_TRUE(fbo.Create(32, 16, flags)) << flags;
        EXPECT_EQ(fbo.width, 32);
        EXPECT_EQ(fbo.height, 16);
        EXPECT_EQ(fbo.flags, flags);
        EXPECT_EQ(fbo.colorBuffer != 0, !(flags & 0x10)) << flags;
        EXPECT_EQ(fbo.depthBuffer != 0 || fbo.stencilBuffer != 0, (flags & 0x0E) != 0) << flags;
        // Without a texture a render-to-texture framebuffer is incomplete, not unusable;
        // every other one is complete.
        g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo.framebuffer);
        GLenum status = g_GL.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        if (!(flags & 0x10))
        {
            EXPECT_EQ(status, GLenum(GL_FRAMEBUFFER_COMPLETE_EXT)) << flags;
        }
        fbo.Destroy();
        EXPECT_EQ(fbo.framebuffer, 0u);
        EXPECT_FALSE(fbo.Activate(true));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << flags;
    }
}

TEST_F(CRenderDeviceTargetsTest, SwitchesTargetsAndRestoresTheRememberedOne)
{
    CRenderTarget* a = device.CreateRenderTarget(RT_KIND_FRAMEBUFFER, 16, 16, RT_DEPTH24);
    CRenderTarget* b = device.CreateRenderTarget(RT_KIND_FRAMEBUFFER, 8, 8, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(device.CreateRenderTarget(3, 8, 8, 0), nullptr);
    EXPECT_EQ(device.CreateRenderTarget(RT_KIND_FRAMEBUFFER, 0, 8, 0), nullptr);
    EXPECT_EQ(CountTargets(), 2);
    a->SetClearColor(1.0f, 0.0f, 0.0f, 1.0f);

    device.SetRenderTarget(a, true);
    EXPECT_EQ(device.GetRenderTarget(), a);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    // The switch cleared to the target's clear colour, which the default state keeps.
    EXPECT_EQ(ReadPixel(4, 4).r, 255);
    GLfloat clear[4];
    device.SetDefaultRenderState();
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 1.0f);

    device.SetRenderTarget(b, false);
    EXPECT_EQ(device.GetRenderTarget(), b);
    EXPECT_EQ(device.GetRenderTargetToRestore(), a);
    device.RestoreRenderTarget();
    EXPECT_EQ(device.GetRenderTarget(), a);
    // Begin2D goes back to the window without forgetting what to restore.
    device.Begin2D();
    EXPECT_EQ(device.GetRenderTarget(), nullptr);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], device.GetWidth());
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
    device.SetDefaultRenderState();
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(device.GetRenderTargetToRestore(), a);

    // References: a second one keeps the target; the last one destroys it and nothing
    // refers to it any more.
    a->refCount++;
    device.ReleaseRenderTarget(a);
    EXPECT_EQ(CountTargets(), 2);
    device.ReleaseRenderTarget(a);
    EXPECT_EQ(CountTargets(), 1);
    EXPECT_EQ(device.GetRenderTargetToRestore(), nullptr);
    device.ReleaseRenderTarget(b);
    device.ReleaseRenderTarget(nullptr);
    EXPECT_EQ(CountTargets(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CRenderDeviceTargetsTest, KeepsTextureTargetsThroughAVideoRestart)
{
    CRenderTarget* kept = device.CreateRenderTarget(RT_KIND_FRAMEBUFFER, 16, 16, 0x14);
    CRenderTarget* remade = device.CreateRenderTarget(RT_KIND_FRAMEBUFFER, 16, 16, 0x04);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(remade, nullptr);
    remade->SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    const GLuint keptId = static_cast<CFramebufferObject*>(kept)->framebuffer;
    device.SetRenderTarget(remade, true);
    {
        GLRecorder recorder;
        SetVar("vid_res", "800x600");
        Run("vid_restart");
        int made = 0, deleted = 0;
        for (const std::string& call : recorder.Take())
        {
            made += call.rfind("GenFramebuffersEXT(", 0) == 0;
            deleted += call.rfind("DeleteFramebuffersEXT(", 0) == 0;
        }
        EXPECT_EQ(made, 1);
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(static_cast<CFramebufferObject*>(kept)->framebuffer, keptId);
    CFramebufferObject* fbo = static_cast<CFramebufferObject*>(remade);
    ASSERT_NE(fbo->framebuffer, 0u);
    EXPECT_EQ(device.GetRenderTarget(), nullptr);
    g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo->framebuffer);
    RGBA pixel = ReadPixel(8, 8);
    g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    EXPECT_EQ(pixel.r, 0);
    EXPECT_EQ(pixel.g, 255);
    device.ReleaseRenderTarget(kept);
    device.ReleaseRenderTarget(remade);
}

TEST_F(CRenderTextureTest, ChoosesItsTargetKind)
{
    ExtensionFlags saved;
    const struct
    {
        bool pbuffer, renderTexture, framebuffer;
        int preferred, kind;
    } cases[] = {
        {false, false, true, RT_KIND_AUTOMATIC, RT_KIND_FRAMEBUFFER},
        {false, false, true, RT_KIND_PBUFFER, RT_KIND_FRAMEBUFFER},
        {true, false, true, RT_KIND_PBUFFER, RT_KIND_FRAMEBUFFER},
        {true, true, true, RT_KIND_AUTOMATIC, RT_KIND_PBUFFER},
        {true, true, true, RT_KIND_FRAMEBUFFER, RT_KIND_FRAMEBUFFER},
        {true, true, false, RT_KIND_FRAMEBUFFER, RT_KIND_PBUFFER},
        {true, false, false, RT_KIND_AUTOMATIC, 0},
        {false, false, false, RT_KIND_AUTOMATIC, 0},
    };
    for (const auto& c : cases)
    {
        g_HasWGLPbuffer = c.pbuffer;
        g_HasWGLRenderTexture = c.renderTexture;
        g_HasFramebufferObject = c.framebuffer;
        EXPECT_EQ(CRenderTexture::ChooseTargetKind(c.preferred), c.kind)
            << c.pbuffer << c.renderTexture << c.framebuffer << " " << c.preferred;
    }
    // A real load that prefers a p-buffer here gets a framebuffer object; with no kind
    // available the load fails and leaves no texture.
    g_HasWGLPbuffer = g_HasWGLRenderTexture = false;
    g_HasFramebufferObject = true;
    CRenderTexture2d preferring;
    preferring.preferredKind = RT_KIND_PBUFFER;
    ASSERT_TRUE(preferring.Load());
    EXPECT_EQ(preferring.GetRenderTarget()->kind, RT_KIND_FRAMEBUFFER);
    preferring.Unload();
    g_HasFramebufferObject = false;
    CRenderTexture2d none;
    EXPECT_FALSE(none.Load());
    EXPECT_EQ(none.glName, 0u);
    EXPECT_FALSE(none.IsLoaded());
}

TEST_F(CPBufferTest, RendersInAContextOfItsOwn)
{
    CRenderTarget* pbuffer = device.CreateRenderTarget(RT_KIND_PBUFFER, 32, 32, RT_DEPTH24);
    ASSERT_NE(pbuffer, nullptr) << console.text;
    EXPECT_NE(pbuffer->GetRenderState(), nullptr);
    EXPECT_FALSE(pbuffer->SetCubeFace(CUBE_FACE_NEGATIVE_Y));
    EXPECT_TRUE(pbuffer->CheckStatus());
    pbuffer->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    device.SetRenderTarget(pbuffer, false);
    EXPECT_EQ(device.GetRenderState(), pbuffer->GetRenderState());
    platform::GLContextHandle current;
    ASSERT_TRUE(platform::GetCurrentGLContext(&current));
    EXPECT_NE(current.context, device.GetWindowContext().context);
    EXPECT_EQ(ReadPixel(16, 16).b, 255);
    PlainFill();
    FillClip(-1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(ReadPixel(16, 16).r, 255);
    // Back to the window and its own state record.
    device.SetRenderTarget(nullptr, false);
    ASSERT_TRUE(platform::GetCurrentGLContext(&current));
    EXPECT_EQ(current.context, device.GetWindowContext().context);
    EXPECT_EQ(device.GetRenderState(), &device.GetWindowRenderState());
    device.ReleaseRenderTarget(pbuffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CRenderDeviceTargetsTest, MakesTheSizedRenderTexturesOrRefuses)
{
    Run("r_reflections_rtsize 300");
    EXPECT_EQ(Value("r_reflections_rtsize"), "512");
    EXPECT_EQ(device.GetReflectionTexture(), nullptr);
    Run("r_reflections_rtsize 256");
    EXPECT_EQ(Value("r_reflections_rtsize"), "256");
    CRenderTexture* reflection = device.GetReflectionTexture();
    ASSERT_NE(reflection, nullptr);
    EXPECT_EQ(reflection->width, 256);
    EXPECT_STREQ(reflection->GetName(), "reflections_rt");
    float clear[4];
    reflection->GetRenderTarget()->GetClearColor(clear);
    EXPECT_EQ(clear[3], 0.0f);

    Run("r_dynamicshadowmapsize 128");
    CRenderTexture* shadow = device.GetShadowMapTexture();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->width, 128);
    EXPECT_EQ(shadow->textureKind, TK_RenderTextureCubeMap);
    EXPECT_EQ(Parameter(shadow, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    shadow->GetRenderTarget()->GetClearColor(clear);
    EXPECT_EQ(clear[0], 1.0f);
    // A second size replaces the texture.
    Run("r_dynamicshadowmapsize 256");
    ASSERT_NE(device.GetShadowMapTexture(), nullptr);
    EXPECT_EQ(device.GetShadowMapTexture()->width, 256);
    EXPECT_EQ(CountTargets(), 2);
    // A mode change reloads the texture with a new target of the same clear colour and
    // the same filters.
    SetVar("vid_res", "800x600");
    Run("vid_restart");
    shadow = device.GetShadowMapTexture();
    ASSERT_TRUE(shadow->IsLoaded());
    ASSERT_NE(shadow->GetRenderTarget(), nullptr);
    shadow->GetRenderTarget()->GetClearColor(clear);
    EXPECT_EQ(clear[0], 1.0f);
    EXPECT_EQ(Parameter(shadow, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(Parameter(shadow, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(CountTargets(), 2);

    Run("r_staticshadowmapsize 512");
    CRenderTarget* statik = device.GetStaticShadowMapTarget();
    ASSERT_NE(statik, nullptr);
    EXPECT_EQ(statik->kind, RT_KIND_FRAMEBUFFER);
    EXPECT_EQ(statik->flags, 4);
    EXPECT_EQ(statik->width, 512);
    Run("r_staticshadowmapsize 1024");
    EXPECT_EQ(device.GetStaticShadowMapTarget(), statik);
    EXPECT_EQ(statik->width, 1024);
}

TEST_F(CRenderDeviceTargetsTest, OfClassR200TakesEverySizeAndMakesNothing)
{
    RenderDeviceTest::SetRendererClass(device, RENDERER_R200);
    for (const char* size : {"128", "256", "512", "1024"})
    {
        Run(std::string("r_reflections_rtsize ") + size);
        EXPECT_EQ(Value("r_reflections_rtsize"), size);
        Run(std::string("r_dynamicshadowmapsize ") + size);
        EXPECT_EQ(Value("r_dynamicshadowmapsize"), size);
        Run(std::string("r_staticshadowmapsize ") + size);
        EXPECT_EQ(Value("r_staticshadowmapsize"), size);
    }
    EXPECT_EQ(device.GetReflectionTexture(), nullptr);
    EXPECT_EQ(device.GetShadowMapTexture(), nullptr);
    EXPECT_EQ(device.GetStaticShadowMapTarget(), nullptr);
    EXPECT_EQ(CountTargets(), 0);
}

TEST_F(CRenderDeviceTargetsTest, StaticShadowTargetNeedsAKind)
{
    ExtensionFlags saved;
    g_HasFramebufferObject = false;
    EXPECT_FALSE(RenderDeviceTest::CreateStaticShadowMapTarget(device, 256));
    EXPECT_EQ(device.GetStaticShadowMapTarget(), nullptr);
    g_HasFramebufferObject = true;
    ASSERT_TRUE(RenderDeviceTest::CreateStaticShadowMapTarget(device, 256));
    EXPECT_EQ(device.GetStaticShadowMapTarget()->kind, RT_KIND_FRAMEBUFFER);
}

TEST_F(CRenderPassTest, DrawsIntoItsRenderTextureLayer)
{
    CRenderTexture* cube =
        static_cast<CRenderTexture*>(manager.LoadRenderTextureCubeMap("passcube", 16, 0, 0, -1));
    ASSERT_NE(cube, nullptr);
    CMaterialDirect material;
    ASSERT_TRUE(material.SetNumLayers(2));
    ASSERT_TRUE(material.SetLayerTexture(1, cube));

    CRenderPass pass;
    pass.renderToTextureLayer = 1;
    pass.renderToCubeMapFace = GL_TEXTURE_CUBE_MAP_NEGATIVE_Y;
    pass.numStages = 0;
    pass.Prepare(&material);
    pass.Bind();
    EXPECT_EQ(device.GetRenderTarget(), cube->GetRenderTarget());
    EXPECT_EQ(device.GetRenderTargetToRestore(), cube->GetRenderTarget());
    PlainFill();
    FillClip(-1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    pass.Unbind();
    device.SetRenderTarget(nullptr, true);
    EXPECT_EQ(
        TexturePixel(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, cube->glName, 16, 8, 8).r,
        255);

    // A pass without a render texture returns to the remembered target: here the window.
    CRenderPass plain;
    plain.numStages = 0;
    device.SetRenderTarget(cube->GetRenderTarget(), false);
    plain.Prepare(&material);
    plain.Bind();
    EXPECT_EQ(device.GetRenderTarget(), nullptr);
    plain.Unbind();
    material.SetNumLayers(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
