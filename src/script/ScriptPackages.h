// The script packages a VM opens for each engine kind. The packages are the script
// API's (the bindings library, above this one): each has an open function
// (OpenCorePackage, OpenMathPackage, ...) that takes the Lua state and registers its
// functions, classes and constants. The script host cannot call upward, so it keeps a
// table of open functions indexed by package, which the engine fills from the bindings
// before the first VM starts; an entry left empty opens nothing, its loading line is
// still written.
#pragma once

struct lua_State;

enum ScriptPackage
{
    SCRIPT_PACKAGE_CORE,
    SCRIPT_PACKAGE_MATH,
    SCRIPT_PACKAGE_WORLDOBJECT,
    SCRIPT_PACKAGE_GAME,
    SCRIPT_PACKAGE_INPUT,
    SCRIPT_PACKAGE_MISC,
    SCRIPT_PACKAGE_GFX,
    SCRIPT_PACKAGE_AUDIO,
    SCRIPT_PACKAGE_UI,
    SCRIPT_PACKAGE_PSYS,
    SCRIPT_PACKAGE_EDITOR,
    SCRIPT_PACKAGE_CLIENT,
    SCRIPT_PACKAGE_SERVER,
    SCRIPT_PACKAGE_MOVIEPLAYER,
    SCRIPT_PACKAGE_COUNT
};

// An open function returns 1; the host ignores the result.
using ScriptPackageOpen = int (*)(lua_State* L);

// The package's name as its loading line shows it ("Core", "WorldObject", ...).
const char* ScriptPackageName(ScriptPackage package);

// The packages a kind opens, in order, ending with SCRIPT_PACKAGE_COUNT; null for a kind
// that is not "game", "editor" or "dedicated" (compared ignoring case).
const ScriptPackage* ScriptPackagesForKind(const char* kind);
