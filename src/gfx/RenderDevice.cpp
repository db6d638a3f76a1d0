#include "gfx/RenderDevice.h"

CRenderDevice* g_RenderDevice = nullptr;
