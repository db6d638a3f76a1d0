// maptool [-renderable <base dir> | -server <base dir>] <file.map> [<out.map>]: loads a
// map through a map handler, prints the engine's lines and the world's statistics on
// standard output and exits 0, or 1 when the load (or the save to <out.map>) failed. By
// default the world holds sectors only; with -renderable it is the renderable world, and
// the core, the resource manager and the render device are started first in the base
// directory (a window is opened, so a display, virtual or not, is needed); with -server
// it is the server's world with a physics system of its own, after the core is started
// in the base directory.
#include "SectorWorld.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/OutputDevice.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "gfx/RenderDevice.h"
#include "misc/ModelResource.h"
#include "physics/OdeSystem.h"
#include "server/SVWorld.h"
#include "server/ServerPools.h"
#include "world/RenderableFamilies.h"
#include "fx/FXFamily.h"
#include "fx/ParticleFamily.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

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

// A system path in the engine's form, which uses \ as its separator.
std::string EngineForm(const char* path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

// What the renderable world needs below it, started in a base directory and stopped in
// the reverse order.
class Systems
{
public:
    // The command and variable systems and the file manager only.
    bool StartCore(const std::string& baseDir)
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        varSystem.CreateVar("engine", "game", 0, nullptr);
        varSystem.CreateVar("vid_fullscreen", "0", 0, nullptr);
        varSystem.CreateVar("vid_res", "640x480", 0, nullptr);
        g_FileManager = &files;
        std::string program = baseDir;
        if (!program.empty() && program.back() != '\\')
            program += '\\';
        program += "bin\\tnh";
        return files.Init(program.c_str());
    }
    bool Start(const std::string& baseDir)
    {
        if (!StartCore(baseDir))
            return false;
        g_EngineTimer = &timer;
        g_ResourceManager = &manager;
        InstallModelResourceFactories(&manager);
        g_RenderDevice = &device;
        deviceStarted = device.Init();
        InstallRenderableFamilies();
        InstallParticleSystemFamily();
        InstallFXSystemFamily();
        return deviceStarted;
    }
    ~Systems()
    {
        // The device gives back its own resources before the manager deletes the rest.
        if (deviceStarted)
            device.Shutdown();
        manager.DeleteAll();
        RemoveModelResourceFactories(&manager);
        RemoveRenderableFamilies();
        g_RenderDevice = nullptr;
        g_ResourceManager = nullptr;
        g_EngineTimer = nullptr;
        g_FileManager = nullptr;
        cmdBuffer.Clear();
        cmdSystem.RemoveAll();
        varSystem.RemoveAll();
        g_CmdBuffer = nullptr;
        g_VarSystem = nullptr;
        g_CmdSystem = nullptr;
    }

private:
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CFileManager files;
    CEngineTimer timer;
    CResourceManager manager;
    CRenderDevice device;
    bool deviceStarted = false;
};

// The server's world over a physics system of its own, with the server's pool classes.
class ServerMapHandler : public CMapHandler
{
public:
    ServerMapHandler() { InstallServerPoolFactories(objectPools); }
    ~ServerMapHandler() override
    {
        CloseMap();
        physics.Shutdown();
    }
    bool Start() { return physics.Init(); }
    CWorld* CreateWorld() override { return new (std::nothrow) CSVWorld(&physics); }

private:
    OdeSystem physics;
};

int Run(CMapHandler& handler, const char* in, const char* out)
{
    std::string path = EngineForm(in);
    std::string folder;
    std::string name = path;
    size_t slash = path.rfind('\\');
    if (slash != std::string::npos)
    {
        folder = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
    int status = 0;
    if (!handler.LoadMap(folder.c_str(), name.c_str(), false))
        status = 1;
    else
    {
        handler.GetWorld()->PrintStats();
        if (out && !handler.SaveMap(EngineForm(out).c_str()))
            status = 1;
    }
    handler.CloseMap();
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    const bool renderable = argc >= 2 && std::strcmp(argv[1], "-renderable") == 0;
    const bool server = argc >= 2 && std::strcmp(argv[1], "-server") == 0;
    const int first = renderable || server ? 3 : 1;
    if (argc < first + 1 || argc > first + 2)
    {
        std::fprintf(stderr, "usage: maptool [-renderable <base dir> | -server <base dir>] "
                             "<file.map> [<out.map>]\n");
        return 1;
    }
    StdoutConsole console;
    g_Console = &console;
    const char* out = argc == first + 2 ? argv[first + 1] : nullptr;
    int status = 0;
    if (renderable)
    {
        auto systems = std::make_unique<Systems>();
        if (!systems->Start(EngineForm(argv[2])))
        {
            std::fprintf(stderr, "maptool: the render device did not start\n");
            status = 1;
        }
        else
        {
            RenderableMapHandler handler;
            status = Run(handler, argv[first], out);
        }
    }
    else if (server)
    {
        auto systems = std::make_unique<Systems>();
        auto handler = std::make_unique<ServerMapHandler>();
        if (!systems->StartCore(EngineForm(argv[2])) || !handler->Start())
        {
            std::fprintf(stderr, "maptool: the core or the physics did not start\n");
            status = 1;
        }
        else
            status = Run(*handler, argv[first], out);
    }
    else
    {
        SectorMapHandler handler;
        status = Run(handler, argv[first], out);
    }
    std::fflush(stdout);
    g_Console = nullptr;
    return status;
}
