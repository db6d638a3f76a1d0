// The FX object affectors' base (timing, record, properties), the kinds that push and
// turn objects (linear force, rotation, random displace, orbit point and line, vortex)
// and the factory. The bounces and sinks are in FXObjectAffectorShapes.cpp.
#include "fx/FXObjectAffector.h"

#include "common/BoundObjects.h"
#include "common/StoreBuffer.h"
#include "fx/AffectorTiming.h"
#include "fx/FXObjectAffectorGizmos.h"
#include "fx/FXObjectAffectorProps.h"
#include "fx/ForceAffectorFields.h"
#include "fx/FXSystem.h"
#include "fx/Particle.h"
#include "world/ObjectProperties.h"

#include <cmath>
#include <cstring>
#include <new>

using particles::Random01;
using particles::RandomBetween;

namespace
{
const char* const OBJECT = "Object";
const char* const AFFECTOR = "Affector";
const char* const LINEAR = "Linear Force";
const char* const ROTATION = "Rotation";
const char* const SPACE = "RandomSpace";
const char* const ORBIT = "Orbit";
const char* const VORTEX = "Vortex";

// In these three tables the position of a string is the number stored in the field and the record,
// so the order is fixed: "ADD" is entry 1 because the linear force tests forceApply == 1.
const char* const TIME_SOURCES[] = {"System", "Object"};
const char* const FORCE_APPLY[] = {"AVERAGE", "ADD"};
const char* const SPACE_TYPES[] = {"Line", "Box", "Rectangle", "Sphere"};

// Indexed by the FXAFFECTOR_ numbers, so the order must follow that enum: kind 9 gives
// "OrbitPoint". A new kind needs its stem at the same place.
const char* const STEMS[FXAFFECTOR_KIND_COUNT] = {
    "LinearForce", "Rotation", "RandomDisplace", "PlaneBounce", "RectangleBounce", "SphereBounce",
    "PlaneSink",   "BoxSink",  "SphereSink",     "OrbitPoint",  "OrbitLine",       "Vortex"};
} // namespace

// ---- Shared helpers of the kinds

namespace fxaffectors
{
void AddChoice(CObjectProperties* list, const char* group, const char* name,
               const char* const* entries, int count, int value)
{
    CPropertyEnum names;
    for (int i = 0; i < count; ++i)
        names.Add(entries[i]);
    list->AddEnum(group, name, &names, PROPERTY_ARCHIVE);
    // AddEnum is given the names but not the current choice, so the value is put on the entry once
    // it is in the list.
    if (CObjectProperty* p = list->Find(group, name))
        p->intValue = value;
}

vector3 ObjectPosition(CFXStageObject* object)
{
    // The wrapped world object is used unchecked, so callers test object->object first.
    return object->offset + object->object->GetWorldPosition();
}

bool Acts(const CFXStageObject* object)
{
    // The filter of the linear force, rotation and random kinds. The orbits and the vortex test
    // the pointers alone, so they also move objects that this turns down.
    return object && object->object && object->object->IsEnabled() && !object->ignoreAffectors;
}
} // namespace fxaffectors

using namespace fxaffectors;

// ---- CFXObjectAffector

CFXObjectAffector::~CFXObjectAffector()
{
    ForgetBoundObject(this, sizeof(CFXObjectAffector));
}

void CFXObjectAffector::SetName(const char* text)
{
    if (!text)
        text = "";
    // strncpy writes no terminator when the text has 47 characters or more, so the last byte is
    // set by hand. A name of 60 characters keeps its first 47.
    std::strncpy(name, text, NAME_SIZE - 1);
    name[NAME_SIZE - 1] = 0;
}

vector3 CFXObjectAffector::OwnerPosition() const
{
    return owner ? owner->GetWorldPosition() : vector3();
}

void CFXObjectAffector::RestartPhase()
{
    // One countdown is drawn, the duration while on or the repeat delay while off; the other keeps
    // its value.
    affectortiming::RestartPhase(*this, enabled != 0, durationLeft, repeatDelayLeft);
}

void CFXObjectAffector::SetEnabled(bool on)
{
    enabled = on ? 1 : 0;
    // The timing step switches phases through SetEnabled, so this draw gives each new phase its
    // length. Setting the flag directly would leave an old countdown running.
    RestartPhase();
}

