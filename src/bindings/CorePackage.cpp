// The Core package: opened first in every script state. Each registration is a plain
// wrapper around the lCore_ function of the same name.
#include "bindings/CorePackage.h"

#include "bindings/ObjectTypes.h"
#include "bindings/Packages.h"
#include "bindings/ProfileProperties.h"
#include "bindings/PropertyListWnd.h"
#include "bindings/Profiles.h"
#include "client/Client.h"
#include "common/CmdBuffer.h"
#include "common/Input.h"
#include "common/LngPackManager.h"
#include "common/Messages.h"
#include "common/Profiler.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"
#include "platform/ShellOpen.h"
#include "script/ScriptSubsystem.h"

#include <SDL/SDL_timer.h>

#include <cstdio>

using namespace binding;

// Gives scripts their access to console lines, variables, output, key bindings, language strings
// and the mouse. The functions check their pointers, then forward to a global manager or to a hook
// held here, so a call made before start-up is complete falls back to a default answer or does
// nothing. Binding changes are written as console text and run through the command buffer, while
// binding lookups ask g_Input directly. The table near the end ties script names to functions, and
// OpenCorePackage hands it to OpenPackage.
static CoreEngineHooks s_hooks;

// Replaces the whole set by copy and merges nothing: a second call with only setDrawCursor filled
// in would reset the other hooks to null.
void SetCoreEngineHooks(const CoreEngineHooks& hooks)
{
    s_hooks = hooks;
}

// ---- Scripts and console lines -------------------------------------------------------

bool lCore_ExecScript(const char* file)
{
    // The tests run left to right, so a null file or an absent script host answers false before
    // ExecScript is reached.
    return file && g_ScriptSubsystem && g_ScriptSubsystem->ExecScript(nullptr, file);
}

bool lCore_ExecShaderScript(const char* file)
{
    return file && g_ScriptSubsystem && g_ScriptSubsystem->ExecShaderScript(nullptr, file);
}

// Queues the line and runs the buffer at once; a line too long for its buffer is
// refused rather than cut, since a cut line would run a different command.
static bool RunLine(const char* format, const char* a, const char* b)
{
    char line[CORE_LINE_SIZE];
    // snprintf returns the length the full text needs, without its terminating zero. A result of
    // 1023 just fits the 1024 characters; 1024 means the last character was already cut, so the
    // test below uses >=.
    int length = std::snprintf(line, sizeof(line), format, a, b);
    if (length < 0 || length >= CORE_LINE_SIZE || !g_CmdBuffer)
        return false;
    // This is the same buffer lCore_ExecCmd queues into, so a binding change can also run lines
    // left waiting there.
    g_CmdBuffer->AddText(line);
    g_CmdBuffer->Execute();
    // True means the line was queued and the buffer run, not that the command succeeded.
    return true;
}

// With now false the line waits in the buffer until something executes it, such as lCore_ExecCmds.
// A null arguments pointer leaves out the separating space as well: "quit" with null queues
// "quit", and "exec" with "a.cfg" queues "exec a.cfg".
bool lCore_ExecCmd(const char* command, const char* arguments, bool now)
{
    if (!command)
        return false;
    // RunLine cannot serve here because it always executes, so its length rule is repeated; keep
    // the two the same.
    char line[CORE_LINE_SIZE];
    int length = arguments ? std::snprintf(line, sizeof(line), "%s %s", command, arguments)
                           : std::snprintf(line, sizeof(line), "%s", command);
    if (length < 0 || length >= CORE_LINE_SIZE || !g_CmdBuffer)
        return false;
    g_CmdBuffer->AddText(line);
    if (now)
        g_CmdBuffer->Execute();
    return true;
}

// Runs what lCore_ExecCmd queued with now false, so a script can queue several lines and start
// them together.
void lCore_ExecCmds()
{
    if (g_CmdBuffer)
        g_CmdBuffer->Execute();
}

void lCore_Sleep(int milliseconds)
{
    // The test must come before the cast: -1 as a Uint32 would be 4294967295 milliseconds, a wait
    // of about 49 days. SDL_Delay blocks the calling thread, so nothing else on that thread runs
    // meanwhile.
    if (milliseconds > 0)
        SDL_Delay(static_cast<Uint32>(milliseconds));
}

