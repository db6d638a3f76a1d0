// The Client package's entity-sound, listener, all-channel, audio-source and music
// functions. Each finds its entity and sound, or its source or music by id, anew on every
// call, so an index, name or id whose object went simply finds nothing. A source handed to a script
// by id may also belong to an entity, an audio object or the UI: a script may play and tune any of
// them but destroy only the ones it loaded itself, or their holders would keep a freed source.
#include "bindings/ClientSound.h"

#include "audio/AudioDevice.h"
#include "audio/AudioSource.h"
#include "audio/Music.h"
#include "client/CLEntity.h"
#include "client/Client.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"
#include "world/CameraObject.h"

namespace
{
// The map handler of the script functions: the client, else the editor.
CMapHandler* ScriptMapHandler()
{
    if (g_Client)
        return g_Client;
    return g_Editor;
}

// What an entity sound's name finds: the entity, and its own source or else the
// attached audio object.
struct EntitySound
{
    CEntity* entity = nullptr;
    CAudioSource* source = nullptr;
    CAudioObject* object = nullptr;
    bool Found() const { return source || object; }
    // The source that plays: the entity's own, or the audio object's (possibly none).
    CAudioSource* Playing() const { return source ? source : object->source; }
};

EntitySound FindEntitySound(int index, const char* name)
{
    EntitySound found;
    CMapHandler* handler = ScriptMapHandler();
    if (!handler || !name || !g_AudioDevice)
        return found;
    found.entity = handler->GetEntity(index);
    if (!found.entity)
        return found;
    // Only the client's entities carry sounds of their own.
    if (g_Client)
        if (auto* entity = dynamic_cast<CCLEntity*>(found.entity))
            if (CCLEntity::SoundNode* node = entity->FindSound(name))
                found.source = node->source;
    if (found.source)
        return found;
    CEntityObject* attachment = found.entity->FindObject(name);
    if (attachment && attachment->object && attachment->object->type == WorldObj_Audio)
        found.object = static_cast<CAudioObject*>(attachment->object);
    return found;
}

bool EffectsOff()
{
    return !g_VarSystem || g_VarSystem->GetFloat("aud_effectson") == 0.0f;
}

CAudioSource* SourceOf(int id)
{
    return g_AudioDevice && id > 0 ? g_AudioDevice->FindSource(id) : nullptr;
}

// Sources carry music resources of id 0; no script id reaches those.
CMusic* MusicOf(int id)
{
    return g_AudioDevice && id > 0 ? g_AudioDevice->FindMusic(id) : nullptr;
}
} // namespace

// ---- Entity sounds --------------------------------------------------------------------

// An entity's own sound plays at the entity, attenuated linearly by its distance from
// the listener: not at all from its radius on (the call still succeeds), fully within
// its no-attenuation radius. A looping or listener-relative sound is never attenuated,
// so a looping one starts at any distance. An audio object plays by its own rules and
// takes no fade.
bool lCL_EntSndPlayPriorityFade(int index, const char* name, int priority, float fade)
{
    if (EffectsOff())
        return true;
    EntitySound found = FindEntitySound(index, name);
    if (!found.Found())
        return false;
    const vector3 position = found.entity->GetWorldPosition();
    if (found.object)
    {
        if (found.object->source)
            found.object->source->SetPosition(position);
        found.object->Play(priority);
        return true;
    }
    CAudioSource* source = found.source;
    float attenuation = 1.0f;
    if (!source->relative && !source->looping)
    {
        const float distance = (position - g_AudioDevice->GetListenerPosition()).len();
        if (distance >= source->radius)
            return true;
        attenuation = AudioAttenuation(distance, source->radius, source->noAttRadius, 0.0f);
    }
    source->SetPosition(position);
    source->SetAttenuation(attenuation);
    return g_AudioDevice->PlaySource(source, priority, fade);
}
bool lCL_EntSndPlay(int index, const char* name)
{
    return lCL_EntSndPlayPriorityFade(index, name, 1, 0.0f);
}
bool lCL_EntSndPlayFade(int index, const char* name, float fade)
{
    return lCL_EntSndPlayPriorityFade(index, name, 1, fade);
}
bool lCL_EntSndPlayPriority(int index, const char* name, int priority)
{
    return lCL_EntSndPlayPriorityFade(index, name, priority, 0.0f);
}

