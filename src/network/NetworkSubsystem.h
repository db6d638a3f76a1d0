// CNetworkSubsystem: starts and stops the UDP library and owns the net_ variables.
// Created by the engine for the game and dedicated kinds, before the server and the
// client, and destroyed after them. Its variables stay registered after Shutdown; the
// channels read them through g_NetworkSubsystem, and read 0 while it does not exist.
// Main thread only.
#pragma once

#include "common/Subsystem.h"

struct CVar;

class CNetworkSubsystem : public CSubsystem
{
public:
    bool Init() override;
    void Shutdown() override;

    // Whether the variable reads non-zero; false before Init.
    bool ShowDrop() const;
    bool ShowPackets() const;
    bool Hack() const;

    CVar* net_showdrop = nullptr;
    CVar* net_showpackets = nullptr;
    CVar* net_hack = nullptr;

private:
    bool started = false;
};

extern CNetworkSubsystem* g_NetworkSubsystem;