// The desktop's handler opens one document: the operation and parameters of the call
// have no counterpart there and are not passed on.
void lCore_ShellExecute(const char* operation, const char* file, const char* parameters,
                        const char* directory)
{
    platform::OpenDocument(file, directory);
}

// ---- Variables -----------------------------------------------------------------------

const char* lCore_GetVariableString(const char* name)
{
    // A null name answers null, but a missing variable system answers an empty string, so C++
    // callers must expect both.
    if (!name)
        return nullptr;
    return g_VarSystem ? g_VarSystem->GetString(name) : "";
}

// The -1 for a null name can also be a variable's real value, so it does not prove an error.
// Without a variable system the answer is 0.
float lCore_GetVariableValue(const char* name)
{
    if (!name)
        return -1.0f;
    return g_VarSystem ? g_VarSystem->GetFloat(name) : 0.0f;
}

// Only null is refused; an empty value is passed on as a value to set.
void lCore_SetVariableString(const char* name, const char* value)
{
    if (name && value && g_VarSystem)
        g_VarSystem->SetVar(name, value);
}

void lCore_ForceSetVariableString(const char* name, const char* value)
{
    if (name && value && g_VarSystem)
        g_VarSystem->ForceSetVar(name, value);
}

// False also covers a null name and an absent variable system, so it does not show that the
// variable exists.
bool lCore_IsVariableModified(const char* name)
{
    return name && g_VarSystem && g_VarSystem->IsModified(name);
}

void lCore_ClearVariableModifiedFlag(const char* name)
{
    if (!name || !g_VarSystem)
        return;
    // Changes the flag on the variable's own record and leaves its value alone. A name that
    // FindVar does not find is ignored.
    if (CVar* var = g_VarSystem->FindVar(name))
        var->modified = false;
}

void lCore_LoadDefaultUserVars()
{
    if (s_hooks.loadDefaultUserVars)
        s_hooks.loadDefaultUserVars();
}

void lCore_SaveDefaultUserVars()
{
    if (s_hooks.saveDefaultUserVars)
        s_hooks.saveDefaultUserVars();
}

// ---- Engine kind and profiler --------------------------------------------------------

static int EngineKind()
{
    // Without the hook the kind is 0, which matches none of the three tests below, so all of them
    // answer false until the engine has installed it.
    return s_hooks.engineKind ? s_hooks.engineKind() : 0;
}

bool lCore_IsEditorEngine()
{
    return EngineKind() == 2;
}

// A dedicated engine is kind 3, not a variant of kind 1, so this answers false there. Script code
// meant for both must ask both questions.
bool lCore_IsGameEngine()
{
    return EngineKind() == 1;
}

bool lCore_IsDedicatedEngine()
{
    return EngineKind() == 3;
}

// Does nothing without a profiler, so scripts can leave their begin and end pairs in place.
void lCore_ProfilerBegin(const char* section)
{
    if (section && g_Profiler)
        g_Profiler->Begin(section);
}

void lCore_ProfilerEnd(const char* section)
{
    if (section && g_Profiler)
        g_Profiler->End(section);
}

// ---- Output: the text is written as it is, never used as a format ---------------------

void lCore_ConsolePrint(const char* text)
{
    // The unconditional print functions differ only in where the text goes: ConsoleWriteLine here,
    // LogWriteLine in lCore_Log, and OutputWriteLine with OUT_BOTH in lCore_PrintAll.
    if (text)
        ConsoleWriteLine(text, MSG_SCRIPT);
}

void lCore_Log(const char* text)
{
    if (text)
        LogWriteLine(text, MSG_SCRIPT, SEV_NONE);
}

void lCore_PrintAll(const char* text)
{
    if (text)
        OutputWriteLine(OUT_BOTH, text, MSG_SCRIPT, SEV_NONE);
}

void lCore_DebugPrint(const char* text)
{
    if (!text || !g_VarSystem)
        return;
    // Looked up on every call, so a change to the variable takes effect with the next print. Only
    // exactly 1 enables output: a value of 2, or no such variable, prints nothing.
    CVar* var = g_VarSystem->FindVar("dprint_on");
    if (var && var->floatValue == 1.0f)
        OutputWriteLine(OUT_BOTH, text, MSG_SCRIPT, SEV_NONE);
}

