// The script host's console commands, the console commands scripts add, and the
// binding of the script debug client.
//
// A script command is registered with the command system under id 0 so that typing it
// reaches ExecScriptCmd. When the command system refuses the name (a command or a
// variable has it already) the record stays listed but the name is never removed from
// the command system later: it belongs to someone else. Names differing from a record
// only in letter case reach it through the command buffer's script-command hook.
#include "script/ScriptSubsystem.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/Messages.h"
#include "common/Params.h"

#include <SDL/SDL.h>

#include <cstring>
#include <new>
#include <string>
#include <strings.h>

static const char* const s_commandNames[] = {"rvm", "execscript", "debug", "luamemstats",
                                             "luaglobalscount"};

// The subsystem whose commands the command buffer asks about.
static CScriptSubsystem* s_commandOwner = nullptr;

static bool RunScriptCommand(Params* params)
{
    if (!s_commandOwner || !s_commandOwner->IsScriptCmd(params->GetParam(0)))
        return false;
    s_commandOwner->ExecScriptCmd(params);
    return true;
}

bool CScriptSubsystem::Init()
{
    CSubsystem::Init();
    s_commandOwner = this;
    CCmdBuffer::SetScriptCommandHandler(RunScriptCommand);
    return true;
}

void CScriptSubsystem::Shutdown()
{
    ShutdownVM();
    CSubsystem::Shutdown();
    if (s_commandOwner == this)
    {
        CCmdBuffer::SetScriptCommandHandler(nullptr);
        s_commandOwner = nullptr;
    }
}

void CScriptSubsystem::RegisterCommands()
{
    if (!g_CmdSystem || commandsRegistered)
        return;
    for (int i = 0; i < 5; ++i)
        g_CmdSystem->AddCommand(s_commandNames[i], CMD_RVM + i, this);
    commandsRegistered = true;
}

void CScriptSubsystem::UnregisterCommands()
{
    if (!g_CmdSystem || !commandsRegistered)
        return;
    for (const char* name : s_commandNames)
    {
        CmdRecord* record = g_CmdSystem->FindCommand(name);
        if (record && record->handler == this)
            g_CmdSystem->RemoveCommand(name);
    }
    commandsRegistered = false;
}

void CScriptSubsystem::ExecCommand(int id, Params* params)
{
    switch (id)
    {
    case CMD_SCRIPT:
        ExecScriptCmd(params);
        break;
    case CMD_RVM:
        RestartVM(params);
        break;
    case CMD_EXECSCRIPT:
        if (params->GetCount() < 2 || params->GetCount() > 3)
        {
            ConsolePrintf("usage: execscript <script>\n");
            break;
        }
        if (!ExecScript(params->GetParam(2), params->GetParam(1)))
            OutputPrintf(OUT_BOTH, "Failed to execute script: %s\n", params->GetParam(1));
        break;
    case CMD_DEBUG:
        if (debugEnabled)
            break;
        debugEnabled = true;
        // Without a VM the next start binds it.
        if (L)
            BindDebugClient();
        break;
    case CMD_LUAMEMSTATS:
        OutputPrintf(OUT_BOTH, "%i KB memory used by scripts\n", GetMemoryUsedKB());
        break;
    case CMD_LUAGLOBALSCOUNT:
    {
        int count = 0;
        if (L)
        {
            luaEnv.BuildGlobals();
            count = luaEnv.CountNodes();
        }
        OutputPrintf(OUT_BOTH, "%i globals\n", count);
        break;
    }
    default:
        break;
    }
}

ScriptCmdRecord* CScriptSubsystem::FindScriptCmd(const char* name) const
{
    if (!name)
        return nullptr;
    for (CNode* node = scriptCmds.GetHead(); node; node = node->GetNext())
    {
        ScriptCmdRecord* record = static_cast<ScriptCmdRecord*>(node);
        if (strcasecmp(record->command, name) == 0)
            return record;
    }
    return nullptr;
}

bool CScriptSubsystem::IsScriptCmd(const char* name) const
{
    return FindScriptCmd(name) != nullptr;
}

bool CScriptSubsystem::RegisterCmd(const char* command, const char* function)
{
    if (!command || !function || !*command || FindScriptCmd(command))
        return false;
    ScriptCmdRecord* record = new (std::nothrow) ScriptCmdRecord;
    size_t commandLength = std::strlen(command), functionLength = std::strlen(function);
    char* commandCopy = record ? new (std::nothrow) char[commandLength + 1] : nullptr;
    char* functionCopy = commandCopy ? new (std::nothrow) char[functionLength + 1] : nullptr;
    if (!functionCopy)
    {
        delete[] commandCopy;
        delete record;
        FatalError(FATAL_OUT_OF_MEMORY, "..\\script\\ScriptSubsystem", 1084);
        return false;
    }
    std::memcpy(commandCopy, command, commandLength + 1);
    std::memcpy(functionCopy, function, functionLength + 1);
    record->command = commandCopy;
    record->function = functionCopy;
    scriptCmds.AddTail(record);
    if (g_CmdSystem)
    {
        bool taken = g_CmdSystem->FindCommand(command) != nullptr;
        g_CmdSystem->AddCommand(command, CMD_SCRIPT, this);
        CmdRecord* added = taken ? nullptr : g_CmdSystem->FindCommand(command);
        record->addedToCmdSystem = added && added->handler == this && added->id == CMD_SCRIPT;
    }
    return true;
}

