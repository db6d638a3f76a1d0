// Fog volumes: records, properties, shapes and containment headless; the three shader
// steps of a volume drawn around the eye and seen from outside on a window (Xvfb).
#include "FogSkyFixture.h"
#include "RecordBytes.h"

#include "world/ObjectProperties.h"
#include "world/VolumetricFog.h"

#include <GL/gl.h>

namespace
{
const char* const VOLFOG = "Volumetric Fog";

template <class Fog> std::string Saved(Fog& fog)
{
    CStoreBuffer buffer;
    EXPECT_TRUE(fog.Save(&buffer));
    return Contents(buffer);
}

class CVolumetricFogSimpleTest : public fogsky::Headless
{
};

class CVolumetricFogSimpleGL : public fogsky::OnWindow
{
};
} // namespace

TEST(CVolumetricFog, DefaultsAndDensityClamp)
{
    CVolumetricFogSphere fog;
    EXPECT_EQ(fog.GetType(), WorldObj_VolumetricFog);
    EXPECT_TRUE(fog.unlit);
    EXPECT_TRUE(fog.fullBright);
    EXPECT_FALSE(fog.global);
    EXPECT_EQ(fog.GetMaterial(), nullptr);
    EXPECT_FLOAT_EQ(fog.fogColor.g, 0.5f);
    EXPECT_FLOAT_EQ(fog.fogDensity, 0.4f);

    const struct
    {
        float given, stored;
    } cases[] = {{-1.0f, 0.0f}, {2.0f, 1.0f}, {0.25f, 0.25f}};
    for (const auto& c : cases)
    {
        CObjectProperties list;
        fog.GetProperties(&list);
        ASSERT_TRUE(list.IsValid(VOLFOG, "FogColor"));
        list.SetValF(VOLFOG, "FogDensity", c.given);
        list.SetValColor(VOLFOG, "FogColor", color4(0.1f, 0.2f, 0.3f, 0.4f));
        fog.SetProperties(&list, false);
        EXPECT_FLOAT_EQ(fog.fogDensity, c.stored) << c.given;
        EXPECT_FLOAT_EQ(fog.fogColor.b, 0.3f);
    }
    // The base categories come first.
    CObjectProperties list;
    fog.GetProperties(&list);
    EXPECT_TRUE(list.IsValid("Display", "bUnlit"));
    EXPECT_TRUE(list.IsValid("Object", "Name"));
}

TEST(CVolumetricFogCube, SizeBoundsAndInverseSize)
{
    CVolumetricFogCube cube;
    EXPECT_EQ(cube.GetKind(), VOLFOG_CUBE);
    EXPECT_EQ(cube.boundsMin, vector3(-50, -25, -50));
    EXPECT_EQ(cube.boundsMax, vector3(50, 25, 50));
    EXPECT_FLOAT_EQ(cube.inverseSize, 0.01f);
    CObjectProperties list;
    cube.GetProperties(&list);
    EXPECT_EQ(list.GetValVec3(VOLFOG, "FogCubeSize"), vector3(100, 50, 100));

    list.SetValVec3(VOLFOG, "FogCubeSize", vector3(10, 40, 20));
    cube.SetProperties(&list, false);
    EXPECT_FLOAT_EQ(cube.inverseSize, 0.025f);
    EXPECT_EQ(cube.boundsMin, vector3(-5, -20, -10));
    EXPECT_EQ(cube.GetSize(), vector3(10, 40, 20));

    // No edge: no infinity.
    cube.SetSize(vector3(0, 0, 0));
    EXPECT_EQ(cube.inverseSize, 0.0f);
}

TEST(CVolumetricFogCube, FacesCountAsInside)
{
    CVolumetricFogCube cube;
    cube.SetPosition(vector3(100, 0, 0));
    EXPECT_TRUE(cube.IsPointInside(vector3(150, 0, 0)));
    EXPECT_TRUE(cube.IsPointInside(vector3(100, 25, -50)));
    EXPECT_FALSE(cube.IsPointInside(vector3(150.01f, 0, 0)));
    EXPECT_FALSE(cube.IsPointInside(vector3(0, 0, 0)));
}

TEST(CVolumetricFogSphere, RadiusInverseAndSurfaceOutside)
{
    CVolumetricFogSphere sphere;
    EXPECT_EQ(sphere.GetKind(), VOLFOG_SPHERE);
    EXPECT_FLOAT_EQ(sphere.inverseSize, 1.0f / 3600.0f);
    EXPECT_EQ(sphere.boundsMax, vector3(60, 60, 60));
    sphere.SetPosition(vector3(0, 10, 0));
    EXPECT_FALSE(sphere.IsPointInside(vector3(60, 10, 0)));
    EXPECT_TRUE(sphere.IsPointInside(vector3(59.9f, 10, 0)));
    EXPECT_TRUE(sphere.IsPointInside(vector3(0, 10, 0)));

    CObjectProperties list;
    sphere.GetProperties(&list);
    list.SetValF(VOLFOG, "FogSphereRadius", 0.0f);
    sphere.SetProperties(&list, false);
    EXPECT_EQ(sphere.fogSphereRadius, 0.0f);
    EXPECT_EQ(sphere.inverseSize, 0.0f);
    EXPECT_FALSE(sphere.IsPointInside(vector3(0, 10, 0)));
}

