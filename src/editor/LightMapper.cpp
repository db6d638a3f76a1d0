// The light mapper's approach.
//
// Cells. Every triangle of a lit static mesh gets a square cell of L x L texels, L from
// its two edges at corner 0 (CellSize), and the mesh's packer places the cells in one
// light map of at most 1024 x 1024, rounded up to powers of two. A mesh keeps the cells
// of its first run for as long as it exists, so a second run at another density keeps
// every light map's size.
//
// UV corners. Corner 0 of a triangle sits at the centre of its cell's first texel, corner
// 1 at the last texel of the first row, corner 2 at the first texel of the last row: the
// triangle covers the cell's upper-left half. Texel (k, K) stands for the point p0 +
// k/(w-1) e1 + K/(h-1) e2; texels beyond the hypotenuse get points of the plane outside
// the triangle, a border for filtering, and the lower-right quadrant is skipped.
//
// Shadows. A texel's point is first pushed 0.01 off the surface it lies on, so that its
// own triangle does not shadow it. Six rays then run from it to the light's position
// moved by the six sample offsets (random points of the unit ball, times 5); each ray
// that no front face stops adds 1/6. Only front faces block, so a closed surface casts
// its shadow once and the back of the lit triangle never darkens it.
//
// Accumulation. Start fills each light map with its sector's ambient colour; then, light
// by light in the world's order, every texel within the light's range R gets the
// light's diffuse colour times ((R - D) / R)^2 times the shadow factor added to its
// current value, read from and written back into the 8-bit texel (times 255, truncated,
// clamped). The rounding after each light is part of the result.
#include "editor/LightMapper.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "gfx/IndexBuffer.h"
#include "gfx/LightMap.h"
#include "gfx/Mesh.h"
#include "gfx/VertexBuffer.h"
#include "platform/Random.h"
#include "shared/bbox.h"
#include "shared/matrix.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Sector.h"
#include "world/WorldRenderable.h"

#include <cstring>
#include <new>

namespace
{
// The single-precision sixth every unblocked ray adds.
constexpr float RAY_SHARE = 1.0f / CLightMapper::SAMPLE_COUNT;

// The first mesh of a static mesh when one of its sub-meshes is lit, else null: a mesh
// with every sub-mesh unlit neither receives light nor blocks it.
CMesh* LitMesh(CStaticMesh* object)
{
    if (!object || object->GetMeshCount() <= 0)
        return nullptr;
    CMesh* mesh = object->GetMesh(0);
    if (!mesh)
        return nullptr;
    for (int i = 0; i < mesh->GetSubMeshCount(); ++i)
        if (!mesh->GetSubMesh(i)->unlit)
            return mesh->vertexBuffer && mesh->indexBuffer ? mesh : nullptr;
    return nullptr;
}

int CountStaticMeshes(const CWorldRenderable* world)
{
    return world->staticMeshes.GetCount();
}

uint32_t PowerOfTwoAtLeast(uint32_t n)
{
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

float Clamp01(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v >= 1.0f)
        return 1.0f;
    return v;
}

struct WorldTriangle
{
    vector3 p0, p1, p2;
};

WorldTriangle TriangleAt(const CVertexBuffer* vertices, const CIndexBuffer* indices, int t,
                         const matrix4& world)
{
    WorldTriangle tri;
    tri.p0 = world.TransformPoint(vertices->GetPosition(indices->GetIndex(3 * t)));
    tri.p1 = world.TransformPoint(vertices->GetPosition(indices->GetIndex(3 * t + 1)));
    tri.p2 = world.TransformPoint(vertices->GetPosition(indices->GetIndex(3 * t + 2)));
    return tri;
}

bool LockBoth(CMesh* mesh)
{
    if (!mesh->vertexBuffer->Lock(LOCK_READ))
        return false;
    if (!mesh->indexBuffer->Lock(LOCK_READ))
    {
        mesh->vertexBuffer->Unlock();
        return false;
    }
    return true;
}

void UnlockBoth(CMesh* mesh)
{
    mesh->indexBuffer->Unlock();
    mesh->vertexBuffer->Unlock();
}
} // namespace

CLightMapper::CLightMapper() = default;

CLightMapper::~CLightMapper() = default;

void CLightMapper::ExecCommand(int id, Params*)
{
    if (id == CMD_GENLM)
        Step();
    else if (id == CMD_CANCELGENLMS)
        cancelled = true;
}

