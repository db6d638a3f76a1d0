// Every attach that produces a world object runs: find the entity, make a record for the
// name (none when the name is taken), produce the object, attach it to the record, link
// the record into the entity. A failure deletes the record, so no attachment of the name
// is left. Loading attaches hold the clock and run in the entity's load context
// (EntityLoadScope) from the first load to the return, on every way out.
#include "bindings/ClientAttachPackage.h"

#include "bindings/ClientLookups.h"
#include "audio/AudioDevice.h"
#include "audio/AudioSource.h"
#include "client/CLEntity.h"
#include "client/Client.h"
#include "common/Camera.h"
#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "misc/ObjectResource.h"
#include "shared/mathlib.h"
#include "shared/quaternion.h"
#include "shared/vector.h"
#include "world/Billboard.h"
#include "world/CameraObject.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/MapHandler.h"
#include "world/Model.h"
#include "world/Path.h"
#include "world/SkeletalModel.h"
#include "world/WorldRenderable.h"

#include <cstring>
#include <new>
#include <string>

// Sticky: it keeps its value until lCL_EntSetPlayerResourcesFlag changes it, so one call covers
// each model attach that follows, skeletal or static.
uint8_t g_PlayerResourcesFlag = 0;
// One-shot: AttachModel copies it to the world and clears it on the static path once Begin has
// succeeded. A static attach that fails in Begin, and any skeletal attach, leaves it pending.
uint8_t g_ForceCPUShadowVolumeFlag = 0;

