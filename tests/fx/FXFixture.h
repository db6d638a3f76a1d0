// What the FX-system tests share: a renderable world with the particle and FX families
// (over the particle tests' device), an FX system made by it, and a clock that updates
// the system in equal steps and records when stage objects switch on and off.
#pragma once

#include "PSysFixture.h"

#include "fx/FXFamily.h"
#include "fx/FXObjectAffector.h"
#include "fx/FXSystem.h"
#include "fx/ParticleFamily.h"
#include "world/WorldRenderable.h"

#include <map>

struct FXWorld
{
    FXWorld()
    {
        InstallParticleSystemFamily();
        InstallFXSystemFamily();
        fx = static_cast<CFXSystemObject*>(world.CreateFXSys("fx", true));
        EXPECT_NE(fx, nullptr);
    }
    ~FXWorld()
    {
        world.Clear();
        CWorldRenderable::SetFamily(FAMILY_PSYS, RenderableFamily());
        CWorldRenderable::SetFamily(FAMILY_FXSYS, RenderableFamily());
    }
    PSysDevice device;
    CWorldRenderable world;
    CFXSystemObject* fx = nullptr;
};

// Steps of 1/64 s: every time below is exact in binary.
constexpr float FX_STEP = 1.0f / 64.0f;

// Updates the system step by step and keeps, per stage object, the times at which its
// world object was first seen on and first seen off again afterwards (-1: never).
struct FXClock
{
    explicit FXClock(CFXSystemObject* system) : fx(system) {}

    struct Span
    {
        float on = -1.0f;
        float off = -1.0f;
    };

    void Run(float seconds)
    {
        const int steps = int(seconds / FX_STEP + 0.5f);
        for (int i = 0; i < steps; ++i)
        {
            fx->Update(++frame, FX_STEP);
            now += FX_STEP;
            for (int s = 0; s < fx->GetStageCount(); ++s)
                for (CFXStageObject* o : fx->GetStage(s)->objects)
                {
                    Span& span = spans[o];
                    const bool on = o->object && o->object->IsEnabled();
                    if (on && span.on < 0.0f)
                        span.on = now;
                    if (!on && span.on >= 0.0f && span.off < 0.0f)
                        span.off = now;
                }
        }
    }

    CFXSystemObject* fx;
    int frame = 0;
    float now = 0.0f;
    std::map<CFXStageObject*, Span> spans;
};
