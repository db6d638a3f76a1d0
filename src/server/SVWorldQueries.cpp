// The server world's geometric questions. Every query first narrows its candidates by a
// box collection through the sector trees into the world's collector, then tests
// bounding boxes, and only then triangles. Entities are tested by their boxes only.
//
// Segments: a thick line is five parallel copies of a line (the line itself and the
// four moved by the radius sideways and up or down); a sweep is nine lines between two
// points at three heights and three lateral offsets. "Sideways" is (-1, 0, 0) turned by
// the direction's angles, the engine's right vector.
#include "server/SVWorld.h"

#include "common/Profiler.h"
#include "physics/OdeCollideObject.h"
#include "server/SVEntity.h"
#include "server/SVWorldMesh.h"
#include "shared/mathlib.h"
#include "world/PathBlocker.h"
#include "world/Sector.h"
#include "world/WorldNode.h"
#include "world/WorldNodeTree.h"

#include <cmath>
#include <strings.h>

namespace
{
constexpr int MESH_MASK = TYPEMASK_SVWORLDMESH | TYPEMASK_SVFLUID;

// The engine's right vector of a direction.
vector3 SideOf(const vector3& direction)
{
    vector3 angles;
    DirectionToAngles(direction, angles);
    vector3 side;
    AnglesToDirVectors(&angles, nullptr, &side, nullptr);
    side.normalize();
    return side;
}

// The sectors of an object's tree links, each once; the count.
int SectorsOf(const CWorldObject* object, CSector** out, int max)
{
    int n = 0;
    for (int i = 0; i < object->GetWorldNodeCount() && n < max; ++i)
    {
        CWorldNodeLink* link = object->GetWorldNode(i);
        if (!link->node || !link->node->tree || !link->node->tree->sector)
            continue;
        CSector* sector = link->node->tree->sector;
        bool seen = false;
        for (int k = 0; k < n && !seen; ++k)
            seen = out[k] == sector;
        if (!seen)
            out[n++] = sector;
    }
    return n;
}

bool CollidesWithEntities(const CSVEntity* entity)
{
    return entity->collideObject &&
           (entity->collideObject->GetCollideBits() & ODE_CATEGORY_ENTITY) != 0;
}

vector3 FlatNormal(vector3 v)
{
    v.y = 0.0f;
    v.normalize();
    return v;
}

vector3 FacingOf(const CWorldObject* object, vector3* side)
{
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    object->rotation.ToYawPitchRoll(yaw, pitch, roll, true, false);
    const vector3 angles(pitch, yaw, roll);
    vector3 forward;
    AnglesToDirVectors(&angles, &forward, side, nullptr);
    return forward;
}
} // namespace

bool CSVWorld::BlockerTakesPart(const CPathBlocker* blocker, bool blockPath, bool blockSight,
                                const CSVEntity* mover)
{
    if (blockSight && blocker->blockLOS)
        return true;
    if (!blockPath || !blocker->blockPath)
        return false;
    return !(mover && mover->physicsKind == SV_PHYSICS_FLYING && blocker->flyThrough);
}

int CSVWorld::MakeThickLine(const vector3& start, const vector3& end, float radius, CSegment* out)
{
    out[0].Set(start, end);
    if (radius == SINGLE_LINE_RADIUS)
        return 1;
    const vector3 side = SideOf(end - start);
    const vector3 upward(0.0f, radius, 0.0f);
    const vector3 offsets[4] = {upward - side * radius, upward + side * radius,
                                -upward - side * radius, -upward + side * radius};
    for (int i = 0; i < 4; ++i)
        out[i + 1].Set(start + offsets[i], end + offsets[i]);
    return THICK_LINE_SEGMENTS;
}

void CSVWorld::CollectAlongSegments(CSVEntity* entity, const CSegment* segments, int count,
                                    bool pathBlockers, bool entitiesToo, bool meshes)
{
    collector.Reset();
    if (count <= 0 || !(pathBlockers || entitiesToo || meshes))
        return;
    CBBox box;
    box.Reset();
    for (int i = 0; i < count; ++i)
    {
        box.AddPoint(segments[i].start);
        box.AddPoint(segments[i].GetEnd());
    }
    const CBBox query(box.min, box.max);
    const int mask = (pathBlockers ? TYPEMASK_PATHBLOCKER : 0) |
                     (entitiesToo ? TYPEMASK_ENTITY : 0) | (meshes ? MESH_MASK : 0);
    CSector* found[MAX_PLACEMENT_SECTORS * 2];
    int n = 0;
    if (!entity || sectors.GetLength() <= 1)
    {
        CSector* global = FindSector("GlobalWorldSector");
        if (global)
            found[n++] = global;
    }
    else
        n = SectorsOf(entity, found, MAX_PLACEMENT_SECTORS * 2);
    for (int i = 0; i < n; ++i)
    {
        collector.BeginGroup(found[i]);
        found[i]->CollectInBox(query, &collector, mask, 0);
    }
}