bool lCL_EntSndStopFade(int index, const char* name, float fade)
{
    EntitySound found = FindEntitySound(index, name);
    if (found.source)
        g_AudioDevice->StopSource(found.source, fade);
    else if (found.object)
        found.object->Stop();
    return found.Found();
}
bool lCL_EntSndStop(int index, const char* name)
{
    return lCL_EntSndStopFade(index, name, 0.0f);
}

bool lCL_EntSndStopOnAll(int index, const char* name)
{
    EntitySound found = FindEntitySound(index, name);
    if (found.source)
        g_AudioDevice->StopSourceOnAllChannels(found.source);
    else if (found.object)
        found.object->Stop();
    return found.Found();
}

bool lCL_EntSndPauseFade(int index, const char* name, float fade)
{
    EntitySound found = FindEntitySound(index, name);
    if (found.source)
        g_AudioDevice->PauseSource(found.source, fade);
    else if (found.object)
        found.object->Pause(true);
    return found.Found();
}
bool lCL_EntSndPause(int index, const char* name)
{
    return lCL_EntSndPauseFade(index, name, 0.0f);
}

bool lCL_EntSndUnPauseFade(int index, const char* name, float fade)
{
    if (EffectsOff())
        return true;
    EntitySound found = FindEntitySound(index, name);
    if (found.source)
        g_AudioDevice->ResumeSource(found.source, fade);
    else if (found.object)
        found.object->Pause(false);
    return found.Found();
}
bool lCL_EntSndUnPause(int index, const char* name)
{
    return lCL_EntSndUnPauseFade(index, name, 0.0f);
}

bool lCL_EntSndIsPaused(int index, const char* name)
{
    EntitySound found = FindEntitySound(index, name);
    return found.Found() && g_AudioDevice->IsSourcePaused(found.Playing());
}
bool lCL_EntSndIsPlaying(int index, const char* name)
{
    EntitySound found = FindEntitySound(index, name);
    return found.Found() && g_AudioDevice->IsSourcePlaying(found.Playing());
}

int lCL_EntSndGetId(int index, const char* name)
{
    EntitySound found = FindEntitySound(index, name);
    CAudioSource* source = found.Found() ? found.Playing() : nullptr;
    return source ? source->id : 0;
}

// ---- Listener and all channels -------------------------------------------------------

void lCL_AudioListenerSetPosition(float x, float y, float z)
{
    if (g_AudioDevice)
        g_AudioDevice->SetListenerPosition(vector3(x, y, z));
}
void lCL_AudioListenerSetDirection(float x, float y, float z)
{
    if (g_AudioDevice)
        g_AudioDevice->SetListenerDirection(vector3(x, y, z));
}
void lCL_AudioListenerSetVelocity(float x, float y, float z)
{
    if (g_AudioDevice)
        g_AudioDevice->SetListenerVelocity(vector3(x, y, z));
}

void lCL_AudioStopAllSources()
{
    if (g_AudioDevice)
        g_AudioDevice->StopAllSources();
}
void lCL_AudioPauseAllSources()
{
    if (g_AudioDevice)
        g_AudioDevice->PauseAllSources();
}
void lCL_AudioUnPauseAllSources()
{
    if (g_AudioDevice)
        g_AudioDevice->ResumeAllSources();
}
void lCL_AudioStopAllMusics()
{
    if (g_AudioDevice)
        g_AudioDevice->StopAllMusic();
}
void lCL_AudioPauseAllMusics()
{
    if (g_AudioDevice)
        g_AudioDevice->PauseAllMusic();
}
void lCL_AudioUnPauseAllMusics()
{
    if (g_AudioDevice)
        g_AudioDevice->ResumeAllMusic();
}

// ---- Audio sources -------------------------------------------------------------------

// The resource manager refuses a name that leaves its folder, as it refuses a missing file.
int lCL_SoundLoad(const char* file)
{
    if (!g_AudioDevice || !file)
        return 0;
    CAudioSource* source = g_AudioDevice->CreateSource(nullptr, file);
    if (!source)
        return 0;
    source->scriptOwned = true;
    return source->id;
}

void lCL_SoundDestroy(int id)
{
    CAudioSource* source = SourceOf(id);
    if (source && source->scriptOwned)
        g_AudioDevice->DestroySource(source);
}

bool lCL_SoundPlayPriority(int id, int priority)
{
    CAudioSource* source = SourceOf(id);
    return source && g_AudioDevice->PlaySource(source, priority, 0.0f);
}
bool lCL_SoundPlay(int id)
{
    return lCL_SoundPlayPriority(id, 1);
}