void CScriptSubsystem::DeleteScriptCmd(ScriptCmdRecord* record)
{
    if (record->addedToCmdSystem && g_CmdSystem)
    {
        CmdRecord* cmd = g_CmdSystem->FindCommand(record->command);
        if (cmd && cmd->handler == this && cmd->id == CMD_SCRIPT)
            g_CmdSystem->RemoveCommand(record->command);
    }
    record->Remove();
    delete[] record->command;
    delete[] record->function;
    delete record;
}

void CScriptSubsystem::UnRegisterCmd(const char* command)
{
    if (ScriptCmdRecord* record = FindScriptCmd(command))
        DeleteScriptCmd(record);
}

void CScriptSubsystem::RemoveAllScriptCmds()
{
    while (CNode* node = scriptCmds.GetHead())
        DeleteScriptCmd(static_cast<ScriptCmdRecord*>(node));
}

void CScriptSubsystem::ExecScriptCmd(Params* params)
{
    const char* word = params ? params->GetParam(0) : nullptr;
    if (!word)
        return;
    char name[MAX_NAME_LENGTH + 1];
    size_t length = strnlen(word, MAX_NAME_LENGTH);
    std::memcpy(name, word, length);
    name[length] = 0;
    ScriptCmdRecord* record = FindScriptCmd(name);
    if (!record)
        return;
    std::string text;
    for (int i = 1; i < params->GetCount(); ++i)
    {
        if (i > 1)
            text += ' ';
        text += params->GetParam(i);
    }
    if (text.size() > MAX_CMD_TEXT)
        text.resize(MAX_CMD_TEXT);
    CallFunctionWithText(record->function, text.c_str());
}

// The debug client.

static ScriptDebugClientAPI s_debugClient;
int CScriptSubsystem::debugAttachWaitMs = 1000;

void CScriptSubsystem::SetDebugClientAPI(const ScriptDebugClientAPI& api)
{
    s_debugClient = api;
}

static void ScriptDebugStop() {}

void ScriptDebugBreakEnter()
{
    if (g_EngineTimer)
        g_EngineTimer->BeginPause();
}

static CScriptSubsystem::MainWindowRaiser s_raiseMainWindow = nullptr;

void CScriptSubsystem::SetMainWindowRaiser(MainWindowRaiser raiser)
{
    s_raiseMainWindow = raiser;
}

void ScriptDebugBreakLeave()
{
    if (g_EngineTimer)
        g_EngineTimer->EndPause();
    // The game takes the focus back from the debugger.
    if (s_raiseMainWindow)
        s_raiseMainWindow();
}

void CScriptSubsystem::BindDebugClient()
{
    if (!debugEnabled || !L)
        return;
    OutputPrintf(OUT_BOTH, "Initializing debug client...\n");
    int result =
        s_debugClient.Initialize ? s_debugClient.Initialize(L) : LUMO_DEBUG_NOT_INITIALISED;
    if (result != LUMO_DEBUG_OK)
        OutputPrintf(OUT_BOTH, "Failed to initialize debug client\n");
    DebugHostCallbacks callbacks{};
    callbacks.OnHookEvent = nullptr;
    callbacks.OnStop = ScriptDebugStop;
    callbacks.OnBreakEnter = ScriptDebugBreakEnter;
    callbacks.OnBreakLeave = ScriptDebugBreakLeave;
    callbacks.OnOutput = nullptr;
    if (s_debugClient.InitImportAPI)
        s_debugClient.InitImportAPI(&callbacks);
    // The library refuses by itself when it did not initialise.
    if (s_debugClient.Connect)
        s_debugClient.Connect(nullptr, DEBUGGER_PORT);
    debugClientBound = true;
    // Time for the debugger to attach.
    if (debugAttachWaitMs > 0)
        SDL_Delay(static_cast<Uint32>(debugAttachWaitMs));
}

void CScriptSubsystem::ReleaseDebugClient()
{
    OutputPrintf(OUT_BOTH, "Releasing debug client...\n");
    if (s_debugClient.Disconnect)
        s_debugClient.Disconnect();
    if (s_debugClient.Shutdown)
        s_debugClient.Shutdown();
    debugClientBound = false;
}
