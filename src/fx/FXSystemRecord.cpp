// The FX system's .fx record (layout in FXSystem.h) and the properties of the system,
// its stages and their objects. A record is read field by field; the first field that
// cannot be read, an object type outside the table, a refused model file or an affector
// kind outside 0..11 fails the load, keeping what was made before.
#include "common/StoreBuffer.h"
#include "fx/FXObjectAffector.h"
#include "fx/FXSystem.h"
#include "shared/mathdefs.h"
#include "world/ObjectProperties.h"

#include <cstring>

namespace
{
// GetProperties and SetProperties find a value by the same group and key text. A group name
// changed here stays in step on both sides, while a key literal has to be changed in both methods.
const char* const STAGE = "FXStage";
const char* const OBJECT = "Object";
const char* const VELOCITY = "Velocity";
const char* const EVENTS = "Events";
const char* const TRIGGER = "OnTrigger";

// Stops at the first component that cannot be read, so the components after it keep their old
// values.
bool ReadVec3(CStoreBuffer* b, vector3& v)
{
    return b->ReadFloat(v.x) && b->ReadFloat(v.y) && b->ReadFloat(v.z);
}

bool WriteVec3(CStoreBuffer* b, const vector3& v)
{
    return b->WriteFloat(v.x) && b->WriteFloat(v.y) && b->WriteFloat(v.z);
}

bool Taken(const CObjectProperties* list, const char* group, const char* name, bool all)
{
    // A name the list does not hold is refused even with all set, so the GetVal calls that follow
    // a true result ask for an existing entry.
    return list->IsValid(group, name) && (all || list->IsModified(group, name));
}

void CopyName(char* out, const char* text)
{
    // Cuts the text to 47 characters. strncpy writes no terminator when the text fills the count,
    // so the last byte is set by hand. A null text gives an empty name.
    std::strncpy(out, text ? text : "", CFXStageObject::NAME_SIZE - 1);
    out[CFXStageObject::NAME_SIZE - 1] = 0;
}

// In the order SetRotationDegrees takes them back, as the world objects' own property.
vector3 RotationDegrees(const quaternion& q)
{
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    q.ToYawPitchRoll(yaw, pitch, roll, true, true);
    return vector3(pitch, yaw, roll);
}
} // namespace

// ---- CFXSystemObject

bool CFXSystemObject::Load(CStoreBuffer* b)
{
    SetActiveStage(-1);
    if (!CWorldObject::Load(b))
        return false;
    int32_t count = 0;
    // Zero is a valid count and adds no stage; a negative one is refused.
    if (!b->ReadLong(count) || count < 0)
        return false;
    bool ok = true;
    // A stage makes its world objects through its owner, so it has to belong to the system before
    // its record is read. After a failed stage the loop ends, with that stage still attached.
    for (int32_t i = 0; i < count && ok; ++i)
        ok = AddStage()->Load(b);
    // Runs after a failed read as well, because the stages read so far are kept: the bounds must
    // cover them, and their objects stay off until a stage runs.
    RecalcBBox();
    ForEachStage([](CFXSystemStage* s) { s->SetObjectsEnabled(false); });
    return ok;
}

bool CFXSystemObject::Save(CStoreBuffer* b)
{
    // The count goes first because Load needs it to know how many stage records follow. A false
    // return can leave a partly written record in the buffer.
    if (!CWorldObject::Save(b) || !b->WriteLong(stages.GetCount()))
        return false;
    for (CNode* n = stages.GetHead(); n; n = n->GetNext())
        if (!static_cast<CFXSystemStage*>(n)->Save(b))
            return false;
    return true;
}

// Passes on the common world-object properties only. Stages, stage objects and affectors are
// edited through their own property methods.
void CFXSystemObject::GetProperties(CObjectProperties* list)
{
    CWorldObject::GetProperties(list);
}

void CFXSystemObject::SetProperties(CObjectProperties* list, bool all)
{
    CWorldObject::SetProperties(list, all);
}

