// CAudioDevice: the OpenAL device of the game and editor kinds.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class CAudioDevice : public CSubsystem
{
public:
    // Until the device exists nothing is missing, so the game kind does not refuse to start.
    bool HasOpenDevice() const { return true; }
    void StopAllMusic() {}
};

extern CAudioDevice* g_AudioDevice;
