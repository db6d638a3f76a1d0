// CAudioSource: a playable sound (a sound effect or a music resource) with a position,
// a radius and a volume, addressed by scripts through its integer id. The audio device
// creates and destroys sources and keeps them in its list; a source holds one resource
// reference to what it carries, and while it plays it is linked to its channel.
#pragma once

#include "common/List.h"
#include "shared/mathlib.h"

class CAudioChannel;
class CMusic;
class CSound;
class CWorldObject;

class CAudioSource : public CNode
{
public:
    void SetPitch(float x);
    void SetVolume(float x);
    void SetRadius(float x);
    void SetNoAttRadius(float x);
    void SetPosition(const vector3& v);
    void SetLooping(bool on);
    void SetRelative(bool on);
    void SetAttenuation(float x);
    void SetChannel(CAudioChannel* c);
    // The stream step of a music-carrying source on the OpenAL source playing it.
    bool UpdateStream(unsigned alSource);

    float pitch = 1.0f;
    float volume = 1.0f;
    float radius = 500.0f;
    float noAttRadius = 80.0f;
    vector3 position{0.0f, 0.0f, 0.0f};
    bool looping = false;
    bool relative = false;
    int id = 0;
    float attenuation = 1.0f;
    CSound* sound = nullptr;
    CMusic* music = nullptr;
    CAudioChannel* channel = nullptr;
    // Set by world audio objects: the frame update then follows the object's position.
    CWorldObject* worldObject = nullptr;
    // Set on the sources that scripts load by file name: a script may destroy only these,
    // since every other source has a holder that keeps pointing at it.
    bool scriptOwned = false;
};

// The engine's linear distance attenuation: 1 within the no-attenuation radius, falling
// to 0 at the radius; `beyond` is the value at and past the radius.
float AudioAttenuation(float distance, float radius, float noAttRadius, float beyond);
