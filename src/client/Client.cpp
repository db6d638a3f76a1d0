#include "client/Client.h"

CClient* g_Client = nullptr;

bool IsBindableKey(int code)
{
    return code != 27 && code != 96;
}
