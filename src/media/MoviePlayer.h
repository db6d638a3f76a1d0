// CDirectShowDevice: movie playback in the game window.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class CDirectShowDevice : public CSubsystem
{
public:
    // 0 no movie, 1 loaded, 2 playing, 3 paused, 4 stopped.
    int GetState() const { return 0; }
};

extern CDirectShowDevice* g_MoviePlayer;
