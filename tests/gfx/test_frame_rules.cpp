// The rules the frame's passes share through the device: lighting mode, light limits,
// distance culling, the engine constants of the eye and the light, shadow-map biases and
// the mirror camera.
#include "DeviceFixture.h"

#include "common/Camera.h"
#include "common/Ipol.h"
#include "shared/mathlib.h"

#include <cmath>

class CRenderDeviceFrameRulesTest : public DeviceFixture
{
protected:
    void Force(const char* name, const char* value) { core.varSystem.ForceSetVar(name, value); }
};

TEST_F(CRenderDeviceFrameRulesTest, LightingModeFollowsTheLightingAndShadowVariables)
{
    const struct
    {
        const char* lighting;
        const char* world;
        const char* character;
        const char* other;
        int mode;
    } cases[] = {
        {"1", "1", "1", "1", LIGHTING_SHADOWS}, {"1", "0", "0", "0", LIGHTING_LIGHTS},
        {"1", "0", "1", "0", LIGHTING_SHADOWS}, {"1", "0", "0", "1", LIGHTING_SHADOWS},
        {"0", "1", "1", "1", LIGHTING_AMBIENT}, {"0", "0", "0", "0", LIGHTING_AMBIENT},
    };
    for (const auto& c : cases)
    {
        Force("r_lighting", c.lighting);
        Force("r_worldshadows", c.world);
        Force("r_charactershadows", c.character);
        Force("r_noncharactershadows", c.other);
        EXPECT_EQ(device.ComputeLightingMode(), c.mode)
            << c.lighting << c.world << c.character << c.other;
    }
}

// Values the change rule would refuse, given before the device made its variables.
class CRenderDeviceConfiguredLimitsTest : public DeviceFixture
{
protected:
    void Configure() override
    {
        SetVar("r_maxlightspermodel", "12");
        SetVar("r_maxmodelshadows", "-3");
        SetVar("r_staticshadowmapsize", "1024");
        SetVar("r_dynamicshadowmapsize", "512");
    }
};

TEST_F(CRenderDeviceFrameRulesTest, LightLimitsFollowTheVariables)
{
    EXPECT_EQ(device.GetMaxLightsPerModel(), 2);
    EXPECT_EQ(device.GetMaxModelShadows(), 2);
    Run("set r_maxlightspermodel 8");
    Run("set r_maxmodelshadows 1");
    EXPECT_EQ(device.GetMaxLightsPerModel(), 8);
    EXPECT_EQ(device.GetMaxModelShadows(), 1);
    // Through the console the value stays in its range.
    Run("set r_maxlightspermodel 12");
    EXPECT_EQ(Value("r_maxlightspermodel"), "8");
}

TEST_F(CRenderDeviceConfiguredLimitsTest, LightLimitsBeyondTheSlotsCountAsEightOrNone)
{
    EXPECT_EQ(Value("r_maxlightspermodel"), "12");
    EXPECT_EQ(device.GetMaxLightsPerModel(), 8);
    EXPECT_EQ(device.GetMaxModelShadows(), 0);
    // A precached map is sized by the static variable, the others by the dynamic one.
    EXPECT_EQ(device.GetShadowMapSize(true), 1024);
    EXPECT_EQ(device.GetShadowMapSize(false), 512);
}

TEST_F(CRenderDeviceFrameRulesTest, DistanceCullingComparesSquaresWithTheScale)
{
    FrameSettings& frame = device.GetFrameSettings();
    frame.cullDistanceScale = 2.0f;
    // Cull distance 10 scaled by 2: beyond 400 squared units.
    EXPECT_FALSE(device.IsCulledByDistance(true, 10.0f, 400.0f));
    EXPECT_TRUE(device.IsCulledByDistance(true, 10.0f, 400.5f));
    // Unscaled (the light assignment's test): beyond 100.
    EXPECT_TRUE(device.IsCulledByDistance(true, 10.0f, 100.5f, false));
    EXPECT_FALSE(device.IsCulledByDistance(true, 10.0f, 100.0f, false));
    // A cull distance of zero or less counts as zero.
    EXPECT_TRUE(device.IsCulledByDistance(true, -5.0f, 0.01f));
    EXPECT_FALSE(device.IsCulledByDistance(true, -5.0f, 0.0f));
    // Off by the object's flag, the settings or the variable.
    EXPECT_FALSE(device.IsCulledByDistance(false, 10.0f, 1e6f));
    frame.distanceCulling = false;
    EXPECT_FALSE(device.IsCulledByDistance(true, 10.0f, 1e6f));
    frame.distanceCulling = true;
    Run("set r_cullbydist 0");
    EXPECT_FALSE(device.IsCulledByDistance(true, 10.0f, 1e6f));
}

