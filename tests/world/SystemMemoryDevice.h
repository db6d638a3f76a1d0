// A render device without Init whose vertex pools and index buffers live in system
// memory, installed as g_RenderDevice for the test's lifetime. Its variables need a
// variable system: the test's own, or one made here while none is published.
#pragma once

#include "CoreSystems.h"
#include "FogSkyFixture.h"

#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexPool.h"

#include <gtest/gtest.h>

#include <memory>

struct SystemMemoryDevice
{
    SystemMemoryDevice()
        : core(g_VarSystem ? nullptr : std::make_unique<CoreSystems>())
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

    std::unique_ptr<CoreSystems> core;
    CRenderDevice device;
};