// ---- CFXSystemStage

bool CFXSystemStage::Load(CStoreBuffer* b)
{
    int32_t count = 0;
    // count is used twice in this method: here for the objects, further down for the affectors.
    // Both must be zero or more.
    if (!b->ReadFloat(duration) || !b->ReadFloat(delay) || !b->ReadLong(count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t type = 0;
        if (!b->ReadLong(type))
            return false;
        CFXStageObject* o = nullptr;
        switch (type)
        {
        case WorldObj_Light:
            o = AddLight();
            break;
        case WorldObj_ParticleSystem:
            o = AddParticleSystem();
            break;
        case WorldObj_Billboard:
            o = AddBillboard();
            break;
        case WorldObj_KeyframeModel:
        case WorldObj_StaticModel:
        {
            // Earlier files wrote a keyframe model's own type; its file decides the class.
            char fileName[CWorldObject::NAME_SIZE] = {};
            // The file name stands before the stage-object record because the model has to exist
            // before that record can be applied to it.
            if (!b->ReadString(fileName, CWorldObject::NAME_SIZE - 1))
                return false;
            o = AddModel(fileName);
            break;
        }
        default:
            return false;
        }
        // A null object means that nothing could be made, for instance because of a refused file
        // name. An object whose own record fails is already in the stage and stays there.
        if (!o || !o->Load(b))
            return false;
    }
    if (!b->ReadLong(count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t kind = 0;
        if (!b->ReadLong(kind))
            return false;
        // The affector is created first, with its default name and size, and its own record is
        // read into it afterwards.
        CFXObjectAffector* a = CreateAffector(kind);
        if (!a || !a->Load(b))
            return false;
    }
    return true;
}

bool CFXSystemStage::Save(CStoreBuffer* b)
{
    if (!b->WriteFloat(duration) || !b->WriteFloat(delay) || !b->WriteLong(GetObjectCount()))
        return false;
    for (CFXStageObject* o : objects)
    {
        // The count written above includes every entry, so an entry without a world object cannot
        // be skipped: Load would take the following bytes for the missing one. The save fails
        // instead.
        if (!o->object)
            return false;
        // Every model is written as a model; its file's extension picks the class again.
        const bool model = o->IsModel();
        if (!b->WriteLong(model ? WorldObj_StaticModel : o->object->type))
            return false;
        if (model && !b->WriteString(o->object->GetName()))
            return false;
        if (!o->Save(b))
            return false;
    }
    if (!b->WriteLong(GetAffectorCount()))
        return false;
    for (CFXObjectAffector* a : affectors)
        if (!b->WriteLong(a->GetKind()) || !a->Save(b))
            return false;
    return true;
}

void CFXSystemStage::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    // The object count is for display; it changes through the Add methods and RemoveObject. An
    // endless stage shows its Duration as -1.
    list->AddI(STAGE, "Objects", GetObjectCount(), PROPERTY_NOSET);
    list->AddF(STAGE, "Duration", duration, PROPERTY_ARCHIVE);
    list->AddF(STAGE, "Delay", delay, PROPERTY_ARCHIVE);
}

void CFXSystemStage::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    // Goes through the setters, so any negative Duration, say -5, becomes -1, the exact value Tick
    // compares with for an endless stage. A negative Delay becomes 0.
    if (Taken(list, STAGE, "Duration", all))
        SetDuration(list->GetValF(STAGE, "Duration"));
    if (Taken(list, STAGE, "Delay", all))
        SetDelay(list->GetValF(STAGE, "Delay"));
}

// ---- CFXStageObject

