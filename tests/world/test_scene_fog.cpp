// Scene fogs: ranges and their scale, the constants each fog hands its shader, the
// layered fog's choice of queued meshes and its properties, the fog of war's clear box
// and its two loops.
#include "FogSkyFixture.h"
#include "RecordBytes.h"

#include "common/VarSystem.h"
#include "gfx/IndexBuffer.h"
#include "gfx/VertexBuffer.h"
#include "world/ObjectProperties.h"
#include "world/SceneFog.h"

#include <GL/gl.h>

namespace
{
// A mesh standing alone: without an owner its world box is its bounds.
struct BoxMesh
{
    BoxMesh(const vector3& lo, const vector3& hi)
    {
        mesh.boundsMin = lo;
        mesh.boundsMax = hi;
    }
    FXQueuedMesh Entry(CWorldObject* owner = nullptr) { return {&mesh, owner}; }
    CMesh mesh;
};

struct Constants
{
    CShaderConstant params, colour, camera;
    void Attach(CSceneVolFog& fog)
    {
        fog.paramsConstant = &params;
        fog.colorConstant = &colour;
    }
};

std::vector<std::string> Categories(const CObjectProperties& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetPropertiesNum(); ++i)
        if (names.empty() || names.back() != list.GetPropertyCategory(i))
            names.emplace_back(list.GetPropertyCategory(i));
    return names;
}

class CLayeredFogTest : public fogsky::Headless
{
};

class CFogOfWarTest : public fogsky::Headless
{
};
} // namespace

