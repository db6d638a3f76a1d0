/*
 * Ties an entity's attachments, events and property list to the world the entity lives in. A
 * caller makes an attachment with CreateObject, gives it a world object and hands it to
 * CEntity::AttachObject, which files it in the hash list that FindObject searches. Linking,
 * enabling, pausing and measuring the entity then walk that list and act on the held objects.
 * Material calls on an attachment go either to the FX family's hooks or to the renderable object
 * itself. Event nodes move between a live and a free list, so they are reused rather than
 * allocated each time.
 */
#include "world/Entity.h"

#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "world/CameraObject.h"
#include "world/ObjectProperties.h"
#include "world/RenderableObject.h"
#include "world/World.h"
#include "world/WorldRenderable.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace
{
const char* const SOURCE = "Entity";
const char* const OBJECT = "Object";
} // namespace

// ---- CEntityObject

void CEntityObject::SetParent(CWorldObject* p)
{
    parent = p;
    if (object)
        object->SetParent(p);
}

// Lets go of the held object, then passes this attachment's parent and enabled flag on to the new
// one. Attaching the object already held skips the release but applies parent, flag and linking
// again; null only releases.
void CEntityObject::AttachObject(CWorldObject* next)
{
    if (object && object != next)
    {
        CWorld* world = object->GetWorld();
        if (cleanup && world && world->RemoveObject(object))
        {
            // Removed and deleted by its world.
        }
        else
        {
            // Reached without cleanup, without a world, or when the world did not remove the
            // object: it stays alive and only loses its link and parent.
            if (world)
                world->UnlinkObject(object);
            object->SetParent(nullptr);
        }
    }
    object = next;
    if (!object)
        return;
    if (object->type == WorldObj_Audio)
        static_cast<CAudioObject*>(object)->attachment = this;
    object->SetParent(parent);
    object->SetEnabled(enabled);
    // Linked at once only when the owner is itself linked; otherwise InsertAttachedObjects or
    // CEntity::AttachObject does it later.
    if (owner && owner->linked && owner->GetWorld())
        owner->GetWorld()->LinkObject(object, false);
}

void CEntityObject::DetachObject()
{
    if (!object)
        return;
    CWorldObject* held = object;
    // Cleared first, so the attachment no longer points at an object that RemoveObject may delete
    // below.
    object = nullptr;
    CWorld* world = held->GetWorld();
    if (world)
        world->UnlinkObject(held);
    held->SetParent(nullptr);
    if (held->type == WorldObj_Audio)
        static_cast<CAudioObject*>(held)->attachment = nullptr;
    // Last, because the object must not be touched once its world has removed and deleted it.
    if (cleanup && world)
        world->RemoveObject(held);
}

void CEntityObject::SetEnabled(bool value)
{
    // Kept even when nothing is held, so that AttachObject can apply it to an object that comes
    // later.
    enabled = value;
    if (!object)
        return;
    object->SetEnabled(value);
    // UpdateAttachedObjects passes over disabled objects, so one that is enabled again may have
    // moved since it was last linked and is linked afresh.
    if (value && object->linked && object->GetWorld())
        object->GetWorld()->RelinkObject(object, false);
}

// Unlike the enabled flag, the pause is not remembered here: an object attached afterwards does
// not receive it.
void CEntityObject::SetPaused(bool value)
{
    if (object)
        object->paused = value ? 1 : 0;
}

void CEntityObject::SetCullInFogOfWar(bool value)
{
    if (object)
        object->cullInFogOfWar = value ? 1 : 0;
}

void CEntityObject::SetCullByDistance(bool value)
{
    if (object)
        object->cullByDistance = value ? 1 : 0;
}

void CEntityObject::SetCullDistance(float distance)
{
    if (!object)
        return;
    if (distance <= 0.0f)
        distance = 0.0f;
    object->cullDistance = distance;
    // The square must change together with the distance, because culling compares it with a
    // squared eye distance: 50 stores 2500.
    object->cullDistanceSq = distance * distance;
}

CRenderableObject* CEntityObject::Renderable() const
{
    // Only renderable objects carry the flag, so the cast is sound.
    return object && object->renderable ? static_cast<CRenderableObject*>(object) : nullptr;
}

