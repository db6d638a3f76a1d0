// The Client package's bones, transform controllers and model animation. The controllers
// sit in the slots of the attachment's world object (0 curve, 1 path, 2 bone); a
// controller that is replaced or removed is detached and deleted by its object. The
// animation functions call the skeletal model's own operations; a name that names no
// animation gives id -1, which every operation refuses.
#include "bindings/ClientAnim.h"

#include "bindings/ClientLookups.h"
#include "common/Archive.h"
#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "misc/ModelResource.h"
#include "shared/mathdefs.h"
#include "world/Entity.h"
#include "world/MapHandler.h"
#include "world/Model.h"
#include "world/ObjectFile.h"
#include "world/Path.h"
#include "world/SkeletalModel.h"
#include "world/TransController.h"
#include "world/World.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
// The longest joined path of a ".path" file, its terminator included; a longer one is
// treated as a file that does not open.
constexpr size_t PATH_FILE_FIELD = 256;
// The stored name at the head of a ".path" file.
constexpr int STORED_NAME_LIMIT = 255;

// Looks the attachment up without asking for a particular kind: -1 stands where Skeletal passes a
// kind constant. The controller functions use this form because the slots belong to the world
// object itself, not to one kind of model.
CWorldObject* AttachedObject(int index, const char* name)
{
    return GetClientScriptAttachedObject(index, name, -1);
}

// The static_cast has no check of its own; it relies on the lookup being asked for
// WorldObj_SkeletalModel. If the kind argument changes, the cast must change with it. Callers must
// test for null, which covers a missing attachment as well as one of another kind.
CSkeletalModel* Skeletal(int index, const char* name)
{
    return static_cast<CSkeletalModel*>(
        GetClientScriptAttachedObject(index, name, WorldObj_SkeletalModel));
}

// Model must not be null, so callers test it first. A model without a resource gives -1, the same
// answer as an unknown name, so callers need no separate case for it.
int AnimId(CSkeletalModel* model, const char* anim)
{
    CModelResource* resource = model->GetModelResource();
    return resource ? resource->GetAnimationId(anim) : -1;
}

// Empties the slot (its controller detached and deleted); false when it was empty.
bool RemoveController(int index, const char* name, int slot)
{
    // The slot is tested before it is cleared, so a script can tell a real removal from a call
    // that had nothing to remove. Removing the same controller twice gives true, then false.
    CWorldObject* object = AttachedObject(index, name);
    if (!object || !object->GetTransController(slot))
        return false;
    object->SetTransController(nullptr, slot);
    return true;
}

// The path the slot-1 controller follows, or null.
CPath* FollowedPath(int index, const char* name)
{
    // Two conditions fold into one null here: no controller in slot 1, and a controller that has
    // no path yet. The path settings below therefore need a single test.
    CPathTransController* controller = GetClientScriptPathController(index, name);
    return controller ? controller->GetPath() : nullptr;
}

// objectsdir + the name without its extension + ".path"; false for a name that leaves
// the folder or a joined path longer than the field.
bool PathFileName(const char* file, std::string& path)
{
    // A null name becomes an empty string, since std::string can't be built from a null pointer.
    std::string stem(file ? file : "");
    const size_t dot = stem.find_last_of('.');
    const size_t separator = stem.find_last_of("\\/");
    // A dot counts as the start of an extension only after the last separator. "lifts/up.txt"
    // becomes "lifts/up", while "set.a/door" keeps its dot because it belongs to the folder. Only
    // the last extension goes: "door.v2.txt" becomes "door.v2".
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        stem.erase(dot);
    // The check runs on the stem before anything is joined, and a refusal leaves the output string
    // as it was. The caller relies on this: an empty file name tells it that the name was refused.
    if (!CheckObjectFileName(stem.c_str()))
        return false;
    // No separator is put between the two parts, so the variable's value must end in one. Without
    // a variable system, or with a null value, the path is just the stem and ".path".
    const char* dir = g_VarSystem ? g_VarSystem->GetString("objectsdir") : "";
    std::string joined = std::string(dir ? dir : "") + stem + ".path";
    // The result is stored before the length test, so that the caller can still print a path that
    // is too long.
    path = joined;
    // The size excludes the terminator: 255 characters plus the terminator fill the 256-byte field
    // and pass, 256 characters are refused.
    return joined.size() < PATH_FILE_FIELD;
}

