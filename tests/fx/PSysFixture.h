// What the particle tests share: a render device whose vertex pools and index buffers
// live in system memory (the system's buffers need one), a seeded generator, and an
// affector that records the sub-steps it is run with.
#pragma once

#include "CoreSystems.h"

#include "common/StoreBuffer.h"
#include "fx/ParticleAffector.h"
#include "fx/ParticleEmitter.h"
#include "fx/ParticleSystem.h"
#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// The device's variables and pools come with its Init, which needs a window.
class RenderDeviceTest
{
public:
    static bool MakePools(CRenderDevice& device)
    {
        return device.CreateVariables() && device.CreateVertexPoolManagers();
    }
};

struct PSysDevice
{
    PSysDevice() : core(g_VarSystem ? nullptr : std::make_unique<CoreSystems>())
    {
        ResetCapabilities();
        EXPECT_TRUE(RenderDeviceTest::MakePools(device));
        g_RenderDevice = &device;
        EngineSeedRandom(1234);
    }
    ~PSysDevice() { g_RenderDevice = nullptr; }

    std::unique_ptr<CoreSystems> core;
    CRenderDevice device;
};

// Counts the sub-steps of a system and their lengths; acts on nothing.
class StepRecorder : public CParticleAffector
{
public:
    void Affect(CParticleSystem* system, float dt) override
    {
        CParticleAffector::Affect(system, dt);
        steps.push_back(dt);
    }
    std::vector<float> steps;
};

// A system owns its members; the recorder is linked in as one and freed by the reset.
inline StepRecorder* AddRecorder(CParticleSystem& system)
{
    auto* recorder = new StepRecorder;
    system.affectors.AddTail(recorder);
    return recorder;
}

// A system with room for n particles and its buffers, reset before it goes.
struct ReadySystem
{
    explicit ReadySystem(int n = 100) { EXPECT_TRUE(system.SetMaxParticles(n, true)); }
    ~ReadySystem() { system.Reset(); }
    CParticleSystem system;
};

// Places n particles straight into the store.
inline void PlaceParticles(CParticleSystem& system, int n, const CParticle& particle = {})
{
    for (int i = 0; i < n; ++i)
        system.store[static_cast<size_t>(i)] = particle;
    system.liveCount = n;
}

// Little-endian writers for hand-made records.
struct Bytes
{
    std::vector<uint8_t> data;
    Bytes& Byte(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes& Long(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Bytes& Float(float v)
    {
        int32_t bits;
        std::memcpy(&bits, &v, 4);
        return Long(bits);
    }
    Bytes& Floats(std::initializer_list<float> vs)
    {
        for (float v : vs)
            Float(v);
        return *this;
    }
    Bytes& Text(const char* s)
    {
        data.insert(data.end(), s, s + std::strlen(s) + 1);
        return *this;
    }
    Bytes& Append(const std::vector<uint8_t>& more)
    {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
};

inline void Fill(CStoreBuffer& buffer, const std::vector<uint8_t>& bytes)
{
    buffer.Clear();
    buffer.WriteData(bytes.data(), static_cast<int>(bytes.size()));
    buffer.SetReadPos(0);
}

inline std::vector<uint8_t> Contents(const CStoreBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}