bool CLightMapper::Init()
{
    const float scale = 2.0f / ENGINE_RAND_MAX;
    for (vector3& offset : sampleOffsets)
        for (;;)
        {
            const float x = EngineRandom() * scale - 1.0f;
            const float y = EngineRandom() * scale - 1.0f;
            const float z = EngineRandom() * scale - 1.0f;
            if (x * x + y * y + z * z <= 1.0f)
            {
                offset.set(x, y, z);
                break;
            }
        }
    if (g_CmdSystem)
    {
        g_CmdSystem->AddCommand("genlm", CMD_GENLM, this);
        g_CmdSystem->AddCommand("cancelgenlms", CMD_CANCELGENLMS, this);
    }
    return true;
}

void CLightMapper::Shutdown()
{
    if (!g_CmdSystem)
        return;
    for (const char* name : {"genlm", "cancelgenlms"})
        if (g_CmdSystem->FindCommand(name))
            g_CmdSystem->RemoveCommand(name);
}

int CLightMapper::CellSize(const vector3& p0, const vector3& p1, const vector3& p2, float density)
{
    const float a = (p0 - p1).len() / density;
    const float b = (p0 - p2).len() / density;
    float size;
    if (b > a)
        size = b;
    else
    {
        const float c = (p1 - p2).len() / density;
        size = a > c ? a : c;
    }
    if (size < 4.0f)
        size = 4.0f;
    const int n = static_cast<int>(size);
    return (n + 4) & ~7;
}

int CLightMapper::Start(CWorldRenderable* target, float density)
{
    const int count = CountStaticMeshes(target);
    world = nullptr;
    nextMesh = meshesDone = 0;
    done = cancelled = false;
    target->ReleaseLightmaps(true);
    collisionSet.DestroyTree();
    // A failed run's triangles, or another map's, must not cast shadows here.
    collisionSet.ClearTriangles();

    for (CNode* node = target->staticMeshes.GetHead(); node; node = node->GetNext())
    {
        auto* object = static_cast<CStaticMesh*>(node);
        CMesh* mesh = LitMesh(object);
        if (!mesh)
            continue;
        matrix4 transform;
        mesh->GetWorldMatrix(transform);
        CTexturePacker& packer = mesh->texturePacker;
        const bool needsCells = packer.GetCount() == 0;
        if (!LockBoth(mesh))
            continue;
        const int triangles = mesh->indexBuffer->GetIndexCount() / 3;
        for (int t = 0; t < triangles; ++t)
        {
            const WorldTriangle tri =
                TriangleAt(mesh->vertexBuffer, mesh->indexBuffer, t, transform);
            collisionSet.AddTriangle(tri.p0, tri.p1, tri.p2, 0);
            if (needsCells)
            {
                const uint32_t side = CellSize(tri.p0, tri.p1, tri.p2, density);
                packer.AddRect(side, side);
            }
        }
        UnlockBoth(mesh);

        uint32_t width = MAX_LIGHTMAP_SIZE, height = MAX_LIGHTMAP_SIZE;
        if (!packer.Pack(width, height))
        {
            OutputPrintf(OUT_BOTH, "Lightmap too small\n");
            return -1;
        }
        CLightMap* map =
            target->CreateLightmap(PowerOfTwoAtLeast(width), PowerOfTwoAtLeast(height), true);
        if (!map)
            return -1;
        mesh->lightmapped = map->lightMapId;
        if (CSector* sector = target->FindSector(object->GetSectorName()))
            map->Fill(sector->GetAmbientColor());
    }

    collisionSet.Build();
    world = target;
    if (g_CmdBuffer)
        g_CmdBuffer->AddText("wait genlm");
    return count;
}

