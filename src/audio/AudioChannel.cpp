/*
 * Plays one sound or one music stream at a time on a single OpenAL source. PlaySource and
 * PlayMusic stop what was there, set the source up and link both sides; Update, called once a
 * frame, then moves the fade, the distance attenuation and the stream along, and tells its caller
 * when playback has ended. The level sent to OpenAL is a product: channelVolume, gain, which
 * carries the fade, and for audio sources the attenuation. Stop with no fade is the step that
 * detaches buffers and clears the links, so other endings lead to it.
 */
#include "audio/AudioChannel.h"

#include "audio/AudioDevice.h"
#include "audio/AudioSource.h"
#include "audio/Music.h"
#include "common/Messages.h"

// Reference distance given to every source. OpenAL's distance model is off (the engine
// attenuates by itself), so it is only kept for the record.
static constexpr float REFERENCE_DISTANCE = 80.0f;

// Frees the OpenAL source, so a channel must be deleted while the context it was made in is still
// current.
CAudioChannel::~CAudioChannel()
{
    DeleteSource();
}

bool CAudioChannel::Init()
{
    // Drops an older error, so that the check below judges alGenSources alone.
    alGetError();
    alGenSources(1, &alSource);
    if (alGetError() != AL_NO_ERROR)
    {
        alSource = AL_NO_NAME;
        return false;
    }
    source = nullptr;
    music = nullptr;
    channelVolume = 1.0f;
    return true;
}

void CAudioChannel::DeleteSource()
{
    if (alSource == AL_NO_NAME)
        return;
    alSourceStop(alSource);
    // Detaching releases the buffers, which OpenAL refuses to delete while a source holds them.
    alSourcei(alSource, AL_BUFFER, 0);
    alDeleteSources(1, &alSource);
    alGetError();
    alSource = AL_NO_NAME;
}

ALint CAudioChannel::GetALState() const
{
    if (alSource == AL_NO_NAME)
        return AL_STOPPED;
    ALint value = AL_STOPPED;
    alGetSourcei(alSource, AL_SOURCE_STATE, &value);
    return value;
}

bool CAudioChannel::IsPlaying() const
{
    return !IsIdle() && GetALState() == AL_PLAYING;
}

bool CAudioChannel::IsPaused() const
{
    return !IsIdle() && GetALState() == AL_PAUSED;
}

// Sets up the fade of a fresh start, so it counts from time 0, to which both play methods reset
// the clock. The gain begins close to silence; otherwise the sound would be heard at full level
// until the first Update.
void CAudioChannel::StartFade(float fade)
{
    if (fade > 0.0f)
    {
        fadeMode = FADE_IN;
        fadeStart = 0.0f;
        fadeLength = fade;
        gain = 0.001f;
    }
    else
        fadeMode = FADE_NONE;
}

