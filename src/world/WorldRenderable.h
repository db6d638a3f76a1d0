// CWorldRenderable: the world that is drawn, the base of the client's and the editor's
// worlds. On top of CWorld it keeps a list per drawable kind, makes those objects (from
// the owner's pools while w_usepool reads non-zero) and destroys them by each kind's
// rules, links them into the sectors, updates them once a frame, owns the light maps,
// mirrors the fog-of-war settings in a fog object named "FogOfWar", and works out which
// lights reach which static meshes, also through portals into neighbouring sectors.
//
// The kinds built elsewhere or later (particle and FX systems in the fx library, fogs,
// fluids and skies) are made through a table of families their code installs
// (SetFamily). Until a family is installed its objects cannot be made: its lump is
// passed over when read and written with a zero count.
//
// Ownership: the world owns every object in its lists, every portal-light record and
// every light map (given back to the resource manager by ReleaseLightmaps). Pooled
// objects go back to the owner's pools instead of being deleted. Engine thread only.
#pragma once

#include "common/List.h"
#include "shared/dynarray.h"
#include "world/SectorRenderable.h"
#include "world/World.h"

#include <cstdint>

class CBillboard;
class CFrustum;
class CKeyframeModel;
class CLight;
class CLightMap;
class CMesh;
class CMeshObject;
class CModel;
class CParticleSystem;
class CSkeletalModel;
class CStaticMesh;
class CStaticModel;

// The families made through installed tables.
enum
{
    FAMILY_PSYS = 0,
    FAMILY_FXSYS,
    FAMILY_VOLFOG,
    FAMILY_FLUID,
    FAMILY_SKY,
    FAMILY_COUNT,
};

struct RenderableFamily
{
    // A new object of the family's kind number (particle and FX systems take 0); null
    // for a number outside the family's table.
    CWorldObject* (*create)(int kind) = nullptr;
    // The kind number written before the object's record (fogs, fluids, skies).
    int (*kindOf)(const CWorldObject* object) = nullptr;
    // Readies an object just made or taken: a particle system applies a positive
    // maximum-particle count and loads its material, the others load their material.
    // False fails the make.
    bool (*prepare)(CWorldObject* object, int maxParticles) = nullptr;
    // Particle systems: whether the system was loaded from a particle-system resource
    // (such a system keeps its content when given back to its pool).
    bool (*fromResource)(const CWorldObject* object) = nullptr;
    // Particle systems: the emitter and affector gizmos with pick names (the frame
    // renderer knows the system only by name).
    void (*drawPickGizmos)(CParticleSystem* system) = nullptr;
    // FX systems: their stage objects follow the system into, through and out of the
    // sectors.
    void (*linkStages)(CWorldObject* object) = nullptr;
    void (*relinkStages)(CWorldObject* object) = nullptr;
    void (*unlinkStages)(CWorldObject* object) = nullptr;
    // FX systems: the material calls an entity's attachment passes on (to every object of
    // every stage).
    bool (*setMatFinalRenderTechnique)(CWorldObject* object, const char* technique) = nullptr;
    void (*setMatTransIpolTime)(CWorldObject* object, float time) = nullptr;
    void (*setMatTransIpolPaused)(CWorldObject* object, bool paused) = nullptr;
    void (*setMatShaderConstIpolTime)(CWorldObject* object, const char* constant,
                                      float time) = nullptr;
    // Fogs: the fog of war's values, given and read back.
    void (*setFogOfWar)(CWorldObject* fog, float start, float end, const color4& colour) = nullptr;
    void (*getFogOfWar)(const CWorldObject* fog, float& start, float& end,
                        color4& colour) = nullptr;
};

class CWorldRenderable : public CWorld
{
public:
    static constexpr const char* FOG_OF_WAR = "FogOfWar";

    CWorldRenderable();
    ~CWorldRenderable() override;

    static void SetFamily(int family, const RenderableFamily& table);
    static const RenderableFamily& GetFamily(int family);

