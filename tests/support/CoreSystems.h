// The engine's common systems for a test: a command system, a variable system and a
// command buffer, published while the fixture lives, with the system commands registered.
#pragma once

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/VarSystem.h"

struct CoreSystems
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;

    CoreSystems()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        cmdSystem.RegisterSystemCommands();
        varSystem.RegisterSystemCommands();
    }
    ~CoreSystems()
    {
        cmdBuffer.Clear();
        cmdSystem.RemoveAll();
        varSystem.RemoveAll();
        g_CmdSystem = nullptr;
        g_VarSystem = nullptr;
        g_CmdBuffer = nullptr;
    }
    // Queues the line and runs the buffer.
    void Run(const char* line)
    {
        cmdBuffer.AddText(line);
        cmdBuffer.Execute();
    }
};
