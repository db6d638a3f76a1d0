#include "server/Server.h"

CServer* g_Server = nullptr;