void CFXObjectAffector::SetStartTime(float t)
{
    // A start time of zero switches the affector on at once; any other value switches it off until
    // the countdown has run out. With t = 2 and steps of 0.5 it comes on in the fourth step.
    SetEnabled(t == 0.0f);
    startTime = t;
    startCountdown = t;
}

void CFXObjectAffector::SetDurationRange(float lo, float hi)
{
    durationMin = lo;
    durationMax = hi;
    // A new range takes effect at once because the running phase is drawn afresh, losing the time
    // already spent. While the affector is off, this redraws the repeat delay instead. The repeat
    // delay setters draw nothing, so their values wait for the next draw.
    RestartPhase();
}

void CFXObjectAffector::SetDuration(float t)
{
    SetDurationRange(t, t);
}

void CFXObjectAffector::SetDurationMin(float t)
{
    durationMin = t;
    RestartPhase();
}

void CFXObjectAffector::SetDurationMax(float t)
{
    durationMax = t;
    RestartPhase();
}

void CFXObjectAffector::Affect(CFXSystemStage*, float step)
{
    // Kept for AffectObject, which is not handed the step length.
    dt = step;
    // This may flip enabled, so derived kinds test the flag after calling the base. A step in
    // which the duration runs out has no effect on objects, and a step that switches the affector
    // on acts with its full length. A durationMax of 0 means the on phase has no end.
    affectortiming::Step(*this, step, durationLeft, repeatDelayLeft);
}

bool CFXObjectAffector::Load(CStoreBuffer* b)
{
    int32_t source = 0;
    // The order must match Save, as the record has no field tags. A failed read returns false with
    // the fields before it already replaced; the time source goes through a local and is set once
    // all the base fields are in.
    if (!b->ReadString(name, NAME_SIZE - 1) || !b->ReadByte(hiddenEd) || !b->ReadLong(source) ||
        !affectortiming::Read(b, *this, durationLeft, repeatDelayLeft))
        return false;
    SetTimeSource(source);
    // The record does not hold the on/off state, so the current one stays. The time left that was
    // just read for that state is replaced by a new draw from the loaded range.
    RestartPhase();
    return true;
}

bool CFXObjectAffector::Save(CStoreBuffer* b)
{
    return b->WriteString(name) && b->WriteByte(hiddenEd) && b->WriteLong(timeSource) &&
           affectortiming::Write(b, *this, durationLeft, repeatDelayLeft);
}

void CFXObjectAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    list->AddB(OBJECT, "bHiddenEd", hiddenEd != 0, PROPERTY_ARCHIVE);
    AddChoice(list, AFFECTOR, "TimeSource", TIME_SOURCES, 2, timeSource);
    affectortiming::AddProperties(list, AFFECTOR, *this);
}

void CFXObjectAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    if (Modified(list, OBJECT, "bHiddenEd"))
        hiddenEd = list->GetValB(OBJECT, "bHiddenEd") ? 1 : 0;
    if (Modified(list, AFFECTOR, "TimeSource"))
        SetTimeSource(list->GetValEnumI(AFFECTOR, "TimeSource"));
    // These go through the setters, so they have side effects: an edited StartTime switches the
    // affector on or off, and an edited duration restarts the running phase.
    affectortiming::SetProperties(list, AFFECTOR, *this);
}

// ---- CFXLinearForceAffector

void CFXLinearForceAffector::Affect(CFXSystemStage* stage, float step)
{
    CFXObjectAffector::Affect(stage, step);
    if (!enabled || !stage)
        return;
    for (CFXStageObject* o : stage->objects)
    {
        if (!Acts(o))
            continue;
        // ADD treats the force as an acceleration: -10 over a step of 0.1 changes the speed by -1.
        // AVERAGE moves the velocity halfway to the force vector in each step, whatever its
        // length: from 0 towards -10 it goes -5, -7.5, -8.75.
        if (forceApply == 1)
            o->velocity += forceVector * step;
        else
            o->velocity = (o->velocity + forceVector) * 0.5f;
    }
}

bool CFXLinearForceAffector::Load(CStoreBuffer* b)
{
    return CFXObjectAffector::Load(b) && forcefields::LoadLinearForce(b, *this);
}

bool CFXLinearForceAffector::Save(CStoreBuffer* b)
{
    return CFXObjectAffector::Save(b) && forcefields::SaveLinearForce(b, *this);
}

void CFXLinearForceAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::GetProperties(list);
    list->AddVec3(LINEAR, "ForceVector", forceVector, PROPERTY_ARCHIVE);
    AddChoice(list, LINEAR, "ForceApply", FORCE_APPLY, 2, forceApply);
}

void CFXLinearForceAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::SetProperties(list);
    forcefields::SetLinearForceProperties(list, LINEAR, *this);
}

// ---- CFXRotationAffector

void CFXRotationAffector::InitObject(CFXStageObject* object)
{
    if (!object)
        return;
    vector3& a = object->rotationAngles;
    vector3& s = object->rotationSpeeds;
    // Each component has its own draw between its two ends: 0 to 90 with a draw of 0.25 gives
    // 22.5. Equal ends give a fixed value. The enabled switch is not consulted, so an object gets
    // its angles and speeds even while the affector is off.
    a.x = rangeStart.x + (rangeEnd.x - rangeStart.x) * Random01();
    a.y = rangeStart.y + (rangeEnd.y - rangeStart.y) * Random01();
    a.z = rangeStart.z + (rangeEnd.z - rangeStart.z) * Random01();
    s.x = speedRangeStart.x + (speedRangeEnd.x - speedRangeStart.x) * Random01();
    s.y = speedRangeStart.y + (speedRangeEnd.y - speedRangeStart.y) * Random01();
    s.z = speedRangeStart.z + (speedRangeEnd.z - speedRangeStart.z) * Random01();
}

void CFXRotationAffector::Affect(CFXSystemStage* stage, float step)
{
    CFXObjectAffector::Affect(stage, step);
    if (!enabled || !stage)
        return;
    // The speeds are the ones InitObject gave each object, so editing the ranges later does not
    // change objects already set up.
    for (CFXStageObject* o : stage->objects)
        if (Acts(o))
            o->rotationAngles += o->rotationSpeeds * step;
}

bool CFXRotationAffector::Load(CStoreBuffer* b)
{
    // The record holds the speed ranges before the angle ranges, the reverse of the order in which
    // InitObject draws them.
    return CFXObjectAffector::Load(b) && ReadVec3(b, speedRangeStart) &&
           ReadVec3(b, speedRangeEnd) && ReadVec3(b, rangeStart) && ReadVec3(b, rangeEnd);
}

bool CFXRotationAffector::Save(CStoreBuffer* b)
{
    return CFXObjectAffector::Save(b) && WriteVec3(b, speedRangeStart) &&
           WriteVec3(b, speedRangeEnd) && WriteVec3(b, rangeStart) && WriteVec3(b, rangeEnd);
}

void CFXRotationAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::GetProperties(list);
    list->AddVec3(ROTATION, "SpeedRangeStart", speedRangeStart, PROPERTY_ARCHIVE);
    list->AddVec3(ROTATION, "SpeedRangeEnd", speedRangeEnd, PROPERTY_ARCHIVE);
    list->AddRot(ROTATION, "RangeStart", rangeStart, PROPERTY_ARCHIVE);
    list->AddRot(ROTATION, "RangeEnd", rangeEnd, PROPERTY_ARCHIVE);
}

void CFXRotationAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::SetProperties(list);
    TakeVec3(list, ROTATION, "SpeedRangeStart", speedRangeStart);
    TakeVec3(list, ROTATION, "SpeedRangeEnd", speedRangeEnd);
    // The angle ranges are listed with AddRot and so are read back with GetValRot, unlike the
    // speeds, which are plain vectors.
    if (Modified(list, ROTATION, "RangeStart"))
        rangeStart = list->GetValRot(ROTATION, "RangeStart");
    if (Modified(list, ROTATION, "RangeEnd"))
        rangeEnd = list->GetValRot(ROTATION, "RangeEnd");
}

// ---- CFXRandomAffector

void CFXRandomAffector::SetSpaceType(int type)
{
    // The type decides what P1 and P2 mean, so old points would make little sense under a new
    // type. A line has a start and an offset, a box two corners, a rectangle a centre and two
    // sizes, and a sphere a centre and two radii.
    spaceType = type;
    switch (type)
    {
    case FXSPACE_LINE:
        p1.set(-5.0f, 0.0f, 0.0f);
        p2.set(5.0f, 0.0f, 0.0f);
        break;
    case FXSPACE_BOX:
        p1.set(-5.0f, -5.0f, -5.0f);
        p2.set(5.0f, 5.0f, 5.0f);
        break;
    case FXSPACE_RECTANGLE:
        p1.set(0.0f, 0.0f, 0.0f);
        p2.set(20.0f, 20.0f, 0.0f);
        break;
    case FXSPACE_SPHERE:
        p1.set(0.0f, 0.0f, 0.0f);
        p2.set(5.0f, 10.0f, 0.0f);
        break;
    default:
        break;
    }
}

