// The PSys package: the particle-system editor's functions on the selected particle
// system, its emitters and affectors, and the .psys object file. The script host opens
// it in the editor kind only. Without a selected particle system, or without an emitter
// or affector at the index, each function answers its failure value and reaches no
// engine operation.
#include "bindings/ObjectTypes.h"
#include "bindings/Packages.h"
#include "bindings/ScriptObjectFile.h"

#include "editor/Editor.h"
#include "fx/ParticleAffector.h"
#include "fx/ParticleEmitter.h"
#include "fx/ParticleSystem.h"
#include "world/ObjectProperties.h"
#include "world/WorldObject.h"

#include <string>

using namespace binding;

namespace
{
// The selection is looked up afresh on each call, so no function here keeps a system pointer from
// one call to the next. The type test has to come before the cast, because static_cast checks
// nothing at run time. Null means there is no editor or the selection is not a particle system.
CParticleSystem* SelectedSystem()
{
    if (!g_Editor || !g_Editor->IsSelectedObjType(WorldObj_ParticleSystem))
        return nullptr;
    return static_cast<CParticleSystem*>(g_Editor->GetSelectedObject());
}

// Emitters and affectors gone, the system started over.
void Empty(CParticleSystem* system)
{
    // Restart comes last, so the system starts over with both lists already cleared.
    system->ClearEmitters();
    system->ClearAffectors();
    system->Restart();
}

const char* const PSYS_EXTENSION = ".psys";
} // namespace

// The result is a number, not a bool. Lua treats 0 as true in a condition, so a script has to
// compare the answer with 1.
int lPSys_AddParticleSystem()
{
    return g_Editor && g_Editor->AddParticleSystem() ? 1 : 0;
}

// Empties the selected object in place. Unlike lPSys_Load, it makes no ReleaseMaterial call.
void lPSys_New()
{
    if (CParticleSystem* system = SelectedSystem())
        Empty(system);
}

// Only restarts: neither list is cleared first, which is the difference from lPSys_New.
void lPSys_Reset()
{
    if (CParticleSystem* system = SelectedSystem())
        system->Restart();
}

// The path is worked out before anything is emptied, so a refused name leaves the system as it
// was. After that point the old contents are gone, and a file that fails to load leaves an empty
// system, not the earlier one.
bool lPSys_Load(const char* name)
{
    CParticleSystem* system = SelectedSystem();
    std::string path;
    if (!system || !ScriptObjectFilePath(name, PSYS_EXTENSION, path))
        return false;
    Empty(system);
    // A step of its own, since Empty is shared with lPSys_New and makes no such call.
    system->ReleaseMaterial();
    if (LoadObjectFile(system, path))
        return true;
    // A file that fails part way leaves no half-read emitters or affectors.
    Empty(system);
    return false;
}

bool lPSys_Save(const char* name)
{
    CParticleSystem* system = SelectedSystem();
    std::string path;
    // The order matters: SaveObjectFile runs only once ScriptObjectFilePath has succeeded and
    // filled in the path.
    return system && ScriptObjectFilePath(name, PSYS_EXTENSION, path) &&
           SaveObjectFile(system, path);
}

// Answers the new emitter's index, taken as the last one, which relies on CreateEmitter adding at
// the end. With two emitters present, a third makes the count 3 and the answer 2. A kind that
// yields no emitter gives -1, as does a missing system.
int lPSys_AddEmitter(int kind)
{
    CParticleSystem* system = SelectedSystem();
    if (!system || !system->CreateEmitter(kind))
        return -1;
    return system->GetEmitterCount() - 1;
}

// GetEmitter doubles as the index check: when it answers null, the removal is skipped.
void lPSys_RemoveEmitter(int index)
{
    CParticleSystem* system = SelectedSystem();
    if (system && system->GetEmitter(index))
        system->RemoveEmitter(index);
}

// The text comes straight from the emitter's name and is not copied here. Null stands for both a
// missing system and a missing emitter.
const char* lPSys_GetEmitterName(int index)
{
    CParticleSystem* system = SelectedSystem();
    CParticleEmitter* emitter = system ? system->GetEmitter(index) : nullptr;
    return emitter ? emitter->name : nullptr;
}

// Here -1 means no particle system is selected, while 0 means one is selected that has no
// emitters.
int lPSys_GetNumEmitters()
{
    CParticleSystem* system = SelectedSystem();
    return system ? system->GetEmitterCount() : -1;
}

// Works as lPSys_AddEmitter does, with the last index as the answer. Affectors are numbered apart
// from emitters, so the first of each has index 0.
int lPSys_AddAffector(int kind)
{
    CParticleSystem* system = SelectedSystem();
    if (!system || !system->CreateAffector(kind))
        return -1;
    return system->GetAffectorCount() - 1;
}

void lPSys_RemoveAffector(int index)
{
    CParticleSystem* system = SelectedSystem();
    if (system && system->GetAffector(index))
        system->RemoveAffector(index);
}