// Reads the file's stored name and then the path record into the path; the path keeps
// the id the world gave it. The archive closes on every way out.
enum LoadResult
{
    // The two failures are kept apart because the caller prints a different message for each: one
    // names the joined path, the other the name the script gave.
    LOAD_OK,
    LOAD_NOT_OPENED,
    LOAD_BAD
};
// The file is first read whole into a memory buffer and parsed from there, so the archive is
// already closed when the path record is loaded. On LOAD_BAD the path may be partly filled, and
// the caller must destroy it.
LoadResult ReadPathFile(const std::string& fileName, CPath* path)
{
    Archive archive;
    if (!archive.Open(fileName.c_str(), true, true))
        return LOAD_NOT_OPENED;
    CStoreBuffer buffer;
    if (archive.GetSize() > 0)
        buffer.Grow(archive.GetSize());
    const bool read = archive.SerializeBuffer(&buffer);
    archive.Close();
    if (!read)
        return LOAD_BAD;
    // Holds one byte more than the limit given to ReadString. The text itself is not used; reading
    // it moves the buffer on to the path record that follows.
    char stored[STORED_NAME_LIMIT + 1];
    // Loading may overwrite the id with the one from the file, so the world's id is saved first.
    // It is put back on failure too, which means the path handed to DestroyPath still carries the
    // id it was created with.
    const int32_t keptId = path->id;
    // The order matters: the name precedes the record in the file, and Load is skipped when the
    // name can't be read, because the buffer would then stand at the wrong place.
    const bool ok = buffer.ReadString(stored, STORED_NAME_LIMIT) && path->Load(&buffer);
    path->id = keptId;
    return ok ? LOAD_OK : LOAD_BAD;
}
} // namespace

// ---- Bones and controllers -----------------------------------------------------------

bool lCL_EntAttachToBone(int index, const char* name, const char* model, const char* bone)
{
    // Both names are looked up on the same entity: name is the attachment that will move, model
    // the skeletal attachment whose bone it follows. The attachment record is needed as well as
    // its object, because the parent is set on the record.
    CEntityObject* attachment = GetClientScriptAttachment(index, name);
    CWorldObject* object = attachment ? attachment->object : nullptr;
    CSkeletalModel* skeletal = Skeletal(index, model);
    // An object can't follow a bone of its own skeleton, so naming the same attachment twice is
    // refused.
    if (!object || !skeletal || !bone || object == skeletal)
        return false;
    auto* controller = new (std::nothrow) CBoneTransController;
    if (!controller)
        return false;
    // The bone is resolved before the controller goes into the slot. An unknown bone therefore
    // leaves an earlier bone controller working, and the new one, still owned here, has to be
    // deleted here.
    if (!controller->SetBone(skeletal, bone))
    {
        delete controller;
        return false;
    }
    // From here the object owns the controller and it must not be deleted in this function. The
    // parent changes along with it, so that the attachment hangs on the skeletal model until
    // lCL_EntDetachFromBone undoes both.
    object->SetTransController(controller, TRANSCTRL_KIND_BONE);
    attachment->SetParent(skeletal);
    return true;
}

// Reverses lCL_EntAttachToBone in two steps: the controller goes first, then the attachment gets
// its owner back as parent. With no bone controller in the slot the parent is left alone.
bool lCL_EntDetachFromBone(int index, const char* name)
{
    if (!RemoveController(index, name, TRANSCTRL_KIND_BONE))
        return false;
    CEntityObject* attachment = GetClientScriptAttachment(index, name);
    attachment->SetParent(attachment->owner);
    return true;
}

// Puts a fresh curve controller in slot 0. Calling it again replaces the one already there, so
// keys and settings made through the lCL_EntIpol functions must be set again afterwards.
bool lCL_EntAttachIpolTransController(int index, const char* name)
{
    CWorldObject* object = AttachedObject(index, name);
    if (!object)
        return false;
    auto* controller = new (std::nothrow) CIpolTransController;
    if (!controller)
        return false;
    object->SetTransController(controller, TRANSCTRL_KIND_IPOL);
    return true;
}

