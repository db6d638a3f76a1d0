#include "common/CmdBuffer.h"

#include "common/CmdSystem.h"
#include "common/Messages.h"
#include "common/VarSystem.h"

#include <new>

CCmdBuffer* g_CmdBuffer = nullptr;

static CCmdBuffer::ScriptCommandHandler s_scriptCommands = nullptr;

void CCmdBuffer::SetScriptCommandHandler(ScriptCommandHandler handler)
{
    s_scriptCommands = handler;
}

void CCmdBuffer::AddText(const char* text)
{
    if (!text)
        return;
    if (!*text)
    {
        OutputPrintf(OUT_BOTH, "CCmdBuffer::AddText()\n");
        return;
    }
    Line* line = new (std::nothrow) Line;
    if (!line)
    {
        FatalError(FATAL_OUT_OF_MEMORY, "..\\common\\CmdBuffer", 42);
        return;
    }
    line->params.SetLine(text);
    line->params.Tokenize(" ");
    line->chain = queueChain;
    lines.AddTail(line);
}

void CCmdBuffer::Execute()
{
    // The line taken last stays alive until the next is taken: its handler may still
    // use its words, and queue further lines, while it runs.
    Line* previous = nullptr;
    while (CNode* node = lines.RemHead())
    {
        delete previous;
        previous = static_cast<Line*>(node);
        std::shared_ptr<const ExecChain> outerChain = runningChain;
        runningChain = previous->chain;
        Run(previous);
        runningChain = std::move(outerChain);
    }
    delete previous;
}

void CCmdBuffer::Run(Line* line)
{
    Params* params = &line->params;
    const char* name = params->GetParam(0);
    if (!name)
        return; // a line of blanks only
    if (g_CmdSystem)
    {
        if (CmdRecord* cmd = g_CmdSystem->FindCommand(name))
        {
            if (cmd->handler)
                cmd->handler->ExecCommand(cmd->id, params);
            else
                ConsolePrintf("WE NEED TO FORWARD THIS CMD TO SERVER: %s\n", name);
            return;
        }
    }
    if (g_VarSystem)
    {
        if (CVar* var = g_VarSystem->FindVar(name))
        {
            if (params->GetCount() == 1)
                ConsolePrintf("\"%s\" is \"%s\"\n", var->name, CVarSystem::ShownValue(var));
            else
                g_VarSystem->SetVar(name, params->GetParam(1));
            return;
        }
    }
    if (s_scriptCommands && s_scriptCommands(params))
        return;
    ConsolePrintf("unknown command: \"%s\"\n", name);
}

void CCmdBuffer::Clear()
{
    while (CNode* node = lines.RemHead())
        delete static_cast<Line*>(node);
}
