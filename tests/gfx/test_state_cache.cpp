// The GL state cache on a live context: which GL calls each setter makes, that a
// redundant set makes none, and that the record matches GL after a reset.
#include "DeviceFixture.h"

#include "gfx/GLExtensions.h"

#include <algorithm>
#include <functional>

namespace
{
using Calls = std::vector<std::string>;

std::string Enum(GLenum e)
{
    return std::to_string(e);
}

// Fake textures for the binding hooks: the pointer's target and name live here.
struct FakeTexture
{
    GLenum target;
    GLuint name;
    bool render;
};
GLenum FakeTarget(const CTexture* t)
{
    return reinterpret_cast<const FakeTexture*>(t)->target;
}
GLuint FakeName(const CTexture* t)
{
    return reinterpret_cast<const FakeTexture*>(t)->name;
}
bool FakeIsRender(const CTexture* t)
{
    return reinterpret_cast<const FakeTexture*>(t)->render;
}
CTexture* AsTexture(FakeTexture& t)
{
    return reinterpret_cast<CTexture*>(&t);
}

class StateCacheTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        TextureBindingHooks hooks;
        hooks.target = FakeTarget;
        hooks.name = FakeName;
        hooks.isRenderTexture = FakeIsRender;
        CRenderDevice::SetTextureBindingHooks(hooks);
    }
    void TearDown() override
    {
        CRenderDevice::SetTextureBindingHooks(TextureBindingHooks());
        DeviceFixture::TearDown();
    }
};
} // namespace

TEST_F(StateCacheTest, RedundantSetsMakeNoGLCall)
{
    const std::vector<std::pair<const char*, std::function<void()>>> setters = {
        {"blend enable", [&] { device.SetBlendEnable(true); }},
        {"alpha test", [&] { device.SetAlphaTestEnable(true); }},
        {"depth test", [&] { device.SetDepthTestEnable(false); }},
        {"stencil test", [&] { device.SetStencilTestEnable(true); }},
        {"blend func", [&] { device.SetBlendFunc(GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD); }},
        {"blend equation", [&] { device.SetBlendFunc(GL_SRC_ALPHA, GL_ONE, GL_MAX); }},
        {"alpha func", [&] { device.SetAlphaFunc(GL_GREATER, 0.5f); }},
        {"depth mask", [&] { device.SetDepthMask(false); }},
        {"depth func", [&] { device.SetDepthFunc(GL_LEQUAL); }},
        {"colour mask", [&] { device.SetColorMask(true, false, true, false); }},
        {"cull mode", [&] { device.SetCullMode(GL_CCW); }},
        {"polygon mode", [&] { device.SetPolygonMode(GL_LINE); }},
        {"shade model", [&] { device.SetShadeModel(GL_FLAT); }},
        {"polygon offset enable", [&] { device.SetPolygonOffsetEnable(true); }},
        {"polygon offset", [&] { device.SetPolygonOffset(1.0f, 2.0f); }},
        {"stencil func", [&] { device.SetStencilFunc(GL_EQUAL, 1, 0xFFu); }},
        {"stencil op", [&] { device.SetStencilOp(GL_KEEP, GL_INCR, GL_KEEP); }},
        {"stencil mask", [&] { device.SetStencilMask(0x0Fu); }},
        {"tex gen", [&] { device.SetTexGenMode(GL_OBJECT_LINEAR); }},
        {"colour env", [&] { device.SetColorEnvMode(TEXENV_ADD); }},
        {"alpha env", [&] { device.SetAlphaEnvMode(TEXENV_REPLACE_TEXTURE); }},
    };
    GLRecorder gl;
    for (const auto& [what, set] : setters)
    {
        set();
        EXPECT_FALSE(gl.Take().empty()) << what << ": the first set reaches GL";
        set();
        EXPECT_EQ(gl.Take(), Calls()) << what << ": the second set is cached";
    }
    // The active unit is cached too; only the error state is read again.
    device.SetActiveTextureUnit(1);
    gl.Take();
    device.SetActiveTextureUnit(1);
    EXPECT_EQ(gl.Take(), Calls{"GetError()"});
}

