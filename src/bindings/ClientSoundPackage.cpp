// The Client package's listener, all-channel, audio-source and music functions. Each
// finds its source or music anew by id on every call, so an id that was destroyed simply
// finds nothing. A source handed to a script by id may also belong to an entity, an
// audio object or the UI: a script may play and tune any of them but destroy only the
// ones it loaded itself, or their holders would keep a freed source.
#include "bindings/ClientSound.h"

#include "audio/AudioDevice.h"
#include "audio/AudioSource.h"
#include "audio/Music.h"

namespace
{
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