namespace
{
// A file name from a script may name a sub-folder of its folder but never leave it: not
// empty, no ".." component, no drive or absolute form. A refused name fails as a missing
// file does.
bool FileNameStaysInside(const char* name)
{
    // Rejects null and empty names, a leading separator, and a letter followed by a colon. OR-ing
    // 0x20 folds upper case to lower: 'C' (0x43) becomes 'c' (0x63), so "C:x" and "c:x" are both
    // refused.
    if (!name || !*name || name[0] == '\\' || name[0] == '/' ||
        (((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') && name[1] == ':'))
        return false;
    // Walks the components split at either slash. For "a/../b" the first part has length 1 and
    // passes, the second has length 2 and is "..", so the name is refused; a name like "a..b" is
    // one part of length 4 and passes.
    for (const char* part = name; *part;)
    {
        const size_t length = std::strcspn(part, "\\/");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        // Steps over the part and at most one separator. A doubled separator gives a part of
        // length 0, which passes, and the separator step still moves forward, so the loop ends.
        part += length;
        if (*part)
            ++part;
    }
    return true;
}

// The cast gives null for a world that is not a CWorldRenderable, so without a renderable world
// AttachStart::Begin fails and nothing is attached.
CWorldRenderable* ScriptWorld()
{
    CMapHandler* handler = GetScriptMapHandler();
    return handler ? dynamic_cast<CWorldRenderable*>(handler->GetWorld()) : nullptr;
}

// The entity, a new record for the name and the world; false (nothing made) when any is
// missing, the name is taken, or a file is needed and missing.
struct AttachStart
{
    // Borrowed from the lookup; AttachStart never deletes it.
    CEntity* entity = nullptr;
    // Owned here from Begin until Link succeeds, then by the entity. Because the destructor
    // deletes whatever is still here, an instance must not be copied: two copies would delete the
    // same record.
    CEntityObject* record = nullptr;
    // Borrowed. The attach functions create their object through it and hand the object back to it
    // when a later step fails.
    CWorldRenderable* world = nullptr;

    // Must succeed before Link or Finish is called, since both use record and entity unchecked.
    // After a false return record is null and the caller can simply return.
    bool Begin(int index, const char* name, bool needsFile, const char* file)
    {
        entity = GetClientScriptEntity(index);
        world = ScriptWorld();
        // All inputs are tested before CreateObject, so a bad argument never leads to a new
        // record.
        if (!entity || !world || !name || (needsFile && !file))
            return false;
        record = entity->CreateObject(name);
        return record != nullptr;
    }
    // The object goes to the record, the record into the entity.
    bool Link(CWorldObject* object)
    {
        // The record takes the object first, so the entity never receives a record without one.
        record->AttachObject(object);
        if (!entity->AttachObject(record))
        {
            // Cannot happen after CreateObject; the record must not stay half made.
            record->object = nullptr;
            // The object pointer was cleared just before this, so deleting the record cannot reach
            // the object.
            Fail();
            return false;
        }
        // The entity has the record now. Without this reset the destructor would delete a record
        // that is still in the entity's attachments.
        record = nullptr;
        return true;
    }
    // Link, then the object's id.
    unsigned int Finish(CWorldObject* object)
    {
        // The id is read only after the link succeeded, so 0 is the answer for a failed link.
        return Link(object) ? unsigned(object->GetID()) : 0;
    }
    // Can run more than once: record is cleared after the delete, and deleting null does nothing.
    // That matters because the destructor calls it again after an explicit call.
    void Fail()
    {
        delete record;
        record = nullptr;
    }
    // This is what lets the attach functions leave with a plain return on failure: a record not
    // yet linked is deleted here, which leaves the name free.
    ~AttachStart() { Fail(); }
};

// Shared by the skeletal and static attaches. The model is created by the world, given the player
// flag and then linked; the answer is its id, or 0.
unsigned int AttachModel(int index, const char* file, const char* name, bool isStatic)
{
    AttachStart start;
    if (!start.Begin(index, name, true, file))
        return 0;
    // Declared after start, so it is destroyed first: on an early return the load scope closes
    // before an unlinked record is deleted.
    EntityLoadScope scope(index);
    if (isStatic)
    {
        // The world carries the request into CreateStaticModel. It is assigned even when the flag
        // is 0, so an older value on the world does not affect this model.
        start.world->forceCpuShadowVolume = g_ForceCPUShadowVolumeFlag;
        g_ForceCPUShadowVolumeFlag = 0;
    }
    CModel* model = nullptr;
    // A refused name never reaches the world's create call, so the static case sets the world's
    // flag back by hand; it would otherwise stay set with no model made for it.
    if (FileNameStaysInside(file))
        model = isStatic ? static_cast<CModel*>(start.world->CreateStaticModel(file, true))
                         : static_cast<CModel*>(start.world->CreateSkeletalModel(file, true));
    else if (isStatic)
        start.world->forceCpuShadowVolume = 0;
    // Ends the entity's context before the result is tested, so the error message and the linking
    // both run after it.
    EndEntityLoadContext();
    if (!model)
    {
        OutputPrintf(OUT_BOTH, "Couldn't load model: '%s'\n", file);
        return 0;
    }
    // Set before Finish, so the model already has its flag when it becomes visible as an
    // attachment.
    model->playerResource = g_PlayerResourcesFlag;
    return start.Finish(model);
}

// The file name with its extension (after the last '.' of the last component) replaced.
std::string WithExtension(const char* file, const char* extension)
{
    // "fx/smoke.txt" has its last dot at 8 with no separator behind it, so it is cut to "fx/smoke"
    // and ".bbrd" is added. In "fx.d/smoke" a separator follows the dot, so nothing is cut and the
    // result is "fx.d/smoke.bbrd".
    std::string name = file;
    const size_t dot = name.find_last_of('.');
    // A dot at position 0 is kept: ".smoke" becomes ".smoke.bbrd" rather than a bare extension.
    if (dot != std::string::npos && dot > 0 && name.find_first_of("\\/", dot) == std::string::npos)
        name.erase(dot);
    return name + extension;
}

CEntityObject* Record(int index, const char* name)
{
    return GetClientScriptAttachment(index, name);
}

CWorldObject* Held(int index, const char* name)
{
    return GetClientScriptAttachedObject(index, name, -1);
}

// Whether an attachment of any entity of the world holds the object.
bool HeldByAnAttachment(CWorld* world, CWorldObject* object)
{
    // Scans every attachment of every entity, so the cost grows with the whole world. It is meant
    // for the rare attach of an existing object, not for per-frame use.
    for (int n = 0; n < world->GetEntityCount(); ++n)
    {
        // An index may yield no entity; the null head then skips the inner loop.
        CEntity* entity = world->GetEntityAt(n);
        for (CNode* node = entity ? entity->attachments.GetHead() : nullptr; node;
             node = node->GetNext())
            if (static_cast<CEntityObject*>(node)->object == object)
                return true;
    }
    return false;
}

// The camera attachments that need the client.
CCameraObject* ClientCamera(int index, const char* name)
{
    // A non-null answer also proves that g_Client is set, and the path setters below rely on that
    // when they use it without a test of their own.
    return g_Client ? GetClientScriptCameraObject(index, name) : nullptr;
}

// Takes degrees, while the quaternion is built from radians. The field is written directly, so
// transformDirty has to be set here as well.
void SetRelRotationDegrees(CWorldObject* object, const vector3& degrees)
{
    object->attachRotation.SetRotateXYZ(degrees.x * MATH_DEG2RAD, degrees.y * MATH_DEG2RAD,
                                        degrees.z * MATH_DEG2RAD);
    object->transformDirty = 1;
}

// Turns the forward vector (0, 0, 1) by the rotation and converts the resulting direction to
// angles. Only the direction is kept: a turn purely about Z leaves that vector unchanged and reads
// like no rotation. Callers that need the whole rotation use the quaternion getters.
bool RotationAngles(const quaternion& rotation, vector3* out)
{
    if (!out)
        return false;
    DirectionToAngles(rotation.RotateVector(vector3(0.0f, 0.0f, 1.0f)), *out);
    return true;
}
} // namespace

// ---- Attaching

unsigned int lCL_EntAttachSkeletalModel(int index, const char* file, const char* name)
{
    return AttachModel(index, file, name, false);
}

unsigned int lCL_EntAttachStaticModel(int index, const char* file, const char* name)
{
    return AttachModel(index, file, name, true);
}

// Loads the board's file first, then creates an empty billboard and fills it from the resource's
// buffer. Until the billboard takes the resource over, each failure has to release it here.
unsigned int lCL_EntAttachBillboard(int index, const char* file, const char* name)
{
    AttachStart start;
    if (!start.Begin(index, name, true, file))
        return 0;
    EntityLoadScope scope(index);
    CResource* resource = nullptr;
    // The extension given by the script does not matter, as it is replaced by ".bbrd". A refused
    // name or an absent resource manager leaves resource null and ends in the same 0.
    if (FileNameStaysInside(file) && g_ResourceManager)
        resource =
            g_ResourceManager->LoadObjectResource(nullptr, WithExtension(file, ".bbrd").c_str());
    EndEntityLoadContext();
    if (!resource)
        return 0;
    char boardName[CWorldObject::NAME_SIZE];
    start.world->MakeBillboardName(boardName);
    CBillboard* board = start.world->CreateBillboard(boardName, true);
    if (!board)
    {
        // No billboard exists to take the resource, so the reference from the load is given back
        // here.
        g_ResourceManager->Release(resource);
        OutputPrintf(OUT_BOTH, "Couldn't create billboard object\n");
        return 0;
    }
    // The stored object name is skipped; the billboard keeps the id the world gave it.
    CStoreBuffer& data = static_cast<CObjectResource*>(resource)->buffer;
    // One byte longer than the read limit and zeroed, which leaves room for a terminator after the
    // longest name.
    char stored[CBillboard::FILE_NAME_LIMIT + 1] = {};
    // Rewinds first, so parsing starts at the beginning wherever an earlier reader left the
    // buffer. The name must be read, though unused, because Load continues from the position after
    // it.
    bool ok = data.SetReadPos(0) && data.ReadString(stored, CBillboard::FILE_NAME_LIMIT);
    if (ok)
    {
        // Saved around Load and put back whether or not it succeeds, so the board still has its
        // own id when DestroyObject receives it.
        const int32_t keptId = board->id;
        ok = board->Load(&data);
        board->id = keptId;
    }
    if (!ok)
    {
        // objectResource is not set yet, so the board does not know of the resource and this is
        // the only release on this path.
        g_ResourceManager->Release(resource);
        start.world->DestroyObject(board);
        OutputPrintf(OUT_BOTH, "Couldn't load billboard: '%s'\n", file);
        return 0;
    }
    // The billboard holds the file's resource until its Reset gives it back.
    board->objectResource = resource;
    board->loaded = 1;
    return start.Finish(board);
}

// Creates the world's audio object before the source is loaded, so a failed load has to destroy
// that object again.
unsigned int lCL_EntAttachAudioObject(int index, const char* file, const char* name)
{
    AttachStart start;
    if (!start.Begin(index, name, true, file))
        return 0;
    EntityLoadScope scope(index);
    char objectName[CWorldObject::NAME_SIZE];
    start.world->MakeAudioObjectName(objectName);
    CAudioObject* object = start.world->CreateAudioObject(objectName, true);
    if (!object)
    {
        OutputPrintf(OUT_BOTH, "Couldn't create audio object\n");
        return 0;
    }
    // A refused name and an absent audio device both give null and share the failure path of a
    // file that does not load.
    CAudioSource* source = FileNameStaysInside(file) && g_AudioDevice
                               ? g_AudioDevice->CreateSource(nullptr, file)
                               : nullptr;
    EndEntityLoadContext();
    if (!source)
    {
        start.world->DestroyAudioObject(object);
        OutputPrintf(OUT_BOTH, "Couldn't load '%s'\n", file);
        return 0;
    }
    object->source = source;
    // The source points at the entity, not at the audio object that holds it.
    source->worldObject = start.entity;
    return start.Finish(object);
}

unsigned int lCL_EntAttachSound(int index, const char* file, const char* name)
{
    // Only client entities carry named sounds; no record is made.
    auto* entity = dynamic_cast<CCLEntity*>(GetClientScriptEntity(index));
    // The cast gives null both for an unknown index and for an entity of another kind, so either
    // answers 0 before anything is loaded.
    if (!entity || !file || !name)
        return 0;
    EntityLoadScope scope(index);
    // 0 stands for failure here, so a refused name is reported and returned just like a failed
    // load.
    const int id = FileNameStaysInside(file) ? entity->AttachSound(file, name) : 0;
    EndEntityLoadContext();
    if (id == 0)
        OutputPrintf(OUT_BOTH, "Couldn't load '%s'\n", file);
    return unsigned(id);
}

// Needs no file, so Begin is told not to require one and no load scope is opened.
unsigned int lCL_EntAttachLight(int index, const char* name)
{
    AttachStart start;
    if (!start.Begin(index, name, false, nullptr))
        return 0;
    char lightName[CWorldObject::NAME_SIZE];
    start.world->MakeLightName(lightName);
    CLight* light = start.world->CreateLight(lightName, LIGHT_POINT, true);
    if (!light)
    {
        OutputPrintf(OUT_BOTH, "Failed to create light object\n");
        return 0;
    }
    return start.Finish(light);
}

// Two objects are made: the camera object that is attached and the camera it refers to. The camera
// comes second, so when it fails the camera object is destroyed before returning 0.
unsigned int lCL_EntAttachCamera(int index, const char* name)
{
    AttachStart start;
    if (!start.Begin(index, name, false, nullptr))
        return 0;
    char objectName[CWorldObject::NAME_SIZE];
    start.world->MakeCameraObjectName(objectName);
    CCameraObject* object = start.world->CreateCameraObject(objectName, true);
    if (!object)
    {
        OutputPrintf(OUT_BOTH, "Failed to create camera object\n");
        return 0;
    }
    char cameraName[CWorldObject::NAME_SIZE];
    start.world->MakeCameraName(cameraName);
    CCamera* camera = start.world->CreateCamera(cameraName);
    if (!camera)
    {
        start.world->DestroyCameraObject(object);
        return 0;
    }
    object->camera = camera;
    return start.Finish(object);
}

// An object another attachment holds is refused: two records on one object would free
// it twice once both were detached with cleanup.
bool lCL_EntAttachObject(int index, int objectId, const char* name)
{
    // The object is looked up before Begin, so an unknown id fails without a record being made.
    CWorldRenderable* world = ScriptWorld();
    CWorldObject* object = world ? world->GetObjectById(objectId) : nullptr;
    if (!object)
        return false;
    AttachStart start;
    if (!start.Begin(index, name, false, nullptr))
        return false;
    // An entity cannot be attached to itself. The new record is not linked yet, so the scan cannot
    // meet it; on refusal the destructor deletes it.
    if (object == start.entity || HeldByAnAttachment(world, object))
        return false;
    return start.Link(object);
}

// ---- Any attachment

void lCL_EntDetachObject(int index, const char* name)
{
    CEntity* entity = GetClientScriptEntity(index);
    if (entity && name)
        entity->DetachObject(name);
}

bool lCL_EntIsAttached(int index, const char* name)
{
    return Record(index, name) != nullptr;
}

int lCL_EntGetAttObjectId(int index, const char* name)
{
    CWorldObject* object = Held(index, name);
    return object ? object->GetID() : 0;
}

int lCL_EntGetAttSoundId(int index, const char* name)
{
    CAudioObject* object = GetClientScriptAudioObject(index, name);
    // 0 covers a missing attachment and an audio object that has no source.
    return object && object->source ? object->source->id : 0;
}

void lCL_EntAttObjEnable(int index, const char* name)
{
    if (CEntityObject* record = Record(index, name))
        record->SetEnabled(true);
}

void lCL_EntAttObjDisable(int index, const char* name)
{
    if (CEntityObject* record = Record(index, name))
        record->SetEnabled(false);
}

bool lCL_EntAttObjIsEnabled(int index, const char* name)
{
    CEntityObject* record = Record(index, name);
    return record && record->enabled;
}

void lCL_EntAttObjPause(int index, const char* name, bool on)
{
    if (CEntityObject* record = Record(index, name))
        record->SetPaused(on);
}

// True means that the attachment exists, not that the setting changed; the two culling setters
// that follow answer the same way.
bool lCL_EntAttObjSetCullByDistance(int index, const char* name, bool on)
{
    CEntityObject* record = Record(index, name);
    if (record)
        record->SetCullByDistance(on);
    return record != nullptr;
}

bool lCL_EntAttObjSetCullDistance(int index, const char* name, float distance)
{
    CEntityObject* record = Record(index, name);
    if (record)
        record->SetCullDistance(distance);
    return record != nullptr;
}

bool lCL_EntAttObjSetCullInFogOfWar(int index, const char* name, bool on)
{
    CEntityObject* record = Record(index, name);
    if (record)
        record->SetCullInFogOfWar(on);
    return record != nullptr;
}

// Unlike the culling setters, this passes on the record's own answer, so false can also mean that
// the record did not accept the technique.
bool lCL_EntAttObjSetMatFinalRenderTechnique(int index, const char* name, const char* technique)
{
    CEntityObject* record = Record(index, name);
    return record && record->SetMatFinalRenderTechnique(technique);
}

void lCL_EntAttObjSetMatTransIpolTime(int index, const char* name, float time)
{
    if (CEntityObject* record = Record(index, name))
        record->SetMatTransIpolTime(time);
}

void lCL_EntAttObjSetMatTransIpolPaused(int index, const char* name, bool paused)
{
    if (CEntityObject* record = Record(index, name))
        record->SetMatTransIpolPaused(paused);
}

void lCL_EntAttObjSetMatTransIpolValue(int index, const char* name, float value)
{
    if (CEntityObject* record = Record(index, name))
        record->SetMatTransIpolValue(value);
}

void lCL_EntAttObjSetMatTransIpolEnabled(int index, const char* name, bool enabled)
{
    if (CEntityObject* record = Record(index, name))
        record->SetMatTransIpolEnabled(enabled);
}

void lCL_EntAttObjSetMatFinalRenderOnly(int index, const char* name, bool only)
{
    if (CEntityObject* record = Record(index, name))
        record->SetMatFinalRenderOnly(only);
}

void lCL_EntAttObjSetMatShaderConstIpolTime(int index, const char* name, const char* constant,
                                            float time)
{
    if (CEntityObject* record = Record(index, name))
        record->SetMatShaderConstIpolTime(constant, time);
}

// ---- Camera attachments

bool lCL_EntAttCameraActivate(int index, const char* name)
{
    CCameraObject* object = ClientCamera(index, name);
    CWorld* world = g_Client ? g_Client->GetWorld() : nullptr;
    if (!object || !object->camera || !world)
        return false;
    // Replaces the world's active camera without remembering the old one; lCL_CamRestoreToDefault
    // switches to the world's default camera.
    world->activeCamera = object->camera;
    return true;
}

bool lCL_EntAttCameraSetPathToFollow(int index, const char* name, const char* path)
{
    CCameraObject* object = ClientCamera(index, name);
    CPath* found = object && path ? g_Client->GetWorld()->FindPath(path) : nullptr;
    if (!found)
        return false;
    // Only stores the path. Following is switched separately by lCL_EntAttCameraStartToFollowPath,
    // and a path that is not found keeps the previous one.
    object->path = found;
    return true;
}

bool lCL_EntAttCameraSetPathToFollowById(int index, const char* name, int pathId)
{
    CCameraObject* object = ClientCamera(index, name);
    CPath* found = object ? g_Client->GetWorld()->FindPathByID(pathId) : nullptr;
    if (!found)
        return false;
    object->path = found;
    return true;
}

bool lCL_EntAttCameraStartToFollowPath(int index, const char* name)
{
    CCameraObject* object = ClientCamera(index, name);
    if (object)
        object->FollowPath(true);
    return object != nullptr;
}

void lCL_EntAttCameraStopToFollowPath(int index, const char* name)
{
    if (CCameraObject* object = ClientCamera(index, name))
        object->FollowPath(false);
}

bool lCL_EntAttCameraIsFollowingPath(int index, const char* name)
{
    CCameraObject* object = GetClientScriptCameraObject(index, name);
    return object && object->following;
}

void lCL_EntAttCameraSetFollowPathTimeScale(int index, const char* name, float scale)
{
    CCameraObject* object = GetClientScriptCameraObject(index, name);
    // A scale of 0 is ignored. The value is set on the path itself, not on the camera, so other
    // cameras given the same path share it.
    if (object && object->path && scale != 0.0f)
        object->path->SetTimeScale(scale);
}

// ---- Record flags and transforms

void lCL_EntSetAttObjCleanup(int index, const char* name, bool on)
{
    // Decides whether detaching also frees the held object, so it belongs to the record and not to
    // the object.
    if (CEntityObject* record = Record(index, name))
        record->cleanup = on;
}

void lCL_EntSetAttObjTrackEnable(int index, const char* name, bool on)
{
    if (CEntityObject* record = Record(index, name))
        record->trackEnable = on;
}

void lCL_EntSetAttObjTrackDisable(int index, const char* name, bool on)
{
    if (CEntityObject* record = Record(index, name))
        record->trackDisable = on;
}

// Changes the object's own local offset. The Rel functions further down change attachOffset and
// attachRotation, which are separate values.
void lCL_EntSetAttObjPos(int index, const char* name, const vector3* offset)
{
    CWorldObject* object = Held(index, name);
    if (object && offset)
        object->SetLocalOffset(*offset);
}

void lCL_EntSetAttObjPosXYZ(int index, const char* name, float x, float y, float z)
{
    const vector3 offset(x, y, z);
    lCL_EntSetAttObjPos(index, name, &offset);
}

bool lCL_EntGetAttObjPos(int index, const char* name, vector3* out)
{
    CWorldObject* object = Held(index, name);
    if (!object || !out)
        return false;
    *out = object->localOffset;
    return true;
}

void lCL_EntSetAttObjRotVec(int index, const char* name, const vector3* degrees)
{
    CWorldObject* object = Held(index, name);
    if (object && degrees)
        object->SetRotationDegrees(*degrees);
}

void lCL_EntSetAttObjRotQuat(int index, const char* name, const quaternion* rotation)
{
    CWorldObject* object = Held(index, name);
    if (!object || !rotation)
        return;
    object->rotation = *rotation;
    // The rotation is assigned directly, so the transform must be marked out of date by hand.
    object->transformDirty = 1;
}

void lCL_EntSetAttObjRot(int index, const char* name, float x, float y, float z)
{
    const vector3 degrees(x, y, z);
    lCL_EntSetAttObjRotVec(index, name, &degrees);
}

// Returns angles of the facing direction, so they need not equal the degrees that were set;
// lCL_EntGetAttObjRotQuat returns the stored rotation unchanged.
bool lCL_EntGetAttObjRotVec(int index, const char* name, vector3* out)
{
    CWorldObject* object = Held(index, name);
    return object && RotationAngles(object->rotation, out);
}

bool lCL_EntGetAttObjRotQuat(int index, const char* name, quaternion* out)
{
    CWorldObject* object = Held(index, name);
    if (!object || !out)
        return false;
    *out = object->rotation;
    return true;
}

void lCL_EntSetAttObjRelPos(int index, const char* name, const vector3* position)
{
    CWorldObject* object = Held(index, name);
    if (!object || !position)
        return;
    object->attachOffset = *position;
    // Written directly like the rotations, so the flag is needed here too; a null position leaves
    // both the offset and the flag alone.
    object->transformDirty = 1;
}

void lCL_EntSetAttObjRelPosXYZ(int index, const char* name, float x, float y, float z)
{
    const vector3 position(x, y, z);
    lCL_EntSetAttObjRelPos(index, name, &position);
}

bool lCL_EntGetAttObjRelPos(int index, const char* name, vector3* out)
{
    CWorldObject* object = Held(index, name);
    if (!object || !out)
        return false;
    *out = object->attachOffset;
    return true;
}

void lCL_EntSetAttObjRelRotVec(int index, const char* name, const vector3* degrees)
{
    CWorldObject* object = Held(index, name);
    if (object && degrees)
        SetRelRotationDegrees(object, *degrees);
}

void lCL_EntSetAttObjRelRotQuat(int index, const char* name, const quaternion* rotation)
{
    CWorldObject* object = Held(index, name);
    if (!object || !rotation)
        return;
    object->attachRotation = *rotation;
    object->transformDirty = 1;
}

void lCL_EntSetAttObjRelRot(int index, const char* name, float x, float y, float z)
{
    const vector3 degrees(x, y, z);
    lCL_EntSetAttObjRelRotVec(index, name, &degrees);
}

bool lCL_EntGetAttObjRelRotVec(int index, const char* name, vector3* out)
{
    CWorldObject* object = Held(index, name);
    return object && RotationAngles(object->attachRotation, out);
}

bool lCL_EntGetAttObjRelRotQuat(int index, const char* name, quaternion* out)
{
    CWorldObject* object = Held(index, name);
    if (!object || !out)
        return false;
    *out = object->attachRotation;
    return true;
}

// ---- Model flags

void lCL_EntSetPlayerResourcesFlag(bool on)
{
    // Affects models attached from now on; those already attached keep the value they were given.
    g_PlayerResourcesFlag = on ? 1 : 0;
}

void lCL_SetForceCPUShadowVolumeFlag()
{
    // Can only be set from here, not withdrawn: it waits for a static attach to use it up, and
    // repeated calls before that count as one.
    g_ForceCPUShadowVolumeFlag = 1;
}
