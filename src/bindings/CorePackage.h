// The engine side of the Core package: the lCore_ functions scripts call for script
// files, console lines and variables, the engine kind, output, key bindings, language
// strings, script console commands and callbacks, the mouse pointer and the cursor.
// The player-profile functions are in Profiles.h.
//
// The engine object sits above this library, so what the Core functions need of it
// comes through CoreEngineHooks, which the engine installs at start-up; a hook that is
// not installed answers false or 0 and does nothing.
#pragma once

struct CoreEngineHooks
{
    // 0 none yet, 1 game, 2 editor, 3 dedicated.
    int (*engineKind)() = nullptr;
    bool (*isConsoleOpen)() = nullptr;
    void (*toggleConsole)() = nullptr;
    void (*showMousePointer)(bool show) = nullptr;
    bool (*isMousePointerHidden)() = nullptr;
    void (*setMouseActive)(bool active) = nullptr;
    bool (*isMouseActive)() = nullptr;
    void (*setDrawCursor)(bool draw) = nullptr;
    bool (*getDrawCursor)() = nullptr;
    bool (*setCursorTexture)(const char* name) = nullptr;
    void (*setCursorSize)(int width, int height) = nullptr;
    void (*loadDefaultUserVars)() = nullptr;
    void (*saveDefaultUserVars)() = nullptr;
};

void SetCoreEngineHooks(const CoreEngineHooks& hooks);

// Console and key-binding lines are built in this many characters; a longer one is
// refused.
constexpr int CORE_LINE_SIZE = 1024;

bool lCore_ExecScript(const char* file);
bool lCore_ExecShaderScript(const char* file);
bool lCore_ExecCmd(const char* command, const char* arguments, bool now);
void lCore_ExecCmds();
void lCore_Sleep(int milliseconds);
// Opens a document with the desktop's handler; the result is not reported.
void lCore_ShellExecute(const char* operation, const char* file, const char* parameters,
                        const char* directory);

const char* lCore_GetVariableString(const char* name);
float lCore_GetVariableValue(const char* name);
void lCore_SetVariableString(const char* name, const char* value);
void lCore_ForceSetVariableString(const char* name, const char* value);
bool lCore_IsVariableModified(const char* name);
void lCore_ClearVariableModifiedFlag(const char* name);
void lCore_LoadDefaultUserVars();
void lCore_SaveDefaultUserVars();

bool lCore_IsEditorEngine();
bool lCore_IsGameEngine();
bool lCore_IsDedicatedEngine();
void lCore_ProfilerBegin(const char* section);
void lCore_ProfilerEnd(const char* section);

void lCore_ConsolePrint(const char* text);
void lCore_Log(const char* text);
void lCore_PrintAll(const char* text);
void lCore_DebugPrint(const char* text);

void lCore_ToggleConsole();
bool lCore_IsConsoleActive();
void lCore_ShowMousePointer(bool show);
bool lCore_IsMousePointerHidden();
void lCore_SetMouseActive(bool active);
bool lCore_IsMouseActive();

void lCore_BindKey(int code, const char* command);
void lCore_BindKeyString(const char* key, const char* command);
void lCore_UnBindKey(int code);
void lCore_UnBindKeyString(const char* key);
void lCore_UnBindKeyWithCmd(const char* command);
// The editor's key rule while an editor exists, else the game client's; false without
// either.
bool lCore_CanBindKey(int code);
bool lCore_IsCmdBindedToKey(const char* command);
const char* lCore_GetKeyStringFromBindCmd(const char* command);

void lCore_UpdateLoadingStatusText(const char* text);

const char* lCore_LngGetString(const char* section, const char* key);
int lCore_LngGetCount();
const char* lCore_LngGetNameAt(int index);
const char* lCore_LngGetCurLngName();

bool lCore_RegisterCmd(const char* command, const char* function);
void lCore_UnRegisterCmd(const char* command);
void lCore_RegisterQuitFunc(const char* function);
void lCore_UnRegisterQuitFunc();
void lCore_RegisterKeyInputFunc(const char* function);
void lCore_UnRegisterKeyInputFunc();
void lCore_RegisterMouseButtonFunc(const char* function);
void lCore_UnRegisterMouseButtonFunc();
void lCore_RegisterMouseMoveFunc(const char* function);
void lCore_UnRegisterMouseMoveFunc();
void lCore_RegisterLngChangeFunc(const char* function);
void lCore_UnRegisterLngChangeFunc();
void lCore_RegisterBindKeyFunc(const char* function);
void lCore_UnRegisterBindKeyFunc();
void lCore_RegisterLoadingProgressCallback(const char* function);
void lCore_UnRegisterLoadingProgressCallback();
void lCore_RegisterLoadingStatusCallback(const char* function);
void lCore_UnRegisterLoadingStatusCallback();

void lCore_SetDrawCursor(bool draw);
bool lCore_GetDrawCursor();
bool lCore_SetCursorTexture(const char* name);
void lCore_SetCursorSize(int width, int height);
