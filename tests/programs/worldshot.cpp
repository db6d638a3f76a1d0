// worldshot <base dir> <map> <eye x y z> <target x y z> [-set <variable> <value>]...
//           [-playfx]
// Draws a map as the game's frame does and keeps the last frame: starts the engine's
// common systems, the resource manager and the render device in the base directory (its
// bin folder holds the program, as in the run tree), installs the frame renderer, applies
// the pairs, loads the map from the maps folder into a renderable world, points the
// world's camera from the eye at the target and draws five frames on a viewport of the
// whole window cleared to black (no user interface); with -playfx every FX system of the
// map is played before the first frame. The last frame is saved as the
// "screenshot" command saves it, then each frame counter is printed as "<label> <value>".
// Exits 0, or 1 after the engine's message. A test tool; it needs a display.
#include "bindings/Packages.h"
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/OutputDevice.h"
#include "common/ResourceManager.h"
#include "common/Subsystem.h"
#include "common/VarSystem.h"
#include "common/Camera.h"
#include "gfx/RenderDevice.h"
#include "gfx/Viewport.h"
#include "misc/ModelResource.h"
#include "misc/ObjectResource.h"
#include "script/ScriptSubsystem.h"
#include "world/FrameRenderer.h"
#include "world/MapHandler.h"
#include "world/RenderableFamilies.h"
#include "fx/FXFamily.h"
#include "fx/FXSystem.h"
#include "fx/ParticleFamily.h"
#include "world/WorldRenderable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
class StdoutConsole : public CConsole
{
public:
    bool Init() override { return true; }
    void Shutdown() override {}
    void Tick(float) override {}
    void Clear() override {}
    void WriteLine(const char* line) override { std::fputs(line, stdout); }
};

class ShotMapHandler : public CMapHandler
{
public:
    CWorld* CreateWorld() override { return new (std::nothrow) CWorldRenderable; }
};

// A system path in the engine's form, which uses \ as its separator.
std::string EngineForm(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

bool ParseVector(char** argv, vector3& out)
{
    char* end = nullptr;
    float v[3];
    for (int i = 0; i < 3; ++i)
    {
        v[i] = std::strtof(argv[i], &end);
        if (!end || *end)
            return false;
    }
    out = vector3(v[0], v[1], v[2]);
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: worldshot <base dir> <map> <eye x y z> <target x y z> "
                         "[-set <variable> <value>]... [-playfx]\n");
    return 1;
}

