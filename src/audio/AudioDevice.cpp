/*
 * Owns the OpenAL device and context, the pool of channels and the list of audio sources, and
 * routes play, pause and stop requests to the channel concerned. Restart tears everything down and
 * opens it again when the device or frequency setting has changed; each Tick then applies changed
 * settings, updates the channels and moves captured samples. Channel 0 is kept for main music,
 * while the rest are shared out by priority through AllocateChannel. The initialised flag is true
 * only between a successful open and CloseDevice, and most requests test it first. Teardown runs
 * from channels to context to device, since stopping a channel still needs OpenAL.
 */
#include "audio/AudioDevice.h"

#include "audio/AudioChannel.h"
#include "audio/AudioResources.h"
#include "audio/AudioSource.h"
#include "audio/Music.h"
#include "common/CmdSystem.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"

#include <AL/al.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

// Channels read the listener position and follow world objects through this pointer, so it must be
// set before a positioned source is updated.
CAudioDevice* g_AudioDevice = nullptr;

namespace
{
enum
{
    CMD_AUD_RESTART = 0,
};

ALCdevice* OpenALOutput(const char* name, int frequency, std::vector<ALCint>& attributes)
{
    // Name and value pairs ended by a zero; Restart passes them to alcCreateContext. A null device
    // name asks OpenAL for its default device.
    attributes = {ALC_FREQUENCY, frequency, 0};
    return alcOpenDevice(name && *name ? name : nullptr);
}

AudioOutputOpener s_openOutput = OpenALOutput;
AudioWorldPosition s_worldPosition = nullptr;

CAudioResourceFactory s_soundFactory(false);
CAudioResourceFactory s_musicFactory(true);

// Compares text, not numbers: "44100" passes, "44100.0" does not.
bool IsMixingFrequency(const char* text)
{
    return std::strcmp(text, "11025") == 0 || std::strcmp(text, "22050") == 0 ||
           std::strcmp(text, "44100") == 0;
}
} // namespace

// Takes effect the next time Restart opens a device; null brings back the OpenAL opener.
void CAudioDevice::SetOutputOpener(AudioOutputOpener opener)
{
    s_openOutput = opener ? opener : OpenALOutput;
}

// Null is allowed and leaves sources at their own positions.
void CAudioDevice::SetWorldPositionSource(AudioWorldPosition source)
{
    s_worldPosition = source;
}

void CAudioDevice::FollowWorldObject(CWorldObject* object, vector3* position) const
{
    if (object && s_worldPosition)
        s_worldPosition(object, position);
}

CAudioDevice::CAudioDevice() = default;

CAudioDevice::~CAudioDevice()
{
    CloseChannels();
    deviceNames.FreeAll();
    if (g_VarSystem)
        g_VarSystem->ReleaseOwner(this);
}

bool CAudioDevice::IsMusicOn() const
{
    // Counts as on until Init has created the variable.
    return !aud_musicon || aud_musicon->floatValue != 0.0f;
}

// ---- Variables and commands

bool CAudioDevice::OnVarChanged(CVar* var, const char* newValue)
{
    // Returns false for a value equal to the current one apart from case, for a frequency outside
    // the three accepted ones and for a device name not in the list. An empty name and "default"
    // pass, and so does any name while the list is empty, as it is before the first Restart has
    // filled it.
    if (!var || !newValue)
        return false;
    if (var->value && strcasecmp(newValue, var->value) == 0)
        return false;
    if (var == aud_frequency && !IsMixingFrequency(newValue))
        return false;
    if (var == al_device && *newValue && strcasecmp(newValue, "default") != 0 &&
        !deviceNames.IsEmpty() && !deviceNames.Find(newValue))
        return false;
    return true;
}

void CAudioDevice::ExecCommand(int id, Params*)
{
    if (id == CMD_AUD_RESTART)
        Restart();
}

void CAudioDevice::RegisterCommands()
{
    if (g_CmdSystem)
        g_CmdSystem->AddCommand("aud_restart", CMD_AUD_RESTART, this);
}

void CAudioDevice::UnregisterCommands()
{
    if (g_CmdSystem)
        g_CmdSystem->RemoveCommand("aud_restart");
}

