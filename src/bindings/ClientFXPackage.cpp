/*
 * Turns a script's entity index and attachment name into an engine object and acts on it. The two
 * attach calls share one path: Attach makes the attachment record and opens an EntityLoadScope,
 * then a loader fetches the object resource, creates the world object, reads its record and joins
 * everything through Attached. The resource's reference passes to the world object once loading
 * has succeeded; failing exits after the fetch release it. The remaining calls keep no state of
 * their own: they look the object up again, check it, then touch a field or forward to a method.
 */
#include "bindings/ClientFXPackage.h"

#include "bindings/ClientLookups.h"
#include "client/Client.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "fx/FXSystem.h"
#include "fx/ParticleEmitter.h"
#include "fx/ParticleSystem.h"
#include "misc/ObjectResource.h"
#include "shared/color4.h"
#include "shared/vector.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/ObjectFile.h"
#include "world/WorldRenderable.h"

#include <cstring>
#include <string>

namespace
{
// The stored name that opens an object file: at most this many characters.
constexpr int STORED_NAME_LIMIT = 47;

// The object file a script names for an attachment: the name checked to stay inside
// objectsdir, its extension replaced by the kind's.
bool AttachFileName(const char* file, const char* extension, std::string& out)
{
    if (!CheckObjectFileName(file))
        return false;
    char stripped[CFileManager::PATH_SIZE];
    // StripExtension is told no buffer size, so the length is checked here. The test is >= because
    // the terminator needs a place too: a name of PATH_SIZE characters is already one too long.
    if (std::strlen(file) >= sizeof(stripped))
        return false;
    CFileManager::StripExtension(file, stripped);
    // For a particle system, both fire and fire.txt end up as fire.psys, so a script cannot load
    // another kind of file through this call.
    out = std::string(stripped) + extension;
    return true;
}

// The world attachments are created in, from the client or else the editor. The cast gives null
// for a world that is not renderable as well as for no world, so callers test a single pointer.
CWorldRenderable* ScriptWorld()
{
    CMapHandler* handler = GetScriptMapHandler();
    return handler ? dynamic_cast<CWorldRenderable*>(handler->GetWorld()) : nullptr;
}

// The record a new attachment starts with; null when the entity is missing or the name
// is taken.
CEntityObject* NewAttachment(int index, const char* name, CEntity*& entity)
{
    entity = GetClientScriptEntity(index);
    return entity ? entity->CreateObject(name) : nullptr;
}

// The object's record after its stored name, read in the entity's load context; the
// object keeps the world id it was given.
bool ReadRecord(int index, CWorldObject* object, CStoreBuffer& buffer)
{
    // Load may overwrite the id, so the one the world assigned is kept aside and restored whether
    // or not the read succeeded. Attached later returns this id to the script.
    const int32_t keptId = object->id;
    BeginEntityLoadContext(index);
    const bool ok = object->Load(&buffer);
    EndEntityLoadContext();
    object->id = keptId;
    return ok;
}

// Rewinds the buffer and reads past the name, leaving the position at the object's record. The
// rewind matters because a resource that was found rather than loaded may have been read by an
// earlier attach. ReadRecord relies on this having run first.
bool SkipStoredName(CStoreBuffer& buffer)
{
    char stored[STORED_NAME_LIMIT + 1];
    buffer.SetReadPos(0);
    return buffer.ReadString(stored, STORED_NAME_LIMIT);
}

// The file's object resource, found or loaded in the load context the caller's scope
// began; the context ends with it, so that the object's own read gets one of its own.
CObjectResource* LoadResource(const std::string& file)
{
    // The manager makes only object resources in this list.
    auto* resource = g_ResourceManager
                         ? static_cast<CObjectResource*>(
                               g_ResourceManager->LoadObjectResource(nullptr, file.c_str()))
                         : nullptr;
    // Ended even when the load gave null. ReadRecord can then begin its own context without
    // nesting, and the end in the scope's destructor finds nothing left to restore.
    EndEntityLoadContext();
    return resource;
}

// The last step of both loaders. The object goes into the record before the record goes onto the
// entity, so the entity is never handed an empty attachment here. The id returned is nonzero on
// success, since Attach takes 0 as failure.
int Attached(CEntity* entity, CEntityObject* attachment, CWorldObject* object)
{
    attachment->AttachObject(object);
    entity->AttachObject(attachment);
    return object->id;
}

// Attaches a particle system, which the world may hand out already loaded from its pool. From
// LoadResource onwards this function holds one reference to the resource, and each way out must
// either release it or store it in the system's objectResource.
int AttachPSys(int index, CEntity* entity, CEntityObject* attachment, const char* file)
{
    std::string objectFile;
    if (!AttachFileName(file, ".psys", objectFile))
        return 0;
    CObjectResource* resource = LoadResource(objectFile);
    if (!resource)
        return 0;
    CWorldRenderable* world = ScriptWorld();
    if (!SkipStoredName(resource->buffer) || !world)
    {
        g_ResourceManager->Release(resource);
        return 0;
    }
    auto* system =
        static_cast<CParticleSystem*>(world->CreatePSys(objectFile.c_str(), 0, true, true));
    if (!system)
    {
        g_ResourceManager->Release(resource);
        OutputPrintf(OUT_BOTH, "Couldn't create particle system object\n");
        return 0;
    }
    // An already loaded system needs no second read. What remains is to settle the reference just
    // taken: it is surplus when the system has its own, otherwise the system takes it over.
    if (system->loaded)
    {
        // A pooled system that still holds this file keeps its own reference to it.
        if (system->objectResource)
            g_ResourceManager->Release(resource);
        else
            system->objectResource = resource;
        return Attached(entity, attachment, system);
    }
    // objectResource has not been assigned on this path yet, so after a failed read the reference
    // is still released here, and the half-read system is destroyed instead of being left in the
    // world.
    if (!ReadRecord(index, system, resource->buffer))
    {
        g_ResourceManager->Release(resource);
        world->DestroyPSys(system);
        OutputPrintf(OUT_BOTH, "Couldn't load particle system: '%s'\n", file);
        return 0;
    }
    // Only now does the system take the reference. Setting loaded is what sends a later attach
    // that receives this same system through the short branch above.
    system->objectResource = resource;
    system->loaded = 1;
    system->loadedFromResource = 1;
    return Attached(entity, attachment, system);
}

// The FX counterpart of AttachPSys. There is no branch for an already loaded system: the record is
// read on each attach, into a system created under a name the world makes up.
int AttachFXSys(int index, CEntity* entity, CEntityObject* attachment, const char* file)
{
    std::string objectFile;
    if (!AttachFileName(file, ".fx", objectFile))
        return 0;
    CObjectResource* resource = LoadResource(objectFile);
    if (!resource)
        return 0;
    CWorldRenderable* world = ScriptWorld();
    char systemName[CWorldObject::NAME_SIZE];
    // The name buffer is filled only when there is a world, and the next statement reads it under
    // the same condition, so it is not used uninitialised.
    if (world)
        world->MakeFXSysName(systemName);
    CWorldObject* system = world ? world->CreateFXSys(systemName, true) : nullptr;
    if (!system)
    {
        g_ResourceManager->Release(resource);
        OutputPrintf(OUT_BOTH, "Couldn't create fx system object\n");
        return 0;
    }
    // The system already exists at this point, unlike in AttachPSys where the name is skipped
    // before creation, so this exit has to destroy it as well as release the resource.
    if (!SkipStoredName(resource->buffer))
    {
        g_ResourceManager->Release(resource);
        world->DestroyFXSys(system);
        return 0;
    }
    if (!ReadRecord(index, system, resource->buffer))
    {
        g_ResourceManager->Release(resource);
        world->DestroyFXSys(system);
        OutputPrintf(OUT_BOTH, "Couldn't load fx system: '%s'\n", file);
        return 0;
    }
    system->objectResource = resource;
    system->loaded = 1;
    return Attached(entity, attachment, system);
}

// The common start, the clock's pause around the load, and the record dropped on failure.
int Attach(int index, const char* name, const char* file,
           int (*load)(int, CEntity*, CEntityObject*, const char*))
{
    CEntity* entity = nullptr;
    // Nothing is loaded, and the clock is not paused, when the entity is missing or the name is
    // taken. A record returned here also proves that the entity exists, which EntityLoadScope
    // expects.
    CEntityObject* attachment = NewAttachment(index, name, entity);
    if (!attachment)
        return 0;
    int id = 0;
    if (file)
    {
        // The braces end the scope before the cleanup below, so the clock runs again and the
        // manager's flags are back by then. The pause covers the whole loader, although the first
        // load context ends inside LoadResource.
        EntityLoadScope scope(index);
        id = load(index, entity, attachment, file);
    }
    // Covers a null file name and each loader failure. The loaders give the record to the entity
    // only in Attached, so with an id of 0 it still belongs to this function.
    if (!id)
        delete attachment;
    return id;
}

// Finds the emitter by name and accepts it only when its kind is PEMITTER_LINE. That test is what
// makes the callers' casts to CLineEmitter valid; the class itself is not checked again.
CParticleEmitter* LineEmitter(int index, const char* name, const char* emitter)
{
    CParticleSystem* system = GetClientScriptPSys(index, name);
    CParticleEmitter* found = system ? system->FindEmitterByName(emitter) : nullptr;
    return found && found->GetKind() == PEMITTER_LINE ? found : nullptr;
}
} // namespace

