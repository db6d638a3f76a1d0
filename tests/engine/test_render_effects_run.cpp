// Render effects and the device's render textures in the running editor: start-up makes
// every post-initialisation object (the fog-of-war shader among them), a script drives
// the size variables and the GFX render-effect functions, and a windowed video restart
// leaves the editor running.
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
lCore_SetVariableString("r_reflections_rtsize", "300")
say("rtsize after 300=" .. lCore_GetVariableString("r_reflections_rtsize"))
lCore_SetVariableString("r_reflections_rtsize", "256")
say("rtsize after 256=" .. lCore_GetVariableString("r_reflections_rtsize"))
say("fader=" .. tostring(lGFX_NewRenderEffect(RE_FrameFader, "Fade")))
say("other case=" .. tostring(lGFX_NewRenderEffect(RE_SceneFader, "FADE")))
say("kind 5=" .. tostring(lGFX_NewRenderEffect(5, "five")))
say("no name=" .. tostring(lGFX_NewRenderEffect(RE_FrameFader, nil)))
say("duration=" .. lGFX_FaderREGetDuration("fade"))
lGFX_FaderRESetDuration("Fade", 0)
say("after 0=" .. lGFX_FaderREGetDuration("Fade"))
lGFX_FaderRESetDuration("Fade", 2.5)
say("after 2.5=" .. lGFX_FaderREGetDuration("Fade"))
lGFX_EnableRenderEffect("Fade", true)
say("enabled=" .. tostring(lGFX_IsRenderEffectEnabled("fade")))
say("overlay=" .. tostring(lGFX_NewRenderEffect(RE_FrameOverlay, "Over")))
say("overlay duration=" .. lGFX_FaderREGetDuration("Over"))
say("overlay shader=" .. tostring(lGFX_OverlayRESetShader("Over", "ShadowMap")))
say("overlay layer=" .. tostring(lGFX_OverlayREEnableTextureLayer("Over", 3, TK_Texture2D,
                                                                   "font_editor.tga", "Base")))
say("fader shader=" .. tostring(lGFX_OverlayRESetShader("Fade", "ShadowMap")))
say("missing shader=" .. tostring(lGFX_OverlayRESetShader("Over", "NoSuchShader")))
say("unknown=" .. lGFX_FaderREGetDuration("nothing") .. " " ..
    tostring(lGFX_IsRenderEffectEnabled("nothing")))
lGFX_ReleaseRenderEffect("FADE")
say("released=" .. lGFX_FaderREGetDuration("Fade"))
say("again=" .. tostring(lGFX_NewRenderEffect(RE_SceneFader, "fade")))
)";
} // namespace

TEST(RenderEffectsRunTest, EditorMakesEverythingAndTheScriptDrivesTheEffects)
{
    RunTree tree;
    tree.Write("scripts/effects.lua", kScript);
    // The script runs once start-up is over, when shader scripts can be run.
    RunResult r =
        tree.Run({"-set",       "vid_fullscreen", "0",     "-set", "engine",  "editor",  "-wait",
                  "execscript", "effects.lua",    "-wait", "set",  "vid_res", "800x600", "-wait",
                  "wait",       "vid_restart",    "-wait", "wait", "wait",    "exit"});
    std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(r.status, 0) << r.err << log;
    for (const char* line : {"loading shader: ShadowVolume.sha\n",
                             "loading shader: ShadowMap.sha\n",
                             "loading shader: FogOfWar.sha\n",
                             "Script: rtsize after 300=512\n",
                             "Script: rtsize after 256=256\n",
                             "Script: fader=true\n",
                             "Script: other case=false\n",
                             "Script: kind 5=false\n",
                             "Script: no name=false\n",
                             "Script: duration=1\n",
                             "Script: after 0=1\n",
                             "Script: after 2.5=2.5\n",
                             "Script: enabled=true\n",
                             "Script: overlay=true\n",
                             "Script: overlay duration=-1\n",
                             "Script: overlay shader=true\n",
                             "Script: overlay layer=true\n",
                             "Script: fader shader=false\n",
                             "Script: missing shader=false\n",
                             "Shader 'NoSuchShader' not found\n",
                             "Script: unknown=-1 false\n",
                             "Script: released=-1\n",
                             "Script: again=true\n"})
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
    // None of the start-up shaders failed.
    for (const char* shader : {"'ShadowVolume'", "'ShadowMap'", "'FogOfWar'"})
        for (const char* failure :
             {"Shader %s not found", "Renderer not supported by %s", "Error while creating %s"})
        {
            char text[128];
            std::snprintf(text, sizeof(text), failure, shader);
            EXPECT_FALSE(Contains(log, text)) << text;
        }
    // The restart made a second window.
    size_t first = log.find("video mode set to");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("video mode set to", first + 1), std::string::npos) << log;
}
