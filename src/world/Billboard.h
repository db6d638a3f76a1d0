// CBillboard: a textured rectangle in the world that faces the view, follows its own
// rotation or lies across one of the world axes. It owns its material (layer 0 is the
// "Base Texture"), two curves panning and rotating the texture coordinates, and an
// occlusion-query record made when the material loads and given back by Reset.
//
// A ".bbrd" object file holds the zero-terminated object name, then the full record.
#pragma once

#include "common/Ipol.h"
#include "gfx/Material.h"
#include "shared/vector.h"
#include "world/RenderableObject.h"

struct OcclusionQuery;

enum
{
    BILLBOARD_VIEW = 0,
    BILLBOARD_AIMED = 1,
    BILLBOARD_X_AXIS = 2,
    BILLBOARD_Y_AXIS = 3,
    BILLBOARD_Z_AXIS = 4,
};

class CBillboard : public CRenderableObject
{
public:
    // The longest object name a ".bbrd" file gives a billboard.
    static constexpr int FILE_NAME_LIMIT = 47;

    CBillboard();
    ~CBillboard() override;

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void Update(int frame, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    float IntersectRay(const CSegment&) override { return -1.0f; }

    virtual bool LoadMaterial();
    virtual CMaterial* GetMaterial() { return &material; }
    // Draws the textured quad: once per pass of the material's shader when it begins,
    // else with the fixed function (additive without depth writes when transparent).
    virtual void Render();
    // The quad for an occlusion query: no colour or depth writes, no texture, no blending.
    virtual void RenderOcclusionShape();
    // The editor's outline: the quad as lines.
    virtual void DrawGizmo();
    // The corners of the last computation as one GL quad, without texture coordinates.
    virtual void DrawQuad();

    void UpdateBounds();
    void ComputeCorners();
    void ComputeTexCoords();

    // The ".bbrd" content: name, then the record. Reading keeps the billboard's id.
    bool SaveObjectFile(CStoreBuffer* buffer);
    bool LoadObjectFile(CStoreBuffer* buffer);
    // The ".bbrd" file in objectsdir named without its extension (a sub-folder may be
    // named, nothing outside the folder; loading drops an extension given). Saving replaces the
    // file only once the whole content is written; loading reads it as an object resource. False,
    // with a message, when the name is refused or the file cannot be written or read.
    bool SaveFile(const char* fileName);
    bool LoadFile(const char* fileName);

    CMaterial material;
    int32_t orientation = BILLBOARD_VIEW;
    vector2 size{10.0f, 10.0f};
    CIpol texPanner;
    CIpol texRotator;
    vector3 viewRight;
    vector3 viewUp;
    vector3 viewAxis;
    OcclusionQuery* occlusionQuery = nullptr;
    vector3 corners[4];
    vector3 texCoords[4];

private:
    void ReleaseOcclusionQuery();
    void DrawTexturedQuad();
};
