// CLight: lights meshes; its kinds (point, directional, spot) differ only in the kind
// number the renderer reads. A light keeps three curves animating range and colours over
// the object's time, the ids of objects it must not light, per-sector lists of the static
// meshes it reaches (each mesh holds the light back in its static light list; the two
// sides change only together here), and the renderer's per-frame lists of lit meshes and
// shadow casters, whose records it reuses from free lists.
#pragma once

#include "gfx/MeshHooks.h"
#include "gfx/ShadowVolume.h"
#include "shared/color4.h"
#include "shared/dynarray.h"
#include "common/Ipol.h"
#include "world/WorldObject.h"

class CMesh;
class CSector;

// A node of the per-frame lists of a light.
struct MeshLightRecord
{
    MeshLightRecord* next = nullptr;
    MeshLightRecord* prev = nullptr;
    CMesh* mesh = nullptr;
};

// The static meshes a light reaches in one sector.
struct LightLitList
{
    dynarray<CMesh*> meshes{1.0f};
    CSector* sector = nullptr;
};

enum
{
    LIGHT_POINT = 0,
    LIGHT_DIRECTIONAL = 1,
    LIGHT_SPOT = 2,
};

enum
{
    LIGHT_LINK_STATIC = 0,
    LIGHT_LINK_PSEUDODYNAMIC = 1,
    LIGHT_LINK_DYNAMIC = 2,
};

class CTexture;

class CLight : public CWorldObject, public CShadowLight, public CMeshLight
{
public:
    static constexpr float DEFAULT_RANGE = 150.0f;

    explicit CLight(int kind);
    ~CLight() override;

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void Update(int frame, float dt) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    float IntersectRay(const CSegment&) override { return -1.0f; }

    // CShadowLight
    float GetRadius() const override { return range; }
    // CMeshLight
    void FreeShadowRecord(MeshLightRecord* record) override;
    void FreeLightRecord(MeshLightRecord* record) override;

    int GetKind() const { return kind; }
    void SetDiffuseColor(const color4& color, bool withCurve);
    void SetSpecularColor(const color4& color, bool withCurve);
    color4 GetDiffuseColor() const { return diffuse; }
    color4 GetSpecularColor() const { return specular; }
    // A range of 0 or less stores 0 for the inverse values.
    void SetRange(float r, bool withCurve);
    float GetRange() const { return range; }

    // The id's index in the exclusion list, appended when new; -1 when it cannot grow.
    int AddExcludedObject(int objectId);
    bool IsExcluded(int objectId) const;
    // The editor's names: whether the id is excluded, and taking it out of the list.
    bool IsMeshLinked(int objectId) const { return IsExcluded(objectId); }
    void UnlinkMesh(int objectId);
    int GetExcludedCount() const { return excluded.GetCount(); }

    // Lit lists per sector.
    void SelectLitList(CSector* sector);
    void SetLitListSector(CSector* sector);
    void AddLitMesh(CMesh* mesh);
    void DeselectLitList();
    void RemoveLitMesh(CMesh* mesh);
    void RemoveLitList(int index);
    void ClearLitMeshes();
    int GetLitListCount() const { return litLists.GetCount(); }
    LightLitList* GetLitList(int index) const { return litLists[index]; }

    // Per-frame lists: a record from the free list (or a new one) for the mesh, at the
    // end of the list; null when no record can be made.
    MeshLightRecord* LinkLitMesh(CMesh* mesh);
    MeshLightRecord* LinkShadowMesh(CMesh* mesh);
    // The lit meshes and shadow casters of the frame go back to their free lists.
    void ClearFrameLists();
    const MeshLightRecord* LitMeshes() const { return &litMeshes; }
    const MeshLightRecord* ShadowMeshes() const { return &shadowMeshes; }

    // The renderer's maximum range over the range and the range curve's keys.
    void UpdateMaxRange();

    // The precached shadow cube map of a shadow-casting light: made from the resource
    // manager, drawn again by the render device while dirty, given back when switched off.
    void SetPrecacheShadowMap(bool precache);
    bool CreateShadowMap();
    void UpdateShadowMap();
    void ReleaseShadowMap();
    CTexture* GetShadowMap() const { return shadowMap; }

    int32_t kind = LIGHT_POINT;
    int32_t linkage = LIGHT_LINK_STATIC;
    color4 diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    color4 specular{1.0f, 1.0f, 1.0f, 1.0f};
    float range = DEFAULT_RANGE;
    float invRange = 0.0f;
    float invRangeSq = 0.0f;
    float attenuation = 0.0f;    // 16 / range²
    float invAttenuation = 0.0f; // range² / 16
    uint8_t castShadows = 0;
    uint8_t localLight = 0;
    uint8_t hasCorona = 0;
    uint8_t precacheShadowMap = 1;
    uint8_t lightChanged = 1;
    float maxRange = 0.0f;
    float invMaxRange = 0.0f;
    float invMaxRangeSq = 0.0f;
    float linkedRange = 0.0f;
    vector3 linkedPosition;
    CSector* homeSector = nullptr;
    uint8_t litListSelected = 0;
    dynarray<LightLitList*> litLists{1.0f};
    LightLitList* currentLitList = nullptr;
    dynarray<int32_t> excluded{1.0f};
    MeshLightRecord shadowMeshes;
    MeshLightRecord litMeshes;
    MeshLightRecord freeShadowRecords;
    MeshLightRecord freeLitRecords;
    CTexture* shadowMap = nullptr;
    uint8_t shadowMapDirty = 0;
    CIpol rangeIpol;
    CIpol diffuseIpol;
    CIpol specularIpol;

private:
    void Relink(bool force);
};

class CPointLight : public CLight
{
public:
    CPointLight() : CLight(LIGHT_POINT) {}
    ~CPointLight() override = default;
};

class CDirectionalLight : public CLight
{
public:
    CDirectionalLight() : CLight(LIGHT_DIRECTIONAL) {}
    ~CDirectionalLight() override = default;
};

class CSpotLight : public CLight
{
public:
    CSpotLight() : CLight(LIGHT_SPOT) {}
    ~CSpotLight() override = default;
};