    bool LoadLumps(Archive* archive, bool skip) override;
    void Tick(float dt) override;
    void Clear() override;
    void ResetTime() override;
    void PrintStats() override;
    // Sectors whose bounds hold the point; between several the ray downwards decides.
    CSector* FindSectorAt(const vector3& p) const override;
    void SetFogOfWarEnabled(bool value) override;
    void SetFogOfWarStart(float value) override;
    void SetFogOfWarEnd(float value) override;
    void SetFogOfWarColor(const color4& value) override;
    const color4& GetFogOfWarColor() const { return fogOfWarColor; }
    bool RemoveObject(CWorldObject* object) override;
    // Null when a sector of that name exists.
    CSector* CreateSector(const char* name) override;
    // The lights lit through the portal are lit again without it.
    void DestroyPortal(CPortal* portal) override;
    bool UnlinkObject(CWorldObject* object) override;
    bool RelinkObject(CWorldObject* object, bool force) override;
    CWorldObject* GetObjectById(int objectId) const override;
    void DestroyObjects() override;
    void UpdateObjectPlacement(CWorldObject* object) override;
    void RemoveEntity(CWorldObject* object) override;
    void RelinkEntity(CWorldObject* object) override;
    // The drawn kinds into the sectors (the other kinds through CWorld::LinkObject).
    virtual bool LinkRenderableObject(CWorldObject* object);

    // Lump readers and writers of the drawn kinds.
    bool LoadOtherLump(Archive* archive, int type, int size, bool skip) override;
    bool SaveOtherLump(Archive* archive, int type) override;
    bool ReadLightmapsLump(Archive* archive, int size, bool skip);
    bool ReadStaticMeshesLump(Archive* archive, int size, bool skip);
    bool ReadLightsLump(Archive* archive, int size, bool skip);
    bool ReadBillboardsLump(Archive* archive, int size, bool skip);
    // Particle systems, FX systems, fogs, fluids and skies.
    bool ReadFamilyLump(Archive* archive, int type, int size, bool skip);
    bool WriteLightmapsLump(Archive* archive);
    bool WriteStaticMeshesLump(Archive* archive);
    bool WriteLightsLump(Archive* archive);
    bool WriteBillboardsLump(Archive* archive);
    bool WriteFamilyLump(Archive* archive, int type);

    // ---- Making and destroying
    // Null at once when a static mesh of that name exists.
    CStaticMesh* CreateStaticMesh(const char* name, bool newId);
    // A mesh made elsewhere: the next id, at the front, linked. False, with a message,
    // when the name is taken.
    bool RegisterStaticMesh(CStaticMesh* mesh);
    // From the pool by name (one still holding that model is reused as it is) or new;
    // the model resource is found or loaded when the object holds none. Null when it
    // cannot be loaded.
    CSkeletalModel* CreateSkeletalModel(const char* modelName, bool newId);
    CStaticModel* CreateStaticModel(const char* modelName, bool newId);
    // Always new.
    CKeyframeModel* CreateKeyframeModel(const char* modelName, bool newId);
    // Kind 0 point (pooled), 1 directional, 2 spot; null for another kind.
    CLight* CreateLight(const char* name, int lightKind, bool newId);
    CBillboard* CreateBillboard(const char* name, bool newId);
    // maxParticles > 0 replaces the system's own; byName prefers a pooled system that
    // already holds that system.
    CWorldObject* CreatePSys(const char* name, int maxParticles, bool newId, bool byName);
    CWorldObject* CreateFXSys(const char* name, bool newId);
    // Kind 0 layered, 1 fog of war, 2 sphere, 3 cube.
    CWorldObject* CreateVolFog(const char* name, int fogKind, bool newId);
    // Kind 0 advanced water, 1 advanced water 2, 2 animated, 3 drops.
    CWorldObject* CreateFluid(const char* name, int fluidKind, bool newId);
    // Kind 0 box, 1 sphere, 2 patch, 3 mesh.
    CWorldObject* CreateSky(const char* name, int skyKind, bool newId);
    // Default name, next id, linked; always true.
    bool AddLight(CLight* light);
    bool AddPSys(CWorldObject* system);
    // Out of the list only (a light also forgets its sector).
    void UnlinkLight(CLight* light);
    void UnlinkPSys(CWorldObject* system);
    void DestroyLight(CLight* light);
    void DestroyPSys(CWorldObject* system);
    void DestroyFXSys(CWorldObject* system);
    void DestroyStaticMesh(CStaticMesh* mesh);
    // Given back keeping their model, or Reset and deleted.
    void DestroySkeletalModel(CSkeletalModel* model);
    void DestroyStaticModel(CStaticModel* model);
    // Kind 6 skeletal, 7 keyframe (always deleted), 8 static.
    void DestroyModel(CModel* model);
    // Unlinked, Reset, out of its list and deleted: billboards, fogs, fluids, skies.
    void DestroyObject(CWorldObject* object);

