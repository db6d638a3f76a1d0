-- The Core package's registrations on their main paths and their null-argument results.
-- The fixture made the variables "testvar" ("5"), "textvar" ("abc"), "lockedvar"
-- (read-only, "1") and "dprint_on" ("0"), and bound nothing.

-- Console lines: queued, and run at once only when asked.
assert(lCore_ExecCmd(nil, "x", true) == false)
assert(lCore_ExecCmd("set", "testvar 7", false) == true)
assert(lCore_GetVariableString("testvar") == "5", "queued, not run yet")
lCore_ExecCmds()
assert(lCore_GetVariableString("testvar") == "7")
assert(lCore_ExecCmd("set", "testvar 8", true) == true)
assert(lCore_GetVariableValue("testvar") == 8)
assert(lCore_ExecCmd("set testvar 9") == true)
lCore_ExecCmds()
assert(lCore_GetVariableValue("testvar") == 9, "a command without arguments")
assert(lCore_ExecCmd(string.rep("x", 1100), nil, true) == false, "a line too long is refused")

-- Variables.
assert(lCore_GetVariableString(nil) == nil)
assert(lCore_GetVariableString("novar") == "")
assert(lCore_GetVariableValue("textvar") == 0, "a text that is no number")
assert(lCore_GetVariableValue(nil) == -1)
assert(lCore_GetVariableValue("novar") == 0)
lCore_SetVariableString("lockedvar", "2")
assert(lCore_GetVariableString("lockedvar") == "1", "read-only for a user's set")
lCore_ForceSetVariableString("lockedvar", "2")
assert(lCore_GetVariableString("lockedvar") == "2", "forced past the protection")
lCore_SetVariableString("testvar", nil)
assert(lCore_GetVariableString("testvar") == "9", "a null value changes nothing")
lCore_ClearVariableModifiedFlag("testvar")
assert(lCore_IsVariableModified("testvar") == false)
lCore_SetVariableString("testvar", "10")
assert(lCore_IsVariableModified("testvar") == true)
lCore_ClearVariableModifiedFlag("testvar")
assert(lCore_IsVariableModified("testvar") == false)
assert(lCore_IsVariableModified(nil) == false)
lCore_ClearVariableModifiedFlag("novar")

-- Engine kind (the fake engine is a game).
assert(lCore_IsGameEngine() == true and lCore_IsEditorEngine() == false)
assert(lCore_IsDedicatedEngine() == false)

-- Console, mouse pointer and cursor go to the engine.
assert(lCore_IsConsoleActive() == false)
lCore_ToggleConsole()
assert(lCore_IsConsoleActive() == true and lCore_IsMouseActive() == false)
lCore_ToggleConsole()
assert(lCore_IsMouseActive() == true)
lCore_SetMouseActive(false)
assert(lCore_IsMouseActive() == false)
lCore_SetMouseActive(true)
lCore_ShowMousePointer(false)
assert(lCore_IsMousePointerHidden() == true)
lCore_ShowMousePointer(true)
assert(lCore_IsMousePointerHidden() == false)
lCore_SetDrawCursor(true)
assert(lCore_GetDrawCursor() == true)
assert(lCore_SetCursorTexture("cursor.tga") == true)
assert(lCore_SetCursorTexture(nil) == false)
lCore_SetCursorSize(48, 0)

-- Key bindings, through the console commands.
lCore_BindKey(97, "+forward")
assert(lCore_GetKeyStringFromBindCmd("+forward") == "a")
lCore_BindKey(99999, "nothing")
assert(lCore_IsCmdBindedToKey("nothing") == false, "a code without a name binds nothing")
lCore_BindKey(98, nil)
lCore_BindKeyString("c", "jump")
lCore_BindKeyString("d", "jump")
assert(lCore_IsCmdBindedToKey("jump") == true)
lCore_UnBindKeyWithCmd("jump")
assert(lCore_GetKeyStringFromBindCmd("jump") == "d", "only the lower key code is unbound")
lCore_UnBindKeyString("d")
assert(lCore_IsCmdBindedToKey("jump") == false)
lCore_UnBindKey(97)
assert(lCore_GetKeyStringFromBindCmd("+forward") == "", "unbound gives the empty text")
assert(lCore_GetKeyStringFromBindCmd(nil) == "")
assert(lCore_IsCmdBindedToKey(nil) == false)
lCore_BindKeyString(nil, "x")
lCore_UnBindKeyString(nil)
lCore_UnBindKeyWithCmd(nil)

-- Language packs: none are loaded here.
assert(lCore_LngGetCount() == 0)
assert(lCore_LngGetNameAt(0) == nil)
assert(lCore_LngGetString(nil, "key") == nil)

-- Script console commands.
function OnHello(text) hello = text end
assert(lCore_RegisterCmd("hello", "OnHello") == true)
assert(lCore_RegisterCmd("HELLO", "OnHello") == false, "names compare ignoring case")
assert(lCore_RegisterCmd(nil, "OnHello") == false)
lCore_ExecCmd("hello", "big world", true)
assert(hello == "big world")
lCore_UnRegisterCmd("hello")
assert(lCore_RegisterCmd("hello", "OnHello") == true, "free again after UnRegisterCmd")
lCore_UnRegisterCmd("hello")
lCore_UnRegisterCmd(nil)

-- Callback names and the loading status.
function LoadingStatus(text) status = text return true end
lCore_RegisterLoadingStatusCallback("LoadingStatus")
lCore_UpdateLoadingStatusText("Loading map")
assert(status == "Loading map")
lCore_UnRegisterLoadingStatusCallback()
lCore_UpdateLoadingStatusText("again")
assert(status == "Loading map", "no callback after unregistering")

-- Output functions write the text literally.
lCore_ConsolePrint("to the console %s")
lCore_Log("to the log")
lCore_PrintAll("to both")
lCore_DebugPrint("hidden while dprint_on is 0")
lCore_ConsolePrint(nil)

-- Sleep without an argument or with a text that is no number waits 0 ms.
lCore_Sleep()
lCore_Sleep("soon")
