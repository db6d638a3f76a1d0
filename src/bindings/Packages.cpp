/*
 * Gathers the packages' open functions into one table and hands it to the script subsystem in a
 * single call.
 */
#include "bindings/Packages.h"

#include "script/ScriptSubsystem.h"

void InstallScriptPackages()
{
    // The empty braces null each slot first, so an index left unassigned below holds null. Slots
    // are set by index, so the order of the assignments doesn't matter.
    ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
    openers[SCRIPT_PACKAGE_CORE] = OpenCorePackage;
    openers[SCRIPT_PACKAGE_MATH] = OpenMathPackage;
    openers[SCRIPT_PACKAGE_INPUT] = OpenInputPackage;
    openers[SCRIPT_PACKAGE_WORLDOBJECT] = OpenWorldObjectPackage;
    openers[SCRIPT_PACKAGE_MISC] = OpenMiscPackage;
    openers[SCRIPT_PACKAGE_AUDIO] = OpenAudioPackage;
    openers[SCRIPT_PACKAGE_MOVIEPLAYER] = OpenMoviePlayerPackage;
    openers[SCRIPT_PACKAGE_UI] = OpenUIPackage;
    openers[SCRIPT_PACKAGE_GFX] = OpenGFXPackage;
    openers[SCRIPT_PACKAGE_GAME] = OpenGamePackage;
    openers[SCRIPT_PACKAGE_EDITOR] = OpenEditorPackage;
    openers[SCRIPT_PACKAGE_SERVER] = OpenServerPackage;
    openers[SCRIPT_PACKAGE_CLIENT] = OpenClientPackage;
    CScriptSubsystem::SetPackageOpeners(openers);
}
