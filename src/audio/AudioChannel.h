// CAudioChannel: one OpenAL source of the audio device, with what plays on it (an audio
// source or a music resource played directly), its priority, its volume level and a
// fade. The device creates and deletes channels and hands them out by priority; a
// channel borrows what it plays and links it back (source->channel, music->channel)
// until it stops, and every stop clears both links.
#pragma once

#include <AL/al.h>

class CAudioSource;
class CMusic;

class CAudioChannel
{
public:
    enum State
    {
        STATE_STOPPED = 0,
        STATE_PLAYING = 1,
        STATE_PAUSED = 2,
    };
    enum Fade
    {
        FADE_NONE = 0,
        FADE_IN = 1,
        FADE_OUT = 2,
    };

    CAudioChannel() = default;
    CAudioChannel(const CAudioChannel&) = delete;
    CAudioChannel& operator=(const CAudioChannel&) = delete;
    virtual ~CAudioChannel();

    bool Init();
    void DeleteSource();
    bool PlaySource(CAudioSource* src, int prio, float fade);
    bool PlayMusic(CMusic* m, bool loop, int prio, float fade);
    void Stop(float fade);
    void Pause(float fade);
    void Resume(float fade);
    void SetVolume(float x);
    bool IsPlaying() const;
    bool IsPaused() const;
    bool IsIdle() const { return !source && !music; }
    // The OpenAL state of the source (AL_INITIAL, AL_PLAYING, AL_PAUSED or AL_STOPPED).
    ALint GetALState() const;
    // Advances the time, the fade, the distance attenuation and the music stream; false
    // when what plays has ended.
    bool Update(float step);

    // The apply steps of the audio source's setters while the source plays here.
    void ApplyPitch(float x);
    void ApplyVolume(float x);
    void ApplyRadius(float radius);
    void ApplyPosition(const float* v);
    void ApplyLooping(bool on);
    void ApplyRelative(bool on);
    void ApplyAttenuation(float x);

    ALuint alSource = 0xFFFFFFFFu;
    bool looping = false;
    float channelVolume = 1.0f;
    float gain = 0.0f;
    float attenuation = 1.0f;
    int state = STATE_STOPPED;
    int priority = 1;
    float time = 0.0f;
    CAudioSource* source = nullptr;
    CMusic* music = nullptr;
    int fadeMode = FADE_NONE;
    int pauseAfterFade = 0;
    float fadeLength = 0.0f;
    float fadeStart = 0.0f;

private:
    void StartFade(float fade);
};
