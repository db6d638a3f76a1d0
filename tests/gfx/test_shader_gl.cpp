// Shaders, render passes and materials on a real GL context (Xvfb): the defaults a new
// pass binds, programs fed from constants, the texture matrix, a textured material drawn
// and read back, and the render device's CreateShader against a script "CreateShader".
#include "DeviceFixture.h"
#include "test_image_builders.h"

#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "gfx/GLExtensions.h"
#include "gfx/GPUProgram.h"
#include "gfx/GPUProgramFactory.h"
#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/TextureFactory.h"
#include "script/ScriptSubsystem.h"

#include <png.h>

#include <cmath>

using namespace imagetest;

namespace
{
// Shaders the test script's "CreateShader" defines in C++ by name.
int DefineShader(lua_State* L)
{
    std::string name = lua_tostring(L, 1);
    CShader* shader = g_RenderDevice->GetShaderBeingDefined();
    // The pointer is set only while CreateShader is running the script. Without it there is
    // nothing to define, and 3 is the answer the device reports as an error while creating.
    if (!shader)
    {
        lua_pushinteger(L, 3);
        return 1;
    }
    // Names other than "textured" and "constant" get an empty definition and still answer 0.
    shader->BeginDefinition();
    if (name == "textured" || name == "constant")
    {
        // The layer has no texture of its own. A material finds it by the description "Base
        // Texture" and supplies the file.
        shader->SetTextureLayer(0, TK_Texture2D, "", "Base Texture", 0, 0, 0);
        shader->UseTextureLayer(0);
        if (name == "constant")
        {
            // Red at time 0 turns to blue at time 1, so halfway the constant is (0.5, 0, 0.5),
            // about 128 in the red and blue bytes.
            CIpol* curve = new CIpol;
            curve->AddKey4f(0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
            curve->AddKey4f(1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
            curve->SetRepType(REPTYPE_ONESHOT);
            shader->AddIpolConstant("Tint", curve, false);
        }
        CShaderTechnique* t = shader->BeginNewTechnique("draw", 1);
        t->BeginRenderPass(0);
        // A new pass tests depth and culls by default. Both are turned off so that the quad in
        // Draw shows whatever its winding or the depth buffer holds.
        t->SetDepthTestEnable(false);
        t->SetCullMode(0);
        t->SetNumStages(1);
        if (name == "constant")
        {
            t->SetFragmentProgram("tint", FPRType_ARB);
            t->UseFragmentProgShaderConst("tint", 0);
        }
        t->EndRenderPass();
        shader->EndTechnique();
        shader->SetActiveTechnique("draw");
    }
    shader->EndDefinition();
    // 0 means the shader was defined. The script's other answers, 1, 2 and 3, each have a message
    // of their own in CreateShader.
    lua_pushinteger(L, 0);
    return 1;
}

// Five names return or raise a fixed failure. Every other name goes on to DefineShader, so the
// script's answer alone decides what the device reports.
const char* const kScript = R"(
function CreateShader(name)
    if name == "missing" then return 1 end
    if name == "old" then return 2 end
    if name == "broken" then return 3 end
    if name == "seven" then return 7 end
    if name == "raises" then error("no such thing") end
    return DefineShader(name)
end
)";

class ShaderGL : public DeviceFixture
{
protected:
    void Configure() override { SetVar("img_compress", "0"); }
    // The globals are set before the script is loaded because DefineShader reaches the device
    // through g_RenderDevice. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        g_RenderDevice = &device;
        g_ResourceManager = &manager;
        RegisterTextureResources(&manager);
        RegisterProgramResources(&manager);
        core.varSystem.CreateVar("gl_texturefilter", "Bilinear", 0, nullptr);
        dir.MakeDir("textures");
        dir.MakeDir("gfxprogs");
        // The program writes local parameter 0 straight to the output, so a pixel read back is the
        // constant itself, with no texture or vertex colour mixed in.
        dir.WriteFile("gfxprogs/tint.fpr", "!!ARBfp1.0\nPARAM c = program.local[0];\n"
                                           "MOV result.color, c;\nEND\n");
        WriteSolid("green.png", 0, 200, 0);
        g_ScriptSubsystem = &script;
        ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
        CScriptSubsystem::SetPackageOpeners(none);
        // This is a static member and outlives the fixture, so TearDown sets it back to 1000.
        CScriptSubsystem::debugAttachWaitMs = 0;
        script.Init();
        ASSERT_TRUE(script.InitVM("editor"));
        lua_State* L = script.GetState();
        lua_register(L, "DefineShader", DefineShader);
        // Running the chunk only defines CreateShader. DefineShader is looked up when that
        // function is called.
        ASSERT_EQ(luaL_dostring(L, kScript), 0);
    }
    // Goes roughly backwards through SetUp: the script ends first, the shader is unbound before
    // the resources are deleted, and the resource types are unregistered only once none of their
    // resources remain. The globals are cleared before the base class takes the device down.
    void TearDown() override
    {
        script.Shutdown();
        g_ScriptSubsystem = nullptr;
        CScriptSubsystem::debugAttachWaitMs = 1000;
        device.BindShader(nullptr);
        manager.DeleteAll();
        UnregisterProgramResources(&manager);
        UnregisterTextureResources(&manager);
        g_ResourceManager = nullptr;
        g_RenderDevice = nullptr;
        DeviceFixture::TearDown();
    }
    void WriteSolid(const std::string& name, int r, int g, int b)
    {
        // 16 pixels of 3 bytes make the 48 bytes of a 4 x 4 image. With one colour throughout,
        // filtering and the exact sampling point cannot change the result.
        Bytes rows;
        for (int i = 0; i < 16; ++i)
            rows.insert(rows.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
        dir.WriteFile("textures/" + name, ToString(LibpngWrite(4, 4, PNG_COLOR_TYPE_RGB, 8, rows)));
    }
    // The material drawn over the whole window with its shader's passes.
    std::vector<int> Draw(CMaterial& m)
    {
        device.Begin2D();
        // Black differs from every colour the callers expect, so a draw that leaves no pixels
        // fails their checks.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        CShader* shader = m.GetShader();
        // ASSERT macros cannot be used in a function that returns a value, so a failure is
        // recorded here and an empty vector is returned below. Callers check for a size of 3
        // before they index it.
        EXPECT_NE(shader, nullptr);
        if (!shader || !shader->Begin())
            return {};
        for (int i = 0; i < shader->GetNumPasses(); ++i)
        {
            // Preparing comes before binding, and each pass is unbound before the next is
            // prepared.
            shader->PreparePass(i);
            shader->BindPass(i);
            // White leaves a modulated texture as it is: 200 x 1 stays 200.
            glColor4f(1, 1, 1, 1);
            glBegin(GL_QUADS);
            float w = float(device.GetWidth()), h = float(device.GetHeight());
            glTexCoord2f(0, 0);
            glVertex2f(0, 0);
            glTexCoord2f(1, 0);
            glVertex2f(w, 0);
            glTexCoord2f(1, 1);
            glVertex2f(w, h);
            glTexCoord2f(0, 1);
            glVertex2f(0, h);
            glEnd();
            shader->UnbindPass(i);
        }
        shader->End();
        unsigned char rgba[4] = {};
        // The quad covers the window, so its centre pixel stands for the whole. Alpha is read but
        // not returned.
        glReadPixels(device.GetWidth() / 2, device.GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    CResourceManager manager;
    CScriptSubsystem script;
};

TEST_F(ShaderGL, ANewPassBindsTheDefaults)
{
    CMaterial m;
    ASSERT_TRUE(m.SetTextureLayer(0, TK_Texture2D, "green.png", "Base Texture", 0, 0, 0));
    m.EnableTextureLayer(0, true);
    m.LoadTextures();
    ASSERT_NE(m.GetTextureLayer(0)->texture, nullptr);
    // Start from state a pass must change back.
    device.SetDepthTestEnable(false);
    // Each value set here is the opposite of, or differs from, the default checked below, so a
    // pass that left the state alone would fail.
    device.SetBlendEnable(true);
    device.SetCullMode(0);
    device.SetTextureEnvMode(TEXENV_ADD);

    CRenderPass pass;
    pass.Prepare(&m);
    pass.Bind();
    const RenderState* state = device.GetRenderState();
    EXPECT_TRUE(state->depthTestEnabled);
    EXPECT_EQ(state->depthFunction, GLenum(GL_LESS));
    EXPECT_TRUE(state->depthWriteEnabled);
    EXPECT_FALSE(state->blendEnabled);
    // The device records the winding that is culled, while GL is asked below for the face.
    // Clockwise triangles are back faces under GL's default counter-clockwise front.
    EXPECT_EQ(state->cullMode, GLenum(GL_CW));
    EXPECT_EQ(state->boundTexture[0], m.GetTextureLayer(0)->texture);
    EXPECT_EQ(state->units[0].colorPreset, TEXENV_MODULATE);
    // GL is asked directly as well, since the device's own record could differ from the real
    // state.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_BACK);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    EXPECT_EQ(value, GL_MODULATE);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(GLuint(value), m.GetTextureLayer(0)->texture->GetGLName());
    pass.Unbind();
    EXPECT_EQ(pass.material, nullptr);
    EXPECT_FALSE(pass.active);
}

TEST_F(ShaderGL, APassWithAFragmentProgramSetsNoEnvironments)
{
    CRenderPass plain, programmed;
    plain.colorEnv[0] = TEXENV_REPLACE_TEXTURE;
    programmed.colorEnv[0] = TEXENV_REPLACE_TEXTURE;
    ASSERT_TRUE(programmed.SetFragmentProgram("tint", FPRType_ARB));
    EXPECT_FALSE(programmed.SetFragmentProgram("tint", FPRType_ARB));          // set once
    EXPECT_FALSE(programmed.SetVertexProgram("flat", VPRType_GLSlang, false)); // no GLSL flag
    // ADD serves as a marker: it must survive the pass with a program, while the plain pass
    // replaces it with the same colorEnv that the other one ignored.
    device.SetTextureEnvMode(TEXENV_ADD);
    programmed.Bind();
    EXPECT_EQ(device.GetRenderState()->units[0].colorPreset, TEXENV_ADD);
    programmed.Unbind();
    plain.Bind();
    EXPECT_EQ(device.GetRenderState()->units[0].colorPreset, TEXENV_REPLACE_TEXTURE);
    plain.Unbind();
}

TEST_F(ShaderGL, TheTextureMatrixScalesRotatesAboutTheCentreAndTranslates)
{
    CMaterial m;
    ASSERT_TRUE(m.SetTextureLayer(0, TK_Texture2D, "", "Base Texture", 0, 0, 0));
    m.EnableTextureLayer(0, true);
    CIpol* rotation = new CIpol;
    // Both keys hold 90 degrees about z, so the angle does not depend on the time ticked.
    rotation->AddKey3f(0.0f, 0.0f, 0.0f, 90.0f);
    rotation->AddKey3f(1.0f, 0.0f, 0.0f, 90.0f);
    ASSERT_TRUE(m.SetLayerRotateIpol(0, rotation, false));
    ASSERT_TRUE(m.SetLayerRotationCenter(0, 0.5f, 0.5f, 0.0f));
    m.LoadTextures();
    m.Tick(0.0f);
    CRenderPass pass;
    pass.units[0].transformEnable = 1;
    pass.Prepare(&m);
    // GL keeps a texture matrix for each unit, so the unit must be chosen before the matrix is
    // applied and read back.
    device.SetActiveTextureUnit(0);
    pass.ApplyTextureMatrix(0);
    float t[16];
    glGetFloatv(GL_TEXTURE_MATRIX, t);
    // Column-major: (1, 0.5) goes to (0.5, 1).
    float x = t[0] * 1.0f + t[4] * 0.5f + t[12];
    // From the centre (0.5, 0.5) the point lies at (0.5, 0). Turned by 90 degrees that is (0,
    // 0.5), and adding the centre back gives (0.5, 1).
    float y = t[1] * 1.0f + t[5] * 0.5f + t[13];
    EXPECT_NEAR(x, 0.5f, 1e-5);
    EXPECT_NEAR(y, 1.0f, 1e-5);
    pass.Unbind();
    glGetFloatv(GL_TEXTURE_MATRIX, t);
    // Unbind must leave the identity, or the rotation would carry over into later draws on this
    // unit.
    EXPECT_FLOAT_EQ(t[12], 0.0f);
    EXPECT_FLOAT_EQ(t[0], 1.0f);

    // A render-to-texture layer past the last resolves to no texture.
    CRenderPass target;
    target.renderToTextureLayer = 40;
    target.Prepare(&m);
    EXPECT_EQ(target.renderTexture, nullptr);
}

TEST_F(ShaderGL, ATexturedMaterialDrawsItsTexture)
{
    CMaterial m;
    // The shader comes first because it brings the "Base Texture" layer that the next call looks
    // up.
    ASSERT_TRUE(m.SetShader("textured"));
    ASSERT_TRUE(m.SetLayerTextureByDesc("green.png", "Base Texture"));
    m.LoadTextures();
    ASSERT_NE(m.GetTextureLayer(0)->texture, nullptr);
    std::vector<int> pixel = Draw(m);
    ASSERT_EQ(pixel.size(), 3u);
    EXPECT_NEAR(pixel[0], 0, 2);
    EXPECT_NEAR(pixel[1], 200, 2);
    EXPECT_NEAR(pixel[2], 0, 2);
}

TEST_F(ShaderGL, AProgramFollowsItsConstantsCurveAsTheMaterialTicks)
{
    CMaterial m;
    ASSERT_TRUE(m.SetShader("constant"));
    m.LoadTextures();
    m.Tick(0.0f);
    std::vector<int> start = Draw(m);
    ASSERT_EQ(start.size(), 3u);
    EXPECT_NEAR(start[0], 255, 2);
    EXPECT_NEAR(start[2], 0, 2);
    m.Tick(0.5f);
    std::vector<int> half = Draw(m);
    EXPECT_NEAR(half[0], 128, 3);
    EXPECT_NEAR(half[2], 128, 3);
    // Ticks add up, so this reaches time 1.0, the last key. The one-shot curve must hold blue
    // there and not start again at red.
    m.Tick(0.5f);
    std::vector<int> end = Draw(m);
    EXPECT_NEAR(end[0], 0, 2);
    EXPECT_NEAR(end[2], 255, 2);
}

TEST_F(ShaderGL, CreateShaderReportsTheScriptsAnswer)
{
    const struct
    {
        const char* name;
        bool made;
        // Null means no message is expected: either the shader was made, or the script gave an
        // unknown code or raised an error.
        const char* text;
    } cases[] = {
        {"textured", true, nullptr},
        {"missing", false, "Shader 'missing' not found"},
        {"old", false, "Renderer not supported by 'old' shader"},
        {"broken", false, "Error while creating 'broken' shader"},
        {"seven", false, nullptr},
        {"raises", false, nullptr},
    };
    for (const auto& c : cases)
    {
        // Both are emptied for each case, or a message from an earlier name could satisfy the
        // search.
        console.text.clear();
        log.lines.clear();
        CMaterial m;
        CShader* shader = device.CreateShader(c.name, &m);
        EXPECT_EQ(shader != nullptr, c.made) << c.name;
        // The pointer must be cleared after every outcome, including a Lua error that cuts the
        // script short.
        EXPECT_EQ(device.GetShaderBeingDefined(), nullptr);
        if (c.text)
        {
            EXPECT_NE(console.text.find(c.text), std::string::npos) << console.text;
            EXPECT_TRUE(LogHas(c.text));
        }
        else if (!c.made)
        {
            EXPECT_EQ(console.text.find("shader"), std::string::npos) << console.text;
        }
        // In the failed cases this passes null.
        device.ReleaseShader(shader);
    }
    EXPECT_EQ(device.CreateShader(nullptr, nullptr), nullptr);
    // The script would hand this unlisted name to DefineShader, which defines any name, so the
    // refusal comes from the name's 48 characters.
    EXPECT_EQ(device.CreateShader(std::string(48, 's').c_str(), nullptr), nullptr);
    // Without the script function there is no shader.
    luaL_dostring(script.GetState(), "CreateShader = nil");
    // The same name succeeded in the first case, so null here comes from the missing function.
    EXPECT_EQ(device.CreateShader("textured", nullptr), nullptr);
}

TEST_F(ShaderGL, ARecordEntryTheShaderLacksIsSkipped)
{
    CMaterial source;
    ASSERT_TRUE(source.SetShader("textured"));
    // An extra layer the shader does not define, with a curve.
    CStoreBuffer record;
    ASSERT_TRUE(source.Save(&record));
    CMaterial plain;
    // This material has no shader, so it can define layer 3 by itself. Its texture is never loaded
    // and x.tga need not exist.
    plain.SetTextureLayer(3, TK_Texture2D, "x.tga", "Detail", 0, 0, 0);
    plain.EnableTextureLayer(3, true);
    // The curve makes the layer's entry longer, so Load must also read past the curve's data when
    // it drops the layer.
    CIpol* curve = new CIpol;
    curve->AddKey2f(0.0f, 1.0f, 1.0f);
    plain.SetLayerTranslateIpol(3, curve, false);
    CStoreBuffer extra;
    ASSERT_TRUE(plain.Save(&extra));
    // Splice: the first record's header (empty name, no transparency, the shader's name
    // and its empty constant record) before the second record's layer entries.
    const int shaderPart = 1 + 1 + 1 + int(sizeof("textured")) + 4;
    // With no shader there is neither a shader name nor a constant record, so the layer entries
    // start after 3 bytes. In the first record they start after 3 + 9 + 4 = 16, where 9 counts the
    // name's closing zero.
    const int plainHeader = 1 + 1 + 1;
    CStoreBuffer spliced;
    spliced.WriteData(record.GetData(), shaderPart);
    spliced.WriteData(extra.GetData() + plainHeader, extra.GetLength() - plainHeader);
    spliced.SetReadPos(0);
    CMaterial loaded;
    // An unknown layer does not fail the load: the shader is still found by its name and only its
    // own layer remains.
    ASSERT_TRUE(loaded.Load(&spliced));
    ASSERT_NE(loaded.GetShader(), nullptr);
    EXPECT_EQ(loaded.GetTextureLayerIndexByDesc("Detail"), -1);
    EXPECT_EQ(loaded.GetTextureLayerIndexByDesc("Base Texture"), 0);
    EXPECT_EQ(loaded.CountDefinedLayers(), 1);
}
} // namespace