void CFXRandomAffector::RandomVector(vector3& out) const
{
    switch (spaceType)
    {
    case FXSPACE_LINE:
    {
        // P2 is an offset from P1, not a second end.
        const float t = Random01();
        // With the default points a draw of 0.5 gives x = -5 + 5 * 0.5 = -2.5.
        out = p1 + p2 * t;
        break;
    }
    case FXSPACE_BOX:
        out.x = p1.x + Random01() * (p2.x - p1.x);
        out.y = p1.y + Random01() * (p2.y - p1.y);
        out.z = p1.z + Random01() * (p2.z - p1.z);
        break;
    case FXSPACE_RECTANGLE:
    {
        const float t1 = Random01();
        const float t2 = Random01();
        // P1 is the centre; P2.x is the size along x and P2.y the size along z, while y stays at
        // P1.y. With a size of 20, a draw of 0.75 lands 15 - 10 = 5 from the centre. The first
        // draw goes to z.
        out.set(p1.x + t2 * p2.x - 0.5f * p2.x, p1.y, p1.z + t1 * p2.y - 0.5f * p2.y);
        break;
    }
    case FXSPACE_SPHERE:
    {
        const float x = Random01();
        const float y = Random01();
        const float z = Random01();
        // Shifting the draws by half centres them on zero, so the direction can point to either
        // side on each axis; its length is dropped and the radius is chosen separately.
        vector3 d(x - 0.5f, y - 0.5f, z - 0.5f);
        d.normalize();
        // The radius lies between P2.x and P2.y, given in either order: with 5 and 10 a draw of
        // 0.5 gives 7.5. Equal radii put every vector on one shell and skip the fourth draw.
        const float r = p2.x == p2.y ? p2.x : p2.y + Random01() * (p2.x - p2.y);
        out = p1 + d * r;
        break;
    }
    default:
        break;
    }
}

void CFXRandomAffector::Affect(CFXSystemStage* stage, float step)
{
    CFXObjectAffector::Affect(stage, step);
    if (!enabled || !stage)
        return;
    for (CFXStageObject* o : stage->objects)
        if (Acts(o))
            AffectObject(o);
}

bool CFXRandomAffector::Load(CStoreBuffer* b)
{
    // The type is read straight into its field, since the record brings its own points and needs
    // no defaults from SetSpaceType.
    return CFXObjectAffector::Load(b) && b->ReadLong(spaceType) && ReadVec3(b, p1) &&
           ReadVec3(b, p2);
}

bool CFXRandomAffector::Save(CStoreBuffer* b)
{
    return CFXObjectAffector::Save(b) && b->WriteLong(spaceType) && WriteVec3(b, p1) &&
           WriteVec3(b, p2);
}

void CFXRandomAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::GetProperties(list);
    AddChoice(list, SPACE, "SpaceType", SPACE_TYPES, 4, spaceType);
    list->AddVec3(SPACE, "P1", p1, PROPERTY_ARCHIVE);
    list->AddVec3(SPACE, "P2", p2, PROPERTY_ARCHIVE);
}

void CFXRandomAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::SetProperties(list);
    // A type chosen in the editor brings its own P1 and P2; points edited with it win.
    if (Modified(list, SPACE, "SpaceType"))
        SetSpaceType(list->GetValEnumI(SPACE, "SpaceType"));
    TakeVec3(list, SPACE, "P1", p1);
    TakeVec3(list, SPACE, "P2", p2);
}

void CFXRandomDisplaceAffector::AffectObject(CFXStageObject* object)
{
    vector3 v;
    RandomVector(v);
    // The vector acts as a speed for this one step: 4 over a step of 0.1 moves the offset by 0.4.
    // The velocity is untouched, so nothing carries over to the next step.
    object->offset += v * dt;
}

// ---- CFXOrbitPointAffector

void CFXOrbitPointAffector::Pull(CFXStageObject* o, const vector3& centre, float magdt,
                                 float maxRadiusSq, bool limited) const
{
    const vector3 to = centre - ObjectPosition(o);
    const float d2 = to.len_squared();
    if ((limited && d2 >= maxRadiusSq) || d2 == 0.0f)
        return;
    // The vector to the centre still has its length d, so the speed gained is magdt * d / (d + d*d
    // + epsilon), which falls off with distance. With magdt 1, epsilon 0.1 and d = 4 that is 4 /
    // 20.1, about 0.2.
    o->velocity += to * (magdt / (std::sqrt(d2) + d2 + epsilon));
}