TEST_F(CRenderDeviceFrameRulesTest, EyePositionInObjectSpaceFromTheModelView)
{
    // A camera at (3, 4, 5) turned a quarter about Y, looking at a mesh placed at
    // (10, 0, 0): the eye lies at (-7, 4, 5) from the mesh.
    CCamera camera("camera");
    camera.SetPositionXYZ(3.0f, 4.0f, 5.0f);
    quaternion turn;
    turn.SetRotateY(MATH_PI / 2.0f);
    camera.SetOrientation(turn);
    device.SetViewMatrix(camera.GetViewMatrix());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(10.0f, 0.0f, 0.0f);
    const matrix4 inverse = device.GetInverseModelViewMatrix();
    glPopMatrix();
    device.SetEyePositionFromMatrix(inverse);
    const vector4 eye = device.GetEngineConstant(EC_EYE_POS_OBJ_SPACE);
    EXPECT_NEAR(eye.x, -7.0f, 1e-4f);
    EXPECT_NEAR(eye.y, 4.0f, 1e-4f);
    EXPECT_NEAR(eye.z, 5.0f, 1e-4f);
    EXPECT_EQ(eye.w, 1.0f);
    // The inverse's bottom row is that of an affine transform.
    EXPECT_EQ(inverse.m[3][0], 0.0f);
    EXPECT_EQ(inverse.m[3][3], 1.0f);
}

TEST_F(CRenderDeviceFrameRulesTest, LightConstantsDescribeTheLightForTheMesh)
{
    // View: a camera at (0, 0, 20) looking down -Z; the mesh at (5, 0, 0) turned a
    // quarter about Y; the light at (5, 10, 4).
    CCamera camera("camera");
    camera.SetPositionXYZ(0.0f, 0.0f, 20.0f);
    device.SetViewMatrix(camera.GetViewMatrix());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(5.0f, 0.0f, 0.0f);
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    const matrix4 inverse = device.GetInverseModelViewMatrix();
    glPopMatrix();

    LightConstantValues light;
    light.position = vector3(5.0f, 10.0f, 4.0f);
    light.diffuse = vector3(0.5f, 0.25f, 1.0f);
    light.specular = vector3(1.0f, 1.0f, 0.0f);
    light.range = 200.0f;
    light.invRange = 1.0f / 200.0f;
    light.invRangeSq = 1.0f / 40000.0f;
    light.rangeSqOver16 = 2500.0f;
    light.invMaxRange = 1.0f / 400.0f;
    light.shadowMapSize = 512;
    device.SetLightConstants(light, inverse);

    const struct
    {
        int id;
        vector4 value;
    } expected[] = {
        {EC_LIGHT_DIFF_COLOR, {0.5f, 0.25f, 1.0f, 1.0f}},
        {EC_LIGHT_SPEC_COLOR, {1.0f, 1.0f, 0.0f, 1.0f}},
        // (0, 10, 4) from the mesh, turned back by a quarter about Y: x = -4, z = 0.
        {EC_LIGHT_POS_OBJ_SPACE, {-4.0f, 10.0f, 0.0f, 1.0f}},
        {EC_LIGHT_POS_WORLD_SPACE, {5.0f, 10.0f, 4.0f, 1.0f}},
        {EC_LIGHT_POS_EYE_SPACE, {5.0f, 10.0f, -16.0f, 1.0f}},
        {EC_LIGHT_RANGE_AND_ATT, {0.005f, 200.0f, 0.000025f, 2500.0f}},
        {EC_LIGHT_SHADOW_PARAMS, {300.0f, 0.0f, 0.501f, 9999.0f}},
        {EC_SHADOW_MAP_PARAMS, {0.01f, 0.01f, 0.01f, 0.0025f}},
    };
    for (const auto& e : expected)
    {
        const vector4 v = device.GetEngineConstant(e.id);
        EXPECT_NEAR(v.x, e.value.x, 1e-4f) << e.id;
        EXPECT_NEAR(v.y, e.value.y, 1e-4f) << e.id;
        EXPECT_NEAR(v.z, e.value.z, 1e-4f) << e.id;
        EXPECT_NEAR(v.w, e.value.w, 1e-4f) << e.id;
    }
}

