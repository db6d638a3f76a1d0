// A render device on a real window (Xvfb and Mesa in the test run) over the engine's
// common systems, with a private data tree, and a recorder that sits in front of the GL
// table so a test sees exactly which GL calls the device makes.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/Params.h"
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"

#include <gtest/gtest.h>

#include <GL/glu.h>
#include <string>
#include <type_traits>
#include <vector>

// Reaches the device's window size, as a window of another size would give it.
class RenderDeviceTest
{
public:
    static void SetSize(CRenderDevice& device, int width, int height)
    {
        device.width = width;
        device.height = height;
    }
    static bool CreateVariables(CRenderDevice& device) { return device.CreateVariables(); }
    static void SetDefaultFont(CRenderDevice& device, CFont* font) { device.defaultFont = font; }
    static void SetRendererClass(CRenderDevice& device, int rendererClass)
    {
        device.rendererClass = rendererClass;
    }
    static bool CreateStaticShadowMapTarget(CRenderDevice& device, int size)
    {
        return device.CreateStaticShadowMapTarget(size);
    }
    static bool CreateShadowMapTexture(CRenderDevice& device, int size)
    {
        return device.CreateShadowMapTexture(size);
    }
    static bool CreateReflectionTexture(CRenderDevice& device, int size)
    {
        return device.CreateReflectionTexture(size);
    }
    // The quadric PostInit makes; Shutdown deletes it.
    static void MakeQuadric(CRenderDevice& device)
    {
        if (!device.quadric)
            device.quadric = gluNewQuadric();
    }
    // Shaders of the test's own in the shadow slots; cleared before Shutdown.
    static void SetShadowShaders(CRenderDevice& device, CShader* volume, CShader* map,
                                 CShader* portalVolume)
    {
        device.shadowVolumeShader = volume;
        device.shadowMapShader = map;
        device.portalVolumeShader = portalVolume;
    }
};

// Every GL call made while a recorder lives, as "Name(arg,arg)" (pointers as "p"); the
// calls still reach GL.
class GLRecorder
{
public:
    GLRecorder();
    ~GLRecorder() { g_GL = saved; }
    GLRecorder(const GLRecorder&) = delete;

    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    static std::vector<std::string> calls;
    static GLDispatch saved;

    template <typename T> static std::string Arg(T value)
    {
        if constexpr (std::is_pointer_v<T>)
            return "p";
        else if constexpr (std::is_floating_point_v<T>)
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%g", double(value));
            return text;
        }
        else
            return std::to_string(value);
    }
    template <typename... A> static void Record(const char* name, A... args)
    {
        std::string text = std::string(name) + "(";
        bool first = true;
        ((text += (first ? "" : ",") + Arg(args), first = false), ...);
        calls.push_back(text + ")");
    }
};

// Commands the device queues, recorded with their whole line when they run.
struct CommandRecorder : CCmdHandler
{
    std::vector<std::string> lines;
    void ExecCommand(int, Params* params) override { lines.emplace_back(params->GetLine()); }
};

class DeviceFixture : public ::testing::Test
{
protected:
    // The variables a test wants before Init, as a configuration file would set them.
    virtual void Configure() {}

    void SetUp() override;
    void TearDown() override;

    // Runs one console line through the command buffer.
    void Run(const std::string& line) { core.Run(line.c_str()); }
    std::string Value(const char* name) { return core.varSystem.GetString(name); }
    bool LogHas(const std::string& text) const;
    void SetVar(const char* name, const char* value)
    {
        core.varSystem.CreateVar(name, value, 0, nullptr);
        core.varSystem.SetVar(name, value);
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    CommandRecorder queued;
    CRenderDevice device;
    bool initialised = false;
};
