// The water shader scripts in the running editor: both define their two render-texture
// layers and three techniques on Mesa's renderer class, with every program they name
// loading (the ARB programs and the GLSL shaders compile as they load).
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

const char* const kScript = R"(
local function say(text) lCore_Log(text) end
lGFX_NewRenderEffect(RE_FrameOverlay, "Water")
lGFX_NewRenderEffect(RE_FrameOverlay, "Water2")
say("water=" .. tostring(lGFX_OverlayRESetShader("Water", "AdvancedWater")))
say("water2=" .. tostring(lGFX_OverlayRESetShader("Water2", "AdvancedWater2")))
say("glsl=" .. tostring(lGFX_IsGLSlangSupported()))
)";
} // namespace

TEST(WaterShadersRunTest, BothScriptsDefineTheirShadersAndLoadTheirPrograms)
{
    RunTree tree;
    tree.Write("scripts/water.lua", kScript);
    RunResult r = tree.Run({"-set", "vid_fullscreen", "0", "-set", "engine", "editor", "-wait",
                            "execscript", "water.lua", "-wait", "wait", "exit"});
    std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(r.status, 0) << r.err << log;
    for (const char* line :
         {"loading shader: AdvancedWater.sha\n", "loading shader: AdvancedWater2.sha\n",
          "Script: water=true\n", "Script: water2=true\n"})
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
    for (const char* failure :
         {"Error while creating", "Renderer not supported by", "GLSlang vertex shader error",
          "GLSlang fragment shader error", "AdvancedWater: ", "AdvancedWater2: "})
        EXPECT_FALSE(Contains(log, failure)) << failure << "\n" << log;
}