bool CAudioChannel::PlaySource(CAudioSource* src, int prio, float fade)
{
    if (!src || alSource == AL_NO_NAME)
        return false;
    // One music stream can feed one OpenAL source only: a music-carrying source that
    // still plays elsewhere is stopped there first.
    if (src->music && src->channel && src->channel != this)
        src->channel->Stop(0.0f);
    // Checked before Stop, so a source with nothing to play leaves the current sound running. The
    // value is used for a sound only: Stop may reload a music, so its buffers are fetched again
    // when they are queued.
    ALuint buffer =
        src->sound ? src->sound->GetBuffer() : (src->music ? src->music->GetBuffer() : AL_NO_NAME);
    if (buffer == AL_NO_NAME)
        return false;

    // Must come before the fields are filled, as it clears source, music and the fade of what
    // played before.
    Stop(0.0f);
    looping = src->looping;
    gain = src->volume;
    attenuation = src->attenuation;
    priority = prio;
    source = src;
    StartFade(fade);

    alGetError();
    alSourcefv(alSource, AL_POSITION, &src->position.x);
    alSourcef(alSource, AL_PITCH, src->pitch);
    alSourcef(alSource, AL_MIN_GAIN, 0.0f);
    alSourcef(alSource, AL_MAX_GAIN, 1.0f);
    // With channelVolume 0.5, gain 0.8 and attenuation 0.5 the source plays at 0.2.
    alSourcef(alSource, AL_GAIN, channelVolume * gain * attenuation);
    alSourcei(alSource, AL_SOURCE_RELATIVE, src->relative ? AL_TRUE : AL_FALSE);
    alSourcef(alSource, AL_REFERENCE_DISTANCE, REFERENCE_DISTANCE);
    alSourcef(alSource, AL_MAX_DISTANCE, src->radius);
    if (src->sound)
    {
        alSourcei(alSource, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
        alSourcei(alSource, AL_BUFFER, ALint(buffer));
    }
    else
    {
        // A looping OpenAL source never reports its queued buffers as processed, so the stream
        // could not be refilled.
        alSourcei(alSource, AL_LOOPING, AL_FALSE);
        alSourceQueueBuffers(alSource, CMusic::BUFFER_COUNT, src->music->GetBuffers());
    }
    // Errors of the property calls are dropped here; only a failing alSourcePlay counts as a
    // failure to play.
    alGetError();
    alSourcePlay(alSource);
    if (alGetError() != AL_NO_ERROR)
    {
        alSourcei(alSource, AL_BUFFER, 0);
        alGetError();
        source = nullptr;
        return false;
    }
    // The source is linked to this channel only after OpenAL has accepted the play.
    src->SetChannel(this);
    time = 0.0f;
    state = STATE_PLAYING;
    return true;
}

bool CAudioChannel::PlayMusic(CMusic* m, bool loop, int prio, float fade)
{
    if (!m || alSource == AL_NO_NAME)
        return false;
    if (m->channel && m->channel != this)
        m->channel->Stop(0.0f);
    // Stopped before the buffer test: if this same music already plays here, Stop unloads and
    // reloads it, and the test must see the result.
    Stop(0.0f);
    if (m->GetBuffer() == AL_NO_NAME)
        return false;
    looping = loop;
    music = m;
    gain = m->GetVolume();
    priority = prio;
    StartFade(fade);
    m->Rewind();

    static const float ORIGIN[3] = {0.0f, 0.0f, 0.0f};
    alGetError();
    alSourcef(alSource, AL_PITCH, 1.0f);
    alSourcef(alSource, AL_MIN_GAIN, 0.0f);
    alSourcef(alSource, AL_MAX_GAIN, 1.0f);
    alSourcef(alSource, AL_GAIN, channelVolume * gain);
    // Relative to the listener and placed at the origin, the music stays centred wherever the
    // listener goes.
    alSourcei(alSource, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcefv(alSource, AL_POSITION, ORIGIN);
    alSourcei(alSource, AL_LOOPING, AL_FALSE);
    alSourceQueueBuffers(alSource, CMusic::BUFFER_COUNT, m->GetBuffers());
    alGetError();
    alSourcePlay(alSource);
    if (alGetError() != AL_NO_ERROR)
    {
        alSourcei(alSource, AL_BUFFER, 0);
        alGetError();
        music = nullptr;
        return false;
    }
    state = STATE_PLAYING;
    time = 0.0f;
    m->channel = this;
    return true;
}

// With a fade this only starts the fade-out: the links stay and Update calls Stop(0) at its end.
// Without one, playback ends at once. An idle channel is left alone.
void CAudioChannel::Stop(float fade)
{
    if (IsIdle())
        return;
    // A repeated request does not restart a fade-out already leading to a stop. One leading to a
    // pause is turned into a stop instead.
    if (fade > 0.0f && fadeMode == FADE_OUT && !pauseAfterFade)
        return;
    pauseAfterFade = 0;
    if (fade > 0.0f)
    {
        fadeMode = FADE_OUT;
        fadeStart = time;
        fadeLength = fade;
        return;
    }
    // Stop and detach come before the unload below, because buffers still attached to the source
    // could not be deleted.
    alSourceStop(alSource);
    alSourcei(alSource, AL_BUFFER, 0);
    alGetError();
    // Reloading a music resource rewinds it and refills its buffers for the next play.
    if (music)
    {
        music->Unload();
        music->Load();
        music->channel = nullptr;
    }
    if (source)
    {
        if (source->music)
        {
            source->music->Unload();
            source->music->Load();
            source->music->channel = nullptr;
        }
        source->channel = nullptr;
    }
    state = STATE_STOPPED;
    fadeMode = FADE_NONE;
    source = nullptr;
    music = nullptr;
}

void CAudioChannel::Pause(float fade)
{
    if (IsIdle())
        return;
    // Tells Update to end the fade-out in a pause rather than a stop.
    pauseAfterFade = 1;
    ALint alState = GetALState();
    if (fade > 0.0f && alState != AL_PAUSED)
    {
        fadeMode = FADE_OUT;
        fadeStart = time;
        fadeLength = fade;
        return;
    }
    if (alState != AL_PAUSED)
        alSourcePause(alSource);
    state = STATE_PAUSED;
}

void CAudioChannel::Resume(float fade)
{
    if (IsIdle())
        return;
    if (fade > 0.0f && GetALState() == AL_PAUSED)
    {
        fadeMode = FADE_IN;
        // Update advances time during a pause too, so the fade counts from now and not from where
        // the pause began.
        fadeStart = time;
        fadeLength = fade;
        gain = 0.0f;
        // Silenced before playing again, or the old level would be heard until the next Update.
        alSourcef(alSource, AL_GAIN, 0.0f);
    }
    if (GetALState() == AL_PAUSED)
    {
        alSourcePlay(alSource);
        state = STATE_PLAYING;
    }
}

void CAudioChannel::SetVolume(float x)
{
    // Kept on an idle channel as well; the next play multiplies it in.
    channelVolume = x;
    if (IsIdle())
        return;
    ALint alState = GetALState();
    if (alState != AL_PLAYING && alState != AL_PAUSED)
        return;
    if (source)
    {
        gain = source->volume;
        alSourcef(alSource, AL_GAIN, gain * channelVolume * attenuation);
    }
    else
        alSourcef(alSource, AL_GAIN, gain * channelVolume);
}

bool CAudioChannel::Update(float step)
{
    time += step;
    if (!IsIdle())
    {
        float base = music ? music->GetVolume() : source->volume;
        if (fadeMode == FADE_IN)
        {
            if (time > fadeStart + fadeLength)
            {
                fadeMode = FADE_NONE;
                gain = base;
                alSourcef(alSource, AL_GAIN, base * channelVolume);
            }
            else
            {
                // With base 0.8, a length of 2 and 0.5 elapsed, the gain is 0.8 * 0.5 / 2 = 0.2.
                gain = base * (time - fadeStart) / fadeLength;
                alSourcef(alSource, AL_GAIN, channelVolume * gain);
            }
        }
        else if (fadeMode == FADE_OUT)
        {
            if (time > fadeStart + fadeLength)
            {
                fadeMode = FADE_NONE;
                if (pauseAfterFade)
                {
                    // Paused at full level, so a resume without a fade is heard again.
                    gain = base;
                    Pause(0.0f);
                }
                else
                    Stop(0.0f);
            }
            else
            {
                // With base 0.8, a length of 2 and 0.5 elapsed, the gain is 0.8 * 1.5 / 2 = 0.6.
                gain = base * (fadeLength - (time - fadeStart)) / fadeLength;
                alSourcef(alSource, AL_GAIN, gain * channelVolume);
            }
        }
    }

    // A fade that ended in Stop has cleared both links: neither branch runs, and the state query
    // at the end returns false.
    if (source)
    {
        source->UpdateStream(alSource);
        if (!source->relative)
        {
            const vector3& listener = g_AudioDevice->GetListenerPosition();
            float d = (listener - source->position).len();
            vector3 position = source->position;
            // Leaves position as it is when the source follows no object.
            g_AudioDevice->FollowWorldObject(source->worldObject, &position);
            float a = AudioAttenuation(d, source->radius, source->noAttRadius, 0.01f);
            source->attenuation = a;
            source->position = position;
            attenuation = a;
            // Replaces the level the fade has just set, which for a positioned source lacks the
            // attenuation.
            alSourcef(alSource, AL_GAIN, a * gain * channelVolume);
            alSourcefv(alSource, AL_POSITION, &position.x);
        }
    }
    else if (music)
    {
        if (!music->Update(alSource, looping))
        {
            OutputPrintf(OUT_BOTH, "Failed to update playing music\n");
            return false;
        }
    }
    alGetError();
    ALint alState = GetALState();
    return alState == AL_PLAYING || alState == AL_PAUSED;
}

void CAudioChannel::ApplyPitch(float x)
{
    alSourcef(alSource, AL_PITCH, x);
}

void CAudioChannel::ApplyVolume(float x)
{
    // Stored so that later updates scale this level by the attenuation.
    gain = x;
    alSourcef(alSource, AL_GAIN, x * channelVolume * attenuation);
}

void CAudioChannel::ApplyRadius(float radius)
{
    // With the distance model off, neither value changes the loudness; the falloff heard comes
    // from Update.
    alSourcef(alSource, AL_MAX_DISTANCE, radius);
    alSourcef(alSource, AL_REFERENCE_DISTANCE, radius * 0.5f);
}

void CAudioChannel::ApplyPosition(const float* v)
{
    alSourcefv(alSource, AL_POSITION, v);
}

void CAudioChannel::ApplyLooping(bool on)
{
    looping = on;
    // A music stream loops by rewinding; its OpenAL source must never loop the queue.
    if (!source || !source->music)
        alSourcei(alSource, AL_LOOPING, on ? AL_TRUE : AL_FALSE);
}

void CAudioChannel::ApplyRelative(bool on)
{
    alSourcei(alSource, AL_SOURCE_RELATIVE, on ? AL_TRUE : AL_FALSE);
}

void CAudioChannel::ApplyAttenuation(float x)
{
    // Holds for a source relative to the listener; for a positioned one the next Update computes
    // it anew.
    attenuation = x;
    alSourcef(alSource, AL_GAIN, x * gain * channelVolume);
}