void CFXOrbitPointAffector::Affect(CFXSystemStage* stage, float step)
{
    CFXObjectAffector::Affect(stage, step);
    if (!enabled || !stage)
        return;
    const vector3 centre = center + OwnerPosition();
    const float magdt = magnitude * step;
    const float maxRadiusSq = maxRadius * maxRadius;
    // The default radius of 100 squares to 10000 and is a real limit; a radius of 1e15 squares to
    // 1e30 and switches the test off. Pull is virtual, so the orbit line shares this whole loop.
    const bool limited = maxRadiusSq < NO_RADIUS_LIMIT;
    // Every object, ignoring affectors or switched off included.
    for (CFXStageObject* o : stage->objects)
        if (o && o->object)
            Pull(o, centre, magdt, maxRadiusSq, limited);
}

bool CFXOrbitPointAffector::Load(CStoreBuffer* b)
{
    return CFXObjectAffector::Load(b) && forcefields::LoadOrbit(b, *this);
}

bool CFXOrbitPointAffector::Save(CStoreBuffer* b)
{
    return CFXObjectAffector::Save(b) && forcefields::SaveOrbit(b, *this);
}

void CFXOrbitPointAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::GetProperties(list);
    forcefields::AddOrbitProperties(list, ORBIT, *this);
}

void CFXOrbitPointAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::SetProperties(list);
    forcefields::SetOrbitProperties(list, ORBIT, *this);
}

void CFXOrbitPointAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    // The sphere marks the reach of the pull, around the same centre that Affect uses. Nothing is
    // drawn until hiddenEd, which starts as 1, is cleared.
    fxgizmos::DrawSphere(center + OwnerPosition(), maxRadius, 1.0f, 1.0f, 0.0f);
}

// ---- CFXOrbitLineAffector

void CFXOrbitLineAffector::Pull(CFXStageObject* o, const vector3& centre, float magdt,
                                float maxRadiusSq, bool limited) const
{
    const vector3 f = ObjectPosition(o) - centre;
    const float l = DotProduct(axis, f);
    // For a unit axis, axis * l is the point on the line nearest the object, so this vector runs
    // straight to the line. With axis (0, 1, 0) and f = (3, 7, 0), l is 7 and the result is (-3,
    // 0, 0). The radius limit thus measures distance from the line, not from the centre.
    const vector3 to = axis * l - f;
    const float m = to.len_squared();
    if ((limited && m >= maxRadiusSq) || m == 0.0f)
        return;
    o->velocity += to * (magdt / (std::sqrt(m) + m + epsilon));
}

bool CFXOrbitLineAffector::Load(CStoreBuffer* b)
{
    // The orbit point's Load reads the base fields and its own, so the axis comes last in the
    // record.
    return CFXOrbitPointAffector::Load(b) && ReadVec3(b, axis);
}

bool CFXOrbitLineAffector::Save(CStoreBuffer* b)
{
    return CFXOrbitPointAffector::Save(b) && WriteVec3(b, axis);
}

void CFXOrbitLineAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXOrbitPointAffector::GetProperties(list);
    list->AddVec3(ORBIT, "Axis", axis, PROPERTY_ARCHIVE);
}

void CFXOrbitLineAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXOrbitPointAffector::SetProperties(list);
    forcefields::SetOrbitAxisProperty(list, ORBIT, *this);
}

void CFXOrbitLineAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    const vector3 c = center + OwnerPosition();
    fxgizmos::DrawSphere(c, maxRadius, 1.0f, 1.0f, 0.0f);
    // The axis is drawn at twice its length from the centre to show its direction.
    fxgizmos::DrawLine(c, c + axis * 2.0f, 1.0f, 0.0f, 0.0f);
}

// ---- CFXVortexAffector