// An FX system takes the material calls through the hooks its family installs: the
// technique, the transition time and pause, and the shader constants' times; the value
// setter hands its value to the time and the enabled setter its flag to the pause.
namespace
{
const RenderableFamily* FXFamilyOf(const CWorldObject* object)
{
    return object && object->type == WorldObj_FXSystem ? &CWorldRenderable::GetFamily(FAMILY_FXSYS)
                                                       : nullptr;
}
} // namespace

bool CEntityObject::SetMatFinalRenderTechnique(const char* technique)
{
    // For an FX system a missing hook gives false, and the call never falls through to the
    // renderable route.
    if (const RenderableFamily* fx = FXFamilyOf(object))
        return fx->setMatFinalRenderTechnique && fx->setMatFinalRenderTechnique(object, technique);
    CRenderableObject* r = Renderable();
    return r && r->SetMatFinalRenderTechnique(technique);
}

void CEntityObject::SetMatTransIpolTime(float time)
{
    if (const RenderableFamily* fx = FXFamilyOf(object))
    {
        if (fx->setMatTransIpolTime)
            fx->setMatTransIpolTime(object, time);
    }
    else if (CRenderableObject* r = Renderable())
        r->SetMatTransIpolTime(time);
}

void CEntityObject::SetMatTransIpolPaused(bool paused)
{
    if (const RenderableFamily* fx = FXFamilyOf(object))
    {
        if (fx->setMatTransIpolPaused)
            fx->setMatTransIpolPaused(object, paused);
    }
    else if (CRenderableObject* r = Renderable())
        r->SetMatTransIpolPaused(paused);
}

void CEntityObject::SetMatTransIpolValue(float value)
{
    if (const RenderableFamily* fx = FXFamilyOf(object))
    {
        if (fx->setMatTransIpolTime)
            fx->setMatTransIpolTime(object, value);
    }
    else if (CRenderableObject* r = Renderable())
        r->SetMatTransIpolValue(value);
}

void CEntityObject::SetMatTransIpolEnabled(bool enabled)
{
    if (const RenderableFamily* fx = FXFamilyOf(object))
    {
        if (fx->setMatTransIpolPaused)
            fx->setMatTransIpolPaused(object, enabled);
    }
    else if (CRenderableObject* r = Renderable())
        r->SetMatTransIpolEnabled(enabled);
}

void CEntityObject::SetMatFinalRenderOnly(bool only)
{
    // Nothing for an FX system, which is not renderable.
    if (CRenderableObject* r = Renderable())
        r->SetMatFinalRenderOnly(only);
}

void CEntityObject::SetMatShaderConstIpolTime(const char* constant, float time)
{
    if (const RenderableFamily* fx = FXFamilyOf(object))
    {
        // A null constant name stops here for an FX system; the renderable route passes it on
        // unchanged.
        if (constant && fx->setMatShaderConstIpolTime)
            fx->setMatShaderConstIpolTime(object, constant, time);
    }
    else if (CRenderableObject* r = Renderable())
        r->SetMatShaderConstIpolTime(constant, time);
}

// ---- CEntity

CEntity::CEntity()
{
    type = WorldObj_Entity;
    edRotateY = 1;
    edRotateX = 1;
    edRotateZ = 0;
}

CEntity::~CEntity()
{
    // Reset has detached the held objects; what is left belongs to the world's lists.
    while (CNode* node = attachments.GetHead())
    {
        // Each node leaves the list before it is deleted, which is also what gives GetHead a new
        // head and ends the loop. DetachObject is not called, so the held objects are left alone.
        static_cast<CEntityObject*>(node)->Remove();
        delete static_cast<CEntityObject*>(node);
    }
    while (CNode* node = events.GetHead())
    {
        node->Remove();
        delete static_cast<EntityEvent*>(node);
    }
    while (CNode* node = freeEvents.GetHead())
    {
        node->Remove();
        delete static_cast<EntityEvent*>(node);
    }
    attachments.FreeTable();
    // Takes the address of this entity's pointer out of the list's holders; a list that outlives
    // the entity would otherwise write into freed memory.
    SetPropertiesObject(nullptr, false);
}

