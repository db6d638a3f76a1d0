// The curve's evaluation: the time is shifted by the offset and wrapped by the repeat
// type against the scaled key range, clamped just inside it, and the segment around it
// is interpolated by the curve's type. Evaluation runs only for curves whose keys start
// at time 0 and end after it; any other curve keeps its last value.
#include "common/Ipol.h"

#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "shared/quaternion.h"

#include <cmath>
#include <new>

static const char* const SOURCE = "..\\common\\Ipol";

void CIpol::FreeKeys()
{
    delete[] keys;
    keys = nullptr;
    keyCapacity = 0;
    numKeys = 0;
}

void CIpol::Clear()
{
    FreeKeys();
    ipolType = IPOL_LINEAR;
    repType = REPTYPE_LOOP;
    timeScale = 1.0f;
    wrappedTime = 0.0f;
    for (float& v : value)
        v = 0.0f;
}

IpolKey* CIpol::AppendKey()
{
    if (numKeys >= keyCapacity)
    {
        if (numKeys >= MAX_KEYS)
            return nullptr;
        int capacity = keyCapacity == 0 ? FIRST_CAPACITY : keyCapacity * 2;
        if (capacity > MAX_KEYS)
            capacity = MAX_KEYS;
        IpolKey* grown = new (std::nothrow) IpolKey[capacity]();
        if (!grown)
            return nullptr;
        for (int i = 0; i < numKeys; ++i)
            grown[i] = keys[i];
        delete[] keys;
        keys = grown;
        keyCapacity = capacity;
    }
    return &keys[numKeys++];
}

IpolKey* CIpol::AddKey(float time, int components, const float* values)
{
    numComponents = components;
    IpolKey* key = AppendKey();
    if (!key)
        return nullptr;
    *key = IpolKey();
    key->time = time;
    key->components = components;
    for (int i = 0; i < components; ++i)
        key->value[i] = values[i];
    return key;
}

IpolKey* CIpol::AddKey1f(float time, float a)
{
    const float v[] = {a};
    return AddKey(time, 1, v);
}

IpolKey* CIpol::AddKey2f(float time, float a, float b)
{
    const float v[] = {a, b};
    return AddKey(time, 2, v);
}

IpolKey* CIpol::AddKey3f(float time, float a, float b, float c)
{
    const float v[] = {a, b, c};
    return AddKey(time, 3, v);
}

IpolKey* CIpol::AddKey4f(float time, float a, float b, float c, float d)
{
    const float v[] = {a, b, c, d};
    return AddKey(time, 4, v);
}

bool CIpol::SetKey(int index, float time, int components, const float* values)
{
    if (index < 0 || index >= numKeys)
        return false;
    IpolKey& key = keys[index];
    key = IpolKey();
    key.time = time;
    key.components = components;
    for (int i = 0; i < components; ++i)
        key.value[i] = values[i];
    return true;
}

bool CIpol::SetKey1f(int index, float time, float a)
{
    const float v[] = {a};
    return SetKey(index, time, 1, v);
}

bool CIpol::SetKey2f(int index, float time, float a, float b)
{
    const float v[] = {a, b};
    return SetKey(index, time, 2, v);
}

bool CIpol::SetKey3f(int index, float time, float a, float b, float c)
{
    const float v[] = {a, b, c};
    return SetKey(index, time, 3, v);
}

bool CIpol::SetKey4f(int index, float time, float a, float b, float c, float d)
{
    const float v[] = {a, b, c, d};
    return SetKey(index, time, 4, v);
}

void CIpol::BeginKeys(int count, int components)
{
    if (count > MAX_KEYS)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_ENGINE,
                             "CIpol::BeginKeys: %d keys refused, a curve holds at most %d\n", count,
                             MAX_KEYS);
        return;
    }
    FreeKeys();
    numComponents = components;
    if (count <= 0)
        return;
    keys = new (std::nothrow) IpolKey[count]();
    if (!keys)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return;
    }
    keyCapacity = count;
    numKeys = count;
}

void CIpol::DeleteKey(int index)
{
    if (index < 0 || index >= numKeys)
        return;
    if (numKeys == 1)
    {
        Clear();
        return;
    }
    IpolKey* shorter = new (std::nothrow) IpolKey[keyCapacity - 1]();
    if (shorter)
    {
        for (int from = 0, to = 0; from < numKeys; ++from)
            if (from != index)
                shorter[to++] = keys[from];
        delete[] keys;
        keys = shorter;
        --keyCapacity;
    }
    else
    {
        // Without memory for the shorter array the keys close up where they are.
        for (int i = index; i + 1 < numKeys; ++i)
            keys[i] = keys[i + 1];
    }
    --numKeys;
    if (index == 0)
        keys[0].time = 0.0f;
}

