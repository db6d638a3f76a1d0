// What the debug client library offers its tests beside the six exports: the ports of
// the link, so that a test run can move off the debugger's fixed ones, and the counts of
// the datagrams the worker dropped. The host never calls these.
#pragma once

#include "debugclient/LumoDebugClient.h"

extern "C"
{
    struct LumoDebugDropCounts
    {
        int foreign;     // from an address or port that is not the debugger's
        int oversize;    // longer than a datagram may be
        int unknownCode; // cut off at a code the client does not know
    };

    // The ports of the next connect (the debugger's, then the client's own).
    LUMO_DEBUG_EXPORT void LumoDebugClientTest_SetPorts(int debuggerPort, int clientPort);
    // The counts since the worker last started (LumoDebugClient_Initialize).
    LUMO_DEBUG_EXPORT void LumoDebugClientTest_GetDropCounts(LumoDebugDropCounts* counts);
}
