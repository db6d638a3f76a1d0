// CAudioDevice: the one OpenAL device and context of the program.
// Created by the engine for the game and editor kinds after the render device and
// published as g_AudioDevice; destroyed in reverse order. Owns the channels (channel 0
// plays main music only and is never handed out by priority) and the audio sources;
// sounds and music are resources (CResourceManager) that a channel borrows while it
// plays. OpenAL's own distance model is off: the engine attenuates linearly by itself and
// multiplies that into each source's gain. Without a device every playback operation is
// a no-op that reports failure, while sources and music still exist as resources.
// Main thread only; streaming happens in Tick.
#pragma once

#include "audio/AudioCapture.h"
#include "common/List.h"
#include "common/Subsystem.h"
#include "shared/mathlib.h"

#include <AL/alc.h>

#include <vector>

class CAudioChannel;
class CAudioSource;
class CMusic;
class CWorldObject;
struct CVar;

// Opens the output device (empty name: the default one) and gives the attributes of its
// context; a test may open a loopback device in its place.
using AudioOutputOpener = ALCdevice* (*)(const char* name, int frequency,
                                         std::vector<ALCint>& contextAttributes);
// The world's position of a world object, installed by the world above this library.
using AudioWorldPosition = bool (*)(CWorldObject* object, vector3* position);

class CAudioDevice : public CSubsystem
{
public:
    // Output device names taken from the enumeration.
    static constexpr int MAX_LISTED_DEVICES = 12;
    static constexpr int MIN_CHANNELS = 8;

    CAudioDevice();
    ~CAudioDevice() override;

    bool OnVarChanged(CVar* var, const char* newValue) override;
    void ExecCommand(int id, Params* params) override;
    void RegisterCommands() override;
    void UnregisterCommands() override;
    bool Init() override;
    void Shutdown() override;
    void Tick(float step) override;

    bool IsInitialised() const { return initialised; }
    bool HasOpenDevice() const { return initialised; }
    bool IsMusicOn() const;

    // Audio sources.
    CAudioSource* CreateSource(const char* dir, const char* name);
    void DestroySource(CAudioSource* source);
    CAudioSource* FindSource(int id) const;
    bool PlaySource(CAudioSource* source, int priority, float fade);
    void StopSource(CAudioSource* source, float fade);
    void PauseSource(CAudioSource* source, float fade);
    void ResumeSource(CAudioSource* source, float fade);
    bool IsSourcePlaying(CAudioSource* source) const;
    bool IsSourcePaused(CAudioSource* source) const;
    void StopSourceOnAllChannels(CAudioSource* source);
    void StopAllSources();
    void PauseAllSources();
    void ResumeAllSources();

    // Music played directly.
    CMusic* LoadMusic(const char* dir, const char* name);
    CMusic* FindMusic(int id) const;
    void DestroyMusic(CMusic* music);
    bool PlayMusic(CMusic* music, bool looping, bool main, int priority, float fade);
    void StopMusic(CMusic* music, float fade);
    void PauseMusic(CMusic* music, float fade);
    void ResumeMusic(CMusic* music, float fade);
    bool IsMusicPlaying(CMusic* music) const;
    bool IsMusicPaused(CMusic* music) const;
    void ApplyMusicVolume(CMusic* music);
    void StopAllMusic();
    void PauseAllMusic();
    void ResumeAllMusic();

    // The listener.
    void SetListenerPosition(const vector3& v);
    void SetListenerDirection(const vector3& d);
    void SetListenerVelocity(const vector3& v);
    const vector3& GetListenerPosition() const { return listenerPosition; }

    CAudioChannel* AllocateChannel(int priority);
    void Restart();
    void ApplyVariables();
    void UpdateChannels();
    void PrintInfo();

    int GetChannelCount() const { return int(channels.size()); }
    CAudioChannel* GetChannel(int i) const
    {
        return i >= 0 && i < GetChannelCount() ? channels[size_t(i)] : nullptr;
    }
    const CStrList& GetDeviceNames() const { return deviceNames; }
    ALCdevice* GetALDevice() const { return device; }

    // Capture into a WAV file for the AVI recorder (AudioCapture.cpp).
    bool StartCapture(const char* fileName);
    void StopCapture();
    bool IsCapturing() const { return captureDevice != nullptr; }

    // The frame update's position of a source that follows a world object.
    void FollowWorldObject(CWorldObject* object, vector3* position) const;
    static void SetWorldPositionSource(AudioWorldPosition source);
    static void SetOutputOpener(AudioOutputOpener opener);
    // Null restores OpenAL's own capture calls.
    static void SetCaptureBackend(const AudioCaptureBackend* backend);

private:
    void CloseChannels();
    void CloseDevice();
    bool OpenChannels();
    void CaptureStep();
    void CloseCapture();

    bool initialised = false;
    bool musicOnAtStart = true;
    bool effectsOnAtStart = true;
    int channelCount = 0;
    vector3 listenerPosition{0.0f, 0.0f, 0.0f};
    std::vector<CAudioChannel*> channels;
    CList sources;
    CStrList deviceNames;
    ALCdevice* device = nullptr;
    ALCdevice* captureDevice = nullptr;
    ALCcontext* context = nullptr;
    CAudioCaptureFile captureFile;

    CVar* al_device = nullptr;
    CVar* aud_channels = nullptr;
    CVar* aud_frequency = nullptr;
    CVar* aud_musicon = nullptr;
    CVar* aud_effectson = nullptr;
    CVar* aud_musicvolume = nullptr;
    CVar* aud_soundvolume = nullptr;
    CVar* aud_dopplerfactor = nullptr;

    int nextSourceId = 0;
    int nextMusicId = 0;
};

extern CAudioDevice* g_AudioDevice;
