// Scene fogs: fog objects bounded by no volume, drawn by re-drawing the meshes of the
// current render queue with a fog shader. CSceneVolFog holds a low and a high range with
// their scale 1 / (high - low) and the shader's "FogParams" and "FogColorAndDensity"
// constants. CLayeredFog is a height fog below its high range whose look depends on the
// camera's height ("LayeredFog", technique "fog"). CFogOfWar is the distance fog around
// the viewer that the world makes under the name "FogOfWar" while fog of war is on
// ("FogOfWar", techniques "fog" and "fogA"); the scene renderer moves it to the eye.
// Scene fogs live in the world's global list, not in sectors.
//
// Record, after the CVolumetricFog record: float LowRange, float HighRange; loading
// recomputes the scale. Equal ranges give a scale (and, for the fog of war, an inverse
// of the squared ranges' difference) of 0 rather than an infinity.
//
// The constant pointers belong to the material's shader: valid from a successful
// LoadMaterial until Reset.
#pragma once

#include "shared/dynarray.h"
#include "world/FXSceneView.h"
#include "world/VolumetricFog.h"

class CShader;
struct CVar;

class CSceneVolFog : public CVolumetricFog
{
public:
    CSceneVolFog();

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    void RenderSelected() override {}
    virtual void UpdateShaderConstants();

    void SetLowRange(float value);
    void SetHighRange(float value);
    void UpdateRangeScale();

    float lowRange = 0.0f;
    float highRange = 100.0f;
    float rangeScale = 0.01f;
    CShaderConstant* paramsConstant = nullptr;
    CShaderConstant* colorConstant = nullptr;

protected:
    // The scene's eye point (the origin without a view or camera).
    static vector3 EyePoint();
};

class CLayeredFog : public CSceneVolFog
{
public:
    // Half the edge of the layer box on x and z and how far below it reaches.
    static constexpr float LAYER_EXTENT = 10000.0f;

    CLayeredFog();

    void Reset() override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    bool LoadMaterial() override;
    void Render() override;
    CMaterial* GetMaterial() override { return &material; }
    void UpdateShaderConstants() override;

    // (HighRange - eye height) x scale within 0 ... 1.
    float CameraDensity(float eyeHeight) const;
    // The box below HighRange whose meshes are fogged.
    CBBox GetLayerBox() const;
    // Whether the queued mesh is re-drawn with the fog.
    bool FogsMesh(const FXQueuedMesh& entry) const;

    CShaderConstant* cameraDensityConstant = nullptr;
    CVar* cullByDistance = nullptr;
};

class CFogOfWar : public CSceneVolFog
{
public:
    static constexpr float CLEAR_FRACTION = 0.8f;

    CFogOfWar();

    bool LoadMaterial() override;
    void Render() override;
    void UpdateShaderConstants() override;

    // The box about the eye point, 0.8 x LowRange on every axis, whose meshes get no fog.
    CBBox GetClearBox();
    // What the first loop does with a mesh of the current group.
    enum MeshUse
    {
        MESH_SKIPPED = 0,
        MESH_DRAWN = 1,
        MESH_DEFERRED = 2,
    };
    MeshUse ClassifyMesh(const FXQueuedMesh& entry, const CBBox& clearBox) const;

    float lowRangeSq = 0.0f;
    float highRangeSq = 0.0f;
    float inverseRangeSq = 0.0f;
    CVar* occlusionThreshold = nullptr;
    CVar* cullByDistance = nullptr;
    dynarray<int32_t> deferredMeshes{1.0f};

private:
    bool OcclusionCulling() const;
    void DrawMesh(CShader* shader, const FXQueuedMesh& entry, bool culling, bool textured);
};
