// CRenderableObject: the base of every world object the renderer draws. It adds the
// display switches every drawn kind shares, their record and their "Display" properties,
// and the material operations scripts call on an entity's attached object.
//
// CVisualFXObject: the drawn kinds that own exactly one material (fluids, fogs, skies,
// particle systems). The object owns the material and, when its kind takes part in
// occlusion testing, the device's occlusion-query record made when the material loads;
// Reset gives both back.
#pragma once

#include "gfx/Material.h"
#include "world/WorldObject.h"

struct OcclusionQuery;

class CRenderableObject : public CWorldObject
{
public:
    CRenderableObject() { renderable = 1; }
    ~CRenderableObject() override = default;

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    float IntersectRay(const CSegment& segment) override = 0;

    // The material operations; kinds without a material of their own ignore them.
    virtual bool SetMatFinalRenderTechnique(const char*) { return true; }
    virtual void SetMatTransIpolTime(float) {}
    virtual void SetMatTransIpolPaused(bool) {}
    virtual void SetMatTransIpolValue(float) {}
    virtual void SetMatTransIpolEnabled(bool) {}
    virtual void SetMatFinalRenderOnly(bool) {}
    virtual void SetMatShaderConstIpolTime(const char*, float) {}

    uint8_t transparent = 0;
    uint8_t unlit = 0;
    uint8_t fullBright = 0;
    uint8_t castShadows = 0;
    float transparency = 1.0f;
};

class CVisualFXObject : public CRenderableObject
{
public:
    CVisualFXObject() { offersControllerProperties = 1; }
    ~CVisualFXObject() override;

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void ResetTime(bool forgetNodes) override;
    float IntersectRay(const CSegment&) override { return -1.0f; }

    bool SetMatFinalRenderTechnique(const char* technique) override;
    void SetMatTransIpolTime(float t) override { material.SetTransIpolTime(t); }
    void SetMatTransIpolPaused(bool paused) override;
    void SetMatTransIpolValue(float v) override { material.SetTransIpolValue(v); }
    void SetMatTransIpolEnabled(bool enabled) override;

    virtual bool LoadMaterial();
    virtual void Render() { drawnPolygons = 0; }
    virtual void RenderOcclusionShape() { drawnPolygons = 0; }
    virtual CMaterial* GetMaterial() { return &material; }
    // The editor's shapes of the object in its own frame (particle systems: their
    // emitters and affectors), with pick names when picking; none in the base.
    virtual void DrawEditorGizmos(bool) {}
    // The camera's right, up and view-axis vectors, handed over by the frame renderer
    // before Render (particle systems face their quads by them); ignored in the base.
    virtual void SetCameraAxes(const vector3&, const vector3&, const vector3&) {}

    CMaterial material;
    uint8_t occlusionTested = 0;
    OcclusionQuery* occlusionQuery = nullptr;
    int32_t drawnPolygons = 0;

protected:
    void ReleaseOcclusionQuery();
};
