#include "script/ScriptPackages.h"

#include <strings.h>

static const char* const s_packageNames[SCRIPT_PACKAGE_COUNT] = {
    "Core",  "Math", "WorldObject", "Game",   "Input",  "Misc",   "GFX",
    "Audio", "UI",   "PSys",        "Editor", "Client", "Server", "MoviePlayer",
};

// Core, Math, WorldObject and Game always come first, in this order.
static const ScriptPackage s_editorPackages[] = {
    SCRIPT_PACKAGE_CORE,        SCRIPT_PACKAGE_MATH,   SCRIPT_PACKAGE_WORLDOBJECT,
    SCRIPT_PACKAGE_GAME,        SCRIPT_PACKAGE_INPUT,  SCRIPT_PACKAGE_MISC,
    SCRIPT_PACKAGE_GFX,         SCRIPT_PACKAGE_AUDIO,  SCRIPT_PACKAGE_UI,
    SCRIPT_PACKAGE_PSYS,        SCRIPT_PACKAGE_EDITOR, SCRIPT_PACKAGE_CLIENT,
    SCRIPT_PACKAGE_MOVIEPLAYER, SCRIPT_PACKAGE_COUNT,
};
static const ScriptPackage s_gamePackages[] = {
    SCRIPT_PACKAGE_CORE,   SCRIPT_PACKAGE_MATH,   SCRIPT_PACKAGE_WORLDOBJECT,
    SCRIPT_PACKAGE_GAME,   SCRIPT_PACKAGE_INPUT,  SCRIPT_PACKAGE_MISC,
    SCRIPT_PACKAGE_GFX,    SCRIPT_PACKAGE_AUDIO,  SCRIPT_PACKAGE_UI,
    SCRIPT_PACKAGE_CLIENT, SCRIPT_PACKAGE_SERVER, SCRIPT_PACKAGE_MOVIEPLAYER,
    SCRIPT_PACKAGE_COUNT,
};
static const ScriptPackage s_dedicatedPackages[] = {
    SCRIPT_PACKAGE_CORE, SCRIPT_PACKAGE_MATH,   SCRIPT_PACKAGE_WORLDOBJECT,
    SCRIPT_PACKAGE_GAME, SCRIPT_PACKAGE_SERVER, SCRIPT_PACKAGE_COUNT,
};

const char* ScriptPackageName(ScriptPackage package)
{
    return package >= 0 && package < SCRIPT_PACKAGE_COUNT ? s_packageNames[package] : "";
}

const ScriptPackage* ScriptPackagesForKind(const char* kind)
{
    if (!kind)
        return nullptr;
    if (strcasecmp(kind, "editor") == 0)
        return s_editorPackages;
    if (strcasecmp(kind, "game") == 0)
        return s_gamePackages;
    if (strcasecmp(kind, "dedicated") == 0)
        return s_dedicatedPackages;
    return nullptr;
}