    void MakeLightName(char* out) const;
    void MakePSysName(char* out) const;
    void MakeFXSysName(char* out) const;
    void MakeBillboardName(char* out) const;
    void MakeVolFogName(char* out) const;
    void MakeFluidName(char* out) const;

    CLight* FindLight(const char* name) const;
    CWorldObject* FindVolFog(const char* name) const;
    CStaticMesh* FindStaticMesh(const char* name) const;
    CLight* GetLightAt(int n) const;
    CWorldObject* GetPSysAt(int n) const;
    CStaticMesh* GetStaticMeshAt(int n) const;
    // The editor's statistic: the polygons of every static mesh.
    int CountStaticMeshPolys() const;

    // ---- Lighting
    // Into its sector's light list, then its portal lighting and the meshes it reaches.
    void LinkLight(CLight* light);
    void RelinkLight(CLight* light, bool force);
    void BuildPortalLights(CLight* light, CSectorRenderable* sector, const CFrustum* clip);
    void RemoveLightLinks(CLight* light);
    CPortalLight* CreatePortalLight(CLight* light, CPortal* portal);
    // The first record of the light through the portal; null for none.
    CPortalLight* FindPortalLight(CLight* light, CPortal* portal) const;
    // Static meshes and models.
    void LightStaticMesh(CMeshObject* mesh);
    void UnlightStaticMesh(CMeshObject* mesh);
    int GetPortalLightCount() const;
    CPortalLight* GetFirstPortalLight() const;

    // ---- Light maps
    CLightMap* CreateLightmap(int width, int height, bool newId);
    CLightMap* FindLightmap(int lightMapId) const;
    void ReleaseLightmaps(bool restartIds);
    int GetLightmapCount() const { return lightMaps.GetCount(); }
    CLightMap* GetLightmap(int i) const { return lightMaps[i]; }
    void BindStaticMeshLightmaps();
    void ClearStaticMeshLightmaps();
    void LightmappingChanged();

    // ---- Shadow maps, levels of detail and lighting detail
    // The lights' precached shadow maps: made again, and flagged and drawn again, while
    // r_worldshadows reads non-zero; given back.
    void CreateShadowMaps();
    void UpdateShadowMaps();
    void ReleaseShadowMaps();
    void GenLods(int levels, float reduction);
    void ReleaseLods();
    void LightingDetailChanged();

    // The resource manager's unloading flags while resources load into this world; the
    // world's creator sets them.
    void SetLoadContext(bool unloadDefault, bool overrideUnload);

    CList staticMeshes;
    CList skeletalModels;
    CList keyframeModels;
    CList staticModels;
    CList lights;
    CList particleSystems;
    CList volumetricFogs;
    CList fluids;
    CList skies;
    CList fxSystems;
    CList billboards;
    dynarray<CLightMap*> lightMaps{1.0f};
    int32_t lightMapIdCounter = 0;
    uint8_t forceCpuShadowVolume = 0;
    uint8_t loadUnloadDefault = 1;
    uint8_t loadOverrideUnload = 0;

protected:
    // Common steps of a make: the world, the name, the end of the list, a new id.
    void Adopt(CWorldObject* object, const char* name, CList& list, bool newId, bool pick);
    CWorldObject* MakeFamilyObject(int family, int kind, const char* name, CList& list, bool newId);
    // Inserts by position into the sectors (the collector reset around it).
    void InsertByPosition(CWorldObject* object);
    // Into the tree of the sector it names, else by position.
    void LinkStaticMeshToSector(CStaticMesh* mesh);
    // Unlinked, out of its list, then given back to the pool it came from (Reset first
    // unless keepWhenGivenBack) or Reset and deleted.
    void Discard(CWorldObject* object, int pool, bool keepWhenGivenBack);
    // The fog of war's values to its fog object while it is on.
    void PassFogOfWar();
    // Records the sub-meshes of a static mesh the light reaches in the sector.
    void LightMeshes(CLight* light, CSectorRenderable* sector, CMeshObject* mesh,
                     const CFrustum* clip, bool boxTest);
    // The model's resource when it holds none; false (the model keeps none) on failure.
    bool LoadModelResource(CModel* model, int kind, const char* modelName);
    // A model of the kind from its pool or new, named, listed and with its resource.
    CModel* MakeModel(int kind, const char* modelName, bool newId);

private:
    void BuildPortalLightsOnPath(CLight* light, CSectorRenderable* sector, const CFrustum* clip,
                                 CPointerArray& path);
    CPortalLight portalLightList;
};