bool CFXStageObject::Load(CStoreBuffer* b)
{
    // The fields must be read in the order Save writes them, as the record carries no tags.
    // Direction and perpendicular are taken as stored, without SetDirection, so the saved pair
    // stays together.
    if (!b->ReadString(name, NAME_SIZE - 1) || !b->ReadFloat(delayEnable) ||
        !b->ReadFloat(delayDisable) || !b->ReadFloat(duration) || !b->ReadByte(ignoreAffectors) ||
        !b->ReadByte(enabledByEvent) || !ReadVec3(b, direction) || !ReadVec3(b, perpendicular) ||
        !b->ReadFloat(angle) || !b->ReadFloat(minSpeed) || !b->ReadFloat(maxSpeed) ||
        !b->ReadString(eventName, NAME_SIZE - 1) || !b->ReadString(tagName, NAME_SIZE - 1) ||
        !b->ReadByte(onDisable) || !b->ReadByte(derivePos) || !b->ReadByte(deriveRot))
        return false;
    if (!object)
        return false;
    if (IsModel())
    {
        quaternion& q = baseRotation;
        if (!ReadVec3(b, basePosition) || !b->ReadFloat(q.x) || !b->ReadFloat(q.y) ||
            !b->ReadFloat(q.z) || !b->ReadFloat(q.w))
            return false;
        // The base transform is also applied to the model at once, because the next Reset takes
        // the base back from the object's current transform.
        object->SetLocalOffset(basePosition);
        object->SetOrientation(baseRotation);
        return true;
    }
    // The id the object had before the read is put back whether or not the read succeeds, so a
    // value from the record cannot replace it.
    const int32_t keptId = object->id;
    const bool read = object->Load(b);
    object->id = keptId;
    return read;
}

bool CFXStageObject::Save(CStoreBuffer* b)
{
    if (!object)
        return false;
    if (!b->WriteString(name) || !b->WriteFloat(delayEnable) || !b->WriteFloat(delayDisable) ||
        !b->WriteFloat(duration) || !b->WriteByte(ignoreAffectors) ||
        !b->WriteByte(enabledByEvent) || !WriteVec3(b, direction) || !WriteVec3(b, perpendicular) ||
        !b->WriteFloat(angle) || !b->WriteFloat(minSpeed) || !b->WriteFloat(maxSpeed) ||
        !b->WriteString(eventName) || !b->WriteString(tagName) || !b->WriteByte(onDisable) ||
        !b->WriteByte(derivePos) || !b->WriteByte(deriveRot))
        return false;
    if (IsModel())
    {
        // A model is saved at its base transform, not its current one, so a save while the stage
        // is moving it still stores the resting place.
        const quaternion& q = baseRotation;
        return WriteVec3(b, basePosition) && b->WriteFloat(q.x) && b->WriteFloat(q.y) &&
               b->WriteFloat(q.z) && b->WriteFloat(q.w);
    }
    return object->Save(b);
}

void CFXStageObject::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    list->AddS(OBJECT, "Name", name, PROPERTY_ARCHIVE);
    // Without a wrapped object, position and rotation are listed as zero; SetProperties ignores
    // both in that case.
    const vector3 at = object ? object->localOffset : vector3();
    list->AddVec3(OBJECT, "Position", at, PROPERTY_ARCHIVE);
    list->AddRot(OBJECT, "Rotation", object ? RotationDegrees(object->rotation) : vector3(),
                 PROPERTY_ARCHIVE);
    list->AddF(OBJECT, "Delay Enable", delayEnable, PROPERTY_ARCHIVE);
    list->AddF(OBJECT, "Delay Disable", delayDisable, PROPERTY_ARCHIVE);
    list->AddF(OBJECT, "Duration", duration, PROPERTY_ARCHIVE);
    list->AddB(OBJECT, "IgnoreAffectors", ignoreAffectors != 0, PROPERTY_ARCHIVE);
    list->AddB(OBJECT, "EnabledByEvent", enabledByEvent != 0, PROPERTY_ARCHIVE);
    list->AddVec3(VELOCITY, "Direction", direction, PROPERTY_ARCHIVE);
    // The angle is held in radians and shown in degrees: 0.5236 is listed as about 30, and
    // SetProperties turns it back.
    list->AddF(VELOCITY, "Angle", angle * MATH_RAD2DEG, PROPERTY_ARCHIVE);
    list->AddF(VELOCITY, "MinSpeed", minSpeed, PROPERTY_ARCHIVE);
    list->AddF(VELOCITY, "MaxSpeed", maxSpeed, PROPERTY_ARCHIVE);
    list->AddS(EVENTS, "EventName", eventName, PROPERTY_ARCHIVE);
    list->AddS(EVENTS, "TagName", tagName, PROPERTY_ARCHIVE);
    list->AddB(EVENTS, "OnDisable", onDisable != 0, PROPERTY_ARCHIVE);
    list->AddB(TRIGGER, "DerivePos", derivePos != 0, PROPERTY_ARCHIVE);
    list->AddB(TRIGGER, "DeriveRot", deriveRot != 0, PROPERTY_ARCHIVE);
}

