/*
 * Holds the playback parameters of a sound and forwards changes to the channel playing it. The
 * setters store the value, clamped where a range applies, before they test for a channel, so a
 * source without one still keeps what was set. SetChannel makes or, with null, breaks that link.
 */
#include "audio/AudioSource.h"

#include "audio/AudioChannel.h"
#include "audio/AudioDevice.h"
#include "audio/Music.h"

float AudioAttenuation(float distance, float radius, float noAttRadius, float beyond)
{
    if (radius <= distance)
        return beyond;
    // The first test leaves only distances below the radius, so the divisor is positive here:
    // radius 500, inner radius 80 and distance 290 give 210 / 420 = 0.5.
    if (distance > noAttRadius)
        return (radius - distance) / (radius - noAttRadius);
    return 1.0f;
}

void CAudioSource::SetPitch(float x)
{
    pitch = x < 0.001f ? 0.001f : x;
    if (channel)
        channel->ApplyPitch(pitch);
}

void CAudioSource::SetVolume(float x)
{
    volume = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    if (channel)
        channel->ApplyVolume(volume);
}

void CAudioSource::SetRadius(float x)
{
    radius = x < 0.0f ? 0.0f : x;
    if (channel)
        channel->ApplyRadius(radius);
}

void CAudioSource::SetNoAttRadius(float x)
{
    noAttRadius = x < 0.0f ? 0.0f : (x > radius ? radius : x);
    if (channel)
        channel->ApplyRadius(radius);
}

void CAudioSource::SetPosition(const vector3& v)
{
    position = v;
    // A relative source only stores its position; distance to the listener must not change its
    // gain.
    if (!channel || relative)
        return;
    float d = (g_AudioDevice->GetListenerPosition() - position).len();
    SetAttenuation(AudioAttenuation(d, radius, noAttRadius, 0.0f));
    channel->ApplyPosition(&position.x);
}

void CAudioSource::SetLooping(bool on)
{
    looping = on;
    if (channel)
        channel->ApplyLooping(on);
}

void CAudioSource::SetRelative(bool on)
{
    relative = on;
    if (channel)
        channel->ApplyRelative(on);
}

void CAudioSource::SetAttenuation(float x)
{
    attenuation = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    if (channel)
        channel->ApplyAttenuation(attenuation);
}

void CAudioSource::SetChannel(CAudioChannel* c)
{
    channel = c;
    if (music)
        music->channel = c;
}

bool CAudioSource::UpdateStream(unsigned alSource)
{
    // Without music there is nothing to stream, which counts as success.
    if (music)
        return music->Update(alSource, looping);
    return true;
}