bool lCL_EntDetachIpolTransController(int index, const char* name)
{
    return RemoveController(index, name, TRANSCTRL_KIND_IPOL);
}

// Builds everything first and fills the slot last: create a path in the world, load it, give it to
// a controller, link it, then hand the controller to the object. A failure at an earlier step
// leaves the object's current path controller in place.
bool lCL_EntAttachPathTransController(int index, const char* name, const char* file)
{
    CWorldObject* object = AttachedObject(index, name);
    CMapHandler* handler = GetScriptMapHandler();
    CWorld* world = handler ? handler->GetWorld() : nullptr;
    if (!object)
        return false;
    // The world creates the path and gives it its id, so each failure below must return it through
    // DestroyPath rather than delete it. No map handler or no world ends in the same message as a
    // failed creation.
    CPath* path = world ? world->CreateNewPath() : nullptr;
    if (!path)
    {
        OutputPrintf(OUT_BOTH, "Couldn't create path object\n");
        return false;
    }
    std::string fileName;
    const bool named = PathFileName(file, fileName);
    const LoadResult result = named ? ReadPathFile(fileName, path) : LOAD_NOT_OPENED;
    if (result != LOAD_OK)
    {
        // The message depends on how far the name got. A joined path that is too long or doesn't
        // open is printed in full; a refused name left fileName empty and falls to the second
        // message, as does a file whose contents can't be read.
        world->DestroyPath(path);
        // A refused name has had its own message.
        if (result == LOAD_NOT_OPENED && !fileName.empty())
            OutputPrintf(OUT_BOTH, "Couldn't open file for reading: '%s'\n", fileName.c_str());
        else
            OutputPrintf(OUT_BOTH, "Couldn't load path: '%s'\n", file ? file : "");
        return false;
    }
    auto* controller = new (std::nothrow) CPathTransController;
    if (!controller)
    {
        // The loaded path has no controller yet, so it is given back to the world here.
        world->DestroyPath(path);
        return false;
    }
    controller->SetPath(path);
    // The flag and the starting position are set before the path is linked, so it enters the world
    // already placed at the object's root position.
    path->followsParent = 1;
    path->SetPosition(object->GetRootPosition());
    world->LinkObject(path, false);
    object->SetTransController(controller, TRANSCTRL_KIND_PATH);
    return true;
}

bool lCL_EntDetachPathTransController(int index, const char* name)
{
    return RemoveController(index, name, TRANSCTRL_KIND_PATH);
}

// ---- Interpolation-curve controller --------------------------------------------------

#define IPOL_SETTING(NAME, TYPE, FAIL, SET, GET)                                                   \
    bool lCL_EntIpolSet##NAME(int index, const char* name, TYPE value)                             \
    {                                                                                              \
        CIpolTransController* c = GetClientScriptIpolController(index, name);                      \
        if (!c)                                                                                    \
            return false;                                                                          \
        SET;                                                                                       \
        return true;                                                                               \
    }                                                                                              \
    TYPE lCL_EntIpolGet##NAME(int index, const char* name)                                         \
    {                                                                                              \
        CIpolTransController* c = GetClientScriptIpolController(index, name);                      \
        return c ? GET : FAIL;                                                                     \
    }

// Each line makes a setter and a getter, for example lCL_EntIpolSetPosRepType and
// lCL_EntIpolGetPosRepType. The expressions use the names c and value from the macro body. Time
// scales are set through the controller, the other settings directly on the position or rotation
// curve; the getters read the curve in both cases.
IPOL_SETTING(PosRepType, int, -1, c->posIpol.SetRepType(value), c->posIpol.GetRepType())
IPOL_SETTING(RotRepType, int, -1, c->rotIpol.SetRepType(value), c->rotIpol.GetRepType())
IPOL_SETTING(PosIpolType, int, -1, c->posIpol.SetIpolType(value), c->posIpol.GetIpolType())
IPOL_SETTING(RotIpolType, int, -1, c->rotIpol.SetIpolType(value), c->rotIpol.GetIpolType())
IPOL_SETTING(PosTimeScale, float, 0.0f, c->SetPosTimeScale(value), c->posIpol.GetTimeScale())
IPOL_SETTING(RotTimeScale, float, 0.0f, c->SetRotTimeScale(value), c->rotIpol.GetTimeScale())
IPOL_SETTING(PosTimeOffset, float, 0.0f, c->posIpol.SetTimeOffset(value), c->posIpol.timeOffset)
IPOL_SETTING(RotTimeOffset, float, 0.0f, c->rotIpol.SetTimeOffset(value), c->rotIpol.timeOffset)