bool CAudioDevice::Init()
{
    if (!CSubsystem::Init() || !g_VarSystem)
        return false;
    al_device = g_VarSystem->CreateVar("al_device", "", CVAR_ARCHIVE, this);
    aud_channels = g_VarSystem->CreateVar("aud_channels", "32", CVAR_ARCHIVE | CVAR_READONLY, this);
    aud_frequency = g_VarSystem->CreateVar("aud_frequency", "44100", CVAR_ARCHIVE, this);
    aud_musicon = g_VarSystem->CreateVar("aud_musicon", "1", CVAR_ARCHIVE, this);
    aud_effectson = g_VarSystem->CreateVar("aud_effectson", "1", CVAR_ARCHIVE, this);
    aud_musicvolume = g_VarSystem->CreateVar("aud_musicvolume", "0.6", CVAR_ARCHIVE, this);
    aud_soundvolume = g_VarSystem->CreateVar("aud_soundvolume", "0.5", CVAR_ARCHIVE, this);
    aud_dopplerfactor = g_VarSystem->CreateVar("aud_dopplerfactor", "1", CVAR_ARCHIVE, this);
    if (!al_device || !aud_channels || !aud_frequency || !aud_musicon || !aud_effectson ||
        !aud_musicvolume || !aud_soundvolume || !aud_dopplerfactor)
        return false;
    // The values at start decide later whether switching music or effects off also stops what is
    // playing; see ApplyVariables.
    musicOnAtStart = aud_musicon->floatValue != 0.0f;
    effectsOnAtStart = aud_effectson->floatValue != 0.0f;
    // Set before Restart, which asks the resource manager to reload sounds and music once the
    // device is open.
    if (g_ResourceManager)
    {
        g_ResourceManager->SetFactory(RES_SOUNDS, &s_soundFactory);
        g_ResourceManager->SetFactory(RES_MUSIC, &s_musicFactory);
    }
    Restart();
    ApplyVariables();
    if (initialised)
        PrintInfo();
    // Having no audio device is not a failure: initialised stays false and the requests return
    // early.
    return true;
}

void CAudioDevice::Shutdown()
{
    CSubsystem::Shutdown();
    // DestroySource unlinks the head, so each round finds the next one. Sources go first, while
    // the channels they play on still exist and can be stopped.
    while (CNode* node = sources.GetHead())
        DestroySource(static_cast<CAudioSource*>(node));
    StopCapture();
    CloseChannels();
    CloseDevice();
    deviceNames.FreeAll();
    if (g_ResourceManager)
    {
        // Only a factory of this device is taken out; one set by other code in the meantime stays.
        if (g_ResourceManager->GetFactory(RES_SOUNDS) == &s_soundFactory)
            g_ResourceManager->SetFactory(RES_SOUNDS, nullptr);
        if (g_ResourceManager->GetFactory(RES_MUSIC) == &s_musicFactory)
            g_ResourceManager->SetFactory(RES_MUSIC, nullptr);
    }
}

void CAudioDevice::Tick(float step)
{
    CSubsystem::Tick(step);
    if (!initialised)
        return;
    // Settings come before the channels, so a new volume or a switch-off already counts in this
    // frame's update.
    ApplyVariables();
    UpdateChannels();
    CaptureStep();
}

// ---- Device and channels

void CAudioDevice::CloseChannels()
{
    // Stop clears the back links of the source or music before the channel goes. Both the stop and
    // the delete make OpenAL calls, so this has to run before CloseDevice.
    for (CAudioChannel* channel : channels)
    {
        channel->Stop(0.0f);
        delete channel;
    }
    channels.clear();
    channelCount = 0;
}

void CAudioDevice::CloseDevice()
{
    if (!initialised && !device)
        return;
    // The context is released, destroyed and only then is the device closed: OpenAL does not close
    // a device that still has a context. A second call finds nothing open and returns.
    alcMakeContextCurrent(nullptr);
    if (context)
        alcDestroyContext(context);
    if (device)
        alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
    initialised = false;
}

