// links: tnh_bindings
// Arbitrary bytes as a .psys and as an .fx object file, each loaded through the object-file
// load the editor's particle-system and FX-system scripts share, into a system of a
// renderable world (the particle and FX families installed, no GL context: buffers live
// in system memory). Whether the load fails or succeeds, the system keeps its ID and
// place, stays usable (a member can be added, it runs frames and saves), and destroying
// it gives back every object and buffer.
#include "HeadlessDevice.h"
#include "bindings/ScriptObjectFile.h"
#include "common/StoreBuffer.h"
#include "fx/FXFamily.h"
#include "fx/FXSystem.h"
#include "fx/ParticleFamily.h"
#include "fx/ParticleSystem.h"
#include "platform/Random.h"
#include "world/WorldRenderable.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
struct Systems : headless::Device
{
    Systems() : file("/tmp/tnh_fuzz_objectfile_" + std::to_string(getpid()))
    {
        InstallParticleSystemFamily();
        InstallFXSystemFamily();
    }
    ~Systems() { std::remove(file.c_str()); }
    std::string file;
};

const vector3 PLACE(3.0f, -4.0f, 5.0f);

void CheckKept(CWorldObject* object, int id)
{
    if (object->GetID() != id || !object->GetPosition().isequal(PLACE, 0.0f))
        std::abort();
}

void LoadParticleSystem(const std::string& file)
{
    CWorldRenderable world;
    auto* system = static_cast<CParticleSystem*>(world.CreatePSys("psys", 100, true, false));
    if (!system)
        std::abort();
    system->SetPosition(PLACE);
    const int id = system->GetID();
    const bool loaded = LoadObjectFile(system, file);
    CheckKept(system, id);
    if (!loaded)
    {
        system->ClearEmitters();
        system->ClearAffectors();
    }
    system->Restart();
    if (system->CreateEmitter(0) == nullptr)
        std::abort();
    for (int frame = 1; frame <= 4; ++frame)
    {
        system->Update(frame, 1.0f / 30.0f);
        if (system->GetLiveCount() < 0 || system->GetLiveCount() > system->GetMaxParticles())
            std::abort();
    }
    CStoreBuffer out;
    if (!system->Save(&out))
        std::abort();
    world.DestroyPSys(system);
}

void LoadFXSystem(const std::string& file)
{
    CWorldRenderable world;
    auto* fx = static_cast<CFXSystemObject*>(world.CreateFXSys("fx", true));
    if (!fx)
        std::abort();
    fx->SetPosition(PLACE);
    const int id = fx->GetID();
    const bool loaded = LoadObjectFile(fx, file);
    CheckKept(fx, id);
    if (!loaded)
        fx->ClearStages();
    CFXSystemStage* stage = fx->AddStage();
    if (!stage || !stage->AddLight())
        std::abort();
    fx->Play();
    for (int frame = 1; frame <= 10; ++frame)
        fx->Update(frame, 0.1f);
    fx->Stop(true);
    CStoreBuffer out;
    if (!fx->Save(&out))
        std::abort();
    world.DestroyFXSys(fx);
    if (world.fxSystems.GetCount() != 0 || world.lights.GetCount() != 0 ||
        world.particleSystems.GetCount() != 0)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Systems* systems = new Systems;
    EngineSeedRandom(1);
    FILE* out = std::fopen(systems->file.c_str(), "wb");
    if (!out)
        std::abort();
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written)
        std::abort();
    LoadParticleSystem(systems->file);
    LoadFXSystem(systems->file);
    if (!systems->Empty())
        std::abort();
    return 0;
}
