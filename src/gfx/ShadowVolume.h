// Stencil shadow volumes. A mesh whose shadow mode is 1 builds one and owns it (it
// releases and deletes it); the shadow pass, for each light the mesh casts from, calls
// Update, puts the light's object-space position into the device's engine constant 6
// ("cLightPosObjSpace"), calls SetLight and then Render once per pass of the
// shadow-volume shader. Kinds: CShadowVolumeCPU (moving meshes: silhouette and
// extrusion on the processor, per light and frame) and CStaticShadowVolume (meshes that
// do not move: fixed geometry that the shader extrudes). Release frees the graphics
// buffers; destruction frees the rest, and releases what Release has not.
//
// Adjacency is found once per build with an ordered map keyed by the two end positions
// of an edge, so vertices split for texture or normal seams are welded. The generated
// buffers hold 16-bit vertex numbers: a volume whose records or caps cannot be numbered
// in 16 bits is not built (Build is false) rather than drawn with wrapped indices, and
// the CPU volume draws its side walls in batches of at most 16,384 quads.
#pragma once

#include "shared/dynarray.h"
#include "shared/vector.h"

#include <cstdint>

class CIndexBuffer;
class CMesh;
class CVertexBuffer;
struct OcclusionQuery;
struct StreamBinding;

// What a volume reads of a light; the world's lights implement it.
class CShadowLight
{
public:
    // The light's range: the CPU volume extrudes 1.5 times it.
    virtual float GetRadius() const = 0;

protected:
    ~CShadowLight() = default;
};

class CShadowVolume
{
public:
    CShadowVolume() = default;
    virtual ~CShadowVolume();
    CShadowVolume(const CShadowVolume&) = delete;
    CShadowVolume& operator=(const CShadowVolume&) = delete;

    virtual bool IsValid() { return true; }
    virtual void Release();
    virtual void UpdateGeometry() {}
    virtual void Update(int32_t frame, float frameTime);
    virtual void SetLight(CShadowLight*) {}
    // The primitives drawn.
    virtual int Render(const StreamBinding* binding);
    virtual bool Build(CVertexBuffer* vertices, CIndexBuffer* indices, CMesh* mesh);
    virtual int GetMemorySize();

    int GetVertexBufferCount() const { return vertexBuffers.GetCount(); }
    int GetIndexBufferCount() const { return indexBuffers.GetCount(); }
    CVertexBuffer* GetVertexBuffer(int i) const { return vertexBuffers[i]; }
    CIndexBuffer* GetIndexBuffer(int i) const { return indexBuffers[i]; }
    int32_t GetLastFrame() const { return lastFrame; }
    float GetAccumulatedTime() const { return accumulatedTime; }

protected:
    void ReleaseBuffers();

    dynarray<CVertexBuffer*> vertexBuffers{1.0f};
    dynarray<CIndexBuffer*> indexBuffers{1.0f};
    OcclusionQuery* occlusionQuery = nullptr;
    int32_t lastFrame = 0;
    float accumulatedTime = 0.0f;
};

class CShadowVolumeCPU : public CShadowVolume
{
public:
    // Silhouette edges drawn in one batch and triangles of the cap buffer that 16-bit
    // vertex numbers can address (4 and 3 vertices each), and vertices of a record.
    static constexpr int MAX_WALL_BATCH = 16384;
    static constexpr int MAX_TRIANGLES = 21845;
    static constexpr int MAX_VERTICES = 65535;

    struct Edge
    {
        uint16_t triangle[2];
        uint16_t start, end; // in the first triangle's winding
    };
    struct Triangle
    {
        uint16_t vertex[3];
        vector3 normal;
    };
    struct Vertex
    {
        vector3 bindPosition;
        vector3 position;
        float weights[4];
        uint16_t bones[4];
        int32_t hardwareMesh;
    };

    CShadowVolumeCPU() = default;
    ~CShadowVolumeCPU() override;

    bool IsValid() override { return true; }
    void Release() override;
    void SetLight(CShadowLight* light) override;
    int Render(const StreamBinding* binding) override;
    bool Build(CVertexBuffer* vertices, CIndexBuffer* indices, CMesh* mesh) override;
    int GetMemorySize() override;
    virtual void DrawDebug();

    int GetEdgeCount() const { return edges.GetCount(); }
    const Edge& GetEdge(int i) const { return edges[i]; }
    int GetTriangleCount() const { return triangles.GetCount(); }
    const Triangle& GetTriangle(int i) const { return triangles[i]; }
    int GetSilhouetteCount() const { return silhouette.GetCount(); }
    uint16_t GetSilhouetteEdge(int i) const { return silhouette[i]; }
    bool FacesAway(int triangle) const { return facing[triangle] != 0; }
    const vector3& GetLightDirection(int vertex) const { return lightDirections[vertex]; }
    CVertexBuffer* GetSilhouetteVertexBuffer() const { return silhouetteVertices; }
    CVertexBuffer* GetCapVertexBuffer() const { return capVertices; }

protected:
    // Steps shared with kinds that fill the records their own way: the edge map with
    // the closed-volume warning, and the four drawing buffers.
    bool BuildEdges();
    bool CreateBuffers();
    void ReleaseOwnBuffers();

    dynarray<uint8_t> facing{1.0f};
    dynarray<uint16_t> silhouette{1.0f};
    dynarray<vector3> lightDirections{1.0f};
    dynarray<Edge> edges{1.0f};
    dynarray<Triangle> triangles{1.0f};
    dynarray<Vertex> vertices{1.0f};
    CShadowLight* light = nullptr;
    CVertexBuffer* silhouetteVertices = nullptr;
    CIndexBuffer* silhouetteIndices = nullptr;
    CVertexBuffer* capVertices = nullptr;
    CIndexBuffer* capIndices = nullptr;
};
