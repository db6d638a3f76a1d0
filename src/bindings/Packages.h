// The script packages of the bindings library: their open functions, the registration
// tables behind them (read by the tests that count registrations), and the one call
// that hands the open functions to the script host.
//
// Packages whose engine subsystems are not built yet have no open function here; the
// host then opens nothing for them and still prints their loading line.
#pragma once

#include "bindings/Binding.h"

int OpenCorePackage(lua_State* L);
int OpenMathPackage(lua_State* L);
int OpenInputPackage(lua_State* L);
int OpenWorldObjectPackage(lua_State* L);
int OpenMiscPackage(lua_State* L);
int OpenAudioPackage(lua_State* L);
int OpenMoviePlayerPackage(lua_State* L);
int OpenUIPackage(lua_State* L);
int OpenGFXPackage(lua_State* L);
int OpenGamePackage(lua_State* L);
int OpenEditorPackage(lua_State* L);
int OpenServerPackage(lua_State* L);
int OpenClientPackage(lua_State* L);

extern const binding::Package g_CorePackage;
extern const binding::Package g_MathPackage;
extern const binding::Package g_InputPackage;
extern const binding::Package g_WorldObjectPackage;
extern const binding::Package g_MiscPackage;
extern const binding::Package g_AudioPackage;
extern const binding::Package g_MoviePlayerPackage;
extern const binding::Package g_UIPackage;
extern const binding::Package g_GFXPackage;
extern const binding::Package g_GamePackage;
extern const binding::Package g_EditorPackage;
extern const binding::Package g_ServerPackage;
extern const binding::Package g_ClientPackage;

// Gives the script host the open function of every package built so far; called by the
// engine before the first VM starts.
void InstallScriptPackages();