bool CAudioDevice::OpenChannels()
{
    if (aud_channels->floatValue < float(MIN_CHANNELS))
        g_VarSystem->ForceSetVar("aud_channels", "8");
    const int wanted = int(aud_channels->floatValue);
    // Ends at the first source OpenAL will not give. If 32 are wanted and 20 can be made, the
    // device goes on with 20.
    while (int(channels.size()) < wanted)
    {
        CAudioChannel* channel = new (std::nothrow) CAudioChannel;
        if (!channel)
            break;
        if (!channel->Init())
        {
            delete channel;
            break;
        }
        channels.push_back(channel);
    }
    channelCount = int(channels.size());
    OutputPrintf(OUT_BOTH, "...%i audio channels opened.\n", channelCount);
    return channelCount > 0;
}

// Reopens the device with the current settings. Both modified flags are cleared only after the
// values have been corrected, so a mark set by the correction itself does not cause another
// restart.
void CAudioDevice::Restart()
{
    bool deviceChanged = al_device->modified;
    bool frequencyChanged = aud_frequency->modified;
    if (deviceChanged)
    {
        if (strcasecmp(al_device->value, "default") == 0)
            g_VarSystem->SetVar("al_device", "");
        al_device->modified = false;
    }
    if (frequencyChanged)
    {
        if (!IsMixingFrequency(aud_frequency->value))
            g_VarSystem->ForceSetVar("aud_frequency", "44100");
        aud_frequency->modified = false;
    }
    // The aud_restart command therefore does nothing unless the device or the frequency is marked
    // as modified.
    if (!deviceChanged && !frequencyChanged)
        return;

    // Every channel stops first, which clears the links of what plays on it: no source or
    // music may keep pointing at a channel about to be deleted, and a buffer still
    // attached to a source could not be deleted by the unload.
    for (CAudioChannel* channel : channels)
        channel->Stop(0.0f);
    if (g_ResourceManager)
        g_ResourceManager->UnloadSoundsAndMusic();
    // Comes after the unload, so the buffers are deleted while their context still exists.
    CloseChannels();
    CloseDevice();
    deviceNames.FreeAll();

    OutputPrintf(OUT_BOTH, "Initializing OpenAL audio device\n");
    const int frequency = std::atoi(aud_frequency->value);
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") == ALC_TRUE)
    {
        OutputPrintf(OUT_BOTH, "OpenAL enumeration extension found, listing audio devices...\n");
        const ALCchar* list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
        int listed = 0;
        // The names stand one after another, each ended by a NUL, with an empty name at the end;
        // the step skips a name and its NUL. A null list gives no rounds.
        for (const ALCchar* name = list; name && *name && listed < MAX_LISTED_DEVICES;
             name += std::strlen(name) + 1, ++listed)
        {
            deviceNames.AddNameTail(name);
            OutputPrintf(OUT_BOTH, "...%s\n", name);
        }
    }

    std::vector<ALCint> attributes;
    device = s_openOutput(al_device->value, frequency, attributes);
    if (!device)
    {
        OutputPrintf(OUT_BOTH, "AudioDevice: no audio device present.\n");
        return;
    }
    context = alcCreateContext(device, attributes.data());
    // A failure from here on closes again what was opened, so context and device are both null and
    // initialised stays false.
    if (!context || !alcMakeContextCurrent(context))
    {
        OutputPrintf(OUT_BOTH, "AudioDevice: no audio device present.\n");
        if (context)
            alcDestroyContext(context);
        context = nullptr;
        alcCloseDevice(device);
        device = nullptr;
        return;
    }
    initialised = true;
    const ALCchar* opened = alcGetString(device, ALC_DEVICE_SPECIFIER);
    // Stores the name of the device really opened, which differs from the setting when the default
    // was asked for.
    if (opened && strcasecmp(opened, al_device->value) != 0)
        g_VarSystem->SetVar("al_device", opened);
    OutputPrintf(OUT_BOTH, "...using %s audio device.\n", opened ? opened : "");

    OpenChannels();
    alListenerf(AL_GAIN, 1.0f);
    // OpenAL adds no falloff of its own; CAudioChannel::Update computes it, and otherwise distance
    // would count twice.
    alDistanceModel(AL_NONE);
    alGetError();
    // Buffers went away with the old device, so sounds and music are loaded again, now that the
    // new context is current.
    if (g_ResourceManager)
        g_ResourceManager->ReloadSoundsAndMusic();
}