void CLightMapper::Step()
{
    if (!world || cancelled)
        return;
    const int count = CountStaticMeshes(world);
    // The map stays editable between steps: meshes may have gone meanwhile.
    if (nextMesh >= count)
    {
        if (g_VarSystem && g_VarSystem->GetFloat("r_lightmapping") != 0.0f)
            world->LightmappingChanged();
        done = true;
        return;
    }
    auto* object = world->GetStaticMeshAt(nextMesh);
    CMesh* mesh = LitMesh(object);
    CLightMap* map = mesh ? world->FindLightmap(mesh->lightmapped) : nullptr;
    const int triangles = mesh ? mesh->indexBuffer->GetIndexCount() / 3 : 0;
    // A mesh made after Start has no light map or no cells of its own.
    if (map && mesh->texturePacker.GetCount() == triangles && map->GetData())
    {
        if (!mesh->lightmapCoords || mesh->lightmapCoordCount != mesh->indexBuffer->GetIndexCount())
        {
            delete[] mesh->lightmapCoords;
            mesh->lightmapCoordCount = 0;
            const int n = mesh->indexBuffer->GetIndexCount();
            mesh->lightmapCoords = new (std::nothrow) float[size_t(n) * 2]();
            if (!mesh->lightmapCoords)
            {
                // Stopped as cancelled, so that a script waiting for the end sees it.
                cancelled = true;
                OutputPrintf(OUT_BOTH, "Failed to allocate lightmap coordinates for '%s'\n",
                             object->GetName());
                return;
            }
            mesh->lightmapCoordCount = n;
        }
        const float W = float(map->GetWidth()), H = float(map->GetHeight());
        for (int t = 0; t < triangles; ++t)
        {
            const CTexturePacker::Rect& cell = mesh->texturePacker.GetRect(t);
            const float uL = (cell.x + 0.5f) / W, uR = (cell.x + cell.width - 0.5f) / W;
            const float vT = (cell.y + 0.5f) / H, vB = (cell.y + cell.height - 0.5f) / H;
            float* uv = mesh->lightmapCoords + 6 * t;
            const float corners[6] = {uL, vT, uR, vT, uL, vB};
            std::memcpy(uv, corners, sizeof(corners));
        }

        matrix4 transform;
        mesh->GetWorldMatrix(transform);
        CBBox meshBox;
        mesh->GetWorldBBox(meshBox);
        for (CNode* node = world->lights.GetHead(); node; node = node->GetNext())
        {
            auto* light = static_cast<CLight*>(node);
            const vector3 lightPos = light->GetWorldPosition();
            const float range = light->GetRange();
            if (light->GetWorldBBox().Classify(meshBox) == 0)
                continue;
            if (!LockBoth(mesh))
                continue;
            const color4 colour = light->GetDiffuseColor();
            for (int t = 0; t < triangles; ++t)
            {
                const WorldTriangle tri =
                    TriangleAt(mesh->vertexBuffer, mesh->indexBuffer, t, transform);
                const vector3 e1 = tri.p1 - tri.p0, e2 = tri.p2 - tri.p0;
                vector3 normal = CrossProduct(e1, e2);
                normal.normalize();
                vector3 toLight = lightPos - tri.p0;
                toLight.normalize();
                if (DotProduct(normal, toLight) < 0.0f)
                    continue;
                const CTexturePacker::Rect& cell = mesh->texturePacker.GetRect(t);
                const int w = int(cell.width), h = int(cell.height);
                for (int K = 0; K < h; ++K)
                    for (int k = 0; k < w; ++k)
                    {
                        if (k > w / 2 && K > h / 2)
                            break;
                        const float s = Clamp01(float(K) / float(h - 1));
                        const float tt = Clamp01(float(k) / float(w - 1));
                        vector3 point = tri.p0 + e1 * tt + e2 * s;
                        collisionSet.PushOut(point, PUSH_OUT_RADIUS);
                        // Out of range the rays cannot change the texel.
                        const float distance = (lightPos - point).len();
                        if (distance >= range)
                            continue;
                        float shadow = 0.0f;
                        for (const vector3& offset : sampleOffsets)
                            if (!collisionSet.IntersectSegment(point,
                                                               lightPos + offset * SAMPLE_SPREAD,
                                                               nullptr, true, nullptr))
                                shadow += RAY_SHARE;
                        const float fade = (range - distance) / range;
                        const float f = fade * fade * shadow;
                        const int px = int(cell.x) + k, py = int(cell.y) + K;
                        color4 texel = map->GetPixel(px, py);
                        texel.r += colour.r * f;
                        texel.g += colour.g * f;
                        texel.b += colour.b * f;
                        texel.a += colour.a * f;
                        map->SetPixel(px, py, texel);
                    }
            }
            UnlockBoth(mesh);
        }
    }
    ++nextMesh;
    ++meshesDone;
    if (g_CmdBuffer)
        g_CmdBuffer->AddText("wait genlm");
}
