// The FX editor's functions: building, playing and testing an FX system's stages, their
// objects and their affectors, and the .fx object file. Without a current FX system,
// active stage, or object or affector at the index, each answers its failure value and
// reaches no engine operation.
#include "bindings/EditorFXPackage.h"

#include "bindings/ScriptObjectFile.h"

#include "common/Messages.h"
#include "editor/Editor.h"
#include "fx/FXObjectAffector.h"
#include "fx/FXSystem.h"
#include "fx/ParticleSystem.h"
#include "world/ObjectProperties.h"
#include "world/WorldObject.h"

#include <string>

namespace
{
// Turns script calls into operations on the FX system being worked on in the editor. Nothing is
// remembered between calls: the system is looked up from the editor's state each time, then its
// active stage, then the object or affector at the given index. A change of selection or active
// stage therefore redirects the very next call. The type test here guards the downcast, so a
// selection of another kind counts as no system. Property getters empty the caller's set before
// filling it, and setters pass the set on to the stage, object or affector.
CFXSystemObject* AsFXSystem(CWorldObject* object)
{
    return object && object->GetType() == WorldObj_FXSystem ? static_cast<CFXSystemObject*>(object)
                                                            : nullptr;
}

// Loading and saving take the selected FX system only.
CFXSystemObject* SelectedFXSystem()
{
    return g_Editor ? AsFXSystem(g_Editor->GetSelectedObject()) : nullptr;
}

// The selected FX system, else the edited one.
CFXSystemObject* CurrentFXSystem()
{
    // With a model selected, for example, the selection yields null and the edited system is used
    // instead.
    if (CFXSystemObject* selected = SelectedFXSystem())
        return selected;
    return g_Editor ? AsFXSystem(g_Editor->GetEditedFXSys()) : nullptr;
}

CFXSystemStage* ActiveStage()
{
    CFXSystemObject* system = CurrentFXSystem();
    // The active index may be -1 and is not tested here, so this relies on GetStage answering null
    // for it.
    return system ? system->GetStage(system->GetActiveStage()) : nullptr;
}

// The index counts within the active stage, so the same number names another object once a
// different stage is active.
CFXStageObject* StageObject(int index)
{
    CFXSystemStage* stage = ActiveStage();
    return stage ? stage->GetObject(index) : nullptr;
}

CFXObjectAffector* StageAffector(int index)
{
    CFXSystemStage* stage = ActiveStage();
    return stage ? stage->GetAffector(index) : nullptr;
}

// Shared by loading and saving, so a name given to one leads the other to the same kind of file.
const char* const FX_EXTENSION = ".fx";
} // namespace

// Needs only an editor, not a current FX system, so it can be called when there is none yet.
bool lEd_FXSysAdd()
{
    return g_Editor && g_Editor->FXSysAdd();
}

// Empties the system but keeps the object itself. Unlike loading, it also acts on the edited
// system when none is selected.
void lEd_FXSysNew()
{
    if (CFXSystemObject* system = CurrentFXSystem())
        system->ClearStages();
}

bool lEd_FXSysLoad(const char* name)
{
    CFXSystemObject* system = SelectedFXSystem();
    std::string path;
    // Both checks come before any clearing, so a missing selection or a refused name leaves the
    // existing stages alone. Once past them the old stages are gone, even if the load then fails.
    if (!system || !ScriptObjectFilePath(name, FX_EXTENSION, path))
        return false;
    // A file that fails part way leaves no stages.
    system->ClearStages();
    if (LoadObjectFile(system, path))
        return true;
    system->ClearStages();
    return false;
}

bool lEd_FXSysSave(const char* name)
{
    // Tested before the selection, so a null name fails without the console message.
    if (!name)
        return false;
    CFXSystemObject* system = SelectedFXSystem();
    if (!system)
    {
        OutputPrintf(OUT_CONSOLE, "No FX System selected.\n");
        return false;
    }
    std::string path;
    // The file is written only if the name gave a path; a refused name stops before
    // SaveObjectFile.
    return ScriptObjectFilePath(name, FX_EXTENSION, path) && SaveObjectFile(system, path);
}