// Swaps the list in a fixed order: stop being a holder of the old one, delete it if owned, store
// the new one, become its holder. Null simply releases the old list.
void CEntity::SetPropertiesObject(CObjectProperties* list, bool owned)
{
    if (list == properties && list)
    {
        // The same list again changes only who owns it; going on would delete an owned list and
        // then store the dead pointer.
        ownsProperties = owned ? 1 : 0;
        return;
    }
    // A list freed elsewhere has already set `properties` to null.
    if (properties && holdsProperties)
        properties->RemoveHolder(&properties);
    if (properties && ownsProperties)
        delete properties;
    properties = list;
    ownsProperties = list && owned ? 1 : 0;
    holdsProperties = 0;
    if (list)
    {
        list->AddHolder(&properties);
        holdsProperties = 1;
    }
}

bool CEntity::Load(CStoreBuffer* buffer)
{
    return CWorldObject::Load(buffer) && buffer->ReadLong(clsvType);
}

bool CEntity::Save(CStoreBuffer* buffer)
{
    return CWorldObject::Save(buffer) && buffer->WriteLong(clsvType);
}

// The attachment leaves the entity's list before its object is released, and is itself freed last.
// Loops that delete from the head rely on this to advance.
void CEntity::DeleteAttachment(CEntityObject* attachment)
{
    attachment->Remove();
    attachment->DetachObject();
    delete attachment;
}

// Prepares the entity for reuse: attachments are deleted, with their objects where cleanup is set.
// The pool kind and the editor's drawing fields are not touched here.
void CEntity::Reset()
{
    clsvType = EntCLSV_Both;
    entityIndex = 0;
    className[0] = 0;
    SetPropertiesObject(nullptr, false);
    autoUnloadResources = 1;
    forceAutoUnload = 0;
    while (CNode* node = attachments.GetHead())
        DeleteAttachment(static_cast<CEntityObject*>(node));
    while (CNode* node = events.GetHead())
    {
        // Nodes go to the free list instead of being deleted, so ScheduleEvent can take them again
        // without allocating.
        node->Remove();
        freeEvents.AddTail(node);
    }
    CWorldObject::Reset();
}

void CEntity::GetProperties(CObjectProperties* list)
{
    list->AddS(OBJECT, "Name", name, PROPERTY_NOSET);
    list->AddI(OBJECT, "Object ID", id, PROPERTY_NOSET);
}

void CEntity::SetEnabled(bool value)
{
    enabled = value ? 1 : 0;
    for (CNode* node = attachments.GetHead(); node; node = node->GetNext())
    {
        auto* attachment = static_cast<CEntityObject*>(node);
        if (!attachment->object)
            continue;
        // By default only disabling is passed on, so objects switched off with the entity stay off
        // until trackEnable is set or they are enabled directly. The attachment's own enabled flag
        // does not change.
        if ((value && attachment->trackEnable) || (!value && attachment->trackDisable))
            attachment->object->SetEnabled(value);
    }
}

void CEntity::SetEdDrawResourceName(const char* text)
{
    // Cuts longer text to 63 characters plus the terminator; null empties the name.
    std::snprintf(edDrawResource, sizeof(edDrawResource), "%s", text ? text : "");
}

void CEntity::SetClassName(const char* text)
{
    std::snprintf(className, sizeof(className), "%s", text ? text : "");
}

// The new attachment is not in the list yet: it belongs to the caller until AttachObject accepts
// it, and FindObject does not see it before then.
CEntityObject* CEntity::CreateObject(const char* attachmentName)
{
    if (!attachmentName || FindObject(attachmentName))
        return nullptr;
    auto* attachment = new (std::nothrow) CEntityObject;
    if (!attachment)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    attachment->SetName(attachmentName);
    attachment->owner = this;
    attachment->parent = this;
    return attachment;
}

// On false the attachment remains the caller's. The name is tested again here because two
// attachments of one name can both be created before either is added.
bool CEntity::AttachObject(CEntityObject* attachment)
{
    if (!attachment || FindObject(attachment->GetName()))
        return false;
    // An object given to the attachment beforehand is parented now, and linked if the entity is
    // already in the world.
    if (CWorldObject* held = attachment->object)
    {
        held->SetParent(this);
        if (linked && world)
            world->LinkObject(held, false);
    }
    attachments.AddTail(attachment);
    return true;
}

