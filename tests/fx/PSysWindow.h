// A render device on a real window (Xvfb) for the particle drawing tests: an orthographic
// view of 20 by 20 units onto the 640 by 480 back buffer (x right, y up, the camera
// looking down -z), a white texture the tests put on a system's layer 0, and pixel
// read-back.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "fx/ParticleSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"
#include "gfx/Texture.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <list>
#include <vector>

class PSysWindow : public ::testing::Test
{
protected:
    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 480;

    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("system");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        g_EngineTimer = &timer;
        SetVar("engine", "game");
        core.varSystem.CreateVar("firstrun", "1", CVAR_ARCHIVE, nullptr);
        SetVar("vid_fullscreen", "0");
        SetVar("vid_res", "640x480");
        ResetCapabilities();
        initialised = device.Init();
        ASSERT_TRUE(initialised) << console.text;
        g_RenderDevice = &device;
        EngineSeedRandom(1234);
        ASSERT_TRUE(white.CreateEmpty(4, 4, 0));
        const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
        glBindTexture(GL_TEXTURE_2D, white.GetGLName());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10.0 * WIDTH / HEIGHT, 10.0 * WIDTH / HEIGHT, -10.0, 10.0, -100.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override
    {
        for (CParticleSystem* system : systems)
        {
            if (CTextureLayer* layer = system->material.GetTextureLayer(0))
                layer->texture = nullptr;
            system->Reset();
        }
        if (initialised)
        {
            white.Unload();
            device.BindShader(nullptr);
            device.Shutdown();
        }
        g_RenderDevice = nullptr;
        g_FileManager = nullptr;
        g_EngineTimer = nullptr;
    }
    void SetVar(const char* name, const char* value)
    {
        core.varSystem.CreateVar(name, value, 0, nullptr);
        core.varSystem.SetVar(name, value);
    }

    // A system with room for n particles, its camera axes those of this view, textured
    // (drawn as quads) or not (points); reset by the fixture.
    CParticleSystem& MakeSystem(int n, bool textured)
    {
        auto& system = owned.emplace_back();
        systems.push_back(&system);
        EXPECT_TRUE(system.SetMaxParticles(n, true));
        if (textured)
        {
            system.material.SetTextureLayer(0, 2, "", "Base Texture", 0.0f, 0.0f, 0.0f);
            system.material.GetTextureLayer(0)->texture = &white;
        }
        system.SetCameraAxes(vector3(1.0f, 0.0f, 0.0f), vector3(0.0f, 1.0f, 0.0f),
                             vector3(0.0f, 0.0f, 1.0f));
        return system;
    }

    // Clears colour to grey and depth to the far plane.
    void Clear(float grey)
    {
        device.SetColorMask(true, true, true, true);
        device.SetDepthMask(true);
        glClearColor(grey, grey, grey, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The back buffer's red channel (0 .. 255) at a world point of the view's z = 0 plane.
    int RedAt(float x, float y)
    {
        glFinish();
        const int px = static_cast<int>(WIDTH / 2 + x * HEIGHT / 20.0f);
        const int py = static_cast<int>(HEIGHT / 2 + y * HEIGHT / 20.0f);
        std::array<uint8_t, 4> rgba{};
        glReadBuffer(GL_BACK);
        glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba[0];
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    CRenderDevice device;
    CTexture2d white;
    std::list<CParticleSystem> owned;
    std::vector<CParticleSystem*> systems;
    bool initialised = false;
};
