// links: tnh_fx
// Arbitrary bytes as one particle-system record read from a store buffer. There is no
// GL context: the buffers live in system memory. A load must stay inside the record and
// end, whatever counts, kinds, capacities, prewarm times and rates it holds; a system
// that loads runs a few frames (the first one its prewarm), saves, and gives back every
// buffer when it is reset.
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "fx/ParticleSystem.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexPool.h"
#include "platform/Random.h"

#include <cstdint>
#include <cstdlib>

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
    CRenderDevice device;

    Systems()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        g_RenderDevice = &device;
        if (!RenderDeviceTest::MakePools(device))
            std::abort();
    }

    bool Empty()
    {
        for (int kind = 0; kind < VP_KIND_COUNT; ++kind)
            if (!device.GetVertexPoolManager(kind)->GetPools().IsEmpty())
                return false;
        return device.GetIndexBuffers().IsEmpty();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Systems* systems = new Systems;
    EngineSeedRandom(1);
    CStoreBuffer buffer;
    if (size > 0 && !buffer.WriteData(data, static_cast<int>(size)))
        return 0;
    buffer.SetReadPos(0);
    CParticleSystem system;
    if (system.Load(&buffer))
    {
        if (system.GetMaxParticles() < 1 ||
            system.GetMaxParticles() > CParticleSystem::MAX_PARTICLES)
            std::abort();
        for (int frame = 1; frame <= 4; ++frame)
        {
            system.Update(frame, 1.0f / 30.0f);
            if (system.GetLiveCount() < 0 || system.GetLiveCount() > system.GetMaxParticles())
                std::abort();
        }
        CStoreBuffer out;
        if (!system.Save(&out))
            std::abort();
    }
    system.Reset();
    if (!systems->Empty())
        std::abort();
    return 0;
}
