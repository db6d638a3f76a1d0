// The command, variable and render-device singletons the particle and FX benchmarks run
// against without a GL context: the device's pool managers are made directly, so every
// buffer lives in system memory. The device is unset again when it goes.
#pragma once

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/VarSystem.h"
#include "gfx/RenderDevice.h"

#include <cstdlib>

// The device's pool managers come with its Init, which needs a window; this reaches them.
class RenderDeviceTest
{
public:
    static bool MakePools(CRenderDevice& device) { return device.CreateVertexPoolManagers(); }
};

namespace benchdevice
{
struct Device
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CRenderDevice device;

    Device()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        g_RenderDevice = &device;
        if (!RenderDeviceTest::MakePools(device))
            std::abort();
    }
    ~Device() { g_RenderDevice = nullptr; }
};
} // namespace benchdevice
