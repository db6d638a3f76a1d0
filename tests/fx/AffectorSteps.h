// One step of an affector over particles placed by hand, compared with the positions
// and velocities a case expects.
#pragma once

#include "PSysFixture.h"

#include <functional>
#include <string>

inline CParticle At(vector3 position, vector3 velocity = vector3())
{
    CParticle p;
    p.position = position;
    p.velocity = velocity;
    return p;
}

inline void Place(CParticleSystem& system, const std::vector<CParticle>& particles)
{
    for (size_t i = 0; i < particles.size(); ++i)
        system.store[i] = particles[i];
    system.liveCount = static_cast<int>(particles.size());
}

inline void ExpectNear(const vector3& got, const vector3& want, const std::string& what)
{
    const float tolerance = 1e-5f * (1.0f + want.len());
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

template <class T> T* Make(CParticleSystem& system, int kind)
{
    return static_cast<T*>(system.CreateAffector(kind));
}

// One step of dt on the given particles through the system's affector pass.
struct OneStep
{
    const char* what;
    std::function<void(CParticleSystem&)> setUp;
    std::vector<CParticle> before;
    float dt;
    std::vector<CParticle> after; // positions and velocities compared
};

inline void RunSteps(const std::vector<OneStep>& cases)
{
    for (const OneStep& c : cases)
    {
        ReadySystem ready(16);
        c.setUp(ready.system);
        Place(ready.system, c.before);
        ready.system.ApplyAffectors(c.dt);
        ASSERT_EQ(ready.system.GetLiveCount(), static_cast<int>(c.after.size())) << c.what;
        for (size_t i = 0; i < c.after.size(); ++i)
        {
            const std::string at = std::string(c.what) + ", particle " + std::to_string(i);
            ExpectNear(ready.system.store[i].position, c.after[i].position, at + " position");
            ExpectNear(ready.system.store[i].velocity, c.after[i].velocity, at + " velocity");
        }
    }
}