TEST(CLayeredFog, CameraDensityFollowsTheEyeHeight)
{
    CLayeredFog fog;
    EXPECT_EQ(fog.GetKind(), VOLFOG_LAYERED);
    EXPECT_TRUE(fog.global);
    EXPECT_FLOAT_EQ(fog.rangeScale, 1.0f / 17.0f);
    const struct
    {
        float eye, density;
    } cases[] = {{-2.0f, 1.0f}, {-40.0f, 1.0f}, {6.5f, 0.5f}, {15.0f, 0.0f}, {60.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(fog.CameraDensity(c.eye), c.density) << c.eye;
}

TEST_F(CLayeredFogTest, ConstantsTakeTheRangesTheColourAndTheCamera)
{
    core.varSystem.CreateVar("r_cullbydist", "1", 0, nullptr);
    CLayeredFog fog;
    ASSERT_TRUE(fog.LoadMaterial());
    ASSERT_NE(fog.cameraDensityConstant, nullptr);
    EXPECT_EQ(fog.cullByDistance, core.varSystem.FindVar("r_cullbydist"));
    fog.fogColor = color4(0.2f, 0.4f, 0.6f, 1.0f);
    view.eye = vector3(100, 6.5f, -3);
    fog.UpdateShaderConstants();
    const float* p = fog.paramsConstant->value;
    EXPECT_FLOAT_EQ(p[0], 15.0f);
    EXPECT_FLOAT_EQ(p[1], 1.0f / 17.0f);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
    const float* c = fog.colorConstant->value;
    EXPECT_FLOAT_EQ(c[1], 0.4f);
    EXPECT_FLOAT_EQ(c[3], 0.4f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(fog.cameraDensityConstant->value[i], 0.5f);

    // A shader lacking one of the three constants is refused.
    fogsky::Layouts()["LayeredFog"].constants.pop_back();
    CLayeredFog without;
    EXPECT_FALSE(without.LoadMaterial());
    EXPECT_EQ(without.paramsConstant, nullptr);
    fogsky::Layouts()["LayeredFog"].techniques.clear();
    EXPECT_FALSE(without.LoadMaterial());
}

TEST(CLayeredFog, MeshesReachingBelowTheHighRangeAreFogged)
{
    CLayeredFog fog;
    const struct
    {
        const char* what;
        vector3 lo, hi;
        bool fogged;
    } cases[] = {
        {"below", {-5, -10, -5}, {5, 0, 5}, true},
        {"across", {-5, 10, -5}, {5, 40, 5}, true},
        {"touching", {-5, 15, -5}, {5, 40, 5}, true},
        {"above", {-5, 15.5f, -5}, {5, 40, 5}, false},
        {"far aside", {20000, -10, 0}, {20010, 0, 10}, false},
    };
    for (const auto& c : cases)
    {
        BoxMesh m(c.lo, c.hi);
        EXPECT_EQ(fog.FogsMesh(m.Entry()), c.fogged) << c.what;
    }

    BoxMesh low({-5, -10, -5}, {5, 0, 5});
    low.mesh.skinned = 1;
    EXPECT_FALSE(fog.FogsMesh(low.Entry()));
    low.mesh.skinned = 0;

    // Distance culling, with the variable on, drops an owner beyond its cull distance.
    CVar cull;
    cull.floatValue = 1.0f;
    fog.cullByDistance = &cull;
    CWorldObject owner;
    owner.cullByDistance = 1;
    owner.cullDistanceSq = 100.0f;
    owner.eyeDistance = 101.0f;
    EXPECT_FALSE(fog.FogsMesh(low.Entry(&owner)));
    owner.eyeDistance = 100.0f;
    EXPECT_TRUE(fog.FogsMesh(low.Entry(&owner)));
    owner.eyeDistance = 101.0f;
    cull.floatValue = 0.0f;
    EXPECT_TRUE(fog.FogsMesh(low.Entry(&owner)));
    cull.floatValue = 1.0f;
    owner.cullByDistance = 0;
    EXPECT_TRUE(fog.FogsMesh(low.Entry(&owner)));
}

TEST(CLayeredFog, OffersOnlyItsOwnCategory)
{
    CLayeredFog fog;
    CObjectProperties list;
    fog.GetProperties(&list);
    EXPECT_EQ(Categories(list), std::vector<std::string>{"Layered Fog"});
    const struct
    {
        const char* name;
        int type;
    } expected[] = {{"LowRange", PROPTYPE_Float},
                    {"HighRange", PROPTYPE_Float},
                    {"FogColor", PROPTYPE_Color},
                    {"FogDensity", PROPTYPE_Float},
                    {"Material", PROPTYPE_Abstract}};
    ASSERT_EQ(list.GetPropertiesNum(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ(list.GetPropertyName(i), expected[i].name);
        EXPECT_EQ(list.GetPropertyType(i), expected[i].type);
        EXPECT_EQ(list.GetPropertyFlags(i), PROPERTY_ARCHIVE);
    }

    list.SetValF("Layered Fog", "FogDensity", 1.5f);
    list.SetValF("Layered Fog", "HighRange", 30.0f);
    fog.SetProperties(&list, false);
    EXPECT_FLOAT_EQ(fog.fogDensity, 1.0f);
    EXPECT_FLOAT_EQ(fog.highRange, 30.0f);
    EXPECT_FLOAT_EQ(fog.rangeScale, 1.0f / 32.0f);
    // Nothing changed, nothing taken; everything taken with the all flag.
    fog.fogDensity = 0.3f;
    CObjectProperties unchanged;
    fog.GetProperties(&unchanged);
    unchanged.Find("Layered Fog", "FogDensity")->floatValue = 0.9f;
    fog.SetProperties(&unchanged, false);
    EXPECT_FLOAT_EQ(fog.fogDensity, 0.3f);
    fog.SetProperties(&unchanged, true);
    EXPECT_FLOAT_EQ(fog.fogDensity, 0.9f);
}

TEST(CSceneVolFog, RangesRecordAndEqualRanges)
{
    CFogOfWar fog;
    CObjectProperties list;
    fog.GetProperties(&list);
    EXPECT_TRUE(list.IsValid("Volumetric Fog", "FogDensity"));
    EXPECT_FLOAT_EQ(list.GetValF("Volumetric Fog", "LowRange"), 200.0f);
    list.SetValF("Volumetric Fog", "HighRange", 250.0f);
    fog.SetProperties(&list, false);
    EXPECT_FLOAT_EQ(fog.rangeScale, 1.0f / 50.0f);

    // Record: the two ranges close it; loading recomputes the scale.
    CStoreBuffer buffer;
    ASSERT_TRUE(fog.Save(&buffer));
    std::string bytes = Contents(buffer);
    EXPECT_FLOAT_EQ(FloatAt(bytes, bytes.size() - 8), 200.0f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, bytes.size() - 4), 250.0f);
    CLayeredFog other;
    Fill(buffer, bytes);
    ASSERT_TRUE(other.Load(&buffer));
    EXPECT_FLOAT_EQ(other.rangeScale, 1.0f / 50.0f);
    Fill(buffer, bytes.substr(0, bytes.size() - 2));
    EXPECT_FALSE(other.Load(&buffer));

    // Equal ranges: a scale of 0 and no infinity anywhere in the constants.
    Constants constants;
    constants.Attach(fog);
    fog.SetHighRange(200.0f);
    EXPECT_EQ(fog.rangeScale, 0.0f);
    fog.UpdateShaderConstants();
    EXPECT_EQ(constants.params.value[2], 0.0f);
    EXPECT_EQ(fog.inverseRangeSq, 0.0f);
    // Reversed ranges keep their sign.
    fog.SetHighRange(100.0f);
    EXPECT_FLOAT_EQ(fog.rangeScale, -0.01f);
}

TEST(CFogOfWar, DefaultParams)
{
    CFogOfWar fog;
    EXPECT_EQ(fog.GetKind(), VOLFOG_FOG_OF_WAR);
    EXPECT_EQ(fog.GetMaterial(), nullptr);
    Constants constants;
    constants.Attach(fog);
    fog.UpdateShaderConstants();
    const float* p = constants.params.value;
    EXPECT_FLOAT_EQ(p[0], 90000.0f);
    EXPECT_FLOAT_EQ(p[1], 40000.0f);
    EXPECT_FLOAT_EQ(p[2], 0.00002f);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
    EXPECT_FLOAT_EQ(constants.colour.value[1], 0.06f);
    EXPECT_FLOAT_EQ(constants.colour.value[3], 1.0f);
}

TEST(CFogOfWar, TheClearBoxAndTheFirstLoop)
{
    CFogOfWar fog;
    fog.SetPosition(vector3(1000, 0, 0));
    const CBBox clear = fog.GetClearBox();
    EXPECT_EQ(clear.min, vector3(840, -160, -160));
    EXPECT_EQ(clear.max, vector3(1160, 160, 160));

    const struct
    {
        const char* what;
        vector3 lo, hi;
        uint8_t transparent, worldMesh, alphaTest, skinned;
        CFogOfWar::MeshUse use;
    } cases[] = {
        {"inside", {900, -10, -10}, {950, 10, 10}, 0, 1, 0, 0, CFogOfWar::MESH_SKIPPED},
        {"across", {1100, -10, -10}, {1200, 10, 10}, 0, 1, 0, 0, CFogOfWar::MESH_DRAWN},
        {"beyond", {2000, -10, -10}, {2100, 10, 10}, 0, 1, 0, 0, CFogOfWar::MESH_DRAWN},
        {"transparent", {2000, -10, -10}, {2100, 10, 10}, 1, 1, 0, 0, CFogOfWar::MESH_SKIPPED},
        {"model", {2000, -10, -10}, {2100, 10, 10}, 0, 0, 0, 0, CFogOfWar::MESH_SKIPPED},
        {"alpha", {2000, -10, -10}, {2100, 10, 10}, 0, 1, 1, 0, CFogOfWar::MESH_DEFERRED},
        {"alpha inside", {900, -10, -10}, {950, 10, 10}, 0, 1, 1, 0, CFogOfWar::MESH_SKIPPED},
        {"skinned alpha", {2000, -10, -10}, {2100, 10, 10}, 0, 1, 1, 1, CFogOfWar::MESH_SKIPPED},
    };
    for (const auto& c : cases)
    {
        BoxMesh m(c.lo, c.hi);
        m.mesh.transparent = c.transparent;
        m.mesh.worldMesh = c.worldMesh;
        m.mesh.alphaTest = c.alphaTest;
        m.mesh.skinned = c.skinned;
        EXPECT_EQ(fog.ClassifyMesh(m.Entry(), clear), c.use) << c.what;
    }
}

// The loops over the current group: the solid meshes are drawn in the first loop, the
// alpha-tested ones wait for the second; a group range leaves the rest of the queue.
TEST_F(CFogOfWarTest, RenderDefersAlphaTestedMeshesOfTheGroup)
{
    CFogOfWar fog;
    ASSERT_TRUE(fog.LoadMaterial());
    BoxMesh near({-10, -10, -10}, {10, 10, 10});
    BoxMesh solid({500, 0, 0}, {510, 10, 10});
    BoxMesh alpha({500, 0, 0}, {510, 10, 10});
    alpha.mesh.alphaTest = 1;
    BoxMesh otherGroup({500, 0, 0}, {510, 10, 10});
    otherGroup.mesh.alphaTest = 1;
    view.meshes = {otherGroup.Entry(), near.Entry(), alpha.Entry(), solid.Entry()};
    view.first = 1;
    view.count = 3;
    fog.Render();
    ASSERT_EQ(fog.deferredMeshes.GetCount(), 1);
    EXPECT_EQ(fog.deferredMeshes[0], 2);
    // No buffers, nothing counted; the eye went to the shader for the two drawn meshes.
    EXPECT_EQ(fog.drawnPolygons, 0);
    EXPECT_EQ(view.eyeUpdates, 2);
    EXPECT_FALSE(fog.material.GetShader()->begun);

    // Without "fogA" the second loop is left out; the list is still made.
    fogsky::Layouts()["FogOfWar"].techniques.pop_back();
    CFogOfWar plain;
    ASSERT_TRUE(plain.LoadMaterial());
    view.eyeUpdates = 0;
    plain.Render();
    EXPECT_EQ(plain.deferredMeshes.GetCount(), 1);
    EXPECT_EQ(view.eyeUpdates, 1);
}

namespace
{
class CLayeredFogGL : public fogsky::OnWindow
{
protected:
    // A square of the given corners in the xy plane, drawn as two triangles.
    void MakeSquare(CMesh& mesh, float x0, float y0, float x1, float y1)
    {
        CVertexBuffer* vb = device.CreateVertexBuffer(0, StreamBit(VS_POSITION), 4);
        CIndexBuffer* ib = device.CreateIndexBuffer(IK_TRIANGLES, 6);
        ASSERT_TRUE(vb && ib);
        ASSERT_TRUE(vb->Lock(LOCK_WRITE));
        vb->SetPosition(0, vector3(x0, y0, 0));
        vb->SetPosition(1, vector3(x1, y0, 0));
        vb->SetPosition(2, vector3(x0, y1, 0));
        vb->SetPosition(3, vector3(x1, y1, 0));
        vb->Unlock();
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        ASSERT_TRUE(ib->Lock(LOCK_WRITE));
        ib->SetData(indices);
        ib->Unlock();
        mesh.SetBuffers(vb, ib);
        mesh.boundsMin = vector3(x0, y0, 0);
        mesh.boundsMax = vector3(x1, y1, 0);
    }
    // The window pixel of a world point of the view (x -5 ... 5, y -5 ... 25).
    unsigned char Red(float x, float y)
    {
        unsigned char rgba[4] = {};
        glReadPixels(int((x + 5.0f) / 10.0f * float(device.GetWidth())),
                     int((y + 5.0f) / 30.0f * float(device.GetHeight())), 1, 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba);
        return rgba[0];
    }
};
} // namespace

// Drawn directly over a queue of two meshes: the one below the high range is drawn
// again with the fog, the one wholly above is left as it is.
TEST_F(CLayeredFogGL, RedrawsOnlyTheMeshesBelowItsHighRange)
{
    CMesh below, above;
    MakeSquare(below, -4, -2, -1, 2);
    MakeSquare(above, 1, 20, 4, 24);
    view.meshes = {{&below, nullptr}, {&above, nullptr}};
    CLayeredFog fog;
    ASSERT_TRUE(fog.LoadMaterial());
    device.SetDefaultRenderState();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-5, 5, -5, 25, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fog.Render();
    EXPECT_EQ(fog.drawnPolygons, 2);
    EXPECT_EQ(Red(-2.5f, 0.0f), 255);
    EXPECT_EQ(Red(2.5f, 22.0f), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Raised above the second mesh, the fog takes both.
    fog.SetHighRange(30.0f);
    fog.Render();
    EXPECT_EQ(fog.drawnPolygons, 4);
    EXPECT_EQ(Red(2.5f, 22.0f), 255);
}

namespace
{
class CFogOfWarGL : public CLayeredFogGL
{
protected:
    // A square with one sub-mesh over both its triangles.
    void MakeSquareWithPart(CMesh& mesh, float x0, float y0, float x1, float y1)
    {
        MakeSquare(mesh, x0, y0, x1, y1);
        CSubMesh* sub = mesh.CreateSubMesh();
        ASSERT_NE(sub, nullptr);
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        ASSERT_TRUE(sub->SetIndices(indices, 6));
    }
};
} // namespace

// Solid meshes beyond the clear box are drawn in the first loop, alpha-tested ones in the
// second; a sub-mesh whose last query saw fewer samples than the threshold is left out
// while occlusion culling is on.
TEST_F(CFogOfWarGL, DrawsSolidThenAlphaTestedPartsBeyondTheClearBox)
{
    CMesh inside, solid, alpha;
    MakeSquareWithPart(inside, -1, -1, 1, 1);
    MakeSquareWithPart(solid, -4, 10, -1, 14);
    MakeSquareWithPart(alpha, 1, 10, 4, 14);
    alpha.alphaTest = 1;
    view.meshes = {{&inside, nullptr}, {&solid, nullptr}, {&alpha, nullptr}};
    CFogOfWar fog;
    ASSERT_TRUE(fog.LoadMaterial());
    fog.SetLowRange(5.0f);
    fog.SetHighRange(10.0f);
    device.SetDefaultRenderState();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-5, 5, -5, 25, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fog.Render();
    EXPECT_EQ(fog.drawnPolygons, 4);
    EXPECT_EQ(fog.deferredMeshes.GetCount(), 1);
    EXPECT_EQ(Red(-2.5f, 12.0f), 255);
    EXPECT_EQ(Red(2.5f, 12.0f), 255);
    EXPECT_EQ(Red(0.0f, 0.0f), 0);

    view.occlusion = true;
    solid.GetSubMesh(0)->occlusionQuery->lastResult = 4;
    alpha.GetSubMesh(0)->occlusionQuery->lastResult = 5;
    fog.Render();
    EXPECT_EQ(fog.drawnPolygons, 2);
    SetVar("r_occlusiontest", "0");
    fog.Render();
    EXPECT_EQ(fog.drawnPolygons, 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
