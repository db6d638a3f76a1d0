// The command, variable and render-device singletons the particle and FX fuzz targets
// and benchmarks run against without a GL context: the device's pool managers are made
// directly, so every buffer lives in system memory. Empty tells whether every buffer
// has been given back; the device is unset again when it goes.
#pragma once

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/VarSystem.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexPool.h"

#include <cstdlib>

// The device's pool managers come with its Init, which needs a window; this reaches them.
class RenderDeviceTest
{
public:
    static bool MakePools(CRenderDevice& device) { return device.CreateVertexPoolManagers(); }
};

namespace headless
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

    bool Empty()
    {
        for (int kind = 0; kind < VP_KIND_COUNT; ++kind)
            if (!device.GetVertexPoolManager(kind)->GetPools().IsEmpty())
                return false;
        return device.GetIndexBuffers().IsEmpty();
    }
};
} // namespace headless