#undef IPOL_SETTING

bool lCL_EntIpolAddPosKey(int index, const char* name, float time, float x, float y, float z)
{
    CIpolTransController* c = GetClientScriptIpolController(index, name);
    if (!c)
        return false;
    // The key goes to the controller rather than straight to posIpol, unlike most of the settings
    // above.
    c->AddPosKey(time, x, y, z);
    return true;
}

bool lCL_EntIpolAddRotKey(int index, const char* name, float time, float x, float y, float z)
{
    CIpolTransController* c = GetClientScriptIpolController(index, name);
    if (!c)
        return false;
    c->AddRotKey(time, x, y, z);
    return true;
}

bool lCL_EntIpolAddRotKeyQuat(int index, const char* name, float time, float x, float y, float z,
                              float w)
{
    CIpolTransController* c = GetClientScriptIpolController(index, name);
    if (!c)
        return false;
    // Here w comes last, in the order the script gives it. The quaternion constructor used in
    // lCL_EntPathSetRotQuat takes w first, so the two calls can't be copied from each other.
    c->AddRotKeyQuat(time, x, y, z, w);
    return true;
}

bool lCL_EntIpolPreTranslateRot(int index, const char* name, float x, float y, float z)
{
    CIpolTransController* c = GetClientScriptIpolController(index, name);
    if (!c)
        return false;
    // The vector is replaced, not added to: a call with (1, 0, 0) and then one with (0, 2, 0)
    // leaves (0, 2, 0). The values are stored as given, without a change of unit.
    c->preTranslation = vector3(x, y, z);
    return true;
}

// ---- Path controller -----------------------------------------------------------------

#define PATH_SETTING(NAME, TYPE, SET, GET)                                                         \
    bool lCL_EntPathSet##NAME(int index, const char* name, TYPE value)                             \
    {                                                                                              \
        CPath* p = FollowedPath(index, name);                                                      \
        if (!p)                                                                                    \
            return false;                                                                          \
        SET;                                                                                       \
        return true;                                                                               \
    }                                                                                              \
    TYPE lCL_EntPathGet##NAME(int index, const char* name)                                         \
    {                                                                                              \
        CPath* p = FollowedPath(index, name);                                                      \
        return p ? GET : TYPE(-1);                                                                 \
    }

// Repeat type, time scale and time offset are set on the path as a whole and read back from its
// position curve. The two interpolation types address one curve each. TYPE(-1) makes the failure
// value fit the getter: -1 for int, -1.0 for float.
PATH_SETTING(RepType, int, p->SetRepType(value), p->posIpol.GetRepType())
PATH_SETTING(PosIpolType, int, p->posIpol.SetIpolType(value), p->posIpol.GetIpolType())
PATH_SETTING(RotIpolType, int, p->rotIpol.SetIpolType(value), p->rotIpol.GetIpolType())
PATH_SETTING(TimeScale, float, p->SetTimeScale(value), p->posIpol.GetTimeScale())
PATH_SETTING(TimeOffset, float, p->SetTimeOffset(value), p->posIpol.timeOffset)

#undef PATH_SETTING

namespace
{
// The slot-1 controller when it follows a path.
CPathTransController* PathController(int index, const char* name)
{
    // Applies the same test as FollowedPath but returns the controller, because the path's
    // position and rotation are set and read there. A controller without a path counts as missing.
    CPathTransController* controller = GetClientScriptPathController(index, name);
    return controller && controller->GetPath() ? controller : nullptr;
}
} // namespace

