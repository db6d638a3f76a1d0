#include "gfx/VertexBuffer.h"

#include "gfx/VertexPool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

// Positions closer than this (squared) are one point for tangent smoothing.
static constexpr float SMOOTH_DISTANCE_SQUARED = 0.00001f;
// Partners recorded per vertex, and the largest cluster that is smoothed.
static constexpr size_t MAX_PARTNERS = 100;
static constexpr size_t MAX_CLUSTER_PARTNERS = 9;
static constexpr float MIN_TEXCOORD_DETERMINANT = 0.00001f;
// The cells of the partner search: wider than the smoothing distance (0.00316), so two
// points within it lie in the same or neighbouring cells on every axis.
static constexpr double PARTNER_CELL = 0.004;

namespace
{
// For each point, the first MAX_PARTNERS later points (by index) within the smoothing
// distance, found by the same test as comparing it with every later point: the points
// are hashed into cells, and the later points of the 27 cells around it are merged in
// index order until enough are found. A point with a coordinate that is not finite is
// never within the distance of any point (the difference is not a number or infinite).
class PartnerSearch
{
public:
    explicit PartnerSearch(const std::vector<vector3>& positions) : points(positions)
    {
        for (int i = 0; i < int(points.size()); ++i)
            if (Finite(points[size_t(i)]))
                cells[KeyOf(points[size_t(i)], 0, 0, 0)].push_back(i);
    }

    void Find(int i, std::vector<int>& out) const
    {
        const vector3& p = points[size_t(i)];
        if (!Finite(p))
            return;
        // The later points of each neighbouring cell, each list ascending.
        const int* heads[27];
        const int* ends[27];
        int lists = 0;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    auto found = cells.find(KeyOf(p, dx, dy, dz));
                    if (found == cells.end())
                        continue;
                    const std::vector<int>& list = found->second;
                    const int* begin = std::upper_bound(list.data(), list.data() + list.size(), i);
                    if (begin == list.data() + list.size())
                        continue;
                    heads[lists] = begin;
                    ends[lists] = list.data() + list.size();
                    ++lists;
                }
        while (lists > 0 && out.size() < MAX_PARTNERS)
        {
            int least = 0;
            for (int k = 1; k < lists; ++k)
                if (*heads[k] < *heads[least])
                    least = k;
            const int j = *heads[least]++;
            if (heads[least] == ends[least])
            {
                heads[least] = heads[lists - 1];
                ends[least] = ends[lists - 1];
                --lists;
            }
            if ((points[size_t(j)] - p).len_squared() < SMOOTH_DISTANCE_SQUARED)
                out.push_back(j);
        }
    }

private:
    struct Key
    {
        int64_t x, y, z;
        bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct KeyHash
    {
        size_t operator()(const Key& k) const
        {
            uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
            h ^= uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
            h ^= uint64_t(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
            return size_t(h);
        }
    };

    static bool Finite(const vector3& p)
    {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }
    // Clamped far out, which keeps neighbouring cells neighbours.
    static int64_t CellOf(float v)
    {
        const double c = std::floor(double(v) / PARTNER_CELL);
        constexpr double LIMIT = 1e15;
        return int64_t(c < -LIMIT ? -LIMIT : c > LIMIT ? LIMIT : c);
    }
    static Key KeyOf(const vector3& p, int dx, int dy, int dz)
    {
        return {CellOf(p.x) + dx, CellOf(p.y) + dy, CellOf(p.z) + dz};
    }

    const std::vector<vector3>& points;
    std::unordered_map<Key, std::vector<int>, KeyHash> cells;
};
} // namespace

CVertexBuffer::CVertexBuffer()
{
    for (int& offset : offsets)
        offset = -1;
}

void CVertexBuffer::SetBubble(CVertexBubble* block)
{
    bubble = block;
    vertexCount = block ? block->count : 0;
    format = block ? block->pool->GetFormat() : 0;
    byteStride = block ? block->pool->GetByteStride() : 0;
    floatStride = block ? block->pool->GetFloatStride() : 0;
    ComputeOffsets();
}

void CVertexBuffer::ComputeOffsets()
{
    ComputeStreamOffsets(format, offsets);
}

bool CVertexBuffer::Lock(int mode)
{
    if (!bubble || !bubble->pool->Lock(bubble, mode))
        return false;
    data = bubble->pool->GetLockedAddress();
    ++lockCount;
    lockMode = mode;
    return true;
}

void CVertexBuffer::Unlock()
{
    // An unlock without a lock has nothing to give back.
    if (!data)
        return;
    --lockCount;
    bubble->pool->Unlock(bubble);
    data = nullptr;
}

void CVertexBuffer::SetData(const void* source)
{
    if (data && source)
        std::memcpy(data, source, size_t(vertexCount) * byteStride);
}

void CVertexBuffer::SetTexCoord(int i, int set, const vector2& t)
{
    float* f = At(i, VS_TEXCOORD0 + set);
    f[0] = t.x;
    f[1] = t.y;
}

vector2 CVertexBuffer::GetTexCoord(int i, int set) const
{
    return vector2(At(i, VS_TEXCOORD0 + set));
}

// The counter-clockwise face normal (P1 - P0) x (P2 - P0), averaged over the triangles
// that use a vertex (each once) weighted by their areas. Accumulating per vertex in
// triangle order gives the same sums as scanning every triangle for every vertex.
void CVertexBuffer::ComputeNormals(CIndexBuffer* indices)
{
    if (!indices || indices->GetKind() != IK_TRIANGLES)
        return;
    if (!HasStream(VS_POSITION) || !HasStream(VS_NORMAL))
        return;
    if (!Lock(LOCK_READ_WRITE))
        return;
    if (!indices->Lock(LOCK_READ_WRITE))
    {
        Unlock();
        return;
    }
    std::vector<vector3> sums(static_cast<size_t>(vertexCount));
    std::vector<int> uses(static_cast<size_t>(vertexCount), 0);
    int triangles = indices->GetIndexCount() / 3;
    for (int t = 0; t < triangles; ++t)
    {
        int v[3] = {indices->GetIndex(3 * t), indices->GetIndex(3 * t + 1),
                    indices->GetIndex(3 * t + 2)};
        if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount)
            continue;
        vector3 p0 = GetPosition(v[0]), p1 = GetPosition(v[1]), p2 = GetPosition(v[2]);
        vector3 face = CrossProduct(p0 - p2, p2 - p1);
        for (int k = 0; k < 3; ++k)
        {
            if ((k > 0 && v[k] == v[0]) || (k > 1 && v[k] == v[1]))
                continue;
            sums[v[k]] += face;
            ++uses[v[k]];
        }
    }
    for (int i = 0; i < vertexCount; ++i)
    {
        vector3 normal(0.0f, 1.0f, 0.0f);
        if (uses[i] > 0)
        {
            normal = sums[i] * (-1.0f / float(uses[i]));
            normal.normalize();
        }
        SetNormal(i, normal);
    }
    indices->Unlock();
    Unlock();
}

