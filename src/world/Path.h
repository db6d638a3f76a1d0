// CPath: a world object holding a timed sequence of way points, each a position and a
// rotation, kept in two curves whose key i is way point i (both always hold the same
// number of keys at the same times). Path controllers move objects along it, camera
// objects follow it, the paths lump stores it and the editor edits and saves it as a
// ".path" object file. The world creates and destroys paths (CWorld::CreatePath).
#pragma once

#include "common/Ipol.h"
#include "world/WorldObject.h"

struct GLUquadric;

class CPath : public CWorldObject
{
public:
    // The half extent of the box every path's bounds start from.
    static constexpr float BOUNDS_EXTENT = 5.0f;

    CPath();
    ~CPath() override;

    // The common record, then: int32 position interpolation type, int32 rotation
    // interpolation type, int32 repeat type, int32 way point count n, and n way points
    // of time, position x, y, z, rotation x, y, z, w (8 x float32).
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    float IntersectRay(const CSegment&) override { return -1.0f; }

    void Clear();
    void BeginPoints(int n);
    void AddPoint(float time, const vector3& p, const quaternion& q);
    // An index outside the way points changes nothing (false).
    bool SetPoint(int index, float time, const vector3& p, const quaternion& q);
    // False, outputs zero and identity, outside the way points.
    bool GetPoint(int index, float& time, vector3& p, quaternion& q) const;
    void DeletePoint(int index);
    // The selected way point: -1 (none) up to the last; other indices leave it.
    void SelectPoint(int index)
    {
        if (index >= -1 && index < GetPointCount())
            selectedPoint = index;
    }
    int GetPointCount() const { return posIpol.numKeys; }
    void UpdateBounds();
    using CWorldObject::GetPosition;
    vector3 GetPosition(float time);
    quaternion GetRotation(float time);
    void SetRepType(int type);
    // 0 is ignored.
    void SetTimeScale(float scale);
    // Ignored outside 0..1.
    void SetTimeOffset(float fraction);
    // Editor drawing; needs a current GL context.
    void DrawWayPoints(bool pickNames);

    // The ".path" file: a zero-terminated object name, then the full record.
    bool SaveFile(const char* fileName);
    // Loads the way points and settings of a ".path" file into this path; the path keeps
    // its id, position, local offset and rotation, and its world re-places it.
    bool LoadFile(const char* fileName);

    CIpol posIpol;
    CIpol rotIpol;
    GLUquadric* quadric = nullptr;
    int32_t selectedPoint = -1;

private:
    void InitCurves();
};
