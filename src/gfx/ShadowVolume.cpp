// The CPU shadow volume. At build time each triangle edge finds its reverse partner
// through the position-keyed edge map; an edge without one takes no part in the
// silhouette (the mesh is then not closed, and says so). Per light, each triangle is
// flagged as facing away when its normal points along the light's ray through its
// first corner; a silhouette edge joins a facing and a facing-away triangle. Render
// writes a quad along every silhouette edge and the triangles as near cap (facing) or
// far cap (facing away, pushed 1.5 light radii along the rays from the light) into two
// stream buffers, so the far cap lies beyond the light's reach.
#include "gfx/ShadowVolume.h"

#include "common/Messages.h"
#include "gfx/GLDispatch.h"
#include "gfx/IndexBuffer.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "gfx/ShadowEdgeMap.h"

#include <vector>

// Turns a triangle mesh into drawable shadow volume geometry, one light at a time. Build copies
// positions and triangles, pairs the edges and creates the stream buffers; SetLight then fills the
// ray, facing and silhouette arrays that Render reads, so the order is Build, SetLight, Render. A
// nonzero facing flag means the triangle is turned away from the light. Edge matching and normals
// use bindPosition, while light rays and drawn geometry use position. The base class instead draws
// ready-made pairs of vertex and index buffers.
static constexpr float EXTRUSION_RADII = 1.5f;

CShadowVolume::~CShadowVolume()
{
    ReleaseBuffers();
}

void CShadowVolume::ReleaseBuffers()
{
    // Without a device nothing is handed back, and the arrays below still drop their pointers.
    if (g_RenderDevice)
    {
        for (int i = 0; i < vertexBuffers.GetCount(); ++i)
            g_RenderDevice->ReleaseVertexBuffer(vertexBuffers[i]);
        for (int i = 0; i < indexBuffers.GetCount(); ++i)
            g_RenderDevice->ReleaseIndexBuffer(indexBuffers[i]);
        if (occlusionQuery)
            g_RenderDevice->ReleaseOcclusionQuery(occlusionQuery);
        // Cleared because both Release and the destructor come through here, so a second pass must
        // not release the query again.
        occlusionQuery = nullptr;
    }
    vertexBuffers.Free();
    indexBuffers.Free();
}

void CShadowVolume::Release()
{
    ReleaseBuffers();
}

void CShadowVolume::Update(int32_t frame, float frameTime)
{
    // Several calls with one frame number advance time and geometry once, so accumulatedTime is
    // not inflated when the volume is used repeatedly in a frame.
    if (frame == lastFrame)
        return;
    lastFrame = frame;
    accumulatedTime += frameTime;
    UpdateGeometry();
}

int CShadowVolume::Render(const StreamBinding* binding)
{
    int primitives = 0;
    // Buffers are drawn as pairs by index, so a surplus entry in the longer array is left out.
    int count = vertexBuffers.GetCount() < indexBuffers.GetCount() ? vertexBuffers.GetCount()
                                                                   : indexBuffers.GetCount();
    for (int i = 0; i < count; ++i)
    {
        CVertexBubble* bubble = vertexBuffers[i]->GetBubble();
        bubble->pool->Draw(bubble, indexBuffers[i], binding, 0, -1);
        primitives += indexBuffers[i]->GetPrimitiveCount();
    }
    return primitives;
}

bool CShadowVolume::Build(CVertexBuffer*, CIndexBuffer*, CMesh*)
{
    return false;
}

int CShadowVolume::GetMemorySize()
{
    int bytes = 0;
    for (int i = 0; i < vertexBuffers.GetCount(); ++i)
        bytes += vertexBuffers[i]->GetVertexCount() * vertexBuffers[i]->GetByteStride();
    // Indices are counted as 16-bit values, 2 bytes each: 300 indices add 600 bytes.
    for (int i = 0; i < indexBuffers.GetCount(); ++i)
        bytes += indexBuffers[i]->GetIndexCount() * 2;
    return bytes;
}