void CFXStageObject::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    if (Taken(list, OBJECT, "Name", all))
        CopyName(name, list->GetValS(OBJECT, "Name"));
    if (object && Taken(list, OBJECT, "Position", all))
    {
        // The base follows the edited position, so RestoreTransform returns to the new place and a
        // model is saved there. Rotation below works the same way.
        object->SetLocalOffset(list->GetValVec3(OBJECT, "Position"));
        basePosition = object->localOffset;
    }
    if (object && Taken(list, OBJECT, "Rotation", all))
    {
        object->SetRotationDegrees(list->GetValRot(OBJECT, "Rotation"));
        baseRotation = object->rotation;
    }
    // Negative times are refused.
    auto time = [&](const char* key, float& out)
    {
        if (Taken(list, OBJECT, key, all))
        {
            const float v = list->GetValF(OBJECT, key);
            // A refused value leaves the old one in place: with a Duration of 2, an entry of -1
            // keeps 2. The comparison is false for NaN too, so that is refused as well.
            if (v >= 0.0f)
                out = v;
        }
    };
    time("Delay Enable", delayEnable);
    time("Delay Disable", delayDisable);
    time("Duration", duration);
    if (Taken(list, OBJECT, "IgnoreAffectors", all))
        ignoreAffectors = list->GetValB(OBJECT, "IgnoreAffectors") ? 1 : 0;
    if (Taken(list, OBJECT, "EnabledByEvent", all))
        enabledByEvent = list->GetValB(OBJECT, "EnabledByEvent") ? 1 : 0;
    // From here on a value is taken only when it is marked as modified, even with all set. An
    // untouched direction is therefore not normalised again, and its perpendicular is kept.
    if (Taken(list, VELOCITY, "Direction", false))
        SetDirection(list->GetValVec3(VELOCITY, "Direction"));
    if (Taken(list, VELOCITY, "Angle", false))
        angle = list->GetValF(VELOCITY, "Angle") * 0.017453292f;
    if (Taken(list, VELOCITY, "MinSpeed", false))
        minSpeed = list->GetValF(VELOCITY, "MinSpeed");
    if (Taken(list, VELOCITY, "MaxSpeed", false))
        maxSpeed = list->GetValF(VELOCITY, "MaxSpeed");
    if (Taken(list, EVENTS, "EventName", false))
        CopyName(eventName, list->GetValS(EVENTS, "EventName"));
    if (Taken(list, EVENTS, "TagName", false))
        CopyName(tagName, list->GetValS(EVENTS, "TagName"));
    if (Taken(list, EVENTS, "OnDisable", false))
        onDisable = list->GetValB(EVENTS, "OnDisable") ? 1 : 0;
    if (Taken(list, TRIGGER, "DerivePos", false))
        derivePos = list->GetValB(TRIGGER, "DerivePos") ? 1 : 0;
    if (Taken(list, TRIGGER, "DeriveRot", false))
        deriveRot = list->GetValB(TRIGGER, "DeriveRot") ? 1 : 0;
}
