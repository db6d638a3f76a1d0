// CNetworkSubsystem: the network layer of the game and dedicated kinds.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class CNetworkSubsystem : public CSubsystem
{
public:

};

extern CNetworkSubsystem* g_NetworkSubsystem;
