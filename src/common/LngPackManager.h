// CLngPackManager: the language packs of the languages folder, looked up by group and key.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class CLngPackManager : public CSubsystem
{
};

extern CLngPackManager* g_LngPackManager;