CEntityObject* CEntity::FindObject(const char* attachmentName) const
{
    if (!attachmentName)
        return nullptr;
    CStrNode* link = attachments.table.Find(attachmentName);
    // The pointer is read as a CHashNode and only then cast down, since an object's address can
    // differ from that of its base part.
    return link ? static_cast<CEntityObject*>(static_cast<CHashNode*>(link->ptr)) : nullptr;
}

// Deletes the attachment, so pointers to it from CreateObject or FindObject are dead afterwards;
// an unknown name does nothing.
void CEntity::DetachObject(const char* attachmentName)
{
    if (CEntityObject* attachment = FindObject(attachmentName))
        DeleteAttachment(attachment);
}

void CEntity::InsertAttachedObjects()
{
    for (CNode* node = attachments.GetHead(); node; node = node->GetNext())
    {
        auto* attachment = static_cast<CEntityObject*>(node);
        if (attachment->object && world)
            world->LinkObject(attachment->object, false);
    }
}

void CEntity::UpdateAttachedObjects()
{
    for (CNode* node = attachments.GetHead(); node; node = node->GetNext())
    {
        auto* attachment = static_cast<CEntityObject*>(node);
        if (attachment->object && attachment->object->IsEnabled() && world)
            world->RelinkObject(attachment->object, false);
    }
}

// Only unlinks: the objects stay attached, and InsertAttachedObjects can link them again.
void CEntity::RemoveAttachedObjects()
{
    for (CNode* node = attachments.GetHead(); node; node = node->GetNext())
    {
        auto* attachment = static_cast<CEntityObject*>(node);
        if (attachment->object && world)
            world->UnlinkObject(attachment->object);
    }
}

void CEntity::PauseAttachedObjects(bool value)
{
    for (CNode* node = attachments.GetHead(); node; node = node->GetNext())
        static_cast<CEntityObject*>(node)->SetPaused(value);
}

// Joins the world boxes of the held objects and stores the result relative to the entity's
// position. With the entity at x = 10 and boxes spanning 8 to 11 and 12 to 15, the bounds run from
// -2 to 5. Only the position is subtracted; rotation is not undone.
bool CEntity::ComputeAttachedBounds()
{
    // The corners start inside out, so the first box replaces both, provided its coordinates lie
    // within a million units.
    vector3 lo(1000000.0f, 1000000.0f, 1000000.0f);
    vector3 hi(-1000000.0f, -1000000.0f, -1000000.0f);
    bool any = false;
    for (CNode* node = attachments.GetHead(); node; node = node->GetNext())
    {
        auto* attachment = static_cast<CEntityObject*>(node);
        if (!attachment->object)
            continue;
        any = true;
        CBBox box = attachment->object->GetWorldBBox();
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], box.min[a]);
            hi[a] = std::max(hi[a], box.max[a]);
        }
    }
    if (!any)
        return false;
    vector3 p = GetWorldPosition();
    boundsMin = lo - p;
    boundsMax = hi - p;
    return true;
}

// Takes the free node recycled last, or allocates one; false means neither was possible. The queue
// is not sorted by due time: the newest event stands at the head.
bool CEntity::ScheduleEvent(int eventId, float dueTime)
{
    EntityEvent* node = static_cast<EntityEvent*>(freeEvents.GetTail());
    if (node)
        node->Remove();
    else
    {
        node = new (std::nothrow) EntityEvent;
        if (!node)
            return false;
    }
    node->id = eventId;
    node->time = dueTime;
    events.AddHead(node);
    return true;
}

void CEntity::CancelEvent(int eventId)
{
    for (CNode* node = events.GetHead(); node; node = node->GetNext())
    {
        auto* event = static_cast<EntityEvent*>(node);
        if (event->id == eventId)
        {
            // The node stays in the queue with id -1, so that value cannot serve as a real event
            // id. Only one match is cancelled, and as the search starts at the head it is the one
            // scheduled last.
            event->id = -1;
            return;
        }
    }
}

// Does not take the node out of the event queue, where Reset calls Remove before the same AddTail;
// null is ignored.
void CEntity::RecycleEventNode(EntityEvent* node)
{
    if (node)
        freeEvents.AddTail(node);
}