void CIpol::SetTimeOffset(float fraction)
{
    if (fraction >= 0.0f && fraction <= 1.0f)
        timeOffset = fraction;
}

float CIpol::WrapTime(float time, float first, float last)
{
    float w = time + (last - first) * timeOffset;
    // A range that does not end after 0 cannot be wrapped (it would divide by it);
    // Evaluate does not use such a curve anyway.
    if (last > 0.0f)
    {
        if (repType == REPTYPE_LOOP)
            w = w - last * std::floor(w / last);
        else if (repType == REPTYPE_PINGPONG)
        {
            // The period's parity in floating point: a huge time must not overflow an int.
            float period = std::ceil(w / last);
            float r = w - last * std::floor(w / last);
            if (std::fmod(period, 2.0f) != 0.0f)
            {
                w = r;
                reverse = 0;
            }
            else
            {
                w = last - r;
                reverse = 1;
            }
        }
    }
    wrappedTime = w;
    return w;
}

void CIpol::Evaluate(float time)
{
    if (numKeys < 2)
        return;
    const float first = keys[0].time * timeScale;
    const float last = keys[numKeys - 1].time * timeScale;
    float w = WrapTime(time, first, last);
    if (!(last > 0.0f) || keys[0].time > 0.0f)
        return;
    if (w < first)
        w = first;
    if (w >= last)
        w = last - END_EPSILON;
    wrappedTime = w;

    int i = 1;
    while (i < numKeys - 1 && !(keys[i].time * timeScale > w))
        ++i;
    const IpolKey& k1 = keys[i - 1];
    const IpolKey& k2 = keys[i];
    const float t1 = k1.time * timeScale;
    const float t2 = k2.time * timeScale;
    const float u = t2 > t1 ? (w - t1) / (t2 - t1) : 1.0f;

    switch (ipolType)
    {
    case IPOL_STEP:
        for (int c = 0; c < MAX_COMPONENTS; ++c)
            value[c] = k1.value[c];
        break;
    case IPOL_LINEAR:
        for (int c = 0; c < MAX_COMPONENTS; ++c)
            value[c] = k1.value[c] + (k2.value[c] - k1.value[c]) * u;
        break;
    case IPOL_QUATERNION:
    {
        // Keys hold (x, y, z, w); the quaternion type stores w first.
        quaternion a(k1.value[3], k1.value[0], k1.value[1], k1.value[2]);
        quaternion b(k2.value[3], k2.value[0], k2.value[1], k2.value[2]);
        quaternion q = quaternion::Slerp(u, a, b);
        value[0] = q.x;
        value[1] = q.y;
        value[2] = q.z;
        value[3] = q.w;
        break;
    }
    case IPOL_CUBIC:
    {
        const float a = 2.0f * u * u * u - 3.0f * u * u + 1.0f;
        const float b = 3.0f * u * u - 2.0f * u * u * u;
        for (int c = 0; c < MAX_COMPONENTS; ++c)
            value[c] = k1.value[c] * a + k2.value[c] * b;
        break;
    }
    case IPOL_SPLINE:
    {
        // Hermite segment with tangents from the neighbours; at either end the missing
        // neighbour repeats the end key one segment further out. Stored key times.
        const float T1 = k1.time;
        const float T2 = k2.time;
        const bool firstSegment = i == 1;
        const bool lastSegment = i == numKeys - 1;
        const float* p0 = firstSegment ? k1.value : keys[i - 2].value;
        const float* p3 = lastSegment ? k2.value : keys[i + 1].value;
        const float T0 = firstSegment ? T1 - (T2 - T1) : keys[i - 2].time;
        const float T3 = lastSegment ? T2 + (T2 - T1) : keys[i + 1].time;
        const float u2 = u * u;
        const float u3 = u2 * u;
        const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
        const float h01 = 3.0f * u2 - 2.0f * u3;
        const float h10 = u3 - 2.0f * u2 + u;
        const float h11 = u3 - u2;
        for (int c = 0; c < MAX_COMPONENTS; ++c)
        {
            const float p1 = k1.value[c];
            const float p2 = k2.value[c];
            // Two keys at one time give no slope rather than a division by zero.
            const float m1 = T1 != T0 ? (p2 - p0[c]) / (2.0f * (T1 - T0)) : 0.0f;
            const float m2 = T2 != T1 ? (p3[c] - p1) / (2.0f * (T2 - T1)) : 0.0f;
            value[c] = h00 * p1 + h01 * p2 + h10 * m1 * (T2 - T1) + h11 * m2 * (T3 - T2);
        }
        break;
    }
    default:
        break;
    }
}