// Returns the first free channel, or else the one with the lowest priority below both the request
// and 3. Channels of priority 3 or more are thus never taken over, and equals do not displace each
// other. With priorities 2, 1, 1 and a request of 2, the second is chosen: the first is not lower,
// and the third does not beat it. A channel taken over is still playing; its play method stops it.
CAudioChannel* CAudioDevice::AllocateChannel(int priority)
{
    if (!initialised || channels.size() < 2)
        return nullptr;
    CAudioChannel* candidate = nullptr;
    int best = 3;
    // Starts at 1, so main music on channel 0 cannot be displaced.
    for (size_t i = 1; i < channels.size(); ++i)
    {
        CAudioChannel* channel = channels[i];
        ALint state = channel->GetALState();
        // A channel whose sound has run out counts as free even before UpdateChannels has cleared
        // it.
        if (channel->IsIdle() || (state != AL_PLAYING && state != AL_PAUSED))
            return channel;
        if (channel->priority < priority && channel->priority < best)
        {
            candidate = channel;
            best = channel->priority;
        }
    }
    return candidate;
}

void CAudioDevice::UpdateChannels()
{
    for (CAudioChannel* channel : channels)
    {
        // Stop does nothing on an idle channel. For one whose sound has ended it clears the links
        // and reloads a music for its next play.
        if (channel->state == CAudioChannel::STATE_STOPPED)
            channel->Stop(0.0f);
        else if (!channel->Update(lastStep))
            channel->Stop(0.0f);
    }
}

// Handles each switch or volume once per change, guided by its modified flag.
void CAudioDevice::ApplyVariables()
{
    if (aud_musicon->modified)
    {
        aud_musicon->modified = false;
        // The loop leaves out channel 0, so main music plays on when music is switched off.
        if (aud_musicon->floatValue == 0.0f && initialised && musicOnAtStart)
            for (size_t i = 1; i < channels.size(); ++i)
                if (channels[i]->music)
                    channels[i]->Stop(0.0f);
    }
    if (aud_effectson->modified)
    {
        aud_effectson->modified = false;
        if (aud_effectson->floatValue == 0.0f && initialised && effectsOnAtStart)
            StopAllSources();
    }
    if (aud_musicvolume->modified)
    {
        // A setting of 1.7 becomes 1 and one of -0.2 becomes 0; the channels below then read the
        // corrected value.
        if (aud_musicvolume->floatValue > 1.0f)
            g_VarSystem->ForceSetVar("aud_musicvolume", "1");
        else if (aud_musicvolume->floatValue < 0.0f)
            g_VarSystem->ForceSetVar("aud_musicvolume", "0");
        // Cleared after the correction, so a mark set by ForceSetVar does not run this block again
        // next frame.
        aud_musicvolume->modified = false;
        for (size_t i = 1; i < channels.size(); ++i)
            if (channels[i]->music)
                channels[i]->SetVolume(aud_musicvolume->floatValue);
    }
    if (aud_soundvolume->modified)
    {
        if (aud_soundvolume->floatValue > 1.0f)
            g_VarSystem->ForceSetVar("aud_soundvolume", "1");
        else if (aud_soundvolume->floatValue < 0.0f)
            g_VarSystem->ForceSetVar("aud_soundvolume", "0");
        aud_soundvolume->modified = false;
        // Only channels playing a source are touched. The others get the current volume from
        // PlaySource when they are next used.
        for (size_t i = 1; i < channels.size(); ++i)
            if (channels[i]->source)
                channels[i]->SetVolume(aud_soundvolume->floatValue);
    }
}