void CFXVortexAffector::Affect(CFXSystemStage* stage, float step)
{
    CFXObjectAffector::Affect(stage, step);
    if (!enabled || !stage)
        return;
    const vector3 centre = center + OwnerPosition();
    const float magdt = magnitude * step;
    const float maxRadiusSq = maxRadius * maxRadius;
    const bool limited = maxRadiusSq < NO_RADIUS_LIMIT;
    for (CFXStageObject* o : stage->objects)
    {
        // Objects that are disabled or set to ignore affectors are turned too, as with the orbits.
        if (!o || !o->object)
            continue;
        const vector3 here = o->object->GetWorldPosition();
        const vector3 v = o->offset + here - centre;
        const float d2 = v.len_squared();
        // An object exactly at the limit is still turned, while the orbits leave it out. The zero
        // test protects the division by r below.
        if ((limited && d2 > maxRadiusSq) || d2 == 0.0f)
            continue;
        const float r = std::sqrt(d2);
        // An angle in radians that shrinks with the square of the distance. With magnitude 30 and
        // a step of 0.1, an object 2 away turns by 3 / 4.1, about 0.73, and one 10 away by about
        // 0.03.
        const float turn = magdt / (d2 + epsilon);
        const vector3 u = v * (1.0f / r);
        const float h = DotProduct(axis, u);
        const vector3 parallel = axis * h;
        const vector3 across = u - parallel;
        // The part along the axis stays and the part across it is turned, which is the usual
        // rotation about an axis. It keeps the length for a unit axis, so the object circles at
        // its distance r.
        const vector3 rotated =
            parallel + across * std::cos(turn) + CrossProduct(axis, across) * std::sin(turn);
        // The world object's own position is not changed, so it is subtracted again and the stage
        // offset takes up the whole move. The velocity plays no part.
        o->offset = centre + rotated * r - here;
    }
}

bool CFXVortexAffector::Load(CStoreBuffer* b)
{
    return CFXObjectAffector::Load(b) && forcefields::LoadVortex(b, *this);
}

bool CFXVortexAffector::Save(CStoreBuffer* b)
{
    return CFXObjectAffector::Save(b) && forcefields::SaveVortex(b, *this);
}

void CFXVortexAffector::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::GetProperties(list);
    forcefields::AddVortexProperties(list, VORTEX, *this);
}

void CFXVortexAffector::SetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CFXObjectAffector::SetProperties(list);
    forcefields::SetVortexProperties(list, VORTEX, *this);
}

void CFXVortexAffector::DrawGizmo()
{
    if (hiddenEd)
        return;
    fxgizmos::DrawSphere(center + OwnerPosition(), maxRadius, 1.0f, 1.0f, 0.0f);
}

// ---- Factory

CFXObjectAffector* NewFXObjectAffector(int kind)
{
    // Each constructor sets its own kind number, so the result needs no further tagging; the owner
    // pointer is still null and the name empty. The caller must expect null for a failed
    // allocation as well as for an unknown number.
    switch (kind)
    {
    case FXAFFECTOR_LINEAR_FORCE:
        return new (std::nothrow) CFXLinearForceAffector;
    case FXAFFECTOR_ROTATION:
        return new (std::nothrow) CFXRotationAffector;
    case FXAFFECTOR_RANDOM_DISPLACE:
        return new (std::nothrow) CFXRandomDisplaceAffector;
    case FXAFFECTOR_PLANE_BOUNCE:
        return new (std::nothrow) CFXPlaneBounceAffector;
    case FXAFFECTOR_RECTANGLE_BOUNCE:
        return new (std::nothrow) CFXRectangleBounceAffector;
    case FXAFFECTOR_SPHERE_BOUNCE:
        return new (std::nothrow) CFXSphereBounceAffector;
    case FXAFFECTOR_PLANE_SINK:
        return new (std::nothrow) CFXPlaneSinkAffector;
    case FXAFFECTOR_BOX_SINK:
        return new (std::nothrow) CFXBoxSinkAffector;
    case FXAFFECTOR_SPHERE_SINK:
        return new (std::nothrow) CFXSphereSinkAffector;
    case FXAFFECTOR_ORBIT_POINT:
        return new (std::nothrow) CFXOrbitPointAffector;
    case FXAFFECTOR_ORBIT_LINE:
        return new (std::nothrow) CFXOrbitLineAffector;
    case FXAFFECTOR_VORTEX:
        return new (std::nothrow) CFXVortexAffector;
    default:
        return nullptr;
    }
}

const char* FXObjectAffectorStem(int kind)
{
    // The range test comes first because the number indexes STEMS directly; the -1 of an affector
    // without a kind gives null.
    return kind >= 0 && kind < FXAFFECTOR_KIND_COUNT ? STEMS[kind] : nullptr;
}