bool lCL_EntPathSetPos(int index, const char* name, float x, float y, float z)
{
    CPathTransController* c = PathController(index, name);
    if (!c)
        return false;
    c->SetPathPosition(vector3(x, y, z));
    return true;
}

bool lCL_EntPathGetPos(int index, const char* name, vector3* out)
{
    CPathTransController* c = PathController(index, name);
    // A null output pointer is a failure like a missing controller. On false the output is not
    // written, so the caller's old value stays.
    if (!c || !out)
        return false;
    *out = c->pathPosition;
    return true;
}

bool lCL_EntPathSetRot(int index, const char* name, float x, float y, float z)
{
    CPathTransController* c = PathController(index, name);
    if (!c)
        return false;
    quaternion q;
    // Scripts give degrees and SetRotateXYZ takes radians: 90 becomes about 1.5708. The result is
    // stored as a quaternion, so lCL_EntPathGetRot may return different angles that describe the
    // same rotation.
    q.SetRotateXYZ(x * MATH_DEG2RAD, y * MATH_DEG2RAD, z * MATH_DEG2RAD);
    c->SetPathRotation(q);
    return true;
}

bool lCL_EntPathSetRotQuat(int index, const char* name, float x, float y, float z, float w)
{
    CPathTransController* c = PathController(index, name);
    if (!c)
        return false;
    // The script's order is x, y, z, w, but the constructor takes w first. The identity, given as
    // (0, 0, 0, 1), becomes quaternion(1, 0, 0, 0).
    c->SetPathRotation(quaternion(w, x, y, z));
    return true;
}

bool lCL_EntPathGetRot(int index, const char* name, vector3* out)
{
    CPathTransController* c = PathController(index, name);
    if (!c || !out)
        return false;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    // The call fills yaw first, while the result vector holds pitch in x, yaw in y and roll in z.
    // The variables must keep their order here and in the vector below.
    c->pathRotation.ToYawPitchRoll(yaw, pitch, roll, true, true);
    *out = vector3(pitch, yaw, roll);
    return true;
}

bool lCL_EntPathGetRotQuat(int index, const char* name, quaternion* out)
{
    CPathTransController* c = PathController(index, name);
    if (!c || !out)
        return false;
    *out = c->pathRotation;
    return true;
}

// ---- Model animation -----------------------------------------------------------------

int lCL_EntModelAnimGetId(int index, const char* name, const char* anim)
{
    // A result of -1 can mean no skeletal model, no resource or an unknown animation. Scripts can
    // keep a valid id and pass it to the Id functions, which skip the lookup by name.
    CSkeletalModel* model = Skeletal(index, name);
    return model ? AnimId(model, anim) : -1;
}

// Each operation in two forms: by animation name and by id.
#define ANIM_BY_NAME_AND_ID(NAME, RESULT, FAIL, PARAMS, CALL)                                      \
    RESULT lCL_EntModelAnim##NAME##Id(int index, const char* name, int id PARAMS)                  \
    {                                                                                              \
        CSkeletalModel* model = Skeletal(index, name);                                             \
        return model ? CALL : FAIL;                                                                \
    }                                                                                              \
    RESULT lCL_EntModelAnim##NAME(int index, const char* name, const char* anim PARAMS)            \
    {                                                                                              \
        CSkeletalModel* model = Skeletal(index, name);                                             \
        const int id = model ? AnimId(model, anim) : -1;                                           \
        return model ? CALL : FAIL;                                                                \
    }

// A bare comma inside a macro argument would split it in two. COMMA is expanded only after the
// arguments have been separated, so a whole parameter list, its leading comma included, travels as
// one argument.
#define COMMA ,
// Both forms call their animation number id, so one call expression serves the two bodies. The
// commas inside its parentheses don't split the argument. Operations without further parameters
// leave that argument empty. The named form still makes the call when the lookup gives -1, and the
// model's operation decides the result.
ANIM_BY_NAME_AND_ID(NewCycle, bool, false, COMMA float weight COMMA float delay,
                    model->AnimNewCycle(id, weight, delay))