CShadowVolumeCPU::~CShadowVolumeCPU()
{
    // The base destructor runs after this one and releases the base's arrays, so only this class's
    // four buffers are handled here.
    ReleaseOwnBuffers();
}

void CShadowVolumeCPU::ReleaseOwnBuffers()
{
    if (!g_RenderDevice)
        return;
    g_RenderDevice->ReleaseVertexBuffer(silhouetteVertices);
    g_RenderDevice->ReleaseIndexBuffer(silhouetteIndices);
    g_RenderDevice->ReleaseVertexBuffer(capVertices);
    g_RenderDevice->ReleaseIndexBuffer(capIndices);
    // Nulling the pointers makes a repeated call harmless to buffers already given back, and lets
    // Render see that there is nothing to draw.
    silhouetteVertices = capVertices = nullptr;
    silhouetteIndices = capIndices = nullptr;
}

void CShadowVolumeCPU::Release()
{
    CShadowVolume::Release();
    ReleaseOwnBuffers();
}

bool CShadowVolumeCPU::Build(CVertexBuffer* vb, CIndexBuffer* ib, CMesh*)
{
    // Edge pairing reads three indices per triangle, so strips, quads and other kinds are refused,
    // as is a vertex buffer without positions.
    if (!vb || !ib || ib->GetKind() != IK_TRIANGLES || !vb->HasStream(VS_POSITION))
        return false;
    int vertexCount = vb->GetVertexCount();
    int triangleCount = ib->GetPrimitiveCount();
    if (vertexCount > MAX_VERTICES)
    {
        OutputPrintf(OUT_BOTH, "Shadow Volume exceeded 0x10000 vertices.\n");
        return false;
    }
    if (triangleCount > MAX_TRIANGLES)
    {
        OutputPrintf(OUT_BOTH, "Shadow Volume exceeded 0x10000 vertices.\n");
        return false;
    }

    // 1.
    vertices.Free();
    triangles.Free();
    // Both arrays get their full size before any buffer is locked, so this failure has no lock to
    // undo.
    if (!vertices.Grow(vertexCount) || !triangles.Grow(triangleCount))
        return false;

    // 2.
    if (!vb->Lock(LOCK_READ))
        return false;
    for (int i = 0; i < vertexCount; ++i)
    {
        Vertex v = {};
        // Both copies start equal. Matching and normals stay tied to the bind pose even if
        // position is changed later.
        v.bindPosition = v.position = vb->GetPosition(i);
        vertices.Push(v);
    }
    vb->Unlock();

    // 3. A vertex number outside the buffer fails the build.
    if (!ib->Lock(LOCK_READ))
        return false;
    bool inRange = true;
    for (int t = 0; t < triangleCount && inRange; ++t)
    {
        Triangle tri = {};
        for (int k = 0; k < 3; ++k)
        {
            uint16_t index = ib->GetIndex(3 * t + k);
            // The flag stays false once an index is out of range. The offending triangle is still
            // pushed, but the loop ends and Build returns before anything looks up its vertices.
            inRange = inRange && index < vertexCount;
            tri.vertex[k] = index;
        }
        triangles.Push(tri);
    }
    // Unlocking comes before the range result is tested, so the failing path does not leave the
    // index buffer locked.
    ib->Unlock();
    if (!inRange)
        return false;

    // 4.
    for (int t = 0; t < triangles.GetCount(); ++t)
    {
        Triangle& tri = triangles[t];
        const vector3& p0 = vertices[tri.vertex[0]].bindPosition;
        // The winding decides the direction: corners (0,0,0), (1,0,0), (0,1,0) give the normal
        // (0,0,1). With a light at (0,0,5) the ray to the first corner is (0,0,-1), the dot
        // product is -1 and SetLight flags the triangle 0, facing the light.
        tri.normal = CrossProduct(vertices[tri.vertex[1]].bindPosition - p0,
                                  vertices[tri.vertex[2]].bindPosition - p0);
        tri.normal.normalize();
    }

    // 5-7.
    return BuildEdges() && CreateBuffers();
}

