// The water shaders' programs from data/gfxprogs on a real GL context (Xvfb and
// llvmpipe): the GLSL pairs link, the ARB pair loads, and each draws a quad in the colour
// of the render texture it samples times the tint.
#include "DeviceFixture.h"

#include "common/ResourceManager.h"
#include "gfx/GLExtensions.h"
#include "gfx/GPUProgram.h"
#include "gfx/GPUProgramFactory.h"

#include <GL/glext.h>

#include <fstream>
#include <sstream>

namespace
{
struct Pixel
{
    int r, g, b;
};

class WaterProgramsTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        g_RenderDevice = &device;
        g_ResourceManager = &manager;
        RegisterProgramResources(&manager);
        dir.MakeDir("gfxprogs");
        for (const char* name : {"watersurface.vpr", "watersurface.fpr", "waterrefraction.vert",
                                 "waterreflection.vert", "waterprojected.frag"})
        {
            std::ifstream in(std::string(TNH_SOURCE_DIR) + "/data/gfxprogs/" + name,
                             std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            ASSERT_FALSE(text.str().empty()) << name;
            dir.WriteFile(std::string("gfxprogs/") + name, text.str());
        }
        // One green texel on units 0 and 1, as the two render textures.
        const unsigned char green[4] = {0, 255, 0, 255};
        glGenTextures(1, &texture);
        for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB})
        {
            g_GL.ActiveTextureARB(unit);
            glBindTexture(GL_TEXTURE_2D, texture);
            glEnable(GL_TEXTURE_2D);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    }
    void TearDown() override
    {
        device.BindShader(nullptr);
        glDeleteTextures(1, &texture);
        device.ResetStateCache();
        manager.DeleteAll();
        UnregisterProgramResources(&manager);
        g_ResourceManager = nullptr;
        g_RenderDevice = nullptr;
        DeviceFixture::TearDown();
    }
    CVertexProgram* Vertex(const char* name, int kind)
    {
        return static_cast<CVertexProgram*>(manager.LoadVertexProgram(nullptr, name, kind, 1));
    }
    CFragmentProgram* Fragment(const char* name, int kind)
    {
        return static_cast<CFragmentProgram*>(manager.LoadFragmentProgram(nullptr, name, kind));
    }
    // A window-filling quad with the object current; the centre pixel read back.
    Pixel Draw(CGPUProgramObject* object, const float tint[4])
    {
        device.Begin2D();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_BLEND);
        device.BindShader(object);
        const float eye[4] = {0, 0, 100, 1};
        if (object->vertexProgram)
            object->vertexProgram->SetConstant(eye, 0, "cEyePosObjSpace");
        object->fragmentProgram->SetConstant(tint, 0, "WaterTint");
        glColor4f(1, 1, 1, 1);
        glNormal3f(0, 0, 1);
        glBegin(GL_QUADS);
        glVertex2f(0, 0);
        glVertex2f(float(device.GetWidth()), 0);
        glVertex2f(float(device.GetWidth()), float(device.GetHeight()));
        glVertex2f(0, float(device.GetHeight()));
        glEnd();
        unsigned char rgba[4] = {};
        glReadPixels(device.GetWidth() / 2, device.GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba);
        device.BindShader(nullptr);
        return {rgba[0], rgba[1], rgba[2]};
    }

    CResourceManager manager;
    GLuint texture = 0;
};

void ExpectPixel(const Pixel& p, int r, int g, int b, const char* what)
{
    EXPECT_NEAR(p.r, r, 3) << what;
    EXPECT_NEAR(p.g, g, 3) << what;
    EXPECT_NEAR(p.b, b, 3) << what;
}
} // namespace

TEST_F(WaterProgramsTest, GlslPassesLinkAndSampleTheirTexture)
{
    ASSERT_TRUE(device.HasGLSL());
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    for (const char* vertex : {"waterrefraction.vert", "waterreflection.vert"})
    {
        CGPUProgramObjectGL2 glsl;
        glsl.vertexProgram = Vertex(vertex, VPRType_GLSlang);
        glsl.fragmentProgram = Fragment("waterprojected.frag", FPRType_GLSlang);
        ASSERT_TRUE(glsl.vertexProgram && glsl.fragmentProgram) << vertex;
        ASSERT_TRUE(glsl.Link()) << vertex;
        ExpectPixel(Draw(&glsl, tint), 0, 128, 0, vertex);
    }
}

TEST_F(WaterProgramsTest, ArbProgramsLoadAndMixTheTwoTextures)
{
    ASSERT_TRUE(g_HasVertexProgram && g_HasFragmentProgram);
    CGPUProgramObjectStandardGL arb;
    arb.vertexProgram = Vertex("watersurface.vpr", VPRType_ARB);
    arb.fragmentProgram = Fragment("watersurface.fpr", FPRType_ARB);
    ASSERT_TRUE(arb.vertexProgram && arb.fragmentProgram);
    ASSERT_TRUE(arb.Link());
    // Both textures green: any Fresnel mix of them is green, times the tint.
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    ExpectPixel(Draw(&arb, tint), 0, 128, 0, "ARB");
}