TEST(CVolumetricFogSphere, RecordCarriesInverseSizeAndRadiusAsStored)
{
    CVolumetricFogSphere sphere;
    sphere.fogColor = color4(0.5f, 0.25f, 0.125f, 1.0f);
    sphere.SetFogDensity(0.75f);
    sphere.SetRadius(10.0f);
    const std::string bytes = Saved(sphere);
    // Colour, density, inverse size, radius close the record.
    const size_t tail = bytes.size() - 7 * 4;
    EXPECT_FLOAT_EQ(FloatAt(bytes, tail), 0.5f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, tail + 16), 0.75f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, tail + 20), 0.01f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, tail + 24), 10.0f);

    // The inverse size is read, not recomputed from the radius.
    std::string edited = bytes;
    const float inverse = 0.5f;
    std::memcpy(&edited[tail + 20], &inverse, 4);
    CStoreBuffer buffer;
    Fill(buffer, edited);
    CVolumetricFogSphere again;
    ASSERT_TRUE(again.Load(&buffer));
    EXPECT_FLOAT_EQ(again.inverseSize, 0.5f);
    EXPECT_FLOAT_EQ(again.fogSphereRadius, 10.0f);
    EXPECT_FLOAT_EQ(again.fogColor.g, 0.25f);
    EXPECT_EQ(Saved(again), edited);

    // Cut anywhere in the fog's own fields, the record fails.
    for (size_t cut = tail; cut < bytes.size(); cut += 4)
    {
        Fill(buffer, bytes.substr(0, cut));
        CVolumetricFogSphere shortRead;
        EXPECT_FALSE(shortRead.Load(&buffer)) << cut;
    }
}

TEST(CVolumetricFogCube, RecordCarriesTheSizeInTheBounds)
{
    CVolumetricFogCube cube;
    cube.SetSize(vector3(8, 4, 2));
    CStoreBuffer buffer;
    ASSERT_TRUE(cube.Save(&buffer));
    buffer.SetReadPos(0);
    CVolumetricFogCube again;
    ASSERT_TRUE(again.Load(&buffer));
    EXPECT_EQ(again.GetSize(), vector3(8, 4, 2));
    EXPECT_FLOAT_EQ(again.inverseSize, 0.125f);
}

TEST_F(CVolumetricFogSimpleTest, LoadMaterialNeedsTheFogParams)
{
    {
        CVolumetricFogSphere sphere;
        ASSERT_TRUE(sphere.LoadMaterial());
        EXPECT_NE(sphere.paramsConstant, nullptr);
        EXPECT_NE(sphere.quadric, nullptr);
        sphere.Reset();
        EXPECT_EQ(sphere.quadric, nullptr);
        EXPECT_EQ(sphere.paramsConstant, nullptr);
    }
    fogsky::Layouts()["VolFogSimple"].constants.clear();
    CVolumetricFogCube cube;
    EXPECT_FALSE(cube.LoadMaterial());
    EXPECT_EQ(cube.paramsConstant, nullptr);
    fogsky::Layouts().erase("VolFogSimple");
    CVolumetricFogSphere sphere;
    EXPECT_FALSE(sphere.LoadMaterial());
    EXPECT_EQ(sphere.quadric, nullptr);
}

// The cube drawn around the eye and seen from outside: the last step takes the technique
// of the eye's side and draws the shape once per pass of it ("volfog_out" has two).
TEST_F(CVolumetricFogSimpleGL, TheEyeChoosesTheLastTechnique)
{
    CVolumetricFogCube cube;
    ASSERT_TRUE(cube.LoadMaterial());
    CShader* shader = cube.material.GetShader();
    ASSERT_NE(shader, nullptr);
    cube.SetPosition(vector3(0, 0, -100));
    cube.SetFogDensity(0.5f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const struct
    {
        vector3 eye;
        const char* technique;
        int polygons;
    } cases[] = {
        {vector3(0, 0, -100), "volfog_in", 6 + 6},
        {vector3(0, 0, 0), "volfog_out", 6 + 2 * 6},
        {vector3(0, 0, -50), "volfog_in", 6 + 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.technique);
        view.eye = c.eye;
        cube.Render();
        EXPECT_EQ(shader->GetCurrentTechnique(), shader->FindTechnique(c.technique));
        EXPECT_EQ(cube.drawnPolygons, c.polygons);
        EXPECT_FALSE(shader->begun);
    }
    EXPECT_FLOAT_EQ(cube.paramsConstant->value[0], 0.01f);
    EXPECT_FLOAT_EQ(cube.paramsConstant->value[3], 0.5f);
    EXPECT_EQ(view.eyeUpdates, 3);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A shader that cannot begin (here: still begun elsewhere) draws no step.
    shader->begun = 1;
    cube.Render();
    EXPECT_EQ(cube.drawnPolygons, 0);
    shader->begun = 0;
}
