// CInput: keys and mouse buttons bound to commands, and the routing of input events.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class Archive;

class CInput : public CSubsystem
{
public:
    void OnKey(int key, bool pressed) {}
    void OnMouseMotion(int x, int y) {}
    void OnMouseButton(int button, bool pressed, int x, int y) {}
    // Writes "unbindallkeys" and one "bindkey" line per binding.
    void WriteBindings(Archive& archive) {}
};

extern CInput* g_Input;