void CSVWorld::CollectPathMarkers(const vector3& position, CWorldObjectCollector* out)
{
    out->Reset();
    CSector* global = FindSector("GlobalWorldSector");
    if (!global)
        return;
    const vector3 range(PATH_MARKER_RANGE, PATH_MARKER_RANGE, PATH_MARKER_RANGE);
    out->BeginGroup(global);
    global->CollectInBox(CBBox(position - range, position + range), out, TYPEMASK_ENTITY, 0);
}

int CSVWorld::ConeCollectEntities(CSVEntity* entity, vector3& direction, float range, float angle)
{
    coneCount = 0;
    if (!entity)
        return 0;
    const float c = std::cos(angle * MATH_DEG2RAD);
    direction.normalize();
    const vector3 p = entity->GetWorldPosition();
    const vector3 r(range, range, range);
    const CBBox box(p - r, p + r);
    CSector* found[MAX_PLACEMENT_SECTORS * 2];
    const int n = SectorsOf(entity, found, MAX_PLACEMENT_SECTORS * 2);
    collector.Reset();
    for (int i = 0; i < n; ++i)
    {
        collector.BeginGroup(found[i]);
        found[i]->CollectInBox(box, &collector, TYPEMASK_ENTITY, 0);
    }
    for (int i = 0; i < collector.GetCount(COLLECT_ENTITIES) && coneCount < MAX_CONE_ENTRIES; ++i)
    {
        auto* other = static_cast<CSVEntity*>(collector.GetEntry(COLLECT_ENTITIES, i));
        if (other == entity || !other->IsEnabled() || !CollidesWithEntities(other))
            continue;
        vector3 to = other->GetWorldPosition() - p;
        to.normalize();
        if (DotProduct(direction, to) >= c)
            coneEntries[coneCount++] = other->entityIndex;
    }
    return coneCount;
}

bool CSVWorld::SegmentsBlocked(const CSegment* segments, int count, bool blockPath, bool blockSight,
                               bool entitiesToo, bool meshes, CSVEntity* ignore)
{
    CollectAlongSegments(ignore, segments, count, blockPath || blockSight, entitiesToo, meshes);
    for (int i = 0; i < collector.GetCount(COLLECT_PATH_BLOCKERS); ++i)
    {
        auto* blocker = static_cast<CPathBlocker*>(collector.GetEntry(COLLECT_PATH_BLOCKERS, i));
        if (!BlockerTakesPart(blocker, blockPath, blockSight, ignore))
            continue;
        const CBBox box = blocker->GetWorldBBox();
        for (int s = 0; s < count; ++s)
            if (IntersectSegmentBox(box, segments[s]) &&
                blocker->IntersectSegment(segments[s], true))
                return true;
    }
    if (entitiesToo)
    {
        for (int i = 0; i < collector.GetCount(COLLECT_ENTITIES); ++i)
        {
            auto* entity = static_cast<CSVEntity*>(collector.GetEntry(COLLECT_ENTITIES, i));
            if (entity == ignore || !entity->IsEnabled() || !CollidesWithEntities(entity))
                continue;
            const CBBox box = entity->GetWorldBBox();
            for (int s = 0; s < count; ++s)
                if (IntersectSegmentBox(box, segments[s]))
                    return true;
        }
    }
    for (int i = 0; i < collector.GetCount(COLLECT_SERVER_MESHES); ++i)
    {
        auto* mesh = static_cast<CSVWorldMesh*>(collector.GetEntry(COLLECT_SERVER_MESHES, i));
        if (!mesh->blocking)
            continue;
        const CBBox box = mesh->GetWorldBBox();
        for (int s = 0; s < count; ++s)
        {
            float t = 0.0f;
            if (IntersectSegmentBox(box, segments[s]) &&
                mesh->IntersectSegmentAngleLimited(segments[s], t, BLOCKING_ANGLE_LIMIT) >= 0)
                return true;
        }
    }
    return false;
}

