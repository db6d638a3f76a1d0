#include "script/ScriptSubsystem.h"

CScriptSubsystem* g_ScriptSubsystem = nullptr;
