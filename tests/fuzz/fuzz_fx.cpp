// links: tnh_fx
// Arbitrary bytes as one FX-system record read by a system of a renderable world (the
// particle and FX families installed, no GL context: buffers live in system memory). A
// load must stay inside the record and end; whatever it made stays in the stages, every
// object it made is in the world's lists as the system's child, and a system that loads
// plays a second of frames and saves. Destroying the system takes every object it made
// out of the world, and gives back every buffer.
#include "HeadlessDevice.h"
#include "common/StoreBuffer.h"
#include "fx/FXFamily.h"
#include "fx/FXSystem.h"
#include "fx/ParticleFamily.h"
#include "platform/Random.h"
#include "world/WorldRenderable.h"

#include <cstdint>
#include <cstdlib>

namespace
{
struct Systems : headless::Device
{
    Systems()
    {
        InstallParticleSystemFamily();
        InstallFXSystemFamily();
    }
};

int Made(const CWorldRenderable& world)
{
    return world.lights.GetCount() + world.particleSystems.GetCount() +
           world.billboards.GetCount() + world.staticModels.GetCount() +
           world.keyframeModels.GetCount();
}

void CheckStages(CFXSystemObject* fx, int made)
{
    int wrapped = 0;
    for (int s = 0; s < fx->GetStageCount(); ++s)
        for (CFXStageObject* o : fx->GetStage(s)->objects)
        {
            if (!o->object || o->object->GetParent() != fx || o->object->world != fx->world)
                std::abort();
            ++wrapped;
        }
    if (wrapped != made)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Systems* systems = new Systems;
    EngineSeedRandom(1);
    CStoreBuffer buffer;
    if (size > 0 && !buffer.WriteData(data, static_cast<int>(size)))
        return 0;
    buffer.SetReadPos(0);
    {
        CWorldRenderable world;
        auto* fx = static_cast<CFXSystemObject*>(world.CreateFXSys("fx", true));
        if (!fx)
            std::abort();
        const bool loaded = fx->Load(&buffer);
        if (buffer.GetReadPos() > buffer.GetLength())
            std::abort();
        CheckStages(fx, Made(world));
        if (loaded)
        {
            fx->Play();
            for (int frame = 1; frame <= 30; ++frame)
                fx->Update(frame, 1.0f / 30.0f);
            fx->Stop(false);
            fx->Update(31, 1.0f / 30.0f);
            CheckStages(fx, Made(world));
            CStoreBuffer out;
            if (!fx->Save(&out))
                std::abort();
        }
        world.DestroyFXSys(fx);
        if (Made(world) != 0 || world.fxSystems.GetCount() != 0)
            std::abort();
    }
    if (!systems->Empty())
        std::abort();
    return 0;
}
