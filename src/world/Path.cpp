// CPath: way points in two curves, the path record and the ".path" object file.
//
// Path record, after the common record:
//   int32  position curve interpolation type
//   int32  rotation curve interpolation type
//   int32  repeat type (both curves)
//   int32  way point count n (checked against the bytes left)
//   n x    time, position x, y, z, rotation x, y, z, w (8 x float32)
// ".path" file: a zero-terminated object name, then the full record (common + path).
#include "world/Path.h"

#include "common/Archive.h"
#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "world/ObjectFile.h"
#include "world/World.h"

#include <GL/glu.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr int WAY_POINT_BYTES = 8 * 4;
// The stored name a ".path" file starts with is read with this limit.
constexpr int FILE_NAME_LIMIT = 255;

// A little-endian float32 of the way point block, as CStoreBuffer reads and writes it.
float FloatAt(const uint8_t* at)
{
    const uint32_t bits =
        uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void PutFloat(uint8_t* at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    at[0] = uint8_t(bits);
    at[1] = uint8_t(bits >> 8);
    at[2] = uint8_t(bits >> 16);
    at[3] = uint8_t(bits >> 24);
}
} // namespace

CPath::CPath()
{
    type = WorldObj_Path;
    boundsMin.set(-BOUNDS_EXTENT, -BOUNDS_EXTENT, -BOUNDS_EXTENT);
    boundsMax.set(BOUNDS_EXTENT, BOUNDS_EXTENT, BOUNDS_EXTENT);
    InitCurves();
}

CPath::~CPath()
{
    if (quadric)
        gluDeleteQuadric(quadric);
}

void CPath::InitCurves()
{
    posIpol.numComponents = 3;
    posIpol.ipolType = IPOL_LINEAR;
    posIpol.repType = REPTYPE_LOOP;
    rotIpol.numComponents = 4;
    rotIpol.ipolType = IPOL_QUATERNION;
    rotIpol.repType = REPTYPE_LOOP;
}

void CPath::Clear()
{
    posIpol.Clear();
    rotIpol.Clear();
    InitCurves();
    selectedPoint = -1;
}

void CPath::Reset()
{
    CWorldObject::Reset();
    posIpol.Clear();
    rotIpol.Clear();
    if (quadric)
    {
        gluDeleteQuadric(quadric);
        quadric = nullptr;
    }
}

void CPath::BeginPoints(int n)
{
    posIpol.BeginKeys(n, 3);
    rotIpol.BeginKeys(n, 4);
}

void CPath::AddPoint(float time, const vector3& p, const quaternion& q)
{
    posIpol.AddKey3f(time, p.x, p.y, p.z);
    rotIpol.AddKey4f(time, q.x, q.y, q.z, q.w);
    UpdateBounds();
}

bool CPath::SetPoint(int index, float time, const vector3& p, const quaternion& q)
{
    if (index < 0 || index >= posIpol.numKeys || index >= rotIpol.numKeys)
        return false;
    posIpol.SetKey3f(index, time, p.x, p.y, p.z);
    rotIpol.SetKey4f(index, time, q.x, q.y, q.z, q.w);
    UpdateBounds();
    return true;
}

bool CPath::GetPoint(int index, float& time, vector3& p, quaternion& q) const
{
    time = 0.0f;
    p.zero();
    q = g_IdentityQuaternion;
    if (index < 0 || index >= posIpol.numKeys || index >= rotIpol.numKeys)
        return false;
    time = posIpol.keys[index].time;
    const float* pv = posIpol.keys[index].value;
    const float* rv = rotIpol.keys[index].value;
    p.set(pv[0], pv[1], pv[2]);
    q.Set(rv[3], rv[0], rv[1], rv[2]);
    return true;
}

void CPath::DeletePoint(int index)
{
    if (index < 0 || index >= posIpol.numKeys)
        return;
    posIpol.DeleteKey(index);
    rotIpol.DeleteKey(index);
    if (index == 0 && posIpol.numKeys > 0)
    {
        float time = 0.0f;
        vector3 p;
        quaternion q;
        GetPoint(0, time, p, q);
        SetPoint(0, 0.0f, p, q);
    }
}

void CPath::UpdateBounds()
{
    CBBox box(vector3(-BOUNDS_EXTENT, -BOUNDS_EXTENT, -BOUNDS_EXTENT),
              vector3(BOUNDS_EXTENT, BOUNDS_EXTENT, BOUNDS_EXTENT));
    for (int i = 0; i < posIpol.numKeys; ++i)
        box.AddPoint(vector3(posIpol.keys[i].value));
    boundsMin = box.min;
    boundsMax = box.max;
}

vector3 CPath::GetPosition(float time)
{
    posIpol.Evaluate(time);
    return vector3(posIpol.value[0], posIpol.value[1], posIpol.value[2]);
}

quaternion CPath::GetRotation(float time)
{
    rotIpol.Evaluate(time);
    return quaternion(rotIpol.value[3], rotIpol.value[0], rotIpol.value[1], rotIpol.value[2]);
}

void CPath::SetRepType(int repType)
{
    posIpol.repType = repType;
    rotIpol.repType = repType;
}

