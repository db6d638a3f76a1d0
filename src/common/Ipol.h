// CIpol: the key-framed curve with which the engine animates values over time (light
// ranges and colours, transform controllers and paths, texture matrices, transparency,
// animated-texture frames, fades, and any value a script animates). A curve holds keys of
// up to four values, one interpolation type and one repeat type for all of them, a time
// scale and a time offset; Evaluate leaves its result in `value`.
//
// It sits in common rather than with the world code because the renderer below the world
// animates with it too. The curve owns its key array; owners embed curves or hold them
// by pointer and store them inside their own records with Save and Load. The fields are
// public: render effects write the times and values of keys 0 and 1 directly.
// Main thread only.
#pragma once

#include "common/BoundObjects.h"

#include <cstdint>

class CIpol;
class CStoreBuffer;

// Called by every curve's destructor while set: a holder that keeps a curve it does not
// own (the render device's ambient colour curve) forgets it there, so a curve a script
// deletes is never used afterwards. Null removes it.
using CurveGoneHook = void (*)(const CIpol* curve);
void SetCurveGoneHook(CurveGoneHook hook);
extern CurveGoneHook g_CurveGoneHook;

// Interpolation types, as scripts see them.
enum
{
    IPOL_STEP = 0,
    IPOL_LINEAR = 1,
    IPOL_QUATERNION = 2,
    IPOL_CUBIC = 3,
    IPOL_SPLINE = 4,
};

// Repeat types.
enum
{
    REPTYPE_ONESHOT = 0,
    REPTYPE_LOOP = 1,
    REPTYPE_PINGPONG = 2,
};

struct IpolKey
{
    static constexpr int MAX_VALUES = 4;

    float time = 0.0f;
    int32_t components = 0;
    // Values beyond the component count are 0.
    float value[MAX_VALUES] = {};
};

class CIpol
{
public:
    static constexpr int MAX_COMPONENTS = IpolKey::MAX_VALUES;
    // The first growth of an empty key array; later growths double it.
    static constexpr int FIRST_CAPACITY = 8;
    // The most keys a curve holds (24 MB of keys): more is refused, so that no script or
    // file makes the program allocate without bound.
    static constexpr int MAX_KEYS = 1 << 20;
    // How far below the last key time a clamped evaluation lands, so that the last
    // segment is the one found.
    static constexpr float END_EPSILON = 0.0001f;

    CIpol() = default;
    CIpol(const CIpol&) = delete;
    CIpol& operator=(const CIpol&) = delete;
    ~CIpol()
    {
        if (g_CurveGoneHook)
            g_CurveGoneHook(this);
        ForgetBoundObject(this, sizeof(CIpol));
        delete[] keys;
    }

    // No keys; interpolation and repeat type 1, time scale 1, wrapped time and value 0.
    // The component count, time offset and reverse flag stay.
    void Clear();

    // A new zeroed key at the end, for the caller to fill; null when memory runs out or
    // the curve holds MAX_KEYS.
    IpolKey* AppendKey();
    // Each sets the curve's component count (also when appending fails) and appends a key
    // with that many values.
    IpolKey* AddKey1f(float time, float a);
    IpolKey* AddKey2f(float time, float a, float b);
    IpolKey* AddKey3f(float time, float a, float b, float c);
    IpolKey* AddKey4f(float time, float a, float b, float c, float d);
    // Overwrite an existing key (time, its component count, values, rest 0); the curve's
    // component count stays. An index outside the keys is ignored (false).
    bool SetKey1f(int index, float time, float a);
    bool SetKey2f(int index, float time, float a, float b);
    bool SetKey3f(int index, float time, float a, float b, float c);
    bool SetKey4f(int index, float time, float a, float b, float c, float d);
    // Drops every key and makes `count` zeroed ones to be filled by SetKey. A count above
    // MAX_KEYS is refused with a message and leaves the curve as it is.
    void BeginKeys(int count, int components);
    // Script-facing: the keys are complete already.
    void EndKeys() {}
    // An index outside the keys is ignored. Deleting the only key clears the curve;
    // deleting the first moves the new first key's time to 0.
    void DeleteKey(int index);

    // Stored only for fractions within 0..1.
    void SetTimeOffset(float fraction);
    float WrapTime(float time, float first, float last);
    void Evaluate(float time);

    // Clears the other curve and gives it this one's types, time scale and keys (the
    // time offset and current value are not copied).
    bool CopyTo(CIpol* other) const;

    bool Save(CStoreBuffer* buffer) const;
    bool Load(CStoreBuffer* buffer);

    // A slot that will free the curve (a shader constant, a texture layer) claims it
    // before it takes it: false, with a message naming the slot, when another slot owns
    // it already, so that no curve is freed twice.
    bool Claim(const char* slot);

    // The script methods.
    void SetIpolType(int type) { ipolType = type; }
    int GetIpolType() const { return ipolType; }
    void SetRepType(int type) { repType = type; }
    int GetRepType() const { return repType; }
    void SetTimeScale(float scale) { timeScale = scale; }
    float GetTimeScale() const { return timeScale; }
    void GetVal1f(float& a) const { a = value[0]; }
    void GetVal2f(float& a, float& b) const;
    void GetVal3f(float& a, float& b, float& c) const;
    void GetVal4f(float& a, float& b, float& c, float& d) const;
    void GetKeyInfo(int& keyCount, int& componentCount) const;
    // False, outputs untouched, for an index outside the keys.
    bool GetKey1f(int index, float& time, float& a) const;
    bool GetKey2f(int index, float& time, float& a, float& b) const;
    bool GetKey3f(int index, float& time, float& a, float& b, float& c) const;
    bool GetKey4f(int index, float& time, float& a, float& b, float& c, float& d) const;

    float value[MAX_COMPONENTS] = {};
    int32_t numComponents = 0;
    int32_t keyCapacity = 0;
    int32_t numKeys = 0;
    IpolKey* keys = nullptr;
    int32_t ipolType = IPOL_LINEAR;
    int32_t repType = REPTYPE_LOOP;
    float timeScale = 1.0f;
    // The time the last evaluation used, after wrapping and clamping.
    float wrappedTime = 0.0f;
    // Fraction of the key range by which evaluation is shifted.
    float timeOffset = 0.0f;
    // Set while a ping-pong curve runs backwards.
    uint8_t reverse = 0;
    // Set once a slot has claimed the curve; its owner frees it, a script cannot.
    uint8_t owned = 0;

private:
    IpolKey* AddKey(float time, int components, const float* values);
    bool SetKey(int index, float time, int components, const float* values);
    bool GetKey(int index, int components, float& time, float* values) const;
    void FreeKeys();
};
