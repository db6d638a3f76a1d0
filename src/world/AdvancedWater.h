// CAdvancedWater: a fluid surface drawn by a water shader that mixes two textures rendered
// from the scene: the refraction texture (what lies below the surface, seen from the
// camera) and the reflection texture (the scene seen from a camera mirrored at the water
// plane). Each frame Render decides which of the two to render again (the update
// schedule: detail level, update frequency with alternation, distance and visible
// fraction), then draws the surface with the projective texture matrices that map it
// onto them. CAdvancedWater2 is the same object with the second shader.
//
// The two texture pointers are the material's, valid from a successful LoadMaterial until
// Reset releases the material. The schedule state lives only in memory and starts with no
// update recorded and both updated flags set, so the first draw captures both matrix sets.
#pragma once

#include "shared/matrix.h"
#include "world/Fluid.h"

class CCamera;
class CTexture;
struct CVar;

class CAdvancedWater : public CAdvancedFluidEffect
{
public:
    static constexpr const char* REFRACTION_LAYER = "Refraction Texture";
    static constexpr const char* REFLECTION_LAYER = "Reflection Texture";

    CAdvancedWater();

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    bool LoadMaterial() override;
    // The schedule, the passes it asks for, then the surface.
    void Render() override;

    // The texture passes; the schedule calls them in this order when both are due.
    virtual void UpdateRefraction();
    virtual void UpdateReflection();
    // The camera seen in the water plane: the eye mirrored in the surface's height, the
    // pitch turned over and the roll half a turn on.
    void MirrorCamera(CCamera* source, CCamera* target);
    void DrawSurface();
    // The camera the reflection mirrors and the distance rule measures from.
    CCamera* EyeCamera() const;

    // The smallest distance from the eye to the object's position and the corners of its
    // world box, or the eye's height above or below the surface when that is smaller.
    float EyeDistance(const vector3& eye);
    // The frequency after the distance and visibility cut-offs (-1: keep the textures).
    int EffectiveFrequency(int freq, float distance, bool occlusionTest,
                           float visibleFraction) const;
    // One frame of the schedule at this detail level and frequency: sets the updated
    // flags, the last update frame and the alternation, and calls the passes due.
    void Schedule(int detail, int freq, int frame);
    static const char* TechniqueName(int detail);
    // bias (0.5 translate and scale) x projection x view: eye space to texture space.
    static matrix4 ProjectiveTextureMatrix(const matrix4& projection, const matrix4& view);

    CTexture* refractionTexture = nullptr;
    CTexture* reflectionTexture = nullptr;
    color4 refrBaseRenderColor{0.6f, 0.6f, 0.6f, 1.0f};
    color4 reflBaseRenderColor{0.4f, 0.4f, 0.4f, 1.0f};
    float refrCullDistScale = 0.5f;
    float reflCullDistScale = 0.8f;
    float reflCollectObjsBBoxScale = 2.0f;
    float reflCollectObjsBBoxHeight = 100.0f;
    float updateFreqDecreaseMinDist = 100.0f;
    float updateFreqDecreaseStepSize = 20.0f;
    float updateIgnoreMinDist = 800.0f;
    float updateVisFragThresholdPct = 0.01f;
    // Row-major, as the engine keeps matrices.
    matrix4 refractionModelView;
    matrix4 refractionProjection;
    matrix4 reflectionProjection;
    matrix4 mirroredView;
    int32_t lastUpdateFrameOfTextures = -1;
    int32_t alternation = 0;
    CVar* waterDetails = nullptr;
    CVar* updateFrequency = nullptr;
    CVar* occlusionTest = nullptr;
    uint8_t refractionUpdated = 1;
    uint8_t reflectionUpdated = 1;
    uint8_t secondShader = 0;
    // A camera standing in for the device's current one (tests, previews); null takes the
    // device's. The distance rule takes the eye point of the installed scene view
    // (CFXSceneView) first, then this camera's, else the water's own position.
    CCamera* sceneCamera = nullptr;
    // Scene passes rendered into the two textures (only in memory).
    int32_t refractionPasses = 0;
    int32_t reflectionPasses = 0;
};

class CAdvancedWater2 : public CAdvancedWater
{
public:
    CAdvancedWater2();
};
