// links: tnh_fx
// Arbitrary bytes as one particle-system record read from a store buffer. There is no
// GL context: the buffers live in system memory. A load must stay inside the record and
// end, whatever counts, kinds, capacities, prewarm times and rates it holds; a system
// that loads runs a few frames (the first one its prewarm), saves, and gives back every
// buffer when it is reset.
#include "HeadlessDevice.h"
#include "common/StoreBuffer.h"
#include "fx/ParticleSystem.h"
#include "platform/Random.h"

#include <cstdint>
#include <cstdlib>

namespace
{
using Systems = headless::Device;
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
