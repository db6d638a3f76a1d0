// The set-up the UI benchmarks share: the engine's common systems, a file manager over a
// private folder holding a white font texture (and, when asked, a border-box texture), a
// resource manager, a render device on a real window and a UI manager at a chosen UI
// resolution. Made once per program (a function-local static) and torn down at exit.
#pragma once

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"
#include "ui/UIManager.h"

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace uibench
{
// An uncompressed 32-bit TGA of one colour.
inline std::string Tga(int size, unsigned char r, unsigned char g, unsigned char b)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = char(size & 0xFF);
    out[13] = char(size >> 8);
    out[14] = char(size & 0xFF);
    out[15] = char(size >> 8);
    out[16] = 32;
    out[17] = 0x08;
    for (int i = 0; i < size * size; ++i)
        out += std::string{char(b), char(g), char(r), char(200)};
    return out;
}

struct RigOptions
{
    int width = 640;
    int height = 480;
    // A "box.tga" as the UI's border-box texture.
    bool borderBox = false;
    // Mesa's software rasteriser allocates and frees its scene memory every frame; left
    // to its defaults, glibc hands that memory back to the system each time, and a side's
    // timing then depends on where the heap's top happens to lie. Both sides of a
    // benchmark asking for this run with the heap kept.
    bool keepHeap = false;
};

struct Rig
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CFileManager files;
    CEngineTimer timer;
    CResourceManager manager;
    CRenderDevice device;
    CUIManager ui;
    std::string folder;
    bool ready = false;
    bool deviceUp = false;

    explicit Rig(const RigOptions& options)
    {
        if (options.keepHeap)
        {
            mallopt(M_TRIM_THRESHOLD, 256 << 20);
            mallopt(M_MMAP_THRESHOLD, 256 << 20);
        }
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        cmdSystem.RegisterSystemCommands();
        varSystem.RegisterSystemCommands();
        char pattern[] = "/tmp/tnh-bench-XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/bin");
        std::filesystem::create_directories(folder + "/textures");
        std::ofstream(folder + "/textures/font_game.tga", std::ios::binary)
            << Tga(256, 255, 255, 255);
        if (options.borderBox)
            std::ofstream(folder + "/textures/box.tga", std::ios::binary) << Tga(64, 90, 120, 200);
        g_FileManager = &files;
        std::string program = folder + "/bin/tnh";
        for (char& c : program)
            if (c == '/')
                c = '\\';
        if (!files.Init(program.c_str()))
            return;
        g_EngineTimer = &timer;
        g_ResourceManager = &manager;
        for (auto [name, value] : {std::pair{"engine", "game"},
                                   {"vid_fullscreen", "0"},
                                   {"vid_res", "640x480"},
                                   {"img_compress", "0"},
                                   {"gl_texturefilter", "Trilinear"}})
        {
            varSystem.CreateVar(name, value, 0, nullptr);
            varSystem.SetVar(name, value);
        }
        ResetCapabilities();
        deviceUp = device.Init();
        if (!deviceUp)
            return;
        g_RenderDevice = &device;
        g_UIManager = &ui;
        ready = ui.Init() && (!options.borderBox || ui.SetBorderBoxTexture("box.tga"));
        ui.SetResolution(options.width, options.height);
    }
    ~Rig()
    {
        ui.Shutdown();
        g_UIManager = nullptr;
        if (deviceUp)
            device.Shutdown();
        manager.DeleteAll();
        g_RenderDevice = nullptr;
        g_ResourceManager = nullptr;
        g_FileManager = nullptr;
        g_EngineTimer = nullptr;
        cmdBuffer.Clear();
        cmdSystem.RemoveAll();
        varSystem.RemoveAll();
        g_CmdSystem = nullptr;
        g_VarSystem = nullptr;
        g_CmdBuffer = nullptr;
        std::filesystem::remove_all(folder);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
};
} // namespace uibench
