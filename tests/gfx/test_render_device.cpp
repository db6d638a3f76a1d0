// The device on a live window: start-up, renderer detection on this machine's GL,
// video modes and their fallbacks, vid_restart.
#include "DeviceFixture.h"

#include "gfx/GLExtensions.h"

#include <SDL/SDL.h>

namespace
{
// The first size SDL lists for full screen (under Xvfb the screen's own size).
bool FirstListedMode(int* width, int* height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
        return false;
    SDL_Rect** modes = SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_HWSURFACE);
    if (!modes || modes == reinterpret_cast<SDL_Rect**>(-1) || !modes[0])
        return false;
    *width = modes[0]->w;
    *height = modes[0]->h;
    return true;
}

// Clears the window to a colour and reads one pixel back: the context draws.
bool ContextDraws(float r, float g, float b)
{
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0] == (unsigned char)(r * 255) && pixel[1] == (unsigned char)(g * 255) &&
           pixel[2] == (unsigned char)(b * 255) && glGetError() == GL_NO_ERROR;
}

class RenderDeviceLiveTest : public DeviceFixture
{
};
} // namespace

TEST_F(RenderDeviceLiveTest, OpensItsWindowAndFindsTheRenderer)
{
    char* caption = nullptr;
    SDL_WM_GetCaption(&caption, nullptr);
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption, "Tarnholm : Vethric Voru");
    SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 640);
    EXPECT_EQ(screen->h, 480);
    EXPECT_EQ(device.GetWidth(), 640);
    EXPECT_FALSE(device.IsInitializing());

    // Mesa's renderer is classed R300, with fragment programs.
    EXPECT_EQ(device.GetRendererClass(), RENDERER_R300);
    EXPECT_TRUE(device.IsFragmentProgramClass());
    EXPECT_EQ(Value("renderer"), "R300");
    EXPECT_TRUE(LogHas("RenderDevice: R300 renderer found")) << console.text;
    EXPECT_TRUE(LogHas("GL_VENDOR: "));
    EXPECT_TRUE(g_HasMultitexture && g_GL.ActiveTextureARB && g_GL.ClientActiveTextureARB);
    // The first run takes the hardware's limits.
    EXPECT_EQ(std::stof(Value("gl_anisotropy")), g_MaxAnisotropy);
    EXPECT_GE(std::stoi(Value("gl_maxfsaa")), 0);
    EXPECT_EQ(device.GetTextureUnitCount(),
              CRenderDevice::ManagedTextureUnits(g_MaxTextureUnits, g_MaxTextureImageUnits));
    EXPECT_LE(device.GetTextureUnitCount(), MAX_TEXTURE_UNITS);
    EXPECT_TRUE(ContextDraws(0.0f, 1.0f, 0.0f));
    // The commands and the unlisted first size.
    EXPECT_NE(core.cmdSystem.FindCommand("vid_restart"), nullptr);
    EXPECT_NE(core.cmdSystem.FindCommand("screenshot"), nullptr);
    EXPECT_TRUE(LogHas("Video mode: \"640x480\" not supported")) << console.text;
}

TEST_F(RenderDeviceLiveTest, ModeChangeKeepsTheDeviceUsable)
{
    int width = 0, height = 0;
    ASSERT_TRUE(FirstListedMode(&width, &height));
    OcclusionQuery* query = device.CreateOcclusionQuery();
    ASSERT_NE(query, nullptr);
    EXPECT_NE(query->query, 0u);

    Run("set vid_res " + std::to_string(width) + "X" + std::to_string(height));
    Run("vid_restart");
    EXPECT_EQ(device.GetWidth(), width);
    EXPECT_EQ(device.GetHeight(), height);
    EXPECT_EQ(SDL_GetVideoSurface()->w, width);
    // Lower-cased in place, and every listener of the size ran inside vid_restart.
    EXPECT_EQ(Value("vid_res"), std::to_string(width) + "x" + std::to_string(height));
    EXPECT_EQ(queued.lines, std::vector<std::string>{"vidreschanged"});
    // The state cache starts again from the new context, and queries got new objects.
    EXPECT_FALSE(device.GetRenderState()->blendEnabled);
    EXPECT_NE(query->query, 0u);
    EXPECT_TRUE(ContextDraws(1.0f, 0.0f, 0.0f));

    // Back to a window of another depth.
    Run("set vid_bitdepth 16");
    Run("vid_restart");
    EXPECT_TRUE(ContextDraws(0.0f, 0.0f, 1.0f));
    device.ReleaseOcclusionQuery(query);
    EXPECT_EQ(device.GetOcclusionQueryCount(), 0u);
}

