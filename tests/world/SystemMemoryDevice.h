// A render device without a window whose vertex pools and index buffers live in system
// memory, installed as g_RenderDevice for the test's lifetime.
#pragma once

#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexPool.h"

#include <gtest/gtest.h>

// The device's pool managers come with its Init, which needs a window; this reaches them.
class RenderDeviceTest
{
public:
    static bool MakePools(CRenderDevice& device) { return device.CreateVertexPoolManagers(); }
};

struct SystemMemoryDevice
{
    SystemMemoryDevice()
    {
        ResetCapabilities();
        EXPECT_TRUE(RenderDeviceTest::MakePools(device));
        g_RenderDevice = &device;
    }
    ~SystemMemoryDevice() { g_RenderDevice = nullptr; }

    // Every vertex block, index buffer and occlusion record went back.
    bool Empty()
    {
        for (int kind = 0; kind < VP_KIND_COUNT; ++kind)
            if (!device.GetVertexPoolManager(kind)->GetPools().IsEmpty())
                return false;
        return device.GetIndexBuffers().IsEmpty() && device.GetOcclusionQueryCount() == 0;
    }

    CRenderDevice device;
};