int CSVWorld::CountBlockedSegments(const CSegment* segments, int count, bool blockPath,
                                   bool blockSight, CSVEntity* entity)
{
    CollectAlongSegments(entity, segments, count, true, false, true);
    int blocked = 0;
    for (int s = 0; s < count; ++s)
    {
        bool hit = false;
        for (int i = 0; i < collector.GetCount(COLLECT_PATH_BLOCKERS) && !hit; ++i)
        {
            auto* blocker =
                static_cast<CPathBlocker*>(collector.GetEntry(COLLECT_PATH_BLOCKERS, i));
            const bool takesPart =
                (blockPath && blocker->blockPath) || (blockSight && blocker->blockLOS);
            hit = takesPart && IntersectSegmentBox(blocker->GetWorldBBox(), segments[s]) &&
                  blocker->IntersectSegment(segments[s], true);
        }
        for (int i = 0; i < collector.GetCount(COLLECT_SERVER_MESHES) && !hit; ++i)
        {
            auto* mesh = static_cast<CSVWorldMesh*>(collector.GetEntry(COLLECT_SERVER_MESHES, i));
            float t = 0.0f;
            hit = mesh->blocking && IntersectSegmentBox(mesh->GetWorldBBox(), segments[s]) &&
                  mesh->IntersectSegment(segments[s], t, false) >= 0;
        }
        blocked += hit ? 1 : 0;
    }
    return blocked;
}

bool CSVWorld::LineIntersectWorld(const vector3& start, const vector3& end, vector3& hit,
                                  bool twoSided)
{
    const CSegment segment(start, end);
    CollectAlongSegments(nullptr, &segment, 1, false, false, true);
    for (int i = 0; i < collector.GetCount(COLLECT_SERVER_MESHES); ++i)
    {
        auto* mesh = static_cast<CSVWorldMesh*>(collector.GetEntry(COLLECT_SERVER_MESHES, i));
        if (!mesh->blocking || !IntersectSegmentBox(mesh->GetWorldBBox(), segment))
            continue;
        // The first mesh in collection order that is hit wins, not the nearest.
        const float t = mesh->IntersectSegmentNearest(segment, twoSided);
        if (t != -1.0f)
        {
            hit = start + (end - start) * t;
            return true;
        }
    }
    return false;
}

int CSVWorld::LineIntersectEntities(const vector3& start, const vector3& end, int ignoreIndex,
                                    float radius)
{
    if (g_Profiler)
        g_Profiler->Begin("LineIntersectTestEntities");
    CSegment segments[THICK_LINE_SEGMENTS];
    const int n = MakeThickLine(start, end, radius, segments);
    CollectAlongSegments(nullptr, segments, n, false, true, false);
    lineHitCount = 0;
    for (int i = 0; i < collector.GetCount(COLLECT_ENTITIES) && lineHitCount < MAX_LINE_HITS; ++i)
    {
        auto* entity = static_cast<CEntity*>(collector.GetEntry(COLLECT_ENTITIES, i));
        if (!entity->IsEnabled() || entity->entityIndex == ignoreIndex)
            continue;
        const CBBox box = entity->GetWorldBBox();
        for (int s = 0; s < n; ++s)
        {
            if (!IntersectSegmentBox(box, segments[s]))
                continue;
            lineHits[lineHitCount++] = entity->entityIndex;
            break;
        }
    }
    if (g_Profiler)
        g_Profiler->End("LineIntersectTestEntities");
    return lineHitCount;
}

float CSVWorld::LineIntersectTestForCamera(const vector3& start, const vector3& end, float radius)
{
    if (g_Profiler)
        g_Profiler->Begin("LineIntersectTestForCamera");
    CSegment segments[THICK_LINE_SEGMENTS];
    const int n = MakeThickLine(start, end, radius, segments);
    CollectAlongSegments(nullptr, segments, n, false, false, true);
    float result = -1.0f;
    for (int i = 0; i < collector.GetCount(COLLECT_SERVER_MESHES); ++i)
    {
        auto* mesh = static_cast<CSVWorldMesh*>(collector.GetEntry(COLLECT_SERVER_MESHES, i));
        if (!mesh->cameraCollision)
            continue;
        const CBBox box = mesh->GetWorldBBox();
        for (int s = 0; s < n; ++s)
        {
            if (!IntersectSegmentBox(box, segments[s]))
                continue;
            const float t = mesh->IntersectRay(segments[s]);
            if (t == -1.0f)
                continue;
            const float d = t * segments[s].vector.len();
            if (result == -1.0f || d < result)
                result = d;
        }
    }
    if (g_Profiler)
        g_Profiler->End("LineIntersectTestForCamera");
    return result;
}