bool CShadowVolumeCPU::BuildEdges()
{
    // Collected first, so the array grows once to exactly its count (a growth factor of
    // 1.0 would reallocate at every append).
    std::vector<Edge> found;
    // Holds directed edges still waiting for a partner, each mapped to its triangle. Keys are
    // positions, not vertex numbers, so vertices duplicated at a seam still match.
    ShadowEdgeMap<uint16_t> map;
    for (int t = 0; t < triangles.GetCount(); ++t)
    {
        const Triangle& tri = triangles[t];
        // All three lookups finish before this triangle stores its own edges; otherwise a
        // degenerate triangle that runs along an edge and back could pair with itself. -1 means no
        // partner.
        int partner[3] = {-1, -1, -1};
        for (int k = 0; k < 3; ++k)
        {
            const vector3& a = vertices[tri.vertex[k]].bindPosition;
            const vector3& b = vertices[tri.vertex[(k + 1) % 3]].bindPosition;
            // Neighbours with consistent winding run along a shared edge in opposite directions,
            // hence the swapped key. Triangle 0 with corners 0,1,2 stores 1->2; triangle 1 with
            // corners 2,1,3 has edge 2->1, looks up 1->2 and finds triangle 0.
            auto entry = map.find(ShadowEdgeKey{b, a});
            if (entry != map.end())
            {
                partner[k] = entry->second;
                // A matched edge leaves the map, so it is paired once and whatever remains at the
                // end is open.
                map.erase(entry);
            }
        }
        for (int k = 0; k < 3; ++k)
        {
            uint16_t a = tri.vertex[k], b = tri.vertex[(k + 1) % 3];
            // The edge keeps the direction of the current triangle, stored first; the partner runs
            // the other way. Render relies on this to wind the walls. An unmatched edge with the
            // same key as a waiting one replaces that entry.
            if (partner[k] >= 0)
                found.push_back(Edge{{uint16_t(t), uint16_t(partner[k])}, a, b});
            else
                map[ShadowEdgeKey{vertices[a].bindPosition, vertices[b].bindPosition}] =
                    uint16_t(t);
        }
    }
    if (!map.empty())
        ConsolePrintf("WARNING: geometry is not a closed volume.\n");
    edges.Free();
    // No matched edges is a success, not an error: the volume then consists of caps alone.
    if (!found.empty() && !edges.Grow(int(found.size())))
        return false;
    for (const Edge& edge : found)
        edges.Push(edge);
    return true;
}

// Fills a locked index buffer with 0, 1, 2, ...
static bool FillSequence(CIndexBuffer* indices)
{
    // Quads and cap triangles share no vertices, so the indices can be written once here while
    // Render rewrites just the positions.
    if (!indices->Lock(LOCK_WRITE))
        return false;
    uint16_t* data = indices->GetData();
    for (int i = 0; i < indices->GetIndexCount(); ++i)
        data[i] = uint16_t(i);
    indices->Unlock();
    return true;
}

bool CShadowVolumeCPU::CreateBuffers()
{
    if (!g_RenderDevice)
        return false;
    // Buffers of an earlier build go first. This also leaves silhouetteVertices null when there
    // are no edges, which is what Render tests before drawing walls.
    ReleaseOwnBuffers();
    // The side walls are written and drawn in batches that 16-bit indices can address.
    int edgeCount = edges.GetCount() < MAX_WALL_BATCH ? edges.GetCount() : MAX_WALL_BATCH;
    int triangleCount = triangles.GetCount();
    // A volume without matched edges has no side walls to draw.
    if (edgeCount > 0)
    {
        // Each edge becomes one quad of four vertices, so 3 edges need 12 vertices and 12 indices.
        silhouetteVertices =
            g_RenderDevice->CreateVertexBuffer(VP_STREAM, VF_POSITION, 4 * edgeCount);
        silhouetteIndices = g_RenderDevice->CreateIndexBuffer(IK_QUADS, 4 * edgeCount);
        if (!silhouetteVertices || !silhouetteIndices || !FillSequence(silhouetteIndices))
            return false;
    }
    // Each triangle goes to exactly one cap, so three vertices per triangle suffice for both caps
    // together, whatever the light.
    capVertices = g_RenderDevice->CreateVertexBuffer(VP_STREAM, VF_POSITION, 3 * triangleCount);
    capIndices = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, 3 * triangleCount);
    return capVertices && capIndices && FillSequence(capIndices);
}

