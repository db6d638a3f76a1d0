#include "DeviceFixture.h"

#include "gfx/GLExtensions.h"

#include <SDL/SDL.h>
#include <algorithm>

std::vector<std::string> GLRecorder::calls;
GLDispatch GLRecorder::saved;

GLRecorder::GLRecorder()
{
    saved = g_GL;
    calls.clear();
#define TNH_RECORD_CORE(name, function)                                                            \
    g_GL.name = [](auto... a)                                                                      \
    {                                                                                              \
        Record(#name, a...);                                                                       \
        return saved.name(a...);                                                                   \
    };
#define TNH_RECORD_EXT(type, name)                                                                 \
    if (saved.name)                                                                                \
        g_GL.name = [](auto... a)                                                                  \
        {                                                                                          \
            Record(#name, a...);                                                                   \
            return saved.name(a...);                                                               \
        };
    TNH_GL_CORE(TNH_RECORD_CORE)
    TNH_GL_EXTENSIONS(TNH_RECORD_EXT)
#undef TNH_RECORD_CORE
#undef TNH_RECORD_EXT
}

namespace
{
const char* const kQueuedCommands[] = {
    "genlods",
    "releaselods",
    "shadowsflagchanged",
    "shadowmapsizechanged",
    "lightingdetailchanged",
    "lightmappingchanged",
    "downsizeimgchanged",
    "compressimgchanged",
    "vidreschanged",
};
} // namespace

void DeviceFixture::SetUp()
{
    console.text.clear();
    log.lines.clear();
    dir.MakeDir("bin");
    dir.MakeDir("system");
    g_FileManager = &files;
    ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
    g_EngineTimer = &timer;
    for (const char* name : kQueuedCommands)
        core.cmdSystem.AddCommand(name, 0, &queued);
    core.varSystem.CreateVar("engine", "game", 0, nullptr);
    core.varSystem.CreateVar("firstrun", "1", CVAR_ARCHIVE, nullptr);
    // A small window, not full screen; 640x480 is no listed mode under Xvfb, so the
    // device keeps its first size.
    SetVar("vid_fullscreen", "0");
    SetVar("vid_res", "640x480");
    Configure();
    ResetCapabilities();
    initialised = device.Init();
    ASSERT_TRUE(initialised) << console.text
                             << [this]
    {
        std::string all;
        for (const std::string& line : log.lines)
            all += line;
        return all;
    }();
    queued.lines.clear();
}

void DeviceFixture::TearDown()
{
    if (initialised)
    {
        // The next test's device takes over this GL context as if from a new window:
        // no texture, generation or texture matrix on any unit, the modulating
        // environment, no shader.
        for (int unit = device.GetTextureUnitCount() - 1; unit >= 0; --unit)
        {
            device.SetActiveTextureUnit(unit);
            device.BindTexture(nullptr);
            device.SetTexGenMode(0);
            device.SetTextureMatrix(nullptr);
            device.SetTextureEnvMode(TEXENV_MODULATE);
        }
        device.BindShader(nullptr);
        device.Shutdown();
    }
    g_FileManager = nullptr;
    g_EngineTimer = nullptr;
}

bool DeviceFixture::LogHas(const std::string& text) const
{
    return std::any_of(log.lines.begin(), log.lines.end(),
                       [&](const std::string& line)
                       { return line.find(text) != std::string::npos; });
}