TEST_F(StateCacheTest, BlendFuncTwiceIsOneCall)
{
    GLRecorder gl;
    device.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    device.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    EXPECT_EQ(gl.Take(),
              Calls{"BlendFunc(" + Enum(GL_SRC_ALPHA) + "," + Enum(GL_ONE_MINUS_SRC_ALPHA) + ")"});
    // Without the min/max entry point the equation is left alone and not remembered.
    g_HasBlendMinMax = false;
    device.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_MIN);
    EXPECT_EQ(gl.Take(), Calls());
    EXPECT_EQ(device.GetRenderState()->blendEquation, GLenum(GL_FUNC_ADD));
}

TEST_F(StateCacheTest, CullModes)
{
    GLRecorder gl;
    device.SetCullMode(GL_CCW);
    EXPECT_EQ(gl.Take(), Calls{"CullFace(" + Enum(GL_FRONT) + ")"});
    device.SetCullMode(0);
    EXPECT_EQ(gl.Take(), Calls{"Disable(" + Enum(GL_CULL_FACE) + ")"});
    device.SetCullMode(GL_CW);
    EXPECT_EQ(gl.Take(),
              (Calls{"Enable(" + Enum(GL_CULL_FACE) + ")", "CullFace(" + Enum(GL_BACK) + ")"}));
    GLint face = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_EQ(face, GL_BACK);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(StateCacheTest, BackStencilWithTwoSidedStencilOffOnlyRecords)
{
    GLRecorder gl;
    device.SetBackStencilOp(GL_KEEP, GL_DECR, GL_KEEP);
    EXPECT_EQ(gl.Take(), Calls());
    EXPECT_EQ(device.GetRenderState()->backStencilDepthFail, GLenum(GL_DECR));
}

// Two-sided stencil goes through one mechanism for the switch and every face-wise call:
// the EXT face selection wherever that extension is offered (Mesa offers the ATI calls
// as well, which never reach the back state the EXT switch turns on), the ATI calls only
// without it. The back setters call whether cached or not.
TEST_F(StateCacheTest, TwoSidedStencilTakesOneMechanism)
{
    ASSERT_TRUE(g_HasStencilTwoSide);
    ASSERT_TRUE(g_HasATISeparateStencil);
    const std::string two = Enum(GL_STENCIL_TEST_TWO_SIDE_EXT);
    const std::string front = "ActiveStencilFaceEXT(" + Enum(GL_FRONT) + ")";
    const std::string back = "ActiveStencilFaceEXT(" + Enum(GL_BACK) + ")";
    const std::string op = Enum(GL_KEEP) + "," + Enum(GL_INCR_WRAP) + "," + Enum(GL_KEEP);
    const std::string func = Enum(GL_EQUAL) + ",1,255";
    struct Case
    {
        const char* offered;
        bool ext, ati;
        Calls enable, backOp, backFunc, frontOp, frontFunc;
    };
    const Case cases[] = {
        {"both",
         true,
         true,
         {"Enable(" + two + ")"},
         {back, "StencilOp(" + op + ")", front},
         {back, "StencilFunc(" + func + ")", front},
         {front, "StencilOp(" + op + ")"},
         {front, "StencilFunc(" + func + ")"}},
        {"EXT only",
         true,
         false,
         {"Enable(" + two + ")"},
         {back, "StencilOp(" + op + ")", front},
         {back, "StencilFunc(" + func + ")", front},
         {front, "StencilOp(" + op + ")"},
         {front, "StencilFunc(" + func + ")"}},
        {"ATI only",
         false,
         true,
         {},
         {"StencilOpSeparateATI(" + Enum(GL_BACK) + "," + op + ")"},
         {"StencilFuncSeparateATI(" + Enum(GL_ALWAYS) + "," + func + ")"},
         {"StencilOpSeparateATI(" + Enum(GL_FRONT) + "," + op + ")"},
         {"StencilFuncSeparateATI(" + Enum(GL_EQUAL) + "," + func + ")"}},
        {"neither",
         false,
         false,
         {},
         {},
         {"StencilFunc(" + func + ")"},
         {"StencilOp(" + op + ")"},
         {"StencilFunc(" + func + ")"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offered);
        device.ResetStateCache();
        g_HasStencilTwoSide = c.ext;
        g_HasATISeparateStencil = c.ati;
        GLRecorder gl;
        device.SetStencilTwoSideEnable(true);
        EXPECT_EQ(gl.Take(), c.enable);
        device.SetBackStencilOp(GL_KEEP, GL_INCR_WRAP, GL_KEEP);
        EXPECT_EQ(gl.Take(), c.backOp);
        device.SetBackStencilOp(GL_KEEP, GL_INCR_WRAP, GL_KEEP);
        EXPECT_EQ(gl.Take(), c.backOp);
        device.SetBackStencilFunc(GL_EQUAL, 1, 0xFFu);
        EXPECT_EQ(gl.Take(), c.backFunc);
        device.SetStencilOp(GL_KEEP, GL_INCR_WRAP, GL_KEEP);
        EXPECT_EQ(gl.Take(), c.frontOp);
        device.SetStencilFunc(GL_EQUAL, 1, 0xFFu);
        EXPECT_EQ(gl.Take(), c.frontFunc);
        device.SetStencilTwoSideEnable(false);
        g_HasStencilTwoSide = true;
        g_HasATISeparateStencil = true;
    }
    device.ResetStateCache();
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST_TWO_SIDE_EXT));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(StateCacheTest, TextureEnvPresets)
{
    GLRecorder gl;
    // Preset 3 is for colour only: the alpha part records it and sets nothing.
    device.SetAlphaEnvMode(TEXENV_DOT3);
    EXPECT_EQ(gl.Take(), Calls());
    EXPECT_EQ(device.GetRenderState()->units[0].alphaPreset, TEXENV_DOT3);

    device.SetColorEnvMode(TEXENV_INTERPOLATE_TEXTURE_ALPHA);
    const std::string env = Enum(GL_TEXTURE_ENV) + ",";
    EXPECT_EQ(
        gl.Take(),
        (Calls{
            "TexEnvi(" + env + Enum(GL_COMBINE_RGB_ARB) + "," + Enum(GL_INTERPOLATE_ARB) + ")",
            "TexEnvi(" + env + Enum(GL_SOURCE0_RGB_ARB) + "," + Enum(GL_PREVIOUS_ARB) + ")",
            "TexEnvi(" + env + Enum(GL_OPERAND0_RGB_ARB) + "," + Enum(GL_SRC_COLOR) + ")",
            "TexEnvi(" + env + Enum(GL_SOURCE1_RGB_ARB) + "," + Enum(GL_TEXTURE) + ")",
            "TexEnvi(" + env + Enum(GL_OPERAND1_RGB_ARB) + "," + Enum(GL_SRC_COLOR) + ")",
            "TexEnvi(" + env + Enum(GL_SOURCE2_RGB_ARB) + "," + Enum(GL_TEXTURE) + ")",
            "TexEnvi(" + env + Enum(GL_OPERAND2_RGB_ARB) + "," + Enum(GL_SRC_ALPHA) + ")",
        }));

    // Preset 4 on unit 2 combines units 2 and 3.
    device.SetActiveTextureUnit(2);
    gl.Take();
    device.SetColorEnvMode(TEXENV_DOT3_UNITS);
    Calls calls = gl.Take();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[1],
              "TexEnvi(" + env + Enum(GL_SOURCE0_RGB_ARB) + "," + Enum(GL_TEXTURE0_ARB + 2) + ")");
    EXPECT_EQ(calls[3],
              "TexEnvi(" + env + Enum(GL_SOURCE1_RGB_ARB) + "," + Enum(GL_TEXTURE0_ARB + 3) + ")");
}

