#include "common/LngPackManager.h"

CLngPackManager* g_LngPackManager = nullptr;