void CShadowVolumeCPU::SetLight(CShadowLight* newLight)
{
    // 1.
    light = newLight;
    // The array is rebuilt when the vertex count has changed and is otherwise reused from light to
    // light.
    if (lightDirections.GetCount() != vertices.GetCount())
    {
        lightDirections.Free();
        if (vertices.GetCount() > 0 && !lightDirections.Grow(vertices.GetCount()))
            return;
        for (int i = 0; i < vertices.GetCount(); ++i)
            lightDirections.Push(vector3());
    }
    if (facing.GetCount() != triangles.GetCount())
    {
        facing.Free();
        if (triangles.GetCount() > 0 && !facing.Grow(triangles.GetCount()))
            return;
        for (int i = 0; i < triangles.GetCount(); ++i)
            facing.Push(0);
    }
    // 2.
    const vector4& l =
        g_RenderDevice ? g_RenderDevice->GetEngineConstant(EC_LIGHT_POS_OBJ_SPACE) : vector4();
    // The light position is in object space, the same space as the vertex positions. Without a
    // device it falls back to a default vector4.
    vector3 lightPosition(l.x, l.y, l.z);
    for (int i = 0; i < vertices.GetCount(); ++i)
    {
        // Points from the light to the vertex and has unit length, so Render can scale it directly
        // by the extrusion distance.
        vector3 direction = vertices[i].position - lightPosition;
        direction.normalize();
        lightDirections[i] = direction;
    }
    // 3. A triangle exactly edge-on counts as facing the light.
    for (int t = 0; t < triangles.GetCount(); ++t)
    {
        const Triangle& tri = triangles[t];
        facing[t] = DotProduct(tri.normal, lightDirections[tri.vertex[0]]) > 0.0f ? 1 : 0;
    }
    // 4. Counted first: the list grows at most once per light, to exactly what it holds.
    auto onSilhouette = [this](int e)
    { return facing[edges[e].triangle[0]] != facing[edges[e].triangle[1]]; };
    int count = 0;
    for (int e = 0; e < edges.GetCount(); ++e)
        count += onSilhouette(e);
    // Emptied before the growth attempt, so a failure leaves no edges of the previous light
    // behind.
    silhouette.Clear();
    if (count > silhouette.GetCapacity() && !silhouette.Grow(count))
        return;
    for (int e = 0; e < edges.GetCount(); ++e)
        if (onSilhouette(e))
            silhouette.Push(uint16_t(e));
}

static void Write(float*& out, const vector3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out += 3;
}