// ---- Console, mouse pointer and cursor -----------------------------------------------

void lCore_ToggleConsole()
{
    if (s_hooks.toggleConsole)
        s_hooks.toggleConsole();
}

bool lCore_IsConsoleActive()
{
    return s_hooks.isConsoleOpen && s_hooks.isConsoleOpen();
}

void lCore_ShowMousePointer(bool show)
{
    if (s_hooks.showMousePointer)
        s_hooks.showMousePointer(show);
}

// Without the hook this answers false, which a script reads as a visible pointer.
bool lCore_IsMousePointerHidden()
{
    return s_hooks.isMousePointerHidden && s_hooks.isMousePointerHidden();
}

void lCore_SetMouseActive(bool active)
{
    if (s_hooks.setMouseActive)
        s_hooks.setMouseActive(active);
}

bool lCore_IsMouseActive()
{
    return s_hooks.isMouseActive && s_hooks.isMouseActive();
}

void lCore_SetDrawCursor(bool draw)
{
    if (s_hooks.setDrawCursor)
        s_hooks.setDrawCursor(draw);
}

bool lCore_GetDrawCursor()
{
    return s_hooks.getDrawCursor && s_hooks.getDrawCursor();
}

// The name goes to the hook unchecked, null included, so the installed hook must cope with both.
// False means either no hook or a refusal by it.
bool lCore_SetCursorTexture(const char* name)
{
    return s_hooks.setCursorTexture && s_hooks.setCursorTexture(name);
}

// Zero and negative sizes are passed on as they are; limits belong to the hook.
void lCore_SetCursorSize(int width, int height)
{
    if (s_hooks.setCursorSize)
        s_hooks.setCursorSize(width, height);
}

// ---- Key bindings: every change goes through the console commands --------------------

void lCore_BindKey(int code, const char* command)
{
    if (!command)
        return;
    // The console command takes a key by name, so the code is translated first. If the name is F5
    // and the command is "quit", the line run is "bindkey F5 quit". A code without a name must
    // stop here, or the command would land in the key's place.
    String name = CInput::GetKeyName(code);
    if (!name.IsEmpty())
        RunLine("bindkey %s %s", name.Get(), command);
}

// The key name is not looked up, so judging it is left to the bindkey command. The fixed part of
// the line takes 9 characters, leaving 1014 for key and command together; a longer pair changes no
// binding, and RunLine's false is not reported.
void lCore_BindKeyString(const char* key, const char* command)
{
    if (key && command)
        RunLine("bindkey %s %s", key, command);
}

void lCore_UnBindKey(int code)
{
    String name = CInput::GetKeyName(code);
    if (!name.IsEmpty())
        RunLine("unbindkey %s%s", name.Get(), "");
}

void lCore_UnBindKeyString(const char* key)
{
    if (key)
        RunLine("unbindkey %s%s", key, "");
}

void lCore_UnBindKeyWithCmd(const char* command)
{
    if (!command || !g_Input)
        return;
    // Yields a single code, so one call unbinds at most one key. A negative code means none was
    // found, while 0 counts as a key. The code then goes through its name in lCore_UnBindKey, so a
    // key without a name stays bound.
    int code = g_Input->FindKeyByCommand(command);
    if (code >= 0)
        lCore_UnBindKey(code);
}

bool lCore_CanBindKey(int code)
{
    if (g_Editor)
        return CanBindKey(code);
    // g_Client is tested only for its presence; the rule itself looks at nothing but the code.
    return g_Client && IsBindableKey(code);
}

bool lCore_IsCmdBindedToKey(const char* command)
{
    return command && g_Input && g_Input->IsCommandBound(command);
}

const char* lCore_GetKeyStringFromBindCmd(const char* command)
{
    // One buffer that the next call overwrites.
    static char name[CInput::KEY_NAME_SIZE];
    // Failure gives an empty string, never null. A caller that needs two names at once must copy
    // the first, since both results would point at the same buffer.
    if (!command || !g_Input || !g_Input->GetKeyNameForCommand(command, name))
        return "";
    return name;
}

