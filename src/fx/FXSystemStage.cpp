// CFXSystemStage and CFXStageObject at run time: making and releasing the wrapped
// objects, the stage's timeline over its objects, their motion, events and kills.
//
// Timeline of one object within a running stage (stage time t, time alive a: the
// seconds its world object has been on since the stage started): off until t reaches
// Delay Enable (and, with EnabledByEvent, until its TagName event fired); on; once a
// exceeds a positive Duration its stop is announced when it has a Delay Disable, and it
// switches off once a - Duration exceeds Delay Disable, firing its EventName with
// OnDisable. An object once switched off stays off until the next start. After the stage
// ends every object still on runs out over its Delay Disable.
#include "fx/FXSystem.h"

#include "common/BoundObjects.h"
#include "fx/FXObjectAffector.h"
#include "fx/Particle.h"
#include "fx/ParticleSystem.h"
#include "shared/mathdefs.h"
#include "world/Billboard.h"
#include "world/Light.h"
#include "world/Model.h"
#include "world/RenderableObject.h"
#include "world/WorldRenderable.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

using particles::Random01;

namespace
{
CParticleSystem* AsParticleSystem(CWorldObject* w)
{
    // The type tag decides the cast, so the result can be tested directly; null and every other
    // type give null.
    return w && w->type == WorldObj_ParticleSystem ? static_cast<CParticleSystem*>(w) : nullptr;
}

// A model file name from a record or a script: inside the models folder (no drive, no
// absolute form, no ".." component) and with the extension smdl or kmdl.
int ModelKindOf(const char* fileName)
{
    if (!fileName || !fileName[0])
        return -1;
    if (fileName[0] == '\\' || fileName[0] == '/' ||
        (std::isalpha(static_cast<unsigned char>(fileName[0])) && fileName[1] == ':'))
        return -1;
    for (const char* part = fileName; *part;)
    {
        // Each round takes the text up to the next slash of either kind. In "a/../b.smdl" the
        // second part is exactly ".." and the name is refused, while "..a" has length 3 and
        // passes.
        const size_t length = std::strcspn(part, "\\/");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return -1;
        part += length;
        // Steps over the slash but not over the terminator, which ends the loop.
        if (*part)
            ++part;
    }
    // The last dot counts, so "spark.v2.smdl" is a static model. Case is ignored, and "spark.KMDL"
    // is a keyframe model.
    const char* dot = std::strrchr(fileName, '.');
    if (!dot)
        return -1;
    if (strcasecmp(dot + 1, "smdl") == 0)
        return WorldObj_StaticModel;
    if (strcasecmp(dot + 1, "kmdl") == 0)
        return WorldObj_KeyframeModel;
    return -1;
}

// One step into 0..360; the stored angle is left as it is.
float WrapOnce(float degrees)
{
    // -30 gives 330, 400 gives 40 and 360 gives 0. A single turn is added or taken off, so 800
    // gives 440.
    if (degrees < 0.0f)
        return degrees + 360.0f;
    if (degrees > 360.0f)
        return degrees - 360.0f;
    if (degrees == 360.0f)
        return 0.0f;
    return degrees;
}

// Passes on every wrapped object, whether or not it is renderable, and whether it is on or off;
// the callback has to check the kind before it casts.
template <class F> void ForEachRenderable(const std::vector<CFXStageObject*>& objects, F f)
{
    for (CFXStageObject* o : objects)
        if (o->object)
            f(o->object);
}
} // namespace

// ---- CFXStageObject

CFXStageObject::~CFXStageObject()
{
    // Deleting the wrapper leaves the world object alone. Code that wants both gone calls
    // ReleaseObject first, as RemoveObject and Clear do.
    ForgetBoundObject(this, sizeof(CFXStageObject));
}

bool CFXStageObject::IsModel() const
{
    return object &&
           (object->type == WorldObj_StaticModel || object->type == WorldObj_KeyframeModel);
}

void CFXStageObject::SetObject(CWorldObject* w)
{
    // An object held before is not released here. The stage pointer must already be set, because
    // the parent is taken from the stage's owner.
    object = w;
    if (!w)
        return;
    w->SetParent(stage ? stage->owner : nullptr);
    w->followsParent = 1;
    w->SetEnabled(false);
}

void CFXStageObject::ReleaseObject()
{
    CWorldObject* w = object;
    if (!w)
        return;
    // Cleared before the removal, so a second call finds nothing to release. The world pointer is
    // read from the object while it still exists.
    object = nullptr;
    CWorld* world = w->world;
    if (!world)
    {
        // An object no world holds (never placed) is only ours to free.
        w->Remove();
        w->Reset();
        delete w;
        return;
    }
    if (world->RemoveObject(w))
        return;
    // Billboards are not removed by kind; they would stay in the world with a parent
    // that is gone.
    if (auto* renderable = dynamic_cast<CWorldRenderable*>(world))
        renderable->DestroyObject(w);
}