void CVertexBuffer::ComputeTangents(CIndexBuffer* indices)
{
    if (!indices || !HasStream(VS_POSITION) || !HasStream(VS_TANGENT) || !HasStream(VS_TEXCOORD0))
        return;
    if (!Lock(LOCK_READ_WRITE))
        return;
    if (!indices->Lock(LOCK_READ_WRITE))
    {
        Unlock();
        return;
    }
    bool binormals = HasStream(VS_BINORMAL);
    int triangles = indices->GetIndexCount() / 3;
    for (int t = 0; t < triangles; ++t)
    {
        int v[3] = {indices->GetIndex(3 * t), indices->GetIndex(3 * t + 1),
                    indices->GetIndex(3 * t + 2)};
        if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount)
            continue;
        vector3 p0 = GetPosition(v[0]);
        vector3 e1 = GetPosition(v[1]) - p0, e2 = GetPosition(v[2]) - p0;
        vector2 t0 = GetTexCoord(v[0], 0), t1 = GetTexCoord(v[1], 0), t2 = GetTexCoord(v[2], 0);
        float du1 = t1.x - t0.x, dv1 = t1.y - t0.y;
        float du2 = t2.x - t0.x, dv2 = t2.y - t0.y;
        float det = du1 * dv2 - dv1 * du2;
        vector3 tangent, binormal;
        if (std::fabs(det) > MIN_TEXCOORD_DETERMINANT)
        {
            tangent = (e1 * dv2 - e2 * dv1) * (1.0f / det);
            binormal = (e2 * du1 - e1 * du2) * (1.0f / det);
        }
        for (int k = 0; k < 3; ++k)
        {
            SetTangent(v[k], tangent);
            if (binormals)
                SetBinormal(v[k], binormal);
        }
    }
    SmoothTangentSpace(indices, true);
    for (int i = 0; i < vertexCount; ++i)
    {
        vector3 tangent = GetTangent(i);
        tangent.normalize();
        SetTangent(i, tangent);
        if (binormals)
        {
            vector3 binormal = GetBinormal(i);
            binormal.normalize();
            SetBinormal(i, binormal);
        }
    }
    indices->Unlock();
    Unlock();
}

// Vertices at one position (split for texture seams) share one tangent frame: each
// vertex with 1 to 9 later partners leads a cluster whose sums all of them take. A
// vertex with 10 or more partners lies in a fan too large to average and keeps its own.
void CVertexBuffer::SmoothTangentSpace(CIndexBuffer*, bool withNormals)
{
    if (!data || !HasStream(VS_POSITION))
        return;
    bool tangents = HasStream(VS_TANGENT);
    bool binormals = HasStream(VS_BINORMAL);
    bool normals = withNormals && HasStream(VS_NORMAL);
    std::vector<vector3> positions(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
        positions[size_t(i)] = GetPosition(i);
    const PartnerSearch search(positions);
    std::vector<std::vector<int>> partners(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
        search.Find(i, partners[size_t(i)]);
    std::vector<bool> done(static_cast<size_t>(vertexCount), false);
    for (int j = 0; j < vertexCount; ++j)
    {
        std::vector<int>& list = partners[j];
        if (!done[j] && !list.empty() && list.size() <= MAX_CLUSTER_PARTNERS)
        {
            vector3 tangent = tangents ? GetTangent(j) : vector3();
            vector3 binormal = binormals ? GetBinormal(j) : vector3();
            vector3 normal = normals ? GetNormal(j) : vector3();
            for (int k : list)
            {
                if (tangents)
                    tangent += GetTangent(k);
                if (binormals)
                    binormal += GetBinormal(k);
                if (normals)
                    normal += GetNormal(k);
            }
            tangent.normalize();
            binormal.normalize();
            normal.normalize();
            auto write = [&](int v)
            {
                if (tangents)
                    SetTangent(v, tangent);
                if (binormals)
                    SetBinormal(v, binormal);
                if (normals)
                    SetNormal(v, normal);
            };
            write(j);
            for (int k : list)
            {
                write(k);
                done[k] = true;
            }
        }
        std::vector<int>().swap(list);
    }
}
