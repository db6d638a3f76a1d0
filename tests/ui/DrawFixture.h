// The UI drawing tests' fixture: a render device with a 640 x 480 window on Xvfb, the
// resource manager over a temporary texture folder with a solid white font, a box texture
// whose nine pieces tell where they came from and a plain green one, and the UI manager
// on top; pixels are read back with glReadPixels.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/ResourceManager.h"
#include "gfx/RenderDevice.h"
#include "ui/UIManager.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>

using Rgba = std::array<uint8_t, 4>;

// An uncompressed 32-bit TGA stored bottom row first, as the format has it by default;
// pixel(x, y) with y from the top.
inline std::string Tga(int width, int height, const std::function<Rgba(int, int)>& pixel)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = char(width & 0xFF);
    out[13] = char(width >> 8);
    out[14] = char(height & 0xFF);
    out[15] = char(height >> 8);
    out[16] = 32;
    out[17] = 0x08;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
        {
            Rgba c = pixel(x, y);
            out += char(c[2]);
            out += char(c[1]);
            out += char(c[0]);
            out += char(c[3]);
        }
    return out;
}

inline const Rgba kRed = {255, 0, 0, 255}, kMagenta = {255, 0, 255, 255},
                  kYellow = {255, 255, 0, 255}, kCyan = {0, 255, 255, 255},
                  kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
                  kWhite = {255, 255, 255, 255}, kBlack = {0, 0, 0, 255};

// A 64 x 64 box texture whose nine pieces tell where they came from: top-left red,
// top-right magenta, the top edge yellow, the bottom edge cyan, other edges and the
// bottom corners green, the centre blue.
inline Rgba BoxPixel(int x, int y)
{
    const int col = x < 8 ? 0 : x < 56 ? 1 : 2;
    const int row = y < 8 ? 0 : y < 56 ? 1 : 2;
    if (row == 0)
        return col == 0 ? kRed : col == 2 ? kMagenta : kYellow;
    if (row == 2)
        return col == 1 ? kCyan : kGreen;
    return col == 1 ? kBlue : kGreen;
}

class UIDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("textures");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        g_EngineTimer = &timer;
        g_ResourceManager = &manager;
        Set("engine", "editor");
        Set("vid_fullscreen", "0");
        Set("vid_res", "640x480");
        Set("img_compress", "0");
        Set("gl_texturefilter", "Trilinear");
        // The device's font and the UI's come from the same file at other cell sizes.
        Write("font_editor.tga", Tga(256, 256, [](int, int) { return kWhite; }));
        ASSERT_TRUE(device.Init()) << console.text;
        deviceUp = true;
        g_RenderDevice = &device;
        Write("box.tga", Tga(64, 64, BoxPixel));
        Write("plain.tga", Tga(8, 8, [](int, int) { return kGreen; }));
        g_UIManager = &ui;
        ASSERT_TRUE(ui.Init());
        uiUp = true;
        ui.SetResolution(640, 480);
    }
    void TearDown() override
    {
        if (uiUp)
            ui.Shutdown();
        g_UIManager = nullptr;
        if (deviceUp)
            device.Shutdown();
        manager.DeleteAll();
        g_RenderDevice = nullptr;
        g_ResourceManager = nullptr;
        g_EngineTimer = nullptr;
        g_FileManager = nullptr;
    }
    void Set(const char* name, const char* value)
    {
        core.varSystem.CreateVar(name, value, 0, nullptr);
        core.varSystem.SetVar(name, value);
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        dir.WriteFile("textures/" + name, bytes);
    }
    // A black screen in 2D mode.
    void Clear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        device.Begin2D();
    }
    // The pixel at (x, y) from the top-left corner of the window.
    Rgba Pixel(int x, int y)
    {
        glFinish();
        Rgba c = {};
        glReadPixels(x, device.GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c.data());
        c[3] = 255;
        return c;
    }
    // The filled span of a row or column through the point: first and last lit pixel.
    std::pair<int, int> Span(bool horizontal, int at, int from, int to)
    {
        int first = -1, last = -1;
        for (int i = from; i <= to; ++i)
        {
            Rgba c = horizontal ? Pixel(i, at) : Pixel(at, i);
            if (c != kBlack)
            {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        return {first, last};
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    CResourceManager manager;
    CRenderDevice device;
    CUIManager ui;
    bool deviceUp = false;
    bool uiUp = false;
};

inline std::string Name(const Rgba& c)
{
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}
