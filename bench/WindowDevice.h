// The set-up the benchmarks on a live window share (run under Xvfb): the engine's common
// systems published, a game engine's variables with a 640 x 480 window and any more a
// benchmark asks for, each created and set before the render device starts, and the
// device. `ok` says whether it started. Never torn down: a program makes one and keeps it.
#pragma once

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/VarSystem.h"
#include "gfx/RenderDevice.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace benchwindow
{
using Variables = std::initializer_list<std::pair<const char*, const char*>>;

struct WindowDevice
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CRenderDevice device;
    bool ok = false;

    explicit WindowDevice(Variables more = {})
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        varSystem.CreateVar("engine", "game", 0, nullptr);
        for (Variables vars : {Variables{{"vid_fullscreen", "0"}, {"vid_res", "640x480"}}, more})
            for (auto [name, value] : vars)
            {
                varSystem.CreateVar(name, value, 0, nullptr);
                varSystem.SetVar(name, value);
            }
        ok = device.Init();
        g_RenderDevice = &device;
        if (!ok)
            std::fprintf(stderr, "the render device did not start (no display?)\n");
    }
};
} // namespace benchwindow
