// CEntity: the world object the game's scripts give behaviour to. It has a script
// class name, a 1-based entity index naming its slot in the world's entity table, a
// property list (owned by whoever made it), an event queue, and named attachments
// (CEntityObject) that carry other world objects along with it.
//
// CEntityObject: one attachment. It holds one world object, parents it to its owner
// (or another parent), and with its cleanup flag removes and deletes the object when
// it is replaced or detached; otherwise it only unlinks it.
#pragma once

#include "common/HashTable.h"
#include "shared/color4.h"
#include "world/WorldObject.h"

class CEntity;
class CObjectProperties;
class CRenderableObject;

// Client/server types.
enum
{
    EntCLSV_Both = 0,
    EntCLSV_ServerOnly = 1,
    EntCLSV_ClientOnly = 2,
};

// Pool kinds: which pool takes an entity back.
enum
{
    ENTITY_POOL_SERVER = 0,
    ENTITY_POOL_CLIENT = 1,
    ENTITY_POOL_EDITOR = 2,
};

class CEntityObject : public CHashNode
{
public:
    CEntityObject() = default;
    virtual ~CEntityObject() = default;

    void SetParent(CWorldObject* object);
    // The object held before leaves its world (removed and deleted with cleanup).
    void AttachObject(CWorldObject* object);
    void DetachObject();
    void SetEnabled(bool value);
    void SetPaused(bool value);
    void SetCullInFogOfWar(bool value);
    void SetCullByDistance(bool value);
    // A distance of 0 or less stores 0 for the distance and its square.
    void SetCullDistance(float distance);

    // The material calls reach the held object when it is renderable, and an FX system
    // through its family's hooks; without an object, or for any other object, they do
    // nothing (the technique call then gives false).
    bool SetMatFinalRenderTechnique(const char* technique);
    void SetMatTransIpolTime(float time);
    void SetMatTransIpolPaused(bool paused);
    void SetMatTransIpolValue(float value);
    void SetMatTransIpolEnabled(bool enabled);
    void SetMatFinalRenderOnly(bool only);
    void SetMatShaderConstIpolTime(const char* constant, float time);

    CEntity* owner = nullptr;
    CWorldObject* parent = nullptr;
    CWorldObject* object = nullptr;
    bool enabled = true;
    bool trackEnable = false;
    bool trackDisable = true;
    bool cleanup = true;

private:
    CRenderableObject* Renderable() const;
};

struct EntityEvent : public CNode
{
    int32_t id = 0;
    float time = 0.0f;
};

class CEntity : public CWorldObject
{
public:
    static constexpr int CLASS_NAME_SIZE = 48;
    static constexpr int DRAW_RESOURCE_SIZE = 64;

    CEntity();
    ~CEntity() override;

    // The common record, then int32 client/server type.
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties*, bool) override {}
    void SetEnabled(bool value) override;
    float IntersectRay(const CSegment&) override { return -1.0f; }
    // The editor's drawing of the entity; the renderer gives whether it is the
    // selection and whether it draws for picking.
    virtual void DrawGizmo(bool selected, bool picking) {}
    virtual void SetEdDrawType(int drawType) { edDrawType = drawType; }
    virtual void SetEdDrawResourceName(const char* text);
    virtual void SetEdDrawSize(float size) { edDrawSize = size; }

    void SetClassName(const char* text);
    const char* GetClassName() const { return className; }

    // Null when an attachment of that name exists.
    CEntityObject* CreateObject(const char* name);
    bool AttachObject(CEntityObject* attachment);
    CEntityObject* FindObject(const char* name) const;
    void DetachObject(const char* name);
    void InsertAttachedObjects();
    void UpdateAttachedObjects();
    void RemoveAttachedObjects();
    void PauseAttachedObjects(bool value);
    // False, bounds unchanged, when no attachment holds an object.
    bool ComputeAttachedBounds();
    int GetAttachmentCount() const { return attachments.GetCount(); }

    bool ScheduleEvent(int eventId, float dueTime);
    void CancelEvent(int eventId);
    void RecycleEventNode(EntityEvent* node);

    int32_t clsvType = EntCLSV_Both;
    int32_t entityIndex = 0;
    char className[CLASS_NAME_SIZE] = {};
    // The entity's properties object: made by the world (owned, deleted with the entity)
    // or handed by a script (held: freeing it sets `properties` to null). The previous
    // owned list goes.
    void SetPropertiesObject(CObjectProperties* list, bool owned);
    CObjectProperties* properties = nullptr;
    // Set when the entity made its list itself (a merge load); Reset then deletes it.
    uint8_t ownsProperties = 0;
    // Set while the list knows `properties` as its holder.
    uint8_t holdsProperties = 0;
    CList events;
    CList freeEvents;
    CHashList attachments{16};
    uint8_t autoUnloadResources = 1;
    uint8_t forceAutoUnload = 0;
    int32_t poolKind = ENTITY_POOL_SERVER;
    int32_t edDrawType = 0;
    color4 edDrawColor{0.0f, 0.0f, 0.0f, 1.0f};
    float edDrawSize = 5.0f;
    char edDrawResource[DRAW_RESOURCE_SIZE] = {};

private:
    void DeleteAttachment(CEntityObject* attachment);
};
