// links: tnh_editor
// Arbitrary bytes as a .map file of mapsdir in the editor: loaded into the editor world,
// and merged into a new map. There is no GL context (see FuzzRenderer.h) and no script
// host. A load or a merge either fails with its message, leaving no map (load) or the
// open map's objects as they were (merge), or succeeds; a map the editor holds then
// saves, and the saved map loads again unless it holds entities (the game's scripts
// make those as a map loads). Closing the map gives back every buffer and query.
#include "FuzzRenderer.h"

#include "../support/CaptureConsole.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/FileManager.h"
#include "common/Params.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "gfx/VertexPool.h"
#include "world/FogSkyFamilies.h"
#include "world/WorldRenderable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The device's pool managers come with its Init, which needs a window; this reaches them.
class RenderDeviceTest
{
public:
    static bool MakePools(CRenderDevice& device) { return device.CreateVertexPoolManagers(); }
};

namespace
{
struct Systems
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CaptureConsole console;
    CFileManager files;
    CResourceManager manager;
    fuzzrenderer::StandInFactory factory;
    CRenderDevice device;
    CEditor editor;
    std::string base;

    Systems()
    {
        fuzzrenderer::SilenceGL();
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        char pattern[] = "/tmp/tnh-fuzz-editormap-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            std::abort();
        base = made;
        if (mkdir((base + "/bin").c_str(), 0700) != 0 || mkdir((base + "/maps").c_str(), 0700) != 0)
            std::abort();
        g_FileManager = &files;
        std::string program = base + "/bin/tnh";
        for (char& c : program)
            if (c == '/')
                c = '\\';
        if (!files.Init(program.c_str()))
            std::abort();
        g_ResourceManager = &manager;
        manager.SetFactory(RES_TEXTURES, &factory);
        manager.SetFactory(RES_TEXTURE_ANIMS, &factory);
        g_RenderDevice = &device;
        if (!RenderDeviceTest::MakePools(device))
            std::abort();
        // Fogs and skies without their materials: the renderables' own fuzzers read those.
        InstallFogSkyFamilies();
        for (int family : {FAMILY_SKY, FAMILY_VOLFOG})
        {
            RenderableFamily table = CWorldRenderable::GetFamily(family);
            table.prepare = [](CWorldObject*, int) { return true; };
            CWorldRenderable::SetFamily(family, table);
        }
        if (!editor.Init())
            std::abort();
        // The folder goes when the program ends.
        static std::string folder = base;
        std::atexit([] { std::filesystem::remove_all(folder); });
    }

    bool Empty()
    {
        for (int kind = 0; kind < VP_KIND_COUNT; ++kind)
            if (!device.GetVertexPoolManager(kind)->GetPools().IsEmpty())
                return false;
        return device.GetIndexBuffers().IsEmpty() && device.GetOcclusionQueryCount() == 0;
    }

    bool Logged(const char* text) const { return console.text.find(text) != std::string::npos; }
};

// What a merge may move.
struct Counts
{
    int meshes, lights, systems, entities;
    bool operator==(const Counts& o) const
    {
        return meshes == o.meshes && lights == o.lights && systems == o.systems &&
               entities == o.entities;
    }
};

Counts CountsOf(const CWorldEditor* world)
{
    return {world->staticMeshes.GetCount(), world->lights.GetCount(),
            world->particleSystems.GetCount(), world->GetEntityCount()};
}

// Shows what the editor said before the fault.
[[noreturn]] void Fail(const Systems& s, const char* what)
{
    std::fprintf(stderr, "%s\n%s", what, s.console.text.c_str());
    std::abort();
}

// The map the editor holds saves; saved without entities, it loads again (a load makes
// entities through the game's scripts, which this host has not).
void SaveAndLoadAgain(Systems& s)
{
    const bool entities = s.editor.GetMapWorld()->GetEntityCount() > 0;
    if (!s.editor.SaveMap(nullptr, "out"))
        Fail(s, "the map held did not save");
    if (!entities && !s.editor.LoadMap(nullptr, "out.map", false))
        Fail(s, "the saved map did not load");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Systems* systems = new Systems;
    Systems& s = *systems;
    if (size > (1u << 20))
        return 0;
    const std::string in = s.base + "/maps/in.map";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
        std::abort();

    s.console.text.clear();
    if (s.editor.LoadMap(nullptr, "in.map", false))
        SaveAndLoadAgain(s);
    else if (s.editor.IsMapOpen())
        Fail(s, "a failed load left a map");
    else if (!s.Logged("Failed to load map header\n") && !s.Logged("Failed to load world data\n"))
        Fail(s, "a failed load said nothing");
    s.editor.CloseMap();
    if (!s.Empty())
        Fail(s, "buffers outlived the map");

    if (!s.editor.NewMap())
        Fail(s, "no new map");
    s.console.text.clear();
    const Counts before = CountsOf(s.editor.GetMapWorld());
    Params params;
    params.SetLine("merge in");
    params.Tokenize(" ");
    s.editor.CmdMerge(&params);
    if (s.Logged("Failed to load map header\n") || s.Logged("Failed to load world data\n"))
    {
        if (!(CountsOf(s.editor.GetMapWorld()) == before))
            Fail(s, "a failed merge moved objects");
    }
    SaveAndLoadAgain(s);
    s.editor.CloseMap();
    if (!s.Empty())
        Fail(s, "buffers outlived the merged map");
    std::remove(in.c_str());
    std::remove((s.base + "/maps/out.map").c_str());
    return 0;
}
