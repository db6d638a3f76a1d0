// The device's built-in shaders, defined through the same calls as shader scripts.
#include "DeviceFixture.h"

#include "gfx/Material.h"
#include "gfx/RenderPass.h"
#include "gfx/Shader.h"

class BuiltinShadersGL : public DeviceFixture
{
};

// One suite per class under test.
class CRenderDeviceBuiltinsTest : public BuiltinShadersGL
{
};

TEST_F(CRenderDeviceBuiltinsTest, BuildsTheThreeShaders)
{
    // Without shader scripts the fog-of-war material gets no shader, so the whole
    // operation fails, but the three shaders are complete.
    EXPECT_FALSE(device.CreateBuiltinShaders());
    ASSERT_NE(device.GetFogOfWarMaterial(), nullptr);
    EXPECT_EQ(device.GetFogOfWarMaterial()->GetShader(), nullptr);
    EXPECT_NE(device.GetDirectMaterial(), nullptr);
    EXPECT_EQ(device.GetShaderBeingDefined(), nullptr);
    const struct
    {
        CShader* shader;
        const char* technique;
        int stages;
        int fill;
        bool colour;
    } cases[] = {
        {device.GetDefaultShader(), "default", 1, GL_FILL, true},
        {device.GetWireframeShader(), "wireframe", 0, GL_LINE, true},
        {device.GetDepthShader(), "default", 0, GL_FILL, true},
        {device.GetDepthShader(), "todepth", 0, GL_FILL, false},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(c.shader, nullptr) << c.technique;
        EXPECT_FALSE(c.shader->definitionOpen);
        CShaderTechnique* technique = c.shader->FindTechnique(c.technique);
        ASSERT_NE(technique, nullptr) << c.technique;
        ASSERT_EQ(technique->GetNumPasses(), 1);
        const CRenderPass* pass = technique->GetPass(0);
        EXPECT_EQ(pass->numStages, c.stages) << c.technique;
        EXPECT_EQ(pass->fillMode, c.fill) << c.technique;
        EXPECT_EQ(pass->colorMask[0] != 0, c.colour) << c.technique;
        EXPECT_EQ(pass->vertexAttribSource[0], 1) << c.technique;
    }
    EXPECT_EQ(
        device.GetDefaultShader()->FindTechnique("default")->GetPass(0)->vertexAttribSource[6], 9);
    for (CShader* shader :
         {device.GetDefaultShader(), device.GetWireframeShader(), device.GetDepthShader()})
    {
        EXPECT_EQ(shader->currentTechnique, shader->defaultTechnique);
        EXPECT_EQ(shader->GetNumPasses(), 1);
    }
    EXPECT_EQ(device.GetDepthShader()->currentTechnique,
              device.GetDepthShader()->FindTechnique("default"));
    // Made again, the old ones go (the sanitiser sees any left behind).
    EXPECT_FALSE(device.CreateBuiltinShaders());
    EXPECT_NE(device.GetWireframeShader(), nullptr);
}