void CAudioDevice::PrintInfo()
{
    // alGetString returns null on an error or without a current context, so each result is
    // replaced by an empty string before printing.
    const char* vendor = reinterpret_cast<const char*>(alGetString(AL_VENDOR));
    const char* renderer = reinterpret_cast<const char*>(alGetString(AL_RENDERER));
    const char* version = reinterpret_cast<const char*>(alGetString(AL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(alGetString(AL_EXTENSIONS));
    OutputPrintf(OUT_BOTH, "AL_VENDOR: %s\n", vendor ? vendor : "");
    OutputPrintf(OUT_BOTH, "AL_RENDERER: %s\n", renderer ? renderer : "");
    OutputPrintf(OUT_BOTH, "AL_VERSION: %s\n", version ? version : "");
    OutputPrintf(OUT_CONSOLE, "AL_EXTENSIONS:\n");
    // The list is separated by blanks here, by commas elsewhere: both split it.
    const char* p = extensions ? extensions : "";
    while (*p)
    {
        while (*p == ' ' || *p == ',')
            ++p;
        // The text "A B,C" gives three lines. The name is not ended by a NUL at its separator,
        // hence the printed length.
        size_t length = std::strcspn(p, " ,");
        if (length)
            OutputPrintf(OUT_CONSOLE, "%.*s\n", int(length), p);
        p += length;
    }
}

// ---- Audio sources

CAudioSource* CAudioDevice::CreateSource(const char* dir, const char* name)
{
    // The extension picks the kind: "wav" becomes a sound and "ogg" a music stream. Other names
    // give null, as does a failed load.
    if (!name || !g_ResourceManager)
        return nullptr;
    CSound* sound = nullptr;
    CMusic* music = nullptr;
    if (CFileManager::HasExtension(name, "wav"))
        sound = static_cast<CSound*>(g_ResourceManager->LoadSound(dir, name));
    else if (CFileManager::HasExtension(name, "ogg"))
    {
        // Each source streams its own copy: one decoder and one buffer queue feed one
        // OpenAL source only.
        g_ResourceManager->SetCacheMode(false, true);
        music = static_cast<CMusic*>(g_ResourceManager->LoadMusic(dir, name));
        if (!music)
            g_ResourceManager->SetCacheMode(true, true);
    }
    if (!sound && !music)
        return nullptr;
    CAudioSource* source = new (std::nothrow) CAudioSource;
    if (!source)
    {
        // No source exists to own the loaded resource, so it is given back here.
        g_ResourceManager->Release(sound ? static_cast<CResource*>(sound) : music);
        return nullptr;
    }
    source->sound = sound;
    source->music = music;
    // Raised for each source, so ids are not reused; FindSource searches by them.
    source->id = ++nextSourceId;
    sources.AddHead(source);
    return source;
}

void CAudioDevice::DestroySource(CAudioSource* source)
{
    if (!source)
        return;
    // A source may play on several channels at once; none may keep it once it is gone.
    for (CAudioChannel* channel : channels)
        if (channel->source == source)
            channel->Stop(0.0f);
    // Past this point nothing plays the source, so its resources can be released: no OpenAL source
    // holds their buffers.
    source->channel = nullptr;
    if (g_ResourceManager)
    {
        g_ResourceManager->Release(source->sound);
        g_ResourceManager->Release(source->music);
    }
    source->sound = nullptr;
    source->music = nullptr;
    // Unlinked before the delete, or the list would keep a dangling node.
    source->Remove();
    delete source;
}

CAudioSource* CAudioDevice::FindSource(int id) const
{
    for (CNode* node = sources.GetHead(); node; node = node->GetNext())
        if (static_cast<CAudioSource*>(node)->id == id)
            return static_cast<CAudioSource*>(node);
    return nullptr;
}

bool CAudioDevice::PlaySource(CAudioSource* source, int priority, float fade)
{
    // Without a device this reports success, so a silent machine looks to the caller like a sound
    // that played. PlayMusic returns false in that case.
    if (!initialised)
        return true;
    if (!source)
        return false;
    CAudioChannel* channel = AllocateChannel(priority);
    if (!channel)
    {
        OutputPrintf(OUT_BOTH, "No free audio channel to play audio source\n");
        return false;
    }
    // Set before playing, so the very first level sent to OpenAL includes the sound volume.
    channel->SetVolume(aud_soundvolume->floatValue);
    if (!channel->PlaySource(source, priority, fade))
    {
        OutputPrintf(OUT_BOTH, "Failed to play audio source\n");
        return false;
    }
    return true;
}

// The link from the source is cleared at once, even when a fade is still running. From then on the
// source counts as not playing, and pause or resume no longer reach it, while the channel keeps it
// until the fade ends. DestroySource searches the channels themselves and so still finds it.
void CAudioDevice::StopSource(CAudioSource* source, float fade)
{
    if (!initialised || !source || !source->channel)
        return;
    source->channel->Stop(fade);
    source->channel = nullptr;
}

void CAudioDevice::PauseSource(CAudioSource* source, float fade)
{
    if (initialised && source && source->channel)
        source->channel->Pause(fade);
}

void CAudioDevice::ResumeSource(CAudioSource* source, float fade)
{
    if (initialised && source && source->channel)
        source->channel->Resume(fade);
}

bool CAudioDevice::IsSourcePlaying(CAudioSource* source) const
{
    return initialised && source && source->channel && source->channel->GetALState() == AL_PLAYING;
}

bool CAudioDevice::IsSourcePaused(CAudioSource* source) const
{
    return initialised && source && source->channel && source->channel->GetALState() == AL_PAUSED;
}

// A source points to one channel only, so any others playing it are found through their own links.
// Channel 0 is left out because sources are never placed there.
void CAudioDevice::StopSourceOnAllChannels(CAudioSource* source)
{
    if (!initialised || !source)
        return;
    for (size_t i = 1; i < channels.size(); ++i)
        if (channels[i]->source == source)
            channels[i]->Stop(0.0f);
    source->channel = nullptr;
}

void CAudioDevice::StopAllSources()
{
    if (!initialised)
        return;
    // Paused sources are passed over and keep their channels.
    for (size_t i = 1; i < channels.size(); ++i)
        if (channels[i]->source && channels[i]->GetALState() == AL_PLAYING)
            channels[i]->Stop(0.0f);
}

void CAudioDevice::PauseAllSources()
{
    if (!initialised)
        return;
    for (size_t i = 1; i < channels.size(); ++i)
        if (channels[i]->source && channels[i]->GetALState() == AL_PLAYING)
            channels[i]->Pause(0.0f);
}

void CAudioDevice::ResumeAllSources()
{
    if (!initialised)
        return;
    // Chosen by OpenAL state alone, so a source paused by itself through PauseSource starts again
    // as well.
    for (size_t i = 1; i < channels.size(); ++i)
        if (channels[i]->source && channels[i]->GetALState() == AL_PAUSED)
            channels[i]->Resume(0.0f);
}

// ---- Music played directly

CMusic* CAudioDevice::LoadMusic(const char* dir, const char* name)
{
    if (!g_ResourceManager)
        return nullptr;
    CMusic* music = static_cast<CMusic*>(g_ResourceManager->LoadMusic(dir, name));
    // The id is given at each load; should the manager hand back a music loaded before, the new id
    // replaces the old one.
    if (music)
        music->id = ++nextMusicId;
    return music;
}

CMusic* CAudioDevice::FindMusic(int id) const
{
    return g_ResourceManager ? static_cast<CMusic*>(g_ResourceManager->FindMusicById(id)) : nullptr;
}

void CAudioDevice::DestroyMusic(CMusic* music)
{
    if (!music)
        return;
    // Stopped before the release, so no channel keeps a pointer to it. One match is enough: a
    // music plays on one channel at a time, as CAudioChannel::PlayMusic stops it elsewhere first.
    for (CAudioChannel* channel : channels)
        if (channel->music == music)
        {
            channel->Stop(0.0f);
            break;
        }
    if (g_ResourceManager)
        g_ResourceManager->Release(music);
}

bool CAudioDevice::PlayMusic(CMusic* music, bool looping, bool main, int priority, float fade)
{
    if (!music || !initialised)
        return false;
    CAudioChannel* channel = nullptr;
    // Main music takes channel 0 whatever plays there, and neither aud_musicon nor aud_musicvolume
    // is consulted. Other music needs the switch on and competes for a channel by priority.
    if (main)
    {
        if (channels.empty())
            return false;
        channel = channels[0];
    }
    else
    {
        if (aud_musicon->floatValue == 0.0f)
            return false;
        channel = AllocateChannel(priority);
        if (!channel)
        {
            OutputPrintf(OUT_BOTH, "No free audio channel to play music\n");
            return false;
        }
        channel->SetVolume(aud_musicvolume->floatValue);
    }
    return channel->PlayMusic(music, looping, priority, fade);
}

// Finds music played directly; a stream belonging to an audio source hangs on channel->source and
// is not found. The music must not be null, since an idle channel would match it, and the callers
// check that first.
static CAudioChannel* ChannelOf(const std::vector<CAudioChannel*>& channels, const CMusic* music)
{
    for (CAudioChannel* channel : channels)
        if (channel->music == music)
            return channel;
    return nullptr;
}

// During a fade the channel keeps its link, so IsMusicPlaying stays true until the fade has ended.
void CAudioDevice::StopMusic(CMusic* music, float fade)
{
    if (!initialised || !music)
        return;
    if (CAudioChannel* channel = ChannelOf(channels, music))
        channel->Stop(fade);
}

void CAudioDevice::PauseMusic(CMusic* music, float fade)
{
    if (!initialised || !music)
        return;
    if (CAudioChannel* channel = ChannelOf(channels, music))
        channel->Pause(fade);
}

void CAudioDevice::ResumeMusic(CMusic* music, float fade)
{
    if (!initialised || !music)
        return;
    if (CAudioChannel* channel = ChannelOf(channels, music))
        channel->Resume(fade);
}

bool CAudioDevice::IsMusicPlaying(CMusic* music) const
{
    if (!initialised || !music)
        return false;
    CAudioChannel* channel = ChannelOf(channels, music);
    return channel && channel->GetALState() == AL_PLAYING;
}

bool CAudioDevice::IsMusicPaused(CMusic* music) const
{
    if (!initialised || !music)
        return false;
    CAudioChannel* channel = ChannelOf(channels, music);
    return channel && channel->GetALState() == AL_PAUSED;
}

void CAudioDevice::ApplyMusicVolume(CMusic* music)
{
    if (!initialised || !music)
        return;
    if (CAudioChannel* channel = ChannelOf(channels, music))
    {
        // No attenuation is multiplied in, as directly played music has no place in the world.
        // During a fade the next Update sets the level again, based on the new volume.
        channel->gain = music->GetVolume();
        alSourcef(channel->alSource, AL_GAIN, channel->gain * channel->channelVolume);
    }
}

void CAudioDevice::StopAllMusic()
{
    if (!initialised)
        return;
    // Includes channel 0, so main music stops here too, unlike when music is switched off by its
    // variable.
    for (CAudioChannel* channel : channels)
        if (channel->music)
            channel->Stop(0.0f);
}

void CAudioDevice::PauseAllMusic()
{
    if (!initialised)
        return;
    for (CAudioChannel* channel : channels)
        if (channel->music)
            channel->Pause(0.0f);
}

void CAudioDevice::ResumeAllMusic()
{
    if (!initialised)
        return;
    // Resume acts only on paused playback, so music already playing is left as it is.
    for (CAudioChannel* channel : channels)
        if (channel->music)
            channel->Resume(0.0f);
}

// ---- Listener

void CAudioDevice::SetListenerPosition(const vector3& v)
{
    // Kept even without an open device, because the channels work out their distance attenuation
    // from it. The call below reads three floats from x on, so y and z must follow it directly.
    listenerPosition = v;
    if (initialised)
        alListenerfv(AL_POSITION, &v.x);
}

void CAudioDevice::SetListenerDirection(const vector3& d)
{
    // OpenAL takes the forward vector followed by the up vector. Up is fixed to the y axis, and
    // the direction should not be parallel to it.
    const float orientation[6] = {d.x, d.y, d.z, 0.0f, 1.0f, 0.0f};
    if (initialised)
        alListenerfv(AL_ORIENTATION, orientation);
}

void CAudioDevice::SetListenerVelocity(const vector3& v)
{
    // Not stored, so a velocity given while no device is open is lost.
    if (initialised)
        alListenerfv(AL_VELOCITY, &v.x);
}