bool CSVWorld::SweepClear(const vector3& from, const vector3& to, float halfWidth, float height,
                          float passOver, bool entitiesToo, bool meshes, CSVEntity* ignore)
{
    const vector3 side = SideOf(to - from);
    const float top = height / 2.0f;
    const float bottom = passOver - height / 2.0f;
    const float heights[3] = {top, (top + bottom) / 2.0f, bottom};
    const float lateral[3] = {-halfWidth, 0.0f, halfWidth};
    CSegment segments[SWEEP_SEGMENTS];
    int n = 0;
    for (float h : heights)
        for (float w : lateral)
        {
            const vector3 offset = side * w + vector3(0.0f, h, 0.0f);
            segments[n++].Set(from + offset, to + offset);
        }
    return !SegmentsBlocked(segments, n, true, false, entitiesToo, meshes, ignore);
}

bool CSVWorld::SweepClearSimple(const vector3& from, const vector3& to, bool entitiesToo,
                                bool meshes)
{
    const CSegment segment(from, to);
    return !SegmentsBlocked(&segment, 1, true, false, entitiesToo, meshes, nullptr);
}

bool CSVWorld::PointReachable(CSVEntity* entity, const vector3& point, float extension,
                              bool keepHeight, bool entitiesToo, bool meshes)
{
    if (!entity)
        return false;
    const vector3 from = entity->GetWorldPosition();
    vector3 dir = point - from;
    dir.normalize();
    vector3 target = point;
    if (keepHeight)
        target.y = from.y + 0.001f;
    target += dir * extension;
    float halfWidth = entity->radius - 1.0f;
    if (halfWidth < 0.0f)
        halfWidth = 0.0f;
    return SweepClear(from, target, halfWidth, entity->height, entity->passOverHeight, entitiesToo,
                      meshes, entity);
}

bool CSVWorld::EntityVisible(CSVEntity* viewer, CSVEntity* target, bool threeLines)
{
    if (!viewer || !target)
        return false;
    const vector3 eye = viewer->GetWorldPosition() + vector3(0.0f, viewer->viewHeight, 0.0f);
    const vector3 at = target->GetWorldPosition();
    const vector3 half(0.0f, target->height / 2.0f, 0.0f);
    CSegment lines[3] = {CSegment(eye, at), CSegment(eye, at + half), CSegment(eye, at - half)};
    const int n = threeLines ? 3 : 1;
    // One clear line is enough; entities never block sight.
    return CountBlockedSegments(lines, n, false, true, viewer) < n;
}

bool CSVWorld::EntityInView(CSVEntity* viewer, CSVEntity* target, float minCosine, bool threeLines)
{
    if (!viewer || !target)
        return false;
    vector3 side;
    const vector3 facing = FlatNormal(FacingOf(viewer, &side));
    const vector3 from = viewer->GetWorldPosition();
    const vector3 at = target->GetWorldPosition();
    if (DotProduct(facing, FlatNormal(at - from)) < minCosine)
    {
        if (!threeLines)
            return false;
        side.normalize();
        const vector3 left = at + side * target->radius;
        const vector3 right = at - side * target->radius;
        if (DotProduct(facing, FlatNormal(left - from)) < minCosine &&
            DotProduct(facing, FlatNormal(right - from)) < minCosine)
            return false;
    }
    return EntityVisible(viewer, target, threeLines);
}

bool CSVWorld::SameSector(CSVEntity* a, CSVEntity* b) const
{
    if (sectors.GetLength() <= 1)
        return true;
    if (!a || !b)
        return false;
    CSector* sa[MAX_PLACEMENT_SECTORS * 2];
    CSector* sb[MAX_PLACEMENT_SECTORS * 2];
    const int na = SectorsOf(a, sa, MAX_PLACEMENT_SECTORS * 2);
    const int nb = SectorsOf(b, sb, MAX_PLACEMENT_SECTORS * 2);
    for (int i = 0; i < na; ++i)
        for (int k = 0; k < nb; ++k)
            if (sa[i] == sb[k])
                return true;
    return false;
}