void CFXStageObject::SetDirection(const vector3& d)
{
    direction = d;
    direction.normalize();
    // Reset needs both vectors to pick a direction inside the cone, so the perpendicular is
    // renewed with every new direction.
    perpendicular = AnyPerpendicular(direction);
    perpendicular.normalize();
}

void CFXStageObject::Reset()
{
    // Tick reads a time alive other than zero as "has already run", so an object could not come on
    // again without this.
    timeAlive = 0.0f;
    triggered = killed = stopping = 0;
    offset.zero();
    rotationAngles.zero();
    rotationSpeeds.zero();
    if (!object)
        return;
    object->accumulatedTime = 0.0f;
    object->RewindTransControllers();
    if (CParticleSystem* system = AsParticleSystem(object))
    {
        system->emittersPaused = 0;
        system->Restart();
    }
    // The transform as it stands becomes the base. After an earlier run RestoreTransform has to
    // come first, or the distance travelled then would become part of the base.
    basePosition = object->localOffset;
    baseRotation = object->rotation;
    // With an angle of 0 the object leaves exactly along its direction; otherwise the deviation is
    // a random share of the angle.
    velocity = angle != 0.0f ? RandomConeDirection(direction, perpendicular, Random01() * angle)
                             : direction;
    // The draw lies between the two speeds: MinSpeed 2, MaxSpeed 6 and a draw of 0.25 give 2 + 4 *
    // 0.25 = 3. Equal speeds need no draw.
    const float speed =
        minSpeed == maxSpeed ? minSpeed : minSpeed + (maxSpeed - minSpeed) * Random01();
    velocity *= speed;
}

void CFXStageObject::RestoreTransform()
{
    if (!object)
        return;
    // The fields are written directly, so the transform has to be marked dirty by hand.
    object->localOffset = basePosition;
    object->rotation = baseRotation;
    object->transformDirty = 1;
}

void CFXStageObject::Stop()
{
    // The object stays enabled, so a particle system can play out what it has emitted during Delay
    // Disable. The flag also keeps Tick from announcing the stop again.
    stopping = 1;
    if (CParticleSystem* system = AsParticleSystem(object))
        system->emittersPaused = 1;
}

// ---- CFXSystemStage: objects and affectors

CFXSystemStage::~CFXSystemStage()
{
    ForgetBoundObject(this, sizeof(CFXSystemStage));
    // Clear has released the objects; deleting a stage that still holds some frees only
    // the wrappers (the world objects belong to the world).
    for (CFXStageObject* o : objects)
        delete o;
    for (CFXObjectAffector* a : affectors)
        delete a;
}

CWorldRenderable* CFXSystemStage::World() const
{
    // Without an owner, or with one outside a renderable world, this is null, and the Add methods
    // then make nothing.
    return owner ? owner->GetRenderableWorld() : nullptr;
}

CFXStageObject* CFXSystemStage::GetObject(int i) const
{
    return i >= 0 && i < GetObjectCount() ? objects[size_t(i)] : nullptr;
}

CFXStageObject* CFXSystemStage::Adopt(CWorldObject* w)
{
    if (!w)
        return nullptr;
    auto* o = new CFXStageObject;
    // The stage is set before SetObject, which takes the parent from the stage's owner.
    o->stage = this;
    o->SetObject(w);
    // SetObject has just switched the object off. When the stage's objects are shown as a whole,
    // the new one must match them.
    if (objectsEnabled)
        w->SetEnabled(true);
    // When the system is already linked into the world, the new object has to be linked separately
    // here.
    if (owner && owner->linked)
        if (CWorldRenderable* world = World())
            world->LinkRenderableObject(w);
    objects.push_back(o);
    // The system's bounds depend on its objects, and CreateAffector takes its starting sizes from
    // them.
    if (owner)
        owner->RecalcBBox();
    return o;
}

CFXStageObject* CFXSystemStage::AddLight()
{
    CWorldRenderable* world = World();
    if (!world)
        return nullptr;
    char lightName[CWorldObject::NAME_SIZE];
    world->MakeLightName(lightName);
    // Starts as a point light. During a load, the light's own record is read into it next.
    return Adopt(world->CreateLight(lightName, LIGHT_POINT, true));
}

