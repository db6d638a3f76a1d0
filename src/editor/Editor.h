// CEditor: the world editor of the editor kind.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class CEditor : public CSubsystem
{
public:
};

extern CEditor* g_Editor;

// Whether a key may be bound while the editor runs: every key code but the mouse
// buttons 1 to 5, Escape (27) and the console key (96).
bool CanBindKey(int code);