// ---- Loading status and language strings ---------------------------------------------

void lCore_UpdateLoadingStatusText(const char* text)
{
    if (text && g_ScriptSubsystem)
        g_ScriptSubsystem->CallLoadingStatusFunc(text);
}

const char* lCore_LngGetString(const char* section, const char* key)
{
    // As with lCore_GetVariableString, a null argument answers null and a missing manager an empty
    // string.
    if (!section || !key)
        return nullptr;
    return g_LngPackManager ? g_LngPackManager->GetString(section, key) : "";
}

int lCore_LngGetCount()
{
    if (!g_LngPackManager)
        return 0;
    int count = 0;
    // The list ends in a closing node whose next is null, and that node is not a pack. With two
    // packs the loop counts both and stops at the closing node, giving 2; an empty list gives 0.
    // Testing node alone would count one too many.
    for (CNode* node = g_LngPackManager->GetPacks().GetHead(); node && node->next;
         node = node->next)
        ++count;
    return count;
}

// The index is not checked here; its range is the manager's to enforce.
const char* lCore_LngGetNameAt(int index)
{
    return g_LngPackManager ? g_LngPackManager->GetNameAt(index) : nullptr;
}

const char* lCore_LngGetCurLngName()
{
    return g_LngPackManager ? g_LngPackManager->GetCurLngName() : nullptr;
}

// ---- Script console commands and callbacks -------------------------------------------

bool lCore_RegisterCmd(const char* command, const char* function)
{
    return command && function && g_ScriptSubsystem &&
           g_ScriptSubsystem->RegisterCmd(command, function);
}

void lCore_UnRegisterCmd(const char* command)
{
    if (command && g_ScriptSubsystem)
        g_ScriptSubsystem->UnRegisterCmd(command);
}

// The script host stores a copy of a registered name (null changes nothing) and frees it
// when unregistered.
#define TNH_CALLBACK(NAME)                                                                         \
    void lCore_Register##NAME(const char* function)                                                \
    {                                                                                              \
        if (g_ScriptSubsystem)                                                                     \
            g_ScriptSubsystem->Register##NAME(function);                                           \
    }                                                                                              \
    void lCore_UnRegister##NAME()                                                                  \
    {                                                                                              \
        if (g_ScriptSubsystem)                                                                     \
            g_ScriptSubsystem->UnRegister##NAME();                                                 \
    }

// Each line defines a pair: QuitFunc gives lCore_RegisterQuitFunc and lCore_UnRegisterQuitFunc,
// which call the host methods RegisterQuitFunc and UnRegisterQuitFunc. A new callback needs that
// host pair, a line here and two rows in s_coreRows before scripts can use it.
TNH_CALLBACK(QuitFunc)
TNH_CALLBACK(KeyInputFunc)
TNH_CALLBACK(MouseButtonFunc)
TNH_CALLBACK(MouseMoveFunc)
TNH_CALLBACK(LngChangeFunc)
TNH_CALLBACK(BindKeyFunc)
TNH_CALLBACK(LoadingProgressCallback)
TNH_CALLBACK(LoadingStatusCallback)

#undef TNH_CALLBACK

// ---- Registrations -------------------------------------------------------------------

// Named by the property-file and property-list functions.
static const char* const s_coreTypes[] = {"CObjectProperties", "CPropertyList"};

// Builds the script name from the function's own name, so the two cannot drift apart; renaming the
// function also renames what scripts must call.
#define CORE(NAME) Function(#NAME, Wrap<NAME>)