TEST_F(CRenderDeviceFrameRulesTest, ShadowMapBiasBySizeAndUse)
{
    const struct
    {
        int size;
        float lit;
        float shadowMap;
    } cases[] = {
        {32, 0.04f, 0.04f},    {64, 0.04f, 0.04f},  {65, 0.02f, 0.04f},     {128, 0.02f, 0.02f},
        {256, 0.025f, 0.015f}, {512, 0.01f, 0.01f}, {1024, 0.005f, 0.005f}, {4096, 0.005f, 0.005f},
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(CRenderDevice::GetLitShadowMapBias(c.size), c.lit) << c.size;
        EXPECT_FLOAT_EQ(CRenderDevice::GetShadowMapRenderBias(c.size), c.shadowMap) << c.size;
    }
    EXPECT_EQ(device.GetShadowMapSize(true), 256);
    EXPECT_EQ(device.GetShadowMapSize(false), 256);
}

TEST_F(CRenderDeviceFrameRulesTest, MirrorCameraReflectsEyeAndViewInThePlane)
{
    // Eye at y = 10 (position 8 plus offset 2), looking along +X-ish and 30 degrees down.
    CCamera source("source");
    source.SetPositionXYZ(1.0f, 8.0f, -3.0f);
    source.SetPositionOffset(vector3(0.0f, 2.0f, 0.0f));
    quaternion yaw, pitch;
    yaw.SetRotateY(0.7f);
    pitch.SetRotateX(-30.0f * MATH_DEG2RAD);
    source.SetOrientation(yaw * pitch);
    CCamera mirrored("mirrored");
    device.SetupMirrorCamera(&source, &mirrored, 2.0f);

    EXPECT_NEAR(mirrored.GetPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(mirrored.GetPosition().y, -6.0f, 1e-5f);
    EXPECT_NEAR(mirrored.GetPosition().z, -3.0f, 1e-5f);
    // The view direction keeps its horizontal part and turns its vertical one over.
    const vector3 a = source.GetDirection(), b = mirrored.GetDirection();
    EXPECT_NEAR(b.x, a.x, 1e-4f);
    EXPECT_NEAR(b.y, -a.y, 1e-4f);
    EXPECT_NEAR(b.z, a.z, 1e-4f);
    EXPECT_LT(a.y, -0.4f);

    // Mirrored again in the same plane: the eye and the direction come back.
    CCamera back("back");
    device.SetupMirrorCamera(&mirrored, &back, 2.0f);
    EXPECT_NEAR(back.GetPosition().y, 10.0f, 1e-4f);
    EXPECT_NEAR(back.GetDirection().y, a.y, 1e-4f);
}

TEST_F(CRenderDeviceFrameRulesTest, AmbientColourCurveRunsOnItsOwnClockWhileEnabledAndSet)
{
    // Red to blue over two seconds.
    CIpol curve;
    curve.AddKey3f(0.0f, 1.0f, 0.0f, 0.0f);
    curve.AddKey3f(2.0f, 0.0f, 0.0f, 1.0f);
    curve.SetRepType(0);
    float rgb[3] = {7.0f, 7.0f, 7.0f};

    // Set but not enabled, or enabled but not set: no colour, no clock.
    device.SetAmbientColorIpol(&curve);
    device.AdvanceAmbientColorIpol(1.0f);
    EXPECT_FALSE(device.GetAmbientColorIpolValue(rgb));
    EXPECT_EQ(rgb[0], 7.0f);
    device.SetAmbientColorIpol(nullptr);
    device.EnableAmbientColorIpol(true);
    device.AdvanceAmbientColorIpol(1.0f);
    EXPECT_FALSE(device.IsAmbientColorIpolActive());
    EXPECT_EQ(device.GetAmbientColorIpolTime(), 0.0f);

    device.SetAmbientColorIpol(&curve);
    device.AdvanceAmbientColorIpol(0.5f);
    device.AdvanceAmbientColorIpol(1.0f);
    ASSERT_TRUE(device.GetAmbientColorIpolValue(rgb));
    EXPECT_NEAR(rgb[0], 0.25f, 1e-5f);
    EXPECT_NEAR(rgb[2], 0.75f, 1e-5f);
    // Enabling again starts the clock again.
    device.EnableAmbientColorIpol(true);
    EXPECT_EQ(device.GetAmbientColorIpolTime(), 0.0f);
    device.AdvanceAmbientColorIpol(1.0f);
    ASSERT_TRUE(device.GetAmbientColorIpolValue(rgb));
    EXPECT_NEAR(rgb[0], 0.5f, 1e-5f);
    device.EnableAmbientColorIpol(false);
    EXPECT_FALSE(device.GetAmbientColorIpolValue(rgb));
    device.SetAmbientColorIpol(nullptr);
}
