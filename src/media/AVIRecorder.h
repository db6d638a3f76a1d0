// CAVIRecorder: recording the screen to AVI files.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class CAVIRecorder : public CSubsystem
{
public:

};

extern CAVIRecorder* g_AVIRecorder;