int CShadowVolumeCPU::Render(const StreamBinding*)
{
    // Stops when no light is set, when buffer creation failed, or when the facing flags do not
    // match the current triangle count.
    if (!light || !capVertices || facing.GetCount() != triangles.GetCount())
        return 0;
    // 1. The positions extruded here are drawn without the pass's GPU programs; the
    // fixed-function state the pass set (stencil, depth, culling) stays.
    if (g_RenderDevice)
        g_RenderDevice->BindShader(nullptr);
    // 2.
    float d = EXTRUSION_RADII * light->GetRadius();
    int drawn = 0;

    // 3. Side walls, a batch at a time.
    int count = silhouette.GetCount();
    for (int batch = 0; batch < count && silhouetteVertices; batch += MAX_WALL_BATCH)
    {
        // With a batch size of 100, 250 edges would be drawn as 0-99, 100-199 and 200-249. A batch
        // fits the buffer because the silhouette is a subset of the edges the buffer was sized
        // for.
        int end = count - batch > MAX_WALL_BATCH ? batch + MAX_WALL_BATCH : count;
        if (!silhouetteVertices->Lock(LOCK_WRITE))
            break;
        float* out = silhouetteVertices->GetData();
        for (int i = batch; i < end; ++i)
        {
            const Edge& edge = edges[silhouette[i]];
            const vector3& ps = vertices[edge.start].position;
            const vector3& pe = vertices[edge.end].position;
            vector3 es = ps + lightDirections[edge.start] * d;
            vector3 ee = pe + lightDirections[edge.end] * d;
            // The wall follows the edge in the direction of the facing-away triangle. If that is
            // the first one, start to end is right; otherwise its partner runs end to start and
            // the order is swapped. All walls thus wind consistently with the caps.
            if (facing[edge.triangle[0]])
            {
                Write(out, ps), Write(out, pe), Write(out, ee), Write(out, es);
            }
            else
            {
                Write(out, pe), Write(out, ps), Write(out, es), Write(out, ee);
            }
        }
        silhouetteVertices->Unlock();
        CVertexBubble* bubble = silhouetteVertices->GetBubble();
        // The explicit index count keeps a short last batch from drawing vertices left over from
        // an earlier one.
        bubble->pool->Draw(bubble, silhouetteIndices, nullptr, 0, 4 * (end - batch));
        drawn += end - batch;
    }

    // 4. Near and far caps.
    if (capVertices->Lock(LOCK_WRITE))
    {
        float* out = capVertices->GetData();
        for (int t = 0; t < triangles.GetCount(); ++t)
        {
            // Both caps keep the triangle's own corner order. Moved corners use the same ray and
            // distance as the walls, so the edges meet without gaps.
            for (uint16_t v : triangles[t].vertex)
            {
                if (facing[t])
                    Write(out, vertices[v].position + lightDirections[v] * d);
                else
                    Write(out, vertices[v].position);
            }
        }
        capVertices->Unlock();
        CVertexBubble* bubble = capVertices->GetBubble();
        bubble->pool->Draw(bubble, capIndices, nullptr, 0, -1);
        // The result adds wall quads and cap triangles: 6 silhouette edges and 12 triangles return
        // 18.
        drawn += triangles.GetCount();
    }
    // 5.
    return drawn;
}

void CShadowVolumeCPU::DrawDebug()
{
    if (facing.GetCount() != triangles.GetCount() || !g_RenderDevice)
        return;
    const vector4& l = g_RenderDevice->GetEngineConstant(EC_LIGHT_POS_OBJ_SPACE);
    g_GL.Begin(GL_LINES);
    for (int t = 0; t < triangles.GetCount(); ++t)
    {
        // Draws three lines per facing-away triangle, from the light to each corner. The flags
        // come from the last SetLight, while the light position is read afresh.
        if (!facing[t])
            continue;
        for (uint16_t v : triangles[t].vertex)
        {
            const vector3& p = vertices[v].position;
            g_GL.Vertex3f(l.x, l.y, l.z);
            g_GL.Vertex3f(p.x, p.y, p.z);
        }
    }
    g_GL.End();
}

int CShadowVolumeCPU::GetMemorySize()
{
    // Counts array capacities rather than used elements, with a fixed byte size per element, such
    // as 8 for an edge of four 16-bit values. The stream buffers are not included.
    return 96 + facing.GetCapacity() + 8 * edges.GetCapacity() + 20 * triangles.GetCapacity() +
           12 * lightDirections.GetCapacity() + 52 * vertices.GetCapacity() +
           2 * silhouette.GetCapacity();
}
