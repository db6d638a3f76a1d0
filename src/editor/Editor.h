// CEditor: the world editor of the editor kind.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class CEditor : public CSubsystem
{
public:

};

extern CEditor* g_Editor;
