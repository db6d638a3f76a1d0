/*
 * Starts SDL_net with the engine, releases it on the way down, and answers three on/off questions
 * from registered variables, reading any non-zero value as on.
 */
#include "network/NetworkSubsystem.h"

#include "common/Messages.h"
#include "common/VarSystem.h"

#include <SDL/SDL_net.h>

CNetworkSubsystem* g_NetworkSubsystem = nullptr;

static bool IsOn(const CVar* var)
{
    // A null variable counts as off.
    return var && var->floatValue != 0.0f;
}

bool CNetworkSubsystem::Init()
{
    if (!CSubsystem::Init() || !g_VarSystem)
        return false;
    OutputPrintf(OUT_BOTH, "Initializing network subsystem\n");
    if (SDLNet_Init() == -1)
        return false;
    // Set before the variables are created, so that Shutdown still calls SDLNet_Quit after an Init
    // that returned false because a variable was missing.
    started = true;
    net_showdrop = g_VarSystem->CreateVar("net_showdrop", "1", CVAR_ARCHIVE, this);
    net_showpackets = g_VarSystem->CreateVar("net_showpackets", "0", CVAR_ARCHIVE, this);
    net_hack = g_VarSystem->CreateVar("net_hack", "1", 0, this);
    return net_showdrop && net_showpackets && net_hack;
}

void CNetworkSubsystem::Shutdown()
{
    if (started)
        SDLNet_Quit();
    started = false;
    CSubsystem::Shutdown();
}

bool CNetworkSubsystem::ShowDrop() const
{
    return IsOn(net_showdrop);
}

bool CNetworkSubsystem::ShowPackets() const
{
    return IsOn(net_showpackets);
}

bool CNetworkSubsystem::Hack() const
{
    return IsOn(net_hack);
}