// Defining a function is not enough to offer it to scripts; it needs a row here. The two rows
// written with Function give existing functions a second script name, which CORE cannot do because
// it uses one name for both. Removing either breaks scripts that call it.
static const Registration s_coreRows[] = {
    CORE(lCore_ExecScript),
    CORE(lCore_ExecShaderScript),
    CORE(lCore_ExecCmd),
    CORE(lCore_ExecCmds),
    CORE(lCore_Sleep),
    CORE(lCore_GetVariableString),
    CORE(lCore_GetVariableValue),
    CORE(lCore_SetVariableString),
    CORE(lCore_ForceSetVariableString),
    CORE(lCore_IsVariableModified),
    CORE(lCore_ClearVariableModifiedFlag),
    CORE(lCore_LoadDefaultUserVars),
    CORE(lCore_SaveDefaultUserVars),
    CORE(lCore_IsEditorEngine),
    CORE(lCore_IsGameEngine),
    CORE(lCore_IsDedicatedEngine),
    CORE(lCore_ProfilerBegin),
    CORE(lCore_ProfilerEnd),
    CORE(lCore_ConsolePrint),
    CORE(lCore_Log),
    CORE(lCore_PrintAll),
    CORE(lCore_DebugPrint),
    CORE(lCore_ToggleConsole),
    CORE(lCore_IsConsoleActive),
    CORE(lCore_ShowMousePointer),
    CORE(lCore_IsMousePointerHidden),
    CORE(lCore_SetMouseActive),
    CORE(lCore_IsMouseActive),
    CORE(lCore_BindKey),
    CORE(lCore_BindKeyString),
    CORE(lCore_UnBindKey),
    CORE(lCore_UnBindKeyString),
    CORE(lCore_UnBindKeyWithCmd),
    CORE(lCore_CanBindKey),
    CORE(lCore_IsCmdBindedToKey),
    CORE(lCore_GetKeyStringFromBindCmd),
    CORE(lCore_GetProfilesCount),
    CORE(lCore_GetProfileName),
    CORE(lCore_CreateProfile),
    CORE(lCore_LoadProfile),
    CORE(lCore_ProfileExists),
    CORE(lCore_SaveCurrentProfile),
    CORE(lCore_DeleteProfile),
    CORE(lCore_DeleteSaveGame),
    CORE(lCore_LoadProfileProperties),
    CORE(lCore_SaveProfileProperties),
    Function("lCore_ProfileLoadGameProperties", Wrap<lCore_LoadProfileProperties>),
    Function("lCore_ProfileSaveGameProperties", Wrap<lCore_SaveProfileProperties>),
    CORE(lCore_UpdateLoadingStatusText),
    CORE(lCore_FillPropertyListWnd),
    CORE(lCore_UpdatePropertyListWnd),
    CORE(lCore_UpdateObjProperties),
    CORE(lCore_LngGetString),
    CORE(lCore_LngGetCount),
    CORE(lCore_LngGetNameAt),
    CORE(lCore_LngGetCurLngName),
    CORE(lCore_RegisterCmd),
    CORE(lCore_UnRegisterCmd),
    CORE(lCore_RegisterQuitFunc),
    CORE(lCore_UnRegisterQuitFunc),
    CORE(lCore_RegisterKeyInputFunc),
    CORE(lCore_UnRegisterKeyInputFunc),
    CORE(lCore_RegisterMouseButtonFunc),
    CORE(lCore_UnRegisterMouseButtonFunc),
    CORE(lCore_RegisterMouseMoveFunc),
    CORE(lCore_UnRegisterMouseMoveFunc),
    CORE(lCore_RegisterLngChangeFunc),
    CORE(lCore_UnRegisterLngChangeFunc),
    CORE(lCore_RegisterBindKeyFunc),
    CORE(lCore_UnRegisterBindKeyFunc),
    CORE(lCore_RegisterLoadingProgressCallback),
    CORE(lCore_UnRegisterLoadingProgressCallback),
    CORE(lCore_RegisterLoadingStatusCallback),
    CORE(lCore_UnRegisterLoadingStatusCallback),
    CORE(lCore_SetDrawCursor),
    CORE(lCore_GetDrawCursor),
    CORE(lCore_SetCursorTexture),
    CORE(lCore_SetCursorSize),
    CORE(lCore_ShellExecute),
};

#undef CORE

// The counts are taken from the arrays themselves, so added rows are included without further
// change.
const Package g_CorePackage = {"Core",     s_coreTypes,         CountOf(s_coreTypes),
                               s_coreRows, CountOf(s_coreRows), false};

// Has the signature Lua expects of a C function, whose returned int counts the results left on the
// stack; that number comes from OpenPackage.
int OpenCorePackage(lua_State* L)
{
    return OpenPackage(L, g_CorePackage);
}
