#include "client/Client.h"

CClient* g_Client = nullptr;
