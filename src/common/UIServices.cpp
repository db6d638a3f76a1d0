/*
 * Keeps one pointer that it does not own; null until set.
 */
#include "common/UIServices.h"

namespace
{
CUIServices* s_services = nullptr;
}

void SetUIServices(CUIServices* services)
{
    s_services = services;
}

CUIServices* GetUIServices()
{
    return s_services;
}