bool CIpol::CopyTo(CIpol* other) const
{
    // Clearing itself first would lose the keys it is about to copy.
    if (!other || other == this)
        return other != nullptr;
    other->Clear();
    other->ipolType = ipolType;
    other->repType = repType;
    other->timeScale = timeScale;
    for (int i = 0; i < numKeys; ++i)
    {
        const IpolKey& k = keys[i];
        if (k.components >= 1 && k.components <= MAX_COMPONENTS)
            other->AddKey(k.time, k.components, k.value);
    }
    return true;
}

// The values a key stores in the record: the component count, or the first value alone
// for a count outside 1..4 (so that reader and writer stay in step).
static int RecordValues(int components)
{
    return components >= 1 && components <= CIpol::MAX_COMPONENTS ? components : 1;
}

// Curve record, little-endian:
//   int32    interpolation type
//   int32    repeat type
//   float32  time scale
//   int32    key count n
//   int32    component count c
//   n keys:  float32 time, then c float32 values (one for a count outside 1..4)
bool CIpol::Save(CStoreBuffer* buffer) const
{
    if (!buffer)
        return false;
    if (!buffer->WriteLong(ipolType) || !buffer->WriteLong(repType) ||
        !buffer->WriteFloat(timeScale) || !buffer->WriteLong(numKeys) ||
        !buffer->WriteLong(numComponents))
        return false;
    const int values = RecordValues(numComponents);
    for (int i = 0; i < numKeys; ++i)
    {
        if (!buffer->WriteFloat(keys[i].time))
            return false;
        for (int c = 0; c < values; ++c)
            if (!buffer->WriteFloat(keys[i].value[c]))
                return false;
    }
    return true;
}

bool CIpol::Load(CStoreBuffer* buffer)
{
    if (!buffer)
        return false;
    int32_t type, rep, count, components;
    float scale;
    if (!buffer->ReadLong(type))
        return false;
    ipolType = type;
    if (!buffer->ReadLong(rep))
        return false;
    repType = rep;
    if (!buffer->ReadFloat(scale))
        return false;
    timeScale = scale;
    if (!buffer->ReadLong(count) || !buffer->ReadLong(components))
        return false;
    const int values = RecordValues(components);
    // The key count must fit the bytes that are left before anything is allocated.
    const int64_t keyBytes = int64_t(4) * (1 + values);
    if (count < 0 || count > MAX_KEYS || int64_t(count) * keyBytes > buffer->GetRemaining())
        return false;
    BeginKeys(count, components);
    for (int i = 0; i < count; ++i)
    {
        float time;
        float v[MAX_COMPONENTS] = {};
        if (!buffer->ReadFloat(time))
            return false;
        for (int c = 0; c < values; ++c)
            if (!buffer->ReadFloat(v[c]))
                return false;
        SetKey(i, time, values, v);
    }
    return true;
}

CurveGoneHook g_CurveGoneHook = nullptr;

void SetCurveGoneHook(CurveGoneHook hook)
{
    g_CurveGoneHook = hook;
}

bool CIpol::Claim(const char* slot)
{
    if (owned)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_ENGINE,
                             "%s: the curve belongs to another slot already, refused\n", slot);
        return false;
    }
    owned = 1;
    return true;
}

void CIpol::GetVal2f(float& a, float& b) const
{
    a = value[0];
    b = value[1];
}

void CIpol::GetVal3f(float& a, float& b, float& c) const
{
    a = value[0];
    b = value[1];
    c = value[2];
}

void CIpol::GetVal4f(float& a, float& b, float& c, float& d) const
{
    a = value[0];
    b = value[1];
    c = value[2];
    d = value[3];
}

void CIpol::GetKeyInfo(int& keyCount, int& componentCount) const
{
    keyCount = numKeys;
    componentCount = numComponents;
}

bool CIpol::GetKey(int index, int components, float& time, float* values) const
{
    if (index < 0 || index >= numKeys)
        return false;
    time = keys[index].time;
    for (int c = 0; c < components; ++c)
        values[c] = keys[index].value[c];
    return true;
}

bool CIpol::GetKey1f(int index, float& time, float& a) const
{
    return GetKey(index, 1, time, &a);
}

bool CIpol::GetKey2f(int index, float& time, float& a, float& b) const
{
    float v[2];
    if (!GetKey(index, 2, time, v))
        return false;
    a = v[0];
    b = v[1];
    return true;
}

bool CIpol::GetKey3f(int index, float& time, float& a, float& b, float& c) const
{
    float v[3];
    if (!GetKey(index, 3, time, v))
        return false;
    a = v[0];
    b = v[1];
    c = v[2];
    return true;
}

bool CIpol::GetKey4f(int index, float& time, float& a, float& b, float& c, float& d) const
{
    float v[4];
    if (!GetKey(index, 4, time, v))
        return false;
    a = v[0];
    b = v[1];
    c = v[2];
    d = v[3];
    return true;
}