int lCL_EntAttachPSys(int index, const char* name, const char* file)
{
    return Attach(index, name, file, AttachPSys);
}

int lCL_EntAttachFXSys(int index, const char* name, const char* file)
{
    return Attach(index, name, file, AttachFXSys);
}

// ---- Lights ---------------------------------------------------------------------------

bool lCL_EntLightSetDiffColor(int index, const char* name, const color4* color)
{
    // A null colour is refused just like a missing light, so false does not tell the script which
    // of the two it was.
    CLight* light = GetClientScriptLight(index, name);
    if (!light || !color)
        return false;
    light->SetDiffuseColor(*color, true);
    return true;
}

// Goes through the colour version with alpha fixed at 1, so the light lookup and its checks stay
// in one place.
bool lCL_EntLightSetDiffColorRGB(int index, const char* name, float r, float g, float b)
{
    const color4 color(r, g, b, 1.0f);
    return lCL_EntLightSetDiffColor(index, name, &color);
}

// The output colour is written only on success; on false it keeps whatever the caller had in it.
bool lCL_EntLightGetDiffColor(int index, const char* name, color4* color)
{
    CLight* light = GetClientScriptLight(index, name);
    if (!light || !color)
        return false;
    *color = light->GetDiffuseColor();
    return true;
}

