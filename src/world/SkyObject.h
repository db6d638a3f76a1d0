// Sky objects: the backdrop of a map, placed around the scene and drawn before
// everything else. CSkyObject keeps the kind, the height (the half-edge of the box, the
// radius of the sphere, half the patch's apex height) and its material; it offers only
// the "Sky" properties. CSkyBox draws a cube of two triangle strips with 3D texture
// coordinates for a cube map; CSkySphere a GLU sphere seen from inside (its quadric is
// made when the material loads and deleted by Reset); CSkyPatch a curved 3 x 3 Bezier
// patch tessellated by its CPatchSurface at level 2; CSkyMesh a mesh it owns, loaded from
// its record or converted from a world mesh by the editor (CreateFromMesh).
// Skies live in the world's global list, not in sectors, and have no occlusion query.
//
// Records, after the visual FX record (little-endian):
//   CSkyObject, CSkyBox, CSkySphere  float Height
//   CSkyPatch                        float Height; float Size x, Size y
//   CSkyMesh                         float Height; byte has mesh (0 or 1); the mesh record
#pragma once

#include "world/PatchSurface.h"
#include "world/RenderableObject.h"

class CMesh;
struct GLUquadric;
struct StreamBinding;

// Kind numbers of the sky lump and entries of "Type".
enum
{
    SKY_BOX = 0,
    SKY_SPHERE = 1,
    SKY_PATCH = 2,
    SKY_MESH = 3,
    SKY_KIND_COUNT = 4,
};

class CSkyObject : public CVisualFXObject
{
public:
    static constexpr float DEFAULT_HEIGHT = 1000.0f;

    CSkyObject();

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Update(int frame, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    bool LoadMaterial() override;
    void RenderOcclusionShape() override;
    virtual void SetHeight(float value) { height = value; }
    virtual void DrawGeometry() = 0;

    int GetKind() const { return kind; }

    int32_t kind = SKY_BOX;
    float height = DEFAULT_HEIGHT;
};

class CSkyBox : public CSkyObject
{
public:
    static constexpr int STRIP_VERTICES = 8;
    // The corners' signs, two strips of eight.
    static const int8_t STRIPS[2][STRIP_VERTICES][3];

    CSkyBox() { kind = SKY_BOX; }

    bool LoadMaterial() override;
    void Render() override;
    void DrawGeometry() override;
};

class CSkySphere : public CSkyObject
{
public:
    static constexpr int SLICES = 16;
    static constexpr int STACKS = 16;

    CSkySphere() { kind = SKY_SPHERE; }
    ~CSkySphere() override;

    void Reset() override;
    bool LoadMaterial() override;
    void Render() override;
    void DrawGeometry() override;

    GLUquadric* quadric = nullptr;

private:
    void DeleteQuadric();
};

class CSkyPatch : public CSkyObject
{
public:
    static constexpr int CONTROL_WIDTH = 3;
    static constexpr int CONTROL_COUNT = 9;
    static constexpr int SUBDIVISION_LEVEL = 2;

    CSkyPatch();

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    bool LoadMaterial() override;
    void Render() override;
    void DrawGeometry() override;

    void BuildPatch();

    vector2 size{1000.0f, 1000.0f};
    vector3 controlPoints[CONTROL_COUNT];
    vector2 texCoords[CONTROL_COUNT];
    CPatchSurface surface;

private:
    int DrawSurface(const StreamBinding& binding);
};

class CSkyMesh : public CSkyObject
{
public:
    CSkyMesh() { kind = SKY_MESH; }
    ~CSkyMesh() override;

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void GetProperties(CObjectProperties* list) override;
    void Render() override;
    void DrawGeometry() override;

    // Takes the source's geometry in world space, its sub-meshes and copies of their
    // materials; false when a buffer or a material copy fails.
    bool CreateFromMesh(CMesh* source);

    CMesh* mesh = nullptr;

private:
    void DeleteMesh();
};