ANIM_BY_NAME_AND_ID(ClearCycle, bool, false, COMMA float delay, model->AnimClearCycle(id, delay))
ANIM_BY_NAME_AND_ID(BlendCycle, bool, false, COMMA float weight COMMA float delay,
                    model->AnimBlendCycle(id, weight, delay))
ANIM_BY_NAME_AND_ID(Action, bool, false,
                    COMMA float weight COMMA float delayIn COMMA float delayOut COMMA bool lock,
                    model->ExecuteAction(id, weight, delayIn, delayOut, lock))
ANIM_BY_NAME_AND_ID(GetDuration, float, 0.0f, , model->AnimGetDuration(id))
ANIM_BY_NAME_AND_ID(ActionIsPlaying, bool, false, , model->AnimActionIsPlaying(id))
ANIM_BY_NAME_AND_ID(CycleIsPlaying, bool, false, , model->AnimCycleIsPlaying(id))
// An unknown animation is ignored, yet the call succeeds on any skeletal model.
ANIM_BY_NAME_AND_ID(ScaleSpeed, bool, false, COMMA float factor,
                    (model->AnimScaleSpeed(id, factor), true))
#undef COMMA
#undef ANIM_BY_NAME_AND_ID

bool lCL_EntModelAnimActionBone(int index, const char* name, const char* anim, float weight,
                                float delayIn, float delayOut, bool autoLock, const char* bone,
                                const quaternion* rotation)
{
    // Resolves the animation and the bone by name before the model is asked to do anything. A
    // missing model, resource or bone name turns into -1, so the single test below covers them
    // all.
    CSkeletalModel* model = Skeletal(index, name);
    CModelResource* resource = model ? model->GetModelResource() : nullptr;
    const int id = resource ? resource->GetAnimationId(anim) : -1;
    const int boneId = resource && bone ? resource->GetBoneId(bone) : -1;
    if (id == -1 || boneId == -1)
    {
        OutputPrintf(OUT_BOTH, "lCL_EntModelAnimAction: return false\n");
        return false;
    }
    // The model can't be null here: a valid id needs a resource, and a resource needs a model.
    // Without a rotation, a default-constructed quaternion is passed.
    return model->AnimAction(id, weight, delayIn, delayOut, autoLock, boneId,
                             rotation ? *rotation : quaternion());
}

// This and the next three functions exist by name only. The && stops before AnimId when there is
// no model, which matters because AnimId uses the pointer without a test.
bool lCL_EntModelAnimActionClear(int index, const char* name, const char* anim, float delay)
{
    CSkeletalModel* model = Skeletal(index, name);
    return model && model->AnimActionClear(AnimId(model, anim), delay);
}

bool lCL_EntModelAnimActionRemove(int index, const char* name, const char* anim)
{
    CSkeletalModel* model = Skeletal(index, name);
    return model && model->AnimActionRemove(AnimId(model, anim));
}

bool lCL_EntModelAnimActionRestart(int index, const char* name, const char* anim, float delay)
{
    CSkeletalModel* model = Skeletal(index, name);
    return model && model->AnimActionRestart(AnimId(model, anim), delay);
}

bool lCL_EntModelAnimActionInClear(int index, const char* name, const char* anim)
{
    CSkeletalModel* model = Skeletal(index, name);
    return model && model->AnimActionInClear(AnimId(model, anim));
}

// Failure is -1.0 here and in lCL_EntModelAnimGetCurTime, whereas lCL_EntModelAnimGetDuration
// gives 0.0. A script must not use one test for both.
float lCL_EntModelAnimGetCurDuration(int index, const char* name)
{
    CSkeletalModel* model = Skeletal(index, name);
    return model ? model->AnimGetCurDuration() : -1.0f;
}

float lCL_EntModelAnimGetCurTime(int index, const char* name)
{
    CSkeletalModel* model = Skeletal(index, name);
    return model ? model->AnimGetCurTime() : -1.0f;
}

void lCL_EntModelEnableShadows(int index, const char* name, bool on)
{
    // Uses the general model lookup instead of Skeletal, since shadows are not tied to a skeleton.
    // Without a model nothing happens, and the script gets no sign of it.
    if (CModel* model = GetClientScriptModel(index, name))
        model->shadowsEnabled = on ? 1 : 0;
}