CFXStageObject* CFXSystemStage::AddParticleSystem()
{
    CWorldRenderable* world = World();
    if (!world)
        return nullptr;
    char systemName[CWorldObject::NAME_SIZE];
    world->MakePSysName(systemName);
    return Adopt(world->CreatePSys(systemName, 100, true, false));
}

CFXStageObject* CFXSystemStage::AddBillboard()
{
    CWorldRenderable* world = World();
    if (!world)
        return nullptr;
    char boardName[CWorldObject::NAME_SIZE];
    world->MakeBillboardName(boardName);
    return Adopt(world->CreateBillboard(boardName, true));
}

CFXStageObject* CFXSystemStage::AddModel(const char* fileName)
{
    CWorldRenderable* world = World();
    // The file name is checked before the world is asked for anything, so a refused name creates
    // no object.
    const int kind = ModelKindOf(fileName);
    if (!world || kind < 0)
        return nullptr;
    CWorldObject* model = kind == WorldObj_StaticModel
                              ? static_cast<CWorldObject*>(world->CreateStaticModel(fileName, true))
                              : world->CreateKeyframeModel(fileName, true);
    return Adopt(model);
}

void CFXSystemStage::RemoveObject(CFXStageObject* object)
{
    // A pointer this stage does not hold is ignored. The last object moves into the gap: removing
    // B from A, B, C, D leaves A, D, C. Indexes kept from before may then name another object, and
    // this must not be called from a loop over objects.
    auto it = std::find(objects.begin(), objects.end(), object);
    if (it == objects.end())
        return;
    object->ReleaseObject();
    delete object;
    *it = objects.back();
    objects.pop_back();
    if (owner)
        owner->RecalcBBox();
}

CFXObjectAffector* CFXSystemStage::CreateAffector(int kind)
{
    CFXObjectAffector* a = NewFXObjectAffector(kind);
    if (!a)
        return nullptr;
    // The shapes that take a size from the FX system's bounds at this moment.
    if (owner)
    {
        // Bounds of 4 x 2 x 6 give a rectangle of 4 by 6, a box of 4 x 2 x 6 and a sphere radius
        // of 3, half the longest side. Without an owner the affector keeps its own default size.
        const vector3 extent = owner->boundsMax - owner->boundsMin;
        const float half = std::max(extent.x, std::max(extent.y, extent.z)) * 0.5f;
        switch (kind)
        {
        case FXAFFECTOR_RECTANGLE_BOUNCE:
            static_cast<CFXRectangleBounceAffector*>(a)->SetRectSize(extent.x, extent.z);
            break;
        case FXAFFECTOR_SPHERE_BOUNCE:
            static_cast<CFXSphereBounceAffector*>(a)->SetSphereRadius(half);
            break;
        case FXAFFECTOR_BOX_SINK:
            static_cast<CFXBoxSinkAffector*>(a)->SetBoxSize(extent);
            break;
        case FXAFFECTOR_SPHERE_SINK:
            static_cast<CFXSphereSinkAffector*>(a)->SetSphereRadius(half);
            break;
        default:
            break;
        }
    }
    // The counter is not lowered on removal, so numbers are not reused: after two affectors are
    // made and one is removed, the next gets 3. The index stored below is this number, not the
    // position GetAffector expects.
    ++affectorCounter;
    char affectorName[CFXObjectAffector::NAME_SIZE];
    std::snprintf(affectorName, sizeof(affectorName), "%s%i", FXObjectAffectorStem(kind),
                  affectorCounter);
    a->SetName(affectorName);
    a->index = affectorCounter;
    a->owner = owner;
    affectors.push_back(a);
    return a;
}

CFXObjectAffector* CFXSystemStage::GetAffector(int i) const
{
    return i >= 0 && i < GetAffectorCount() ? affectors[size_t(i)] : nullptr;
}

void CFXSystemStage::RemoveAffector(int i)
{
    if (!GetAffector(i))
        return;
    // As with objects, the last affector fills the gap, so positions after a removal can differ.
    delete affectors[size_t(i)];
    affectors[size_t(i)] = affectors.back();
    affectors.pop_back();
}

bool CFXSystemStage::GetAffectorProperties(int i, CObjectProperties* list)
{
    CFXObjectAffector* a = GetAffector(i);
    if (!a)
        return false;
    a->GetProperties(list);
    return true;
}

bool CFXSystemStage::SetAffectorProperties(int i, CObjectProperties* list)
{
    CFXObjectAffector* a = GetAffector(i);
    if (!a)
        return false;
    a->SetProperties(list);
    return true;
}