bool lEd_FXSysRecalcBBox()
{
    CFXSystemObject* system = CurrentFXSystem();
    if (!system)
        return false;
    system->RecalcBBox();
    return true;
}

// True says that a system was found and told to play; lEd_FXSysIsPlaying tells whether it is
// playing.
bool lEd_FXSysPlay()
{
    CFXSystemObject* system = CurrentFXSystem();
    if (!system)
        return false;
    system->Play();
    return true;
}

bool lEd_FXSysPlayStage(int index)
{
    CFXSystemObject* system = CurrentFXSystem();
    // PlayStage's outcome is not examined, so the stage is looked up first to give the script a
    // true or false answer.
    if (!system || !system->GetStage(index))
        return false;
    system->PlayStage(index);
    return true;
}

bool lEd_FXSysStop()
{
    CFXSystemObject* system = CurrentFXSystem();
    if (!system)
        return false;
    system->Stop(true);
    return true;
}

bool lEd_FXSysIsPlaying()
{
    CFXSystemObject* system = CurrentFXSystem();
    return system && system->IsPlaying();
}

bool lEd_FXSysAddStage()
{
    CFXSystemObject* system = CurrentFXSystem();
    return system && system->AddStage() != nullptr;
}

bool lEd_FXSysDeleteStage(int index)
{
    CFXSystemObject* system = CurrentFXSystem();
    CFXSystemStage* stage = system ? system->GetStage(index) : nullptr;
    // A stage can only have come from a system, so this one test covers both pointers.
    if (!stage)
        return false;
    system->RemoveStage(stage);
    return true;
}

bool lEd_FXSysGetStageProperties(int index, CObjectProperties* props)
{
    CFXSystemObject* system = CurrentFXSystem();
    CFXSystemStage* stage = system ? system->GetStage(index) : nullptr;
    if (!props || !stage)
        return false;
    // Reached only after both checks, so a failed call leaves the caller's set as it was. Without
    // the clearing, entries from a previously shown stage would remain among the new ones.
    props->RemoveAll();
    stage->GetProperties(props);
    return true;
}

bool lEd_FXSysSetStageProperties(int index, CObjectProperties* props)
{
    CFXSystemObject* system = CurrentFXSystem();
    CFXSystemStage* stage = system ? system->GetStage(index) : nullptr;
    if (!props || !stage)
        return false;
    stage->SetProperties(props, false);
    return true;
}

// -1 means no system, while 0 is a system without stages.
int lEd_FXSysGetStagesCount()
{
    CFXSystemObject* system = CurrentFXSystem();
    return system ? system->GetStageCount() : -1;
}

// -1 has two meanings here: no system, or a system with no active stage. lEd_FXSysGetStagesCount
// tells them apart, as it gives -1 only for the first.
int lEd_FXSysGetActiveStage()
{
    CFXSystemObject* system = CurrentFXSystem();
    return system ? system->GetActiveStage() : -1;
}

bool lEd_FXSysSetActiveStage(int index)
{
    CFXSystemObject* system = CurrentFXSystem();
    // -1 is the system's own "no active stage"; any other index must name a stage.
    if (!system || (index != -1 && !system->GetStage(index)))
        return false;
    // The stage functions below work on this stage from now on; after -1 they answer failure until
    // another is chosen.
    system->SetActiveStage(index);
    return true;
}

bool lEd_FXSysStageAddLight()
{
    CFXSystemStage* stage = ActiveStage();
    return stage && stage->AddLight() != nullptr;
}

bool lEd_FXSysStageAddParticleSystem()
{
    CFXSystemStage* stage = ActiveStage();
    return stage && stage->AddParticleSystem() != nullptr;
}

bool lEd_FXSysStageAddBillboard()
{
    CFXSystemStage* stage = ActiveStage();
    return stage && stage->AddBillboard() != nullptr;
}

