#include "shared/bbox.h"

CBBox::CBBox(const vector3& bmin, const vector3& bmax) : min(bmin), max(bmax)
{
    UpdateCorners();
}

void CBBox::SetFromMinMax(const CBBox& box)
{
    min = box.min;
    max = box.max;
    UpdateCorners();
}

void CBBox::Reset()
{
    min.set(RESET_EXTENT, RESET_EXTENT, RESET_EXTENT);
    max.set(-RESET_EXTENT, -RESET_EXTENT, -RESET_EXTENT);
}

void CBBox::AddPoint(const vector3& p)
{
    for (int k = 0; k < 3; ++k)
    {
        if (p[k] < min[k])
            min[k] = p[k];
        if (p[k] > max[k])
            max[k] = p[k];
    }
    UpdateCorners();
}

void CBBox::AddBox(const CBBox& box)
{
    for (int k = 0; k < 3; ++k)
    {
        if (box.min[k] < min[k])
            min[k] = box.min[k];
        if (box.max[k] > max[k])
            max[k] = box.max[k];
    }
    UpdateCorners();
}

void CBBox::UpdateCorners()
{
    corners[0].set(min.x, min.y, min.z);
    corners[1].set(min.x, max.y, min.z);
    corners[2].set(max.x, max.y, min.z);
    corners[3].set(max.x, min.y, min.z);
    corners[4].set(max.x, max.y, max.z);
    corners[5].set(min.x, max.y, max.z);
    corners[6].set(min.x, min.y, max.z);
    corners[7].set(max.x, min.y, max.z);
}

vector3 CBBox::GetCenter() const
{
    return min + (max - min) * 0.5f;
}

int CBBox::ClassifyInterval(float a0, float a1, float b0, float b1)
{
    if (b0 > a1 || b1 < a0)
        return BBOX_DISJOINT;
    if (b0 == a0 && a1 == b1)
        return BBOX_EQUAL;
    if (b0 <= a0 && a1 <= b1)
        return BBOX_INSIDE;
    if (b0 >= a0 && a1 >= b1)
        return BBOX_CONTAINS;
    return BBOX_OVERLAP;
}

int CBBox::Classify(const CBBox& other) const
{
    int cx = ClassifyInterval(min.x, max.x, other.min.x, other.max.x);
    int cy = ClassifyInterval(min.y, max.y, other.min.y, other.max.y);
    int cz = ClassifyInterval(min.z, max.z, other.min.z, other.max.z);
    int shared = cx & cy & cz;
    if (shared)
        return shared;
    if (cx && cy && cz)
        return BBOX_OVERLAP;
    return BBOX_DISJOINT;
}

bool CBBox::ContainsPoint(const vector3& p) const
{
    return p.x >= min.x && p.x <= max.x && ContainsYZ(p);
}

bool CBBox::ContainsXY(const vector3& p) const
{
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
}

bool CBBox::ContainsXZ(const vector3& p) const
{
    return p.x >= min.x && p.x <= max.x && p.z >= min.z && p.z <= max.z;
}

bool CBBox::ContainsYZ(const vector3& p) const
{
    return p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}
