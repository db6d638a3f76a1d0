#include "common/ResourceManager.h"

CResourceManager* g_ResourceManager = nullptr;