bool lCL_SoundStop(int id)
{
    CAudioSource* source = SourceOf(id);
    if (source)
        g_AudioDevice->StopSource(source, 0.0f);
    return source != nullptr;
}
bool lCL_SoundPause(int id)
{
    CAudioSource* source = SourceOf(id);
    if (source)
        g_AudioDevice->PauseSource(source, 0.0f);
    return source != nullptr;
}
bool lCL_SoundUnPause(int id)
{
    CAudioSource* source = SourceOf(id);
    if (source)
        g_AudioDevice->ResumeSource(source, 0.0f);
    return source != nullptr;
}
bool lCL_SoundIsPlaying(int id)
{
    CAudioSource* source = SourceOf(id);
    return source && g_AudioDevice->IsSourcePlaying(source);
}
bool lCL_SoundIsPaused(int id)
{
    CAudioSource* source = SourceOf(id);
    return source && g_AudioDevice->IsSourcePaused(source);
}

// The source clamps each value itself (pitch at least 0.001, volume 0..1, radius at
// least 0, no-attenuation radius 0..radius).
bool lCL_SoundSetPitch(int id, float pitch)
{
    CAudioSource* source = SourceOf(id);
    if (source)
        source->SetPitch(pitch);
    return source != nullptr;
}
bool lCL_SoundSetVolume(int id, float volume)
{
    CAudioSource* source = SourceOf(id);
    if (source)
        source->SetVolume(volume);
    return source != nullptr;
}
bool lCL_SoundSetRadius(int id, float radius)
{
    CAudioSource* source = SourceOf(id);
    if (source)
        source->SetRadius(radius);
    return source != nullptr;
}
bool lCL_SoundSetNoAttRadius(int id, float radius)
{
    CAudioSource* source = SourceOf(id);
    if (source)
        source->SetNoAttRadius(radius);
    return source != nullptr;
}
bool lCL_SoundSetLooping(int id, bool on)
{
    CAudioSource* source = SourceOf(id);
    if (source)
        source->SetLooping(on);
    return source != nullptr;
}
bool lCL_SoundSetRelative(int id, bool on)
{
    CAudioSource* source = SourceOf(id);
    if (source)
        source->SetRelative(on);
    return source != nullptr;
}

// ---- Music ---------------------------------------------------------------------------

int lCL_MusicLoad(const char* file)
{
    if (!g_AudioDevice || !file)
        return 0;
    CMusic* music = g_AudioDevice->LoadMusic(nullptr, file);
    return music ? music->id : 0;
}

void lCL_MusicDestroy(int id)
{
    if (CMusic* music = MusicOf(id))
        g_AudioDevice->DestroyMusic(music);
}

bool lCL_MusicSetVolume(int id, float volume)
{
    CMusic* music = MusicOf(id);
    if (!music)
        return false;
    music->SetVolume(volume);
    g_AudioDevice->ApplyMusicVolume(music);
    return true;
}

bool lCL_MusicPlayFade(int id, bool looping, bool mainChannel, int priority, float fade)
{
    CMusic* music = MusicOf(id);
    return music && g_AudioDevice->PlayMusic(music, looping, mainChannel, priority, fade);
}
bool lCL_MusicPlay(int id, bool looping, bool mainChannel, int priority)
{
    return lCL_MusicPlayFade(id, looping, mainChannel, priority, 0.0f);
}

void lCL_MusicStopFade(int id, float fade)
{
    if (CMusic* music = MusicOf(id))
        g_AudioDevice->StopMusic(music, fade);
}
void lCL_MusicStop(int id)
{
    lCL_MusicStopFade(id, 0.0f);
}
void lCL_MusicPauseFade(int id, float fade)
{
    if (CMusic* music = MusicOf(id))
        g_AudioDevice->PauseMusic(music, fade);
}
void lCL_MusicPause(int id)
{
    lCL_MusicPauseFade(id, 0.0f);
}
void lCL_MusicUnPauseFade(int id, float fade)
{
    if (CMusic* music = MusicOf(id))
        g_AudioDevice->ResumeMusic(music, fade);
}
void lCL_MusicUnPause(int id)
{
    lCL_MusicUnPauseFade(id, 0.0f);
}

bool lCL_MusicIsPlaying(int id)
{
    CMusic* music = MusicOf(id);
    return music && g_AudioDevice->IsMusicPlaying(music);
}
bool lCL_MusicIsPaused(int id)
{
    CMusic* music = MusicOf(id);
    return music && g_AudioDevice->IsMusicPaused(music);
}
