/*
 * Resolves script indices and names to engine objects, and swaps an entity's unload flags into the
 * resource manager while something loads for it. The lookups build on each other: map handler,
 * entity, attachment, attached object, then a typed pointer, with null passed down from whichever
 * step fails. The load context is shared process state, a pair of saved flags and a marker, so
 * every begin must be matched by an end before the next begin. EntityLoadScope does that pairing
 * and pauses the engine clock around it.
 */
#include "bindings/ClientLookups.h"

#include "client/CLEntity.h"
#include "client/Client.h"
#include "common/EngineTimer.h"
#include "common/ResourceManager.h"
#include "editor/Editor.h"
#include "fx/FXSystem.h"
#include "fx/ParticleSystem.h"
#include "world/CameraObject.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/Model.h"
#include "world/TransController.h"

SavedResourceLoadFlags g_SavedResourceLoadFlags;

namespace
{
// Set between a context's begin and its end, so that an end without a begin (an entity
// that was missing) never puts back flags of an earlier context.
bool s_contextSaved = false;
} // namespace

// The client wins when both exist, so an index then refers to the client's entities and not the
// editor's.
CMapHandler* GetScriptMapHandler()
{
    if (g_Client)
        return g_Client;
    return g_Editor;
}

CEntity* GetClientScriptEntity(int index)
{
    CMapHandler* handler = GetScriptMapHandler();
    return handler ? handler->GetEntity(index) : nullptr;
}

CEntityObject* GetClientScriptAttachment(int index, const char* name)
{
    if (!name)
        return nullptr;
    CEntity* entity = GetClientScriptEntity(index);
    return entity ? entity->FindObject(name) : nullptr;
}

// The kind test is what the typed lookups below depend on: they use static_cast, which checks
// nothing itself. A record without an object counts as not found.
CWorldObject* GetClientScriptAttachedObject(int index, const char* name, int kind)
{
    CEntityObject* attachment = GetClientScriptAttachment(index, name);
    if (!attachment || !attachment->object)
        return nullptr;
    if (kind >= 0 && attachment->object->GetType() != kind)
        return nullptr;
    return attachment->object;
}

CCameraObject* GetClientScriptCameraObject(int index, const char* name)
{
    return static_cast<CCameraObject*>(GetClientScriptAttachedObject(index, name, WorldObj_Camera));
}

CModel* GetClientScriptModel(int index, const char* name)
{
    // The shared lookup can match only one kind, so any kind is requested here and the three model
    // kinds are tested afterwards.
    CWorldObject* object = GetClientScriptAttachedObject(index, name, -1);
    if (!object)
        return nullptr;
    const int kind = object->GetType();
    if (kind != WorldObj_SkeletalModel && kind != WorldObj_KeyframeModel &&
        kind != WorldObj_StaticModel)
        return nullptr;
    return static_cast<CModel*>(object);
}

CLight* GetClientScriptLight(int index, const char* name)
{
    return static_cast<CLight*>(GetClientScriptAttachedObject(index, name, WorldObj_Light));
}

CParticleSystem* GetClientScriptPSys(int index, const char* name)
{
    return static_cast<CParticleSystem*>(
        GetClientScriptAttachedObject(index, name, WorldObj_ParticleSystem));
}

CFXSystemObject* GetClientScriptFXSys(int index, const char* name)
{
    return static_cast<CFXSystemObject*>(
        GetClientScriptAttachedObject(index, name, WorldObj_FXSystem));
}

CAudioObject* GetClientScriptAudioObject(int index, const char* name)
{
    return static_cast<CAudioObject*>(GetClientScriptAttachedObject(index, name, WorldObj_Audio));
}

CAudioSource* GetClientScriptSound(int index, const char* name)
{
    if (!name)
        return nullptr;
    // Only the client's entities carry named sounds; the editor's have none.
    auto* entity = dynamic_cast<CCLEntity*>(GetClientScriptEntity(index));
    if (!entity)
        return nullptr;
    CCLEntity::SoundNode* node = entity->FindSound(name);
    return node ? node->source : nullptr;
}

// Works for an attached object of any kind. The cast relies on TRANSCTRL_IPOL selecting the
// matching controller type, so the constant and the class must be changed together.
CIpolTransController* GetClientScriptIpolController(int index, const char* name)
{
    CWorldObject* object = GetClientScriptAttachedObject(index, name, -1);
    return object ? static_cast<CIpolTransController*>(object->GetTransController(TRANSCTRL_IPOL))
                  : nullptr;
}

CPathTransController* GetClientScriptPathController(int index, const char* name)
{
    CWorldObject* object = GetClientScriptAttachedObject(index, name, -1);
    return object ? static_cast<CPathTransController*>(object->GetTransController(TRANSCTRL_PATH))
                  : nullptr;
}

// Must not be called twice without an end between. With manager flags 1 and 0 and entity flags 0
// and 1, a second begin would save 0 and 1 as the originals, and the end would leave the manager
// with the entity's settings.
void BeginEntityLoadContext(int index)
{
    CEntity* entity = GetClientScriptEntity(index);
    if (!entity || !g_ResourceManager)
        return;
    g_SavedResourceLoadFlags.unloadDefault = g_ResourceManager->unloadDefault;
    g_SavedResourceLoadFlags.overrideUnload = g_ResourceManager->overrideUnload;
    g_ResourceManager->unloadDefault = entity->autoUnloadResources ? 1 : 0;
    g_ResourceManager->overrideUnload = entity->forceAutoUnload ? 1 : 0;
    s_contextSaved = true;
}

void EndEntityLoadContext()
{
    if (!s_contextSaved || !g_ResourceManager)
        return;
    g_ResourceManager->unloadDefault = g_SavedResourceLoadFlags.unloadDefault;
    g_ResourceManager->overrideUnload = g_SavedResourceLoadFlags.overrideUnload;
    // Clearing the marker makes a repeated end harmless, which the scope's destructor needs when a
    // loader has already ended the context.
    s_contextSaved = false;
}

// The clock is paused before the context begins and resumed after it ends, so the flag changes
// fall inside the pause.
EntityLoadScope::EntityLoadScope(int entityIndex) : index(entityIndex)
{
    if (g_EngineTimer)
        g_EngineTimer->BeginPause();
    BeginEntityLoadContext(index);
}

EntityLoadScope::~EntityLoadScope()
{
    EndEntityLoadContext();
    if (g_EngineTimer)
        g_EngineTimer->EndPause();
}

void EntityLoadScope::Again()
{
    // Ending first puts the manager's own flags back, so the new begin saves those and not the
    // entity's. It also picks up the entity's current settings.
    EndEntityLoadContext();
    BeginEntityLoadContext(index);
}

// Changes the entity only. BeginEntityLoadContext copies the value to the manager, so it counts
// from the next context on.
void lCL_EntSetAutoUnloadResources(int index, bool value)
{
    if (CEntity* entity = GetClientScriptEntity(index))
        entity->autoUnloadResources = value ? 1 : 0;
}

bool lCL_EntGetAutoUnloadResources(int index)
{
    CEntity* entity = GetClientScriptEntity(index);
    return entity && entity->autoUnloadResources;
}

// Feeds the manager's overrideUnload in the same way, independently of the flag above.
void lCL_EntSetForceAutoUnloadResSet(int index, bool value)
{
    if (CEntity* entity = GetClientScriptEntity(index))
        entity->forceAutoUnload = value ? 1 : 0;
}

bool lCL_EntGetForceAutoUnloadResSet(int index)
{
    CEntity* entity = GetClientScriptEntity(index);
    return entity && entity->forceAutoUnload;
}
