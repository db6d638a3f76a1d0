#include "CaptureConsole.h"
#include "CoreSystems.h"

#include "common/VarSystem.h"
#include "network/NetworkSubsystem.h"

#include <SDL/SDL_net.h>
#include <gtest/gtest.h>

TEST(NetworkSubsystem, InitStartsTheLibraryAndCreatesTheVariables)
{
    CoreSystems core;
    CaptureConsole console;
    CaptureLog log;
    core.varSystem.SetVar("net_showpackets", "1"); // set on the command line before
    CNetworkSubsystem network;
    EXPECT_FALSE(network.ShowDrop());
    ASSERT_TRUE(network.Init());
    EXPECT_EQ("Initializing network subsystem\n", console.text);
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_EQ("Initializing network subsystem\n", log.lines[0]);

    struct Expected
    {
        const char* name;
        const char* value;
        int flags;
    };
    for (const Expected& e :
         {Expected{"net_showdrop", "1", CVAR_ARCHIVE},
          Expected{"net_showpackets", "1", CVAR_ARCHIVE}, Expected{"net_hack", "1", 0}})
    {
        SCOPED_TRACE(e.name);
        const CVar* var = core.varSystem.FindVar(e.name);
        ASSERT_NE(nullptr, var);
        EXPECT_STREQ(e.value, var->value);
        EXPECT_EQ(e.flags, var->flags);
        EXPECT_EQ(&network, var->owner);
    }
    EXPECT_TRUE(network.ShowDrop() && network.ShowPackets() && network.Hack());
    core.varSystem.SetVar("net_hack", "0");
    EXPECT_FALSE(network.Hack());

    // The library works between Init and Shutdown.
    UDPsocket socket = SDLNet_UDP_Open(0);
    EXPECT_NE(nullptr, socket);
    SDLNet_UDP_Close(socket);

    network.Shutdown();
    core.varSystem.ReleaseOwner(&network);
    EXPECT_NE(nullptr, core.varSystem.FindVar("net_showdrop"));
}

TEST(NetworkSubsystem, InitNeedsTheVariableSystem)
{
    CVarSystem* saved = g_VarSystem;
    g_VarSystem = nullptr;
    CNetworkSubsystem network;
    EXPECT_FALSE(network.Init());
    network.Shutdown(); // harmless without a start
    g_VarSystem = saved;
}