// Unlike the colour version, this one writes its outputs on failure too: all three become 0. Black
// is also a legal colour, so the result has to be tested. Alpha is dropped.
bool lCL_EntLightGetDiffColorRGB(int index, const char* name, float& r, float& g, float& b)
{
    color4 color;
    const bool found = lCL_EntLightGetDiffColor(index, name, &color);
    r = found ? color.r : 0.0f;
    g = found ? color.g : 0.0f;
    b = found ? color.b : 0.0f;
    return found;
}

bool lCL_EntLightSetSpecColor(int index, const char* name, const color4* color)
{
    CLight* light = GetClientScriptLight(index, name);
    if (!light || !color)
        return false;
    light->SetSpecularColor(*color, true);
    return true;
}

bool lCL_EntLightSetSpecColorRGB(int index, const char* name, float r, float g, float b)
{
    const color4 color(r, g, b, 1.0f);
    return lCL_EntLightSetSpecColor(index, name, &color);
}

bool lCL_EntLightGetSpecColor(int index, const char* name, color4* color)
{
    CLight* light = GetClientScriptLight(index, name);
    if (!light || !color)
        return false;
    *color = light->GetSpecularColor();
    return true;
}

// Zeroes the outputs on failure, as the diffuse getter does, because the local colour is not
// filled in then.
bool lCL_EntLightGetSpecColorRGB(int index, const char* name, float& r, float& g, float& b)
{
    color4 color;
    const bool found = lCL_EntLightGetSpecColor(index, name, &color);
    r = found ? color.r : 0.0f;
    g = found ? color.g : 0.0f;
    b = found ? color.b : 0.0f;
    return found;
}

bool lCL_EntLightSetRange(int index, const char* name, float range)
{
    CLight* light = GetClientScriptLight(index, name);
    if (!light)
        return false;
    light->SetRange(range, true);
    return true;
}

// A light whose range is 0 and a light that does not exist give the same answer.
float lCL_EntLightGetRange(int index, const char* name)
{
    CLight* light = GetClientScriptLight(index, name);
    return light ? light->GetRange() : 0.0f;
}

bool lCL_EntLightSetCastShadows(int index, const char* name, bool on)
{
    CLight* light = GetClientScriptLight(index, name);
    if (!light)
        return false;
    light->castShadows = on ? 1 : 0;
    return true;
}

// False means either that shadows are off or that there is no such light.
bool lCL_EntLightGetCastShadows(int index, const char* name)
{
    CLight* light = GetClientScriptLight(index, name);
    return light && light->castShadows;
}

bool lCL_EntLightSetLocal(int index, const char* name, bool on)
{
    CLight* light = GetClientScriptLight(index, name);
    if (!light)
        return false;
    light->localLight = on ? 1 : 0;
    return true;
}

bool lCL_EntLightIsLocal(int index, const char* name)
{
    CLight* light = GetClientScriptLight(index, name);
    return light && light->localLight;
}

// ---- Particle systems -----------------------------------------------------------------