const char* lPSys_GetAffectorName(int index)
{
    CParticleSystem* system = SelectedSystem();
    CParticleAffector* affector = system ? system->GetAffector(index) : nullptr;
    return affector ? affector->name : nullptr;
}

int lPSys_GetNumAffectors()
{
    CParticleSystem* system = SelectedSystem();
    return system ? system->GetAffectorCount() : -1;
}

// The list is emptied before the selection is looked at, so a call that finds no system leaves the
// caller an empty list and not the values of an emitter read earlier.
bool lPSys_GetEmitterProperties(int index, CObjectProperties* props)
{
    if (!props)
        return false;
    props->RemoveAll();
    CParticleSystem* system = SelectedSystem();
    return system && system->GetEmitterProperties(index, props);
}

// The index goes straight to the system's SetEmitterProperties, whose answer becomes the result.
bool lPSys_SetEmitterProperties(int index, CObjectProperties* props)
{
    CParticleSystem* system = SelectedSystem();
    return props && system && system->SetEmitterProperties(index, props);
}

// Clears the list first for the same reason as lPSys_GetEmitterProperties.
bool lPSys_GetAffectorProperties(int index, CObjectProperties* props)
{
    if (!props)
        return false;
    props->RemoveAll();
    CParticleSystem* system = SelectedSystem();
    return system && system->GetAffectorProperties(index, props);
}

bool lPSys_SetAffectorProperties(int index, CObjectProperties* props)
{
    CParticleSystem* system = SelectedSystem();
    return props && system && system->SetAffectorProperties(index, props);
}

namespace
{
// The property functions take this type from scripts, and the name has to match the one bound in
// ObjectTypes.h.
const char* const s_psysTypes[] = {"CObjectProperties"};

// Builds the script name from the C++ name so the two cannot differ: PSYS(lPSys_New) becomes
// Function("lPSys_New", Wrap<lPSys_New>).
#define PSYS(NAME) Function(#NAME, Wrap<NAME>)

// The emitter kinds (the line emitter, kind 6, has no constant), the affector kinds,
// then the functions.
const Registration s_psysRows[] = {
    Constant("PEmitter_Point", 0),
    Constant("PEmitter_Box", 1),
    Constant("PEmitter_Cylinder", 2),
    Constant("PEmitter_Ellipsoid", 3),
    Constant("PEmitter_HollowEllipsoid", 4),
    Constant("PEmitter_Ring", 5),
    Constant("PAffector_ColorFader", 0),
    Constant("PAffector_LinearForce", 1),
    Constant("PAffector_PlaneSink", 2),
    Constant("PAffector_BoxSink", 3),
    Constant("PAffector_SphereSink", 4),
    Constant("PAffector_PlaneBounce", 5),
    Constant("PAffector_RectangleBounce", 6),
    Constant("PAffector_SphereBounce", 7),
    Constant("PAffector_PlaneAvoid", 8),
    Constant("PAffector_RectangleAvoid", 9),
    Constant("PAffector_SphereAvoid", 10),
    Constant("PAffector_ParticleSize", 11),
    Constant("PAffector_OrbitPoint", 12),
    Constant("PAffector_OrbitLine", 13),
    Constant("PAffector_SpeedLimit", 14),
    Constant("PAffector_Vortex", 15),
    Constant("PAffector_FollowParticle", 16),
    Constant("PAffector_ParticleGravitate", 17),
    Constant("PAffector_MatchVelocity", 18),
    Constant("PAffector_RandomDisplace", 19),
    Constant("PAffector_RandomAccel", 20),
    Constant("PAffector_RandomVelocity", 21),
    Constant("PAffector_Jet", 22),
    Constant("PAffector_TargetVelocity", 23),
    Constant("PAffector_TargetColor", 24),
    Constant("PAffector_DampVelocity", 25),
    Constant("PAffector_Rotation", 26),
    Constant("PAffector_ParticleSpeed", 27),
    Constant("PAffector_Explosion", 28),

    PSYS(lPSys_AddParticleSystem),
    PSYS(lPSys_New),
    PSYS(lPSys_Reset),
    PSYS(lPSys_Load),
    PSYS(lPSys_Save),
    PSYS(lPSys_AddEmitter),
    PSYS(lPSys_RemoveEmitter),
    PSYS(lPSys_GetEmitterName),
    PSYS(lPSys_GetNumEmitters),
    PSYS(lPSys_AddAffector),
    PSYS(lPSys_RemoveAffector),
    PSYS(lPSys_GetAffectorName),
    PSYS(lPSys_GetNumAffectors),
    PSYS(lPSys_GetEmitterProperties),
    PSYS(lPSys_SetEmitterProperties),
    PSYS(lPSys_GetAffectorProperties),
    PSYS(lPSys_SetAffectorProperties),
};

#undef PSYS
} // namespace

// Both counts are taken from the arrays themselves, so a row added to a table is included without
// a change here.
const Package g_PSysPackage = {"PSys",     s_psysTypes,         CountOf(s_psysTypes),
                               s_psysRows, CountOf(s_psysRows), false};

int OpenPSysPackage(lua_State* L)
{
    return OpenPackage(L, g_PSysPackage);
}
