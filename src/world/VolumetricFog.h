// CVolumetricFog: the base of every fog object, the scene fogs included: a colour, a
// density kept within 0 ... 1, the kind number of the fog lump, and the shape drawn by
// RenderSelected (also the editor's outline of a selected volume).
//
// CVolumetricFogSimple: a box or sphere of fog placed in a sector, drawn in three shader
// steps of "VolFogSimple": the distances of the queued meshes that reach into it
// ("objdist"), the distances of its own surface ("volfogdist"), then the fog itself with
// "volfog_in" when the eye is inside and "volfog_out" when not. CVolumetricFogCube keeps
// its size in the object's local bounds; CVolumetricFogSphere keeps a radius and owns a
// GLU quadric made when its material loads and deleted by Reset.
//
// Records, after the visual FX record (little-endian floats):
//   CVolumetricFog          colour r, g, b, a; density
//   CVolumetricFogSimple    the above; inverse size (1 / largest edge, 1 / radius squared)
//   CVolumetricFogSphere    the above; radius
// A cube's size travels in the bounds of the common record. A size or radius of 0 gives
// an inverse size of 0, never an infinity.
#pragma once

#include "shared/color4.h"
#include "world/RenderableObject.h"

class CShaderConstant;
struct GLUquadric;

// Denominators at or below this give an inverse or scale of 0 instead of an infinity.
constexpr float FOG_MIN_DENOMINATOR = 1e-6f;
float FogInverse(float denominator);

// Kind numbers of the fog lump.
enum
{
    VOLFOG_LAYERED = 0,
    VOLFOG_FOG_OF_WAR = 1,
    VOLFOG_SPHERE = 2,
    VOLFOG_CUBE = 3,
    VOLFOG_KIND_COUNT = 4,
};

class CVolumetricFog : public CVisualFXObject
{
public:
    static constexpr color4 DEFAULT_COLOR{1.0f, 0.5f, 0.1f, 1.0f};
    static constexpr float DEFAULT_DENSITY = 0.4f;

    CVolumetricFog();

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    CMaterial* GetMaterial() override { return nullptr; }
    virtual void RenderSelected() = 0;

    void SetFogDensity(float density);
    int GetKind() const { return kind; }

    int32_t kind = VOLFOG_LAYERED;
    color4 fogColor = DEFAULT_COLOR;
    float fogDensity = DEFAULT_DENSITY;
};

class CVolumetricFogSimple : public CVolumetricFog
{
public:
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    bool LoadMaterial() override;
    void Render() override;
    virtual bool IsPointInside(const vector3& point) = 0;

    // The technique of the last fog step: "volfog_in" or "volfog_out".
    static const char* FogTechnique(bool eyeInside);

    float inverseSize = 0.0f;
    CShaderConstant* paramsConstant = nullptr;
};

class CVolumetricFogCube : public CVolumetricFogSimple
{
public:
    static constexpr vector3 DEFAULT_SIZE{100.0f, 50.0f, 100.0f};

    CVolumetricFogCube();

    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    void RenderSelected() override;
    bool IsPointInside(const vector3& point) override;

    void SetSize(const vector3& size);
    vector3 GetSize() const { return boundsMax - boundsMin; }
};

class CVolumetricFogSphere : public CVolumetricFogSimple
{
public:
    static constexpr float DEFAULT_RADIUS = 60.0f;
    static constexpr int SLICES = 18;
    static constexpr int STACKS = 12;

    CVolumetricFogSphere();
    ~CVolumetricFogSphere() override;

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;
    bool LoadMaterial() override;
    void RenderSelected() override;
    bool IsPointInside(const vector3& point) override;

    void SetRadius(float radius);

    GLUquadric* quadric = nullptr;
    float fogSphereRadius = DEFAULT_RADIUS;

private:
    void DeleteQuadric();
};