void CFXSystemStage::Clear()
{
    for (CFXStageObject* o : objects)
    {
        // Releasing comes before the delete, since the wrapper's destructor would leave the object
        // in the world. Unlike RemoveObject, this does not recompute the owner's bounds.
        o->ReleaseObject();
        delete o;
    }
    objects.clear();
    for (CFXObjectAffector* a : affectors)
        delete a;
    affectors.clear();
}

// ---- CFXSystemStage: the timeline

void CFXSystemStage::SetObjectsEnabled(bool on)
{
    for (CFXStageObject* o : objects)
    {
        if (!o->object)
            continue;
        o->object->SetEnabled(on);
        // Emitters are started again unless the stage is finishing; otherwise a particle system
        // that is running out would begin to emit anew.
        if (CParticleSystem* system = AsParticleSystem(o->object))
            if (!finishing)
                system->emittersPaused = 0;
    }
    // Remembered for Adopt, so that an object added later gets the same state.
    objectsEnabled = on ? 1 : 0;
}

// Prepares a run without switching any object on; Tick does that once each object's Delay Enable
// is reached.
void CFXSystemStage::Start()
{
    stageTime = 0.0f;
    finishing = 0;
    for (CFXObjectAffector* a : affectors)
    {
        a->SetStartTime(a->GetStartTime());
        // An affector that starts at 0 is on before the first tick; one with a later start is not
        // enabled here.
        if (a->GetStartTime() == 0.0f)
            a->SetEnabled(true);
    }
    for (CFXStageObject* o : objects)
    {
        // Reset must come before InitObject: it clears the offset and the rotation and draws the
        // velocity, so it would wipe out what an affector had set on the object.
        o->Reset();
        for (CFXObjectAffector* a : affectors)
            a->InitObject(o);
    }
}

void CFXSystemStage::Finish(bool immediately)
{
    // Makes Tick count the run-out from this moment. With a Duration of 5, a tick of 0.1 gives 5.1
    // - 5 = 0.1; an endless stage starts from 0 and also gets 0.1.
    stageTime = duration < 0.0f ? 0.0f : duration;
    if (immediately)
    {
        // Puts the objects back without switching them off or setting the finishing flag; both are
        // left to the caller.
        for (CFXStageObject* o : objects)
            o->RestoreTransform();
        return;
    }
    for (CFXStageObject* o : objects)
        o->Stop();
    finishing = 1;
}

bool CFXSystemStage::Tick(float dt)
{
    const float t = stageTime + dt;
    stageTime = t;
    // The finishing flag comes on top of the time check, because an endless stage would otherwise
    // count as running forever.
    const bool running = (duration == -1.0f || t < duration) && !finishing;
    if (running)
    {
        for (CFXStageObject* o : objects)
        {
            CWorldObject* w = o->object;
            if (!w || o->killed)
                continue;
            const bool on = w->IsEnabled();
            // The checks below use the age before this tick. With Duration 1, Delay Disable 0.5
            // and ticks of 0.25, the stop is announced at age 1.25 and the object goes off at
            // 1.75, because an excess of exactly 0.5 is not yet enough.
            const float alive = o->timeAlive;
            if (on)
                o->timeAlive += dt;
            if (!on)
            {
                // An object that is off but has an age has already had its turn, so it waits for
                // the next Reset.
                if (alive != 0.0f)
                    continue;
                if (o->enabledByEvent && !o->triggered)
                    continue;
                // Delay Enable still counts after an event: an object triggered at 1 with a delay
                // of 3 comes on at 3. If the delay has already passed, it comes on at its next
                // visit.
                if (stageTime >= o->delayEnable)
                    w->SetEnabled(true);
            }
            else if (o->duration > 0.0f && alive > o->duration)
            {
                if (o->delayDisable > 0.0f && !o->stopping)
                    o->Stop();
                if (alive - o->duration > o->delayDisable)
                {
                    // The object goes off before the event is fired, so it may match its own tag;
                    // its age still keeps it off.
                    w->SetEnabled(false);
                    if (o->onDisable)
                        FireEvent(o);
                }
            }
        }
    }
    else
    {
        // Time since the stage ended: at 4.3 with a Duration of 4 it is about 0.3, so an object
        // with Delay Disable 1 keeps running. Objects switched off in this branch fire no event.
        const float over = duration > 0.0f ? t - duration : t;
        bool anyRunning = false;
        for (CFXStageObject* o : objects)
        {
            CWorldObject* w = o->object;
            if (!w || !w->IsEnabled())
                continue;
            if (over > o->delayDisable)
                w->SetEnabled(false);
            else
                anyRunning = true;
        }
        if (!anyRunning)
            return false;
    }
    // Affectors run before the motion, so a velocity or offset they change takes effect in the
    // same tick, and an object they kill is no longer moved.
    for (CFXObjectAffector* a : affectors)
        a->Affect(this, dt);
    MoveObjects(dt);
    return true;
}