void CPath::SetTimeScale(float scale)
{
    if (scale == 0.0f)
        return;
    posIpol.timeScale = scale;
    rotIpol.timeScale = scale;
}

void CPath::SetTimeOffset(float fraction)
{
    posIpol.SetTimeOffset(fraction);
    rotIpol.SetTimeOffset(fraction);
}

bool CPath::Load(CStoreBuffer* buffer)
{
    if (!CWorldObject::Load(buffer))
        return false;
    int32_t posType = 0;
    int32_t rotType = 0;
    int32_t repType = 0;
    int32_t n = 0;
    if (!buffer->ReadLong(posType) || !buffer->ReadLong(rotType) || !buffer->ReadLong(repType) ||
        !buffer->ReadLong(n))
        return false;
    if (n < 0 || n > buffer->GetRemaining() / WAY_POINT_BYTES)
        return false;
    posIpol.ipolType = posType;
    rotIpol.ipolType = rotType;
    SetRepType(repType);
    BeginPoints(n);
    if (n == 0)
        return true;
    // The count fits the bytes left, so the way points are read as one block. The keys
    // are set directly and the bounds taken once over all of them (what SetPoint after
    // every point ends with), not once a point, which made loading quadratic.
    const int start = buffer->GetReadPos();
    const uint8_t* block = buffer->GetData() + start;
    buffer->SetReadPos(start + n * WAY_POINT_BYTES);
    if (n > posIpol.numKeys || n > rotIpol.numKeys)
        return true;
    for (int i = 0; i < n; ++i)
    {
        const uint8_t* at = block + size_t(i) * WAY_POINT_BYTES;
        const float time = FloatAt(at);
        posIpol.SetKey3f(i, time, FloatAt(at + 4), FloatAt(at + 8), FloatAt(at + 12));
        rotIpol.SetKey4f(i, time, FloatAt(at + 16), FloatAt(at + 20), FloatAt(at + 24),
                         FloatAt(at + 28));
    }
    UpdateBounds();
    return true;
}

bool CPath::Save(CStoreBuffer* buffer)
{
    if (!CWorldObject::Save(buffer) || !buffer->WriteLong(posIpol.ipolType) ||
        !buffer->WriteLong(rotIpol.ipolType) || !buffer->WriteLong(posIpol.repType) ||
        !buffer->WriteLong(posIpol.numKeys))
        return false;
    // The way points go as one block, written in place at the buffer's end.
    const int bytes = posIpol.numKeys * WAY_POINT_BYTES;
    if (bytes == 0)
        return true;
    if (buffer->capacity - buffer->length < bytes && !buffer->Grow(bytes))
        return false;
    uint8_t* block = buffer->data + buffer->length;
    for (int i = 0; i < posIpol.numKeys; ++i)
    {
        const float* pv = posIpol.keys[i].value;
        float time = i < rotIpol.numKeys ? rotIpol.keys[i].time : posIpol.keys[i].time;
        const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const float* rv = i < rotIpol.numKeys ? rotIpol.keys[i].value : identity;
        uint8_t* at = block + size_t(i) * WAY_POINT_BYTES;
        const float values[8] = {time, pv[0], pv[1], pv[2], rv[0], rv[1], rv[2], rv[3]};
        for (int v = 0; v < 8; ++v)
            PutFloat(at + 4 * v, values[v]);
    }
    buffer->length += bytes;
    return true;
}

bool CPath::SaveFile(const char* fileName)
{
    std::string path;
    if (!ObjectFilePath(fileName, ".path", path))
        return false;
    CStoreBuffer buffer;
    // Room for the way points and the rest at once rather than by doubling.
    buffer.Grow(posIpol.numKeys * WAY_POINT_BYTES + 4096);
    if (!buffer.WriteString(name) || !Save(&buffer) || !ReplaceObjectFile(path, buffer))
    {
        OutputPrintf(OUT_BOTH, "Failed to save path '%s'\n", path.c_str());
        return false;
    }
    return true;
}

bool CPath::LoadFile(const char* fileName)
{
    std::string path;
    if (!ObjectFilePath(fileName, ".path", path))
        return false;
    Clear();
    CStoreBuffer buffer;
    Archive archive;
    // The whole file in one allocation rather than by doubling.
    bool opened = archive.Open(path.c_str(), true, true);
    if (opened && archive.GetSize() > 0)
        buffer.Grow(archive.GetSize());
    if (!opened || !archive.SerializeBuffer(&buffer))
    {
        OutputPrintf(OUT_BOTH, "Failed to load path '%s'\n", path.c_str());
        return false;
    }
    archive.Close();
    // The path keeps its place and identity; only the way points and settings change.
    int32_t keptId = id;
    vector3 keptPosition = position;
    vector3 keptOffset = localOffset;
    quaternion keptRotation = rotation;
    char stored[FILE_NAME_LIMIT + 1];
    bool ok = buffer.ReadString(stored, FILE_NAME_LIMIT) && Load(&buffer);
    id = keptId;
    position = keptPosition;
    localOffset = keptOffset;
    rotation = keptRotation;
    transformDirty = 1;
    if (world)
        world->RelinkObject(this, false);
    if (!ok)
        OutputPrintf(OUT_BOTH, "Failed to load path '%s'\n", path.c_str());
    return ok;
}