bool lCL_EntPSysReset(int index, const char* name)
{
    CParticleSystem* system = GetClientScriptPSys(index, name);
    if (!system)
        return false;
    system->Restart();
    return true;
}

// Sets only simulationPaused. The emitters have a separate flag, so the two pauses can be
// combined, and lifting one leaves the other in force.
bool lCL_EntPSysPause(int index, const char* name)
{
    CParticleSystem* system = GetClientScriptPSys(index, name);
    if (!system)
        return false;
    system->simulationPaused = 1;
    return true;
}

bool lCL_EntPSysUnPause(int index, const char* name)
{
    CParticleSystem* system = GetClientScriptPSys(index, name);
    if (!system)
        return false;
    system->simulationPaused = 0;
    return true;
}

bool lCL_EntPSysIsPaused(int index, const char* name)
{
    CParticleSystem* system = GetClientScriptPSys(index, name);
    return system && system->simulationPaused;
}

// Holds the emitters through their own flag and leaves simulationPaused as it was.
bool lCL_EntPSysPauseEmitters(int index, const char* name)
{
    CParticleSystem* system = GetClientScriptPSys(index, name);
    if (!system)
        return false;
    system->emittersPaused = 1;
    return true;
}

bool lCL_EntPSysUnPauseEmitters(int index, const char* name)
{
    CParticleSystem* system = GetClientScriptPSys(index, name);
    if (!system)
        return false;
    system->emittersPaused = 0;
    return true;
}

bool lCL_EntPSysAreEmittersPaused(int index, const char* name)
{
    CParticleSystem* system = GetClientScriptPSys(index, name);
    return system && system->emittersPaused;
}

bool lCL_EntPSysLineEmitterSetStartPosXYZ(int index, const char* name, const char* emitter, float x,
                                          float y, float z)
{
    const vector3 position(x, y, z);
    return lCL_EntPSysLineEmitterSetStartPos(index, name, emitter, &position);
}

// Writes the start point straight into the emitter and leaves the end point alone; moving a whole
// line takes both calls.
bool lCL_EntPSysLineEmitterSetStartPos(int index, const char* name, const char* emitter,
                                       const vector3* position)
{
    CParticleEmitter* line = LineEmitter(index, name, emitter);
    if (!line || !position)
        return false;
    static_cast<CLineEmitter*>(line)->start = *position;
    return true;
}

bool lCL_EntPSysLineEmitterSetEndPosXYZ(int index, const char* name, const char* emitter, float x,
                                        float y, float z)
{
    const vector3 position(x, y, z);
    return lCL_EntPSysLineEmitterSetEndPos(index, name, emitter, &position);
}

bool lCL_EntPSysLineEmitterSetEndPos(int index, const char* name, const char* emitter,
                                     const vector3* position)
{
    CParticleEmitter* line = LineEmitter(index, name, emitter);
    if (!line || !position)
        return false;
    static_cast<CLineEmitter*>(line)->end = *position;
    return true;
}

// ---- FX systems -----------------------------------------------------------------------

bool lCL_EntFXSysPlay(int index, const char* name)
{
    CFXSystemObject* system = GetClientScriptFXSys(index, name);
    if (!system)
        return false;
    system->Play();
    return true;
}

// The flag goes to the system's Stop unchanged; true here means only that the system was found.
bool lCL_EntFXSysStop(int index, const char* name, bool immediately)
{
    CFXSystemObject* system = GetClientScriptFXSys(index, name);
    if (!system)
        return false;
    system->Stop(immediately);
    return true;
}

bool lCL_EntFXSysIsPlaying(int index, const char* name)
{
    CFXSystemObject* system = GetClientScriptFXSys(index, name);
    return system && system->IsPlaying();
}

// The -1 marks a missing system, so a script can tell it from a length of 0.
float lCL_EntFXSysGetPlayLength(int index, const char* name)
{
    CFXSystemObject* system = GetClientScriptFXSys(index, name);
    return system ? system->GetPlayLength() : -1.0f;
}

// ---- Client world ---------------------------------------------------------------------

void lCL_PSysSetMinUpdateFPS(int objectId, float rate)
{
    // Takes a world id, such as lCL_EntAttachPSys returns, instead of an entity and a name. It
    // asks g_Client directly, so an id from the editor's world finds nothing here. The type test
    // must precede the cast, as an id can belong to any kind of object.
    CWorld* world = g_Client ? g_Client->GetWorld() : nullptr;
    CWorldObject* object = world ? world->GetObjectById(objectId) : nullptr;
    if (object && object->GetType() == WorldObj_ParticleSystem)
        static_cast<CParticleSystem*>(object)->minUpdateRate = rate;
}