TEST_F(RenderDeviceLiveTest, BadVideoModesFallBack)
{
    const struct
    {
        const char* mode;
        const char* message;
    } cases[] = {
        {"800-600", "Invalid video mode: \"800-600\""},
        {"333x222", "Video mode: \"333x222\" not supported"},
    };
    for (const auto& c : cases)
    {
        log.lines.clear();
        queued.lines.clear();
        Run(std::string("set vid_res ") + c.mode);
        Run("vid_restart");
        EXPECT_TRUE(LogHas(c.message)) << c.mode;
        EXPECT_EQ(Value("vid_res"), "640x480") << c.mode;
        EXPECT_EQ(device.GetWidth(), 640);
        EXPECT_TRUE(ContextDraws(1.0f, 1.0f, 0.0f)) << c.mode;
    }
    // A depth outside 0, 16 and 32 becomes the desktop's.
    Run("set vid_bitdepth 24");
    Run("vid_restart");
    EXPECT_EQ(Value("vid_bitdepth"), "0");
    EXPECT_TRUE(LogHas("...using default display depth of"));
    EXPECT_TRUE(ContextDraws(0.0f, 1.0f, 1.0f));
}

TEST_F(RenderDeviceLiveTest, RestartWithoutAChangeMakesNoWindow)
{
    log.lines.clear();
    Run("vid_restart");
    // A new sample count alone waits for the next start.
    core.varSystem.ForceSetVar("gl_maxfsaa", "4");
    core.varSystem.SetVar("gl_fsaa", "2");
    Run("vid_restart");
    EXPECT_FALSE(LogHas("Initializing OpenGL render device"));
    EXPECT_TRUE(queued.lines.empty());
    EXPECT_EQ(Value("gl_fsaa"), "2");
}

TEST_F(RenderDeviceLiveTest, SwapIntervalIsAppliedAtTheNextTick)
{
    Run("set gl_swapinterval 1");
    EXPECT_TRUE(device.GetVar(RV_GL_SWAPINTERVAL)->modified);
    device.Tick(0.01f);
    // Mesa under Xvfb offers a swap control; the change is then taken.
    EXPECT_EQ(device.GetVar(RV_GL_SWAPINTERVAL)->modified, !g_HasSwapControl);
}

TEST_F(RenderDeviceLiveTest, ShutdownRemovesTheCommands)
{
    device.Shutdown();
    initialised = false;
    EXPECT_EQ(core.cmdSystem.FindCommand("vid_restart"), nullptr);
    EXPECT_EQ(core.cmdSystem.FindCommand("screenshot"), nullptr);
    // A device made again (an engine-kind switch) makes its window again.
    log.lines.clear();
    CRenderDevice again;
    ASSERT_TRUE(again.Init());
    EXPECT_TRUE(LogHas("...video mode set to: 640x480"));
    again.Shutdown();
}

namespace
{
class FullScreenTest : public DeviceFixture
{
protected:
    void Configure() override
    {
        int width = 0, height = 0;
        ASSERT_TRUE(FirstListedMode(&width, &height));
        SetVar("vid_fullscreen", "1");
        SetVar("vid_res", (std::to_string(width) + "x" + std::to_string(height)).c_str());
        SetVar("gl_fsaa", "3");
    }
};
} // namespace

TEST_F(FullScreenTest, StartsFullScreenThroughTheSmallWindow)
{
    EXPECT_TRUE(LogHas("...initializing display to: 640x480x32."));
    EXPECT_TRUE(LogHas("...attempting fullscreen"));
    SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->flags & SDL_FULLSCREEN);
    EXPECT_EQ(screen->w, device.GetWidth());
    // gl_maxfsaa was 0 when the window was made, so no samples were asked for.
    EXPECT_EQ(Value("gl_fsaa"), "0");
    EXPECT_TRUE(ContextDraws(1.0f, 0.0f, 1.0f));
}

TEST(RenderDeviceStartTest, ADeviceThatNeverStartedTicksHarmlessly)
{
    // The engine ticks a kind's devices only once they started, but a device must not
    // depend on it: without its variables a tick has nothing to update.
    CRenderDevice device;
    device.Tick(0.1f);
    device.Tick(0.1f);
    EXPECT_FLOAT_EQ(device.GetTotalTime(), 0.2f);
}
