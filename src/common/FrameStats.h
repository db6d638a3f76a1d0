// g_FrameStats: the engine's statistics of the last frame, in milliseconds of SDL ticks.
// The engine, the world, the server and the client write their fields as they run; the
// client's statistics lines read them. One record below every subsystem, so none of them reaches up
// to the engine for it. Main thread only.
#pragma once

#include <cstdint>

struct FrameStats
{
    // The engine's frame.
    int32_t render = 0;
    int32_t serverTick = 0;
    int32_t clientTick = 0;
    // The client's frame: its world's tick, its game update, the renderer's begin and
    // end of frame and the reading of the occlusion results.
    int32_t worldTick = 0;
    int32_t gameUpdate = 0;
    int32_t beginFrame = 0;
    int32_t endFrame = 0;
    int32_t occlusionQueries = 0;
    // The world's tick, by kind of object.
    int32_t skeletalModels = 0;
    int32_t staticModels = 0;
    int32_t lights = 0;
    int32_t particleSystems = 0;
    int32_t fxSystems = 0;
    // The server's game tick. The four phases are summed over the steps of one physics
    // update and start again at 0 with each update.
    int32_t scriptTick = 0;
    int32_t physicsUpdate = 0;
    int32_t execMovements = 0;
    int32_t updateCollisions = 0;
    int32_t handleCollisions = 0;
    int32_t updatePhysics = 0;
    int32_t entityUpdate = 0;
};

extern FrameStats g_FrameStats;
