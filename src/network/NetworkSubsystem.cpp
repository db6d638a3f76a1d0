#include "network/NetworkSubsystem.h"

CNetworkSubsystem* g_NetworkSubsystem = nullptr;