TEST_F(StateCacheTest, CustomCombiner)
{
    TextureCombiner c;
    c.operation = TextureCombiner::OP_ADD_SIGNED;
    c.source0 = GL_TEXTURE;
    c.operand0 = TextureCombiner::OPERAND_ONE_MINUS | TextureCombiner::OPERAND_ALPHA;
    c.source1 = GL_PRIMARY_COLOR_ARB;
    c.operand1 = 0;
    c.scale = 1;
    GLRecorder gl;
    device.SetColorCombiner(c);
    const std::string env = Enum(GL_TEXTURE_ENV) + ",";
    EXPECT_EQ(
        gl.Take(),
        (Calls{
            "TexEnvi(" + env + Enum(GL_TEXTURE_ENV_MODE) + "," + Enum(GL_COMBINE_ARB) + ")",
            "TexEnvi(" + env + Enum(GL_COMBINE_RGB_ARB) + "," + Enum(GL_ADD_SIGNED_ARB) + ")",
            "TexEnvi(" + env + Enum(GL_OPERAND0_RGB_ARB) + "," + Enum(GL_ONE_MINUS_SRC_ALPHA) + ")",
            "TexEnvi(" + env + Enum(GL_OPERAND2_RGB_ARB) + "," + Enum(GL_SRC_ALPHA) + ")",
            "TexEnvf(" + env + Enum(GL_RGB_SCALE_ARB) + ",2)",
            "TexEnvi(" + env + Enum(GL_SOURCE0_RGB_ARB) + "," + Enum(GL_TEXTURE) + ")",
            "TexEnvi(" + env + Enum(GL_SOURCE1_RGB_ARB) + "," + Enum(GL_PRIMARY_COLOR_ARB) + ")",
        }));
    EXPECT_EQ(device.GetRenderState()->units[0].colorPreset, TEXENV_COMBINER);
    // A combiner is applied every time, cached or not.
    device.SetColorCombiner(c);
    EXPECT_EQ(gl.Take().size(), 7u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(StateCacheTest, TextureBinding)
{
    GLuint names[2];
    glGenTextures(2, names);
    FakeTexture plain{GL_TEXTURE_2D, names[0], false};
    FakeTexture cube{GL_TEXTURE_CUBE_MAP_ARB, names[1], true};
    GLRecorder gl;

    // The same texture twice is enabled and bound twice.
    device.BindTexture(AsTexture(plain));
    device.BindTexture(AsTexture(plain));
    const std::string enable = "Enable(" + Enum(GL_TEXTURE_2D) + ")";
    const std::string bind =
        "BindTexture(" + Enum(GL_TEXTURE_2D) + "," + std::to_string(names[0]) + ")";
    EXPECT_EQ(gl.Take(), (Calls{enable, bind, "GetError()", enable, bind, "GetError()"}));

    // Unbinding a cube map disables the cube-map target of that unit.
    device.SetActiveTextureUnit(1);
    device.BindTexture(AsTexture(cube));
    gl.Take();
    device.BindTexture(nullptr);
    EXPECT_EQ(gl.Take(), (Calls{"Disable(" + Enum(GL_TEXTURE_CUBE_MAP_ARB) + ")", "GetError()"}));

    // Render-texture units are found among the bound ones.
    device.BindTexture(AsTexture(cube));
    device.DisableRenderTextureUnits();
    EXPECT_EQ(device.GetRenderState()->boundTexture[1], nullptr);
    EXPECT_EQ(device.GetRenderState()->boundTexture[0], AsTexture(plain));
    EXPECT_EQ(device.GetRenderState()->activeTextureUnit, 0);

    device.DisableAllTextureUnits();
    EXPECT_EQ(device.GetRenderState()->boundTexture[0], nullptr);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glDeleteTextures(2, names);
}

TEST_F(StateCacheTest, ResetMakesRecordAndContextAgree)
{
    device.SetBlendEnable(true);
    device.SetDepthFunc(GL_GREATER);
    device.SetCullMode(0);
    device.SetBlendFunc(GL_ONE, GL_ONE, GL_MAX);
    // Behind the cache's back.
    glEnable(GL_STENCIL_TEST);
    glDepthMask(GL_FALSE);
    device.ResetStateCache();

    const RenderState& s = *device.GetRenderState();
    EXPECT_FALSE(s.blendEnabled);
    EXPECT_EQ(s.depthFunction, GLenum(GL_LESS));
    EXPECT_EQ(s.cullMode, GLenum(GL_CW));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(value, GL_CCW);
    EXPECT_EQ(s.blendEquation, GLenum(GL_FUNC_ADD));
    glGetIntegerv(GL_BLEND_EQUATION, &value);
    EXPECT_EQ(value, GL_FUNC_ADD);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(StateCacheTest, Begin2DSetsScreenSpace)
{
    device.SetDepthTestEnable(true);
    device.SetBlendEnable(true);
    device.Begin2D();
    const RenderState& s = *device.GetRenderState();
    EXPECT_FALSE(s.depthTestEnabled);
    EXPECT_FALSE(s.blendEnabled);
    EXPECT_EQ(s.cullMode, 0u);
    EXPECT_EQ(s.blendSource, GLenum(GL_SRC_ALPHA));
    EXPECT_EQ(s.units[0].colorPreset, TEXENV_MODULATE);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // glOrtho(0, w, h, 0): x scales by 2/w, y by -2/h (y grows downward).
    EXPECT_FLOAT_EQ(projection[0], 2.0f / device.GetWidth());
    EXPECT_FLOAT_EQ(projection[5], -2.0f / device.GetHeight());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], device.GetWidth());
    EXPECT_EQ(viewport[3], device.GetHeight());

    // A pending GL error makes it do nothing.
    device.SetDepthTestEnable(true);
    glEnable(0xFFFF); // not a capability: GL_INVALID_ENUM
    device.Begin2D();
    EXPECT_TRUE(device.GetRenderState()->depthTestEnabled);
}

TEST_F(StateCacheTest, SwitchingTexturesOfOneTargetOnlyBinds)
{
    GLuint names[3];
    glGenTextures(3, names);
    FakeTexture a{GL_TEXTURE_2D, names[0], false};
    FakeTexture b{GL_TEXTURE_2D, names[1], false};
    FakeTexture cube{GL_TEXTURE_CUBE_MAP_ARB, names[2], false};
    device.BindTexture(AsTexture(a));
    GLRecorder gl;
    device.BindTexture(AsTexture(b));
    EXPECT_EQ(gl.Take(),
              (Calls{"BindTexture(" + Enum(GL_TEXTURE_2D) + "," + std::to_string(names[1]) + ")",
                     "GetError()"}));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // Another target still switches the old one off first.
    device.BindTexture(AsTexture(cube));
    Calls calls = gl.Take();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "Disable(" + Enum(GL_TEXTURE_2D) + ")");
    EXPECT_EQ(calls[1], "Enable(" + Enum(GL_TEXTURE_CUBE_MAP_ARB) + ")");
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    device.DisableAllTextureUnits();
    glDeleteTextures(3, names);
}

TEST_F(StateCacheTest, AnIdentityTextureMatrixIsLoadedOnce)
{
    const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device.SetActiveTextureUnit(0);
    GLRecorder gl;
    device.SetTextureMatrix(scale);
    device.SetTextureMatrix(nullptr);
    device.SetTextureMatrix(nullptr);
    Calls calls = gl.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "LoadIdentity()"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "LoadMatrixf(p)"), 1);
    float m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    // Each unit keeps its own state; a reset forgets what it knew.
    device.SetTextureMatrix(scale);
    device.ResetStateCache();
    gl.Take();
    device.SetActiveTextureUnit(0);
    device.SetTextureMatrix(nullptr);
    calls = gl.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "LoadIdentity()"), 1);
}
