// World objects with a plain box for the spatial tree, sector and collector tests: the
// box is the object's world box, and its ray test answers where a segment enters it.
#pragma once

#include "world/WorldNodeTree.h"
#include "world/WorldObject.h"

#include <algorithm>
#include <vector>

class BoxObject : public CWorldObject
{
public:
    explicit BoxObject(int kind = WorldObj_StaticMesh) { type = kind; }
    BoxObject(const vector3& min, const vector3& max, int kind = WorldObj_StaticMesh)
    {
        type = kind;
        Place(min, max);
    }

    void Place(const vector3& min, const vector3& max)
    {
        const vector3 centre = min.midPoint(max);
        SetPosition(centre);
        boundsMin = min - centre;
        boundsMax = max - centre;
    }

    // Where the segment enters the box (0 when it starts inside), -1 when it misses.
    float IntersectRay(const CSegment& segment) override
    {
        const CBBox box = GetWorldBBox();
        float t0 = 0.0f, t1 = 1.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            float s = segment.start[axis], v = segment.vector[axis];
            if (v == 0.0f)
            {
                if (s < box.min[axis] || s > box.max[axis])
                    return -1.0f;
                continue;
            }
            float a = (box.min[axis] - s) / v, b = (box.max[axis] - s) / v;
            if (a > b)
                std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            if (t0 > t1)
                return -1.0f;
        }
        return t0;
    }

    // Links the object into a tree through a free node link.
    CWorldNodeLink* LinkInto(CWorldNodeManager& tree)
    {
        CWorldNodeLink* link = GetFreeNodeLink();
        tree.AddObject(link);
        return link;
    }
};