// The frames worldshot draws are numbered from 1, so that the world's objects, which
// update once per frame number, update in each of them.
int s_shotFrame = 0;
int ShotFrame()
{
    return s_shotFrame;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 9)
        return Usage();
    vector3 eye, target;
    if (!ParseVector(argv + 3, eye) || !ParseVector(argv + 6, target))
        return Usage();
    std::vector<std::pair<std::string, std::string>> pairs;
    bool playFX = false;
    for (int i = 9; i < argc;)
    {
        if (std::strcmp(argv[i], "-playfx") == 0)
        {
            playFX = true;
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "-set") != 0 || i + 2 >= argc)
            return Usage();
        pairs.emplace_back(argv[i + 1], argv[i + 2]);
        i += 3;
    }

    StdoutConsole console;
    g_Console = &console;
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CEngineTimer timer;
    CFileManager files;
    CResourceManager resources;
    g_CmdSystem = &cmdSystem;
    g_VarSystem = &varSystem;
    g_CmdBuffer = &cmdBuffer;
    g_EngineTimer = &timer;
    g_FileManager = &files;
    g_ResourceManager = &resources;
    cmdSystem.RegisterSystemCommands();
    varSystem.RegisterSystemCommands();
    int status = 1;
    if (!files.Init(EngineForm(std::string(argv[1]) + "/bin/tnh").c_str()))
        std::fprintf(stdout, "worldshot: no data tree at %s\n", argv[1]);
    else
    {
        // The window and the pairs are set before the device makes its variables, as a
        // configuration file would set them.
        varSystem.CreateVar("engine", "game", 0, nullptr);
        std::vector<std::pair<std::string, std::string>> settings = {{"vid_fullscreen", "0"},
                                                                     {"vid_res", "640x480"}};
        settings.insert(settings.end(), pairs.begin(), pairs.end());
        for (const auto& [name, value] : settings)
        {
            varSystem.CreateVar(name.c_str(), value.c_str(), 0, nullptr);
            varSystem.SetVar(name.c_str(), value.c_str());
        }
        resources.Init();
        InstallModelResourceFactories(&resources);
        InstallObjectResourceFactory(&resources);
        InstallRenderableFamilies();
        InstallParticleSystemFamily();
        InstallFXSystemFamily();
        CScriptSubsystem script;
        CRenderDevice device;
        g_RenderDevice = &device;
        CWorldFrameRenderer renderer;
        if (!device.Init())
            std::fprintf(stdout, "worldshot: the render device did not start\n");
        else
        {
            InstallFrameRenderer(&device, &renderer);
            // The pairs again, for the variables the device owns now.
            for (const auto& [name, value] : pairs)
                varSystem.SetVar(name.c_str(), value.c_str());
            // The shader scripts through the start-up script's "CreateShader", then the
            // device's post-initialisation: the shadow shaders and their render textures.
            ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
            openers[SCRIPT_PACKAGE_CORE] = OpenCorePackage;
            openers[SCRIPT_PACKAGE_GFX] = OpenGFXPackage;
            CScriptSubsystem::SetPackageOpeners(openers);
            CScriptSubsystem::debugAttachWaitMs = 0;
            g_ScriptSubsystem = &script;
            if (!script.Init() || !script.InitVM("game") ||
                !script.ExecScript(files.sysdir->value, "tnh.glm") || !device.PostInit())
                std::fprintf(stdout, "worldshot: no shader scripts; drawing without them\n");
            ShotMapHandler handler;
            handler.Init();
            std::string name = argv[2];
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".map") == 0)
                name.resize(name.size() - 4);
            if (!handler.LoadMap(nullptr, name.c_str(), false) || !handler.GetWorld())
                std::fprintf(stdout, "worldshot: could not load map '%s'\n", argv[2]);
            else
            {
                CWorld* world = handler.GetWorld();
                if (auto* drawn = dynamic_cast<CWorldRenderable*>(world); drawn && playFX)
                    for (CNode* n = drawn->fxSystems.GetHead(); n; n = n->GetNext())
                        static_cast<CFXSystemObject*>(n)->Play();
                CCamera camera("worldshot");
                camera.SetPosition(eye);
                camera.SetDirection(target - eye);
                camera.aspect = float(device.GetWidth()) / float(device.GetHeight());
                camera.UpdateProjection();
                world->activeCamera = &camera;
                CViewport viewport;
                viewport.Set(0.0f, 0.0f, 1.0f, 1.0f);
                viewport.UpdatePixelRect(device.GetWidth(), device.GetHeight());
                device.SetViewport(&viewport);
                constexpr int FRAMES = 5;
                constexpr float STEP = 1.0f / 30.0f;
                bool saved = false;
                SetFrameCountSource(ShotFrame);
                for (int frame = 0; frame < FRAMES; ++frame)
                {
                    s_shotFrame = frame + 1;
                    world->Tick(STEP);
                    device.Tick(STEP);
                    if (!device.BeginFrame(0))
                        continue;
                    device.RenderWorld(world);
                    device.QueryOcclusionTestResults();
                    if (frame == FRAMES - 1)
                        saved = device.TakeScreenshot();
                    device.EndFrame();
                }
                SetFrameCountSource(nullptr);
                for (int c = 0; c < FRAME_COUNTER_COUNT; ++c)
                    std::fprintf(stdout, "%s %d\n", g_FrameCounterLabels[c],
                                 device.GetCounters().Get(FrameCounter(c)));
                std::fflush(stdout);
                world->activeCamera = nullptr;
                device.SetViewport(nullptr);
                status = saved ? 0 : 1;
                if (!saved)
                    std::fprintf(stdout, "worldshot: the frame was not saved\n");
            }
            handler.DestroyWorld();
            handler.Shutdown();
            InstallFrameRenderer(&device, nullptr);
            resources.UnloadAll();
            device.Shutdown();
            script.Shutdown();
            g_ScriptSubsystem = nullptr;
        }
        g_RenderDevice = nullptr;
        RemoveRenderableFamilies();
        resources.Shutdown();
    }
    g_ResourceManager = nullptr;
    g_FileManager = nullptr;
    g_EngineTimer = nullptr;
    cmdSystem.RemoveAll();
    varSystem.RemoveAll();
    g_CmdSystem = nullptr;
    g_VarSystem = nullptr;
    g_CmdBuffer = nullptr;
    g_Console = nullptr;
    return status;
}