bool lEd_FXSysStageAddModel(const char* fileName)
{
    CFXSystemStage* stage = ActiveStage();
    return stage && fileName && stage->AddModel(fileName) != nullptr;
}

bool lEd_FXSysStageSelectObject(int index)
{
    CFXStageObject* object = StageObject(index);
    // An entry can exist without a world object, so both are tested. g_Editor needs no test of its
    // own, because the entry could only be found through it.
    if (!object || !object->object)
        return false;
    g_Editor->SelectObjectForFXStage(object->object);
    return true;
}

bool lEd_FXSysStageResetObject(int index)
{
    CFXStageObject* object = StageObject(index);
    if (!object || !object->object)
        return false;
    // Starts the object over in up to three steps: its age, its transform controllers and, for a
    // particle system, the particles. The type test must precede the cast, since other kinds have
    // no Restart to call through it.
    object->timeAlive = 0.0f;
    object->object->RewindTransControllers();
    if (object->object->GetType() == WorldObj_ParticleSystem)
        static_cast<CParticleSystem*>(object->object)->Restart();
    return true;
}

bool lEd_FXSysStageDeleteObject(int index)
{
    CFXStageObject* object = StageObject(index);
    // Only the entry is required, so one without a world object can still be deleted.
    if (!object)
        return false;
    // The stage recomputes the system's bounds.
    object->stage->RemoveObject(object);
    return true;
}

int lEd_FXSysStageGetObjectsCount()
{
    CFXSystemStage* stage = ActiveStage();
    return stage ? stage->GetObjectCount() : -1;
}

// Reads the stage entry's properties, not those of the world object it holds, so it also works
// when that object is missing.
bool lEd_FXSysStageGetObjectProperties(int index, CObjectProperties* props)
{
    CFXStageObject* object = StageObject(index);
    if (!props || !object)
        return false;
    props->RemoveAll();
    object->GetProperties(props);
    return true;
}

bool lEd_FXSysStageSetObjectProperties(int index, CObjectProperties* props)
{
    CFXStageObject* object = StageObject(index);
    if (!props || !object)
        return false;
    object->SetProperties(props, false);
    return true;
}

const char* lEd_FXSysStageGetObjectName(int index)
{
    CFXStageObject* object = StageObject(index);
    return object && object->object ? object->object->GetName() : nullptr;
}

int lEd_FXSysStageAddAffector(int kind)
{
    CFXSystemStage* stage = ActiveStage();
    if (!stage || !stage->CreateAffector(kind))
        return -1;
    // Relies on a new affector being added at the end: with two present the count becomes 3 and
    // the script gets index 2.
    return stage->GetAffectorCount() - 1;
}

void lEd_FXSysStageRemoveAffector(int index)
{
    // A found affector proves there is an active stage, so the second lookup is used without a
    // test.
    if (StageAffector(index))
        ActiveStage()->RemoveAffector(index);
}

const char* lEd_FXSysStageGetAffectorName(int index)
{
    CFXObjectAffector* affector = StageAffector(index);
    return affector ? affector->GetName() : nullptr;
}

int lEd_FXSysStageGetNumAffectors()
{
    CFXSystemStage* stage = ActiveStage();
    return stage ? stage->GetAffectorCount() : -1;
}

bool lEd_FXSysStageGetAffectorProperties(int index, CObjectProperties* props)
{
    CFXSystemStage* stage = ActiveStage();
    if (!props || !stage || !stage->GetAffector(index))
        return false;
    props->RemoveAll();
    // The stage's own result is returned, so false at this point leaves the set already emptied,
    // unlike the failures above.
    return stage->GetAffectorProperties(index, props);
}

bool lEd_FXSysStageSetAffectorProperties(int index, CObjectProperties* props)
{
    CFXSystemStage* stage = ActiveStage();
    // The index is not tested here; SetAffectorProperties must refuse a bad one, and its result is
    // the script's answer.
    return props && stage && stage->SetAffectorProperties(index, props);
}