void CFXSystemStage::MoveObjects(float dt)
{
    CWorldRenderable* world = World();
    for (CFXStageObject* o : objects)
    {
        CWorldObject* w = o->object;
        if (!w || !w->IsEnabled())
            continue;
        if (!o->velocity.is_zero() || !o->offset.is_zero())
        {
            // The offset is added in full on each call and not cleared here, while velocity is
            // scaled by time: a speed of 3 over 0.1 s moves the object 0.3. The world has to
            // relink the object because its position is written directly.
            w->localOffset += o->offset + o->velocity * dt;
            w->transformDirty = 1;
            if (world)
                world->RelinkObject(w, false);
        }
        const vector3& s = o->rotationSpeeds;
        if (s.x != 0.0f || s.y != 0.0f || s.z != 0.0f)
        {
            // The rotation is replaced by the current angles, not added to. Advancing the angles
            // by their speeds is not done here.
            const vector3& a = o->rotationAngles;
            w->rotation.SetRotateXYZ(WrapOnce(a.x) * MATH_DEG2RAD, WrapOnce(a.y) * MATH_DEG2RAD,
                                     WrapOnce(a.z) * MATH_DEG2RAD);
            w->transformDirty = 1;
        }
    }
}

void CFXSystemStage::FireEvent(CFXStageObject* from)
{
    // Empty names on either side match nothing, so objects without an event setup do not trigger
    // one another.
    if (!from || !from->eventName[0])
        return;
    for (CFXStageObject* o : objects)
    {
        CWorldObject* w = o->object;
        if (!w || w->IsEnabled() || !o->tagName[0] || strcasecmp(o->tagName, from->eventName) != 0)
            continue;
        // Sets the flag and leaves the switching on to Tick. An object later in the list can still
        // come on in the same tick, an earlier one in the next.
        o->triggered = 1;
        if (!from->object)
            continue;
        // The target takes over the sender's place, but its base stays as Reset took it, so
        // RestoreTransform still returns it to its own position.
        if (o->derivePos)
            w->SetLocalOffset(from->object->localOffset);
        if (o->deriveRot)
            w->SetOrientation(from->object->rotation);
    }
}

void CFXSystemStage::KillObject(CFXStageObject* object)
{
    if (!object)
        return;
    // The flag is needed besides switching off: an object killed at age 0 would otherwise be
    // switched on again by Tick. No event is fired.
    object->killed = 1;
    if (object->object)
        object->object->SetEnabled(false);
}

// ---- Material calls

void CFXSystemStage::SetMatFinalRenderTechnique(const char* technique)
{
    ForEachRenderable(
        objects,
        [&](CWorldObject* w)
        {
            // The renderable flag must be checked before the cast. A nested FX system hands the
            // call to its own stages, and an object that is neither is passed over.
            if (w->renderable)
                static_cast<CRenderableObject*>(w)->SetMatFinalRenderTechnique(technique);
            else if (w->type == WorldObj_FXSystem)
                static_cast<CFXSystemObject*>(w)->SetMatFinalRenderTechnique(technique);
        });
}

void CFXSystemStage::SetMatTransIpolTime(float time)
{
    ForEachRenderable(objects,
                      [&](CWorldObject* w)
                      {
                          if (w->renderable)
                              static_cast<CRenderableObject*>(w)->SetMatTransIpolTime(time);
                          else if (w->type == WorldObj_FXSystem)
                              static_cast<CFXSystemObject*>(w)->SetMatTransIpolTime(time);
                      });
}

void CFXSystemStage::SetMatTransIpolPaused(bool paused)
{
    // Objects that are off get the call too, so the setting is already in place when the timeline
    // switches them on.
    ForEachRenderable(objects,
                      [&](CWorldObject* w)
                      {
                          if (w->renderable)
                              static_cast<CRenderableObject*>(w)->SetMatTransIpolPaused(paused);
                          else if (w->type == WorldObj_FXSystem)
                              static_cast<CFXSystemObject*>(w)->SetMatTransIpolPaused(paused);
                      });
}

void CFXSystemStage::SetMatShaderConstIpolTime(const char* constant, float time)
{
    ForEachRenderable(
        objects,
        [&](CWorldObject* w)
        {
            if (w->renderable)
                static_cast<CRenderableObject*>(w)->SetMatShaderConstIpolTime(constant, time);
            else if (w->type == WorldObj_FXSystem)
                static_cast<CFXSystemObject*>(w)->SetMatShaderConstIpolTime(constant, time);
        });
}
