// How the Client package's functions reach what a script names. Scripts hold no engine
// pointers: an entity is its index in the current world of the script map handler (the
// game client, else the editor), an attachment is its name on that entity, and every
// call looks both up again, so an index or a name that went stale finds nothing. Each
// lookup answers null when anything on the way is missing or of another kind.
//
// Loading for an entity runs inside its load context: the engine clock stands still
// (a load's time never reaches a frame's step) and the resource manager takes the
// entity's own unload flags, both put back on every way out (EntityLoadScope).
#pragma once

#include <cstdint>

class CAudioObject;
class CAudioSource;
class CCameraObject;
class CEntity;
class CEntityObject;
class CFXSystemObject;
class CIpolTransController;
class CLight;
class CMapHandler;
class CModel;
class CParticleSystem;
class CPathTransController;
class CWorldObject;

// g_Client when there is one, else g_Editor, else null.
CMapHandler* GetScriptMapHandler();

CEntity* GetClientScriptEntity(int index);
CEntityObject* GetClientScriptAttachment(int index, const char* name);
// The attached world object when it is of the kind; any kind for a negative one.
CWorldObject* GetClientScriptAttachedObject(int index, const char* name, int kind);
CCameraObject* GetClientScriptCameraObject(int index, const char* name);
// Skeletal, keyframe and static models.
CModel* GetClientScriptModel(int index, const char* name);
CLight* GetClientScriptLight(int index, const char* name);
CParticleSystem* GetClientScriptPSys(int index, const char* name);
CFXSystemObject* GetClientScriptFXSys(int index, const char* name);
CAudioObject* GetClientScriptAudioObject(int index, const char* name);
// From the entity's named sounds (client entities only), not its attachments.
CAudioSource* GetClientScriptSound(int index, const char* name);
CIpolTransController* GetClientScriptIpolController(int index, const char* name);
CPathTransController* GetClientScriptPathController(int index, const char* name);

// The resource manager's two load flags while an entity's context is in force. One
// copy for the process: contexts do not nest.
struct SavedResourceLoadFlags
{
    uint8_t unloadDefault = 1;
    uint8_t overrideUnload = 0;
};
extern SavedResourceLoadFlags g_SavedResourceLoadFlags;

// Saves the manager's flags and puts the entity's in; nothing without the entity.
void BeginEntityLoadContext(int index);
// Puts the saved flags back; nothing unless a context was begun.
void EndEntityLoadContext();

// Steps 2 to 6 of an entity's load: the clock's pause and the entity's context for the
// scope's life. Made only once the entity was found.
class EntityLoadScope
{
public:
    explicit EntityLoadScope(int index);
    ~EntityLoadScope();
    EntityLoadScope(const EntityLoadScope&) = delete;
    EntityLoadScope& operator=(const EntityLoadScope&) = delete;

    // Another context around the loaded object's own read, inside this one.
    void Again();

private:
    int index;
};

void lCL_EntSetAutoUnloadResources(int index, bool value);
bool lCL_EntGetAutoUnloadResources(int index);
void lCL_EntSetForceAutoUnloadResSet(int index, bool value);
bool lCL_EntGetForceAutoUnloadResSet(int index);
