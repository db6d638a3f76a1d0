#include "RecordBytes.h"

#include "gfx/Mesh.h"
#include "world/Light.h"
#include "world/ObjectProperties.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
void ExpectBounds(const CLight& light, float r)
{
    EXPECT_FLOAT_EQ(light.boundsMin.x, -r);
    EXPECT_FLOAT_EQ(light.boundsMin.z, -r);
    EXPECT_FLOAT_EQ(light.boundsMax.y, r);
    EXPECT_FLOAT_EQ(light.boundsMax.z, r);
}

// The light part of a record: linkage, colours, range, four flags and the ids; the
// curves follow.
Bytes LightFields(float range, std::initializer_list<int32_t> ids)
{
    Bytes b;
    b.Common(9).Int(1);
    for (int i = 0; i < 4; ++i)
        b.Float(0.5f);
    for (int i = 0; i < 4; ++i)
        b.Float(0.25f);
    b.Float(range).Byte(1).Byte(0).Byte(1).Byte(0).Int(int32_t(ids.size()));
    for (int32_t id : ids)
        b.Int(id);
    return b;
}

std::string Curves()
{
    CPointLight source;
    source.rangeIpol.AddKey1f(2.0f, 40.0f);
    CStoreBuffer buffer;
    EXPECT_TRUE(source.rangeIpol.Save(&buffer) && source.diffuseIpol.Save(&buffer) &&
                source.specularIpol.Save(&buffer));
    return Contents(buffer);
}
} // namespace

TEST(CLight, NewLightAndSetRange)
{
    CSpotLight light;
    EXPECT_EQ(light.GetKind(), LIGHT_SPOT);
    EXPECT_EQ(CDirectionalLight().GetKind(), LIGHT_DIRECTIONAL);
    EXPECT_EQ(light.GetType(), WorldObj_Light);
    EXPECT_FLOAT_EQ(light.GetRange(), 150.0f);
    EXPECT_FLOAT_EQ(light.GetRadius(), 150.0f);
    EXPECT_TRUE(light.precacheShadowMap);
    EXPECT_FALSE(light.castShadows || light.localLight || light.hasCorona);
    EXPECT_FLOAT_EQ(light.GetDiffuseColor().g, 1.0f);
    EXPECT_EQ(light.rangeIpol.numKeys, 1);
    EXPECT_EQ(light.diffuseIpol.numKeys, 1);
    ExpectBounds(light, 150.0f);

    light.lightChanged = 0;
    light.SetRange(10.0f, true);
    EXPECT_FLOAT_EQ(light.invRange, 0.1f);
    EXPECT_FLOAT_EQ(light.invRangeSq, 0.01f);
    EXPECT_FLOAT_EQ(light.attenuation, 0.16f);
    EXPECT_FLOAT_EQ(light.invAttenuation, 6.25f);
    EXPECT_TRUE(light.lightChanged);
    ExpectBounds(light, 10.0f);
    float time = -1.0f, v = 0.0f;
    ASSERT_TRUE(light.rangeIpol.GetKey1f(0, time, v));
    EXPECT_FLOAT_EQ(time, 0.0f);
    EXPECT_FLOAT_EQ(v, 10.0f);

    // No division by a range of zero or less.
    for (float r : {0.0f, -5.0f})
    {
        light.SetRange(r, false);
        EXPECT_EQ(light.invRange, 0.0f) << r;
        EXPECT_EQ(light.invRangeSq, 0.0f) << r;
        EXPECT_EQ(light.attenuation, 0.0f) << r;
        EXPECT_EQ(light.invAttenuation, 0.0f) << r;
    }
    EXPECT_FLOAT_EQ(light.rangeIpol.value[0], 10.0f);
}

TEST(CLight, RangeCurveDrivesRangeAtUpdate)
{
    CPointLight light;
    light.rangeIpol.AddKey1f(1.0f, 50.0f);
    light.Update(1, 0.0f);
    EXPECT_FLOAT_EQ(light.GetRange(), 150.0f);
    light.lightChanged = 0;
    light.Update(1, 1.0f); // same frame: nothing
    EXPECT_FLOAT_EQ(light.GetRange(), 150.0f);
    light.Update(2, 0.5f); // halfway between the keys
    EXPECT_FLOAT_EQ(light.GetRange(), 100.0f);
    EXPECT_TRUE(light.lightChanged);
    ExpectBounds(light, 100.0f);
    // The curve kept its key: only the range followed.
    float time = 0.0f, v = 0.0f;
    light.rangeIpol.GetKey1f(0, time, v);
    EXPECT_FLOAT_EQ(v, 150.0f);
    light.UpdateMaxRange();
    EXPECT_FLOAT_EQ(light.maxRange, 150.0f);
}

TEST(CLight, RecordRoundTripAndRepeatedExclusion)
{
    std::string curves = Curves();
    CStoreBuffer buffer;
    Fill(buffer, LightFields(20.0f, {7, 3, 7}).Raw(curves).data);
    CPointLight light;
    ASSERT_TRUE(light.Load(&buffer));
    EXPECT_EQ(light.linkage, 1);
    EXPECT_FLOAT_EQ(light.GetDiffuseColor().r, 0.5f);
    EXPECT_FLOAT_EQ(light.GetSpecularColor().a, 0.25f);
    EXPECT_TRUE(light.castShadows);
    EXPECT_TRUE(light.hasCorona);
    EXPECT_FALSE(light.precacheShadowMap);
    ASSERT_EQ(light.GetExcludedCount(), 2);
    EXPECT_TRUE(light.IsExcluded(3) && light.IsExcluded(7));
    EXPECT_TRUE(light.IsMeshLinked(3));
    // The loaded curve's first key takes the stored range; the second key stays.
    EXPECT_FLOAT_EQ(light.GetRange(), 20.0f);
    EXPECT_FLOAT_EQ(light.invRange, 0.05f);
    ASSERT_EQ(light.rangeIpol.numKeys, 2);
    float time = 0.0f, v = 0.0f;
    light.rangeIpol.GetKey1f(0, time, v);
    EXPECT_FLOAT_EQ(v, 20.0f);

    CStoreBuffer saved;
    ASSERT_TRUE(light.Save(&saved));
    CPointLight copy;
    saved.SetReadPos(0);
    ASSERT_TRUE(copy.Load(&saved));
    EXPECT_EQ(copy.GetExcludedCount(), 2);
    CStoreBuffer again;
    ASSERT_TRUE(copy.Save(&again));
    EXPECT_EQ(Contents(again), Contents(saved));
}

TEST(CLight, BadRecordsFail)
{
    std::string curves = Curves();
    std::string whole = LightFields(20.0f, {4, 5}).Raw(curves).data;
    const size_t common = Bytes().Common(9).data.size();
    for (size_t cut = common; cut < whole.size(); cut += 3)
    {
        CStoreBuffer buffer;
        Fill(buffer, whole.substr(0, cut));
        CPointLight light;
        EXPECT_FALSE(light.Load(&buffer)) << cut;
    }
    const struct
    {
        const char* what;
        int32_t count;
    } counts[] = {{"negative", -1}, {"beyond the data", 1 << 28}};
    for (const auto& c : counts)
    {
        Bytes b = LightFields(20.0f, {});
        b.data.resize(b.data.size() - 4);
        b.Int(c.count).Raw(curves);
        CStoreBuffer buffer;
        Fill(buffer, b.data);
        CPointLight light;
        EXPECT_FALSE(light.Load(&buffer)) << c.what;
        EXPECT_EQ(light.GetExcludedCount(), 0) << c.what;
    }
}

TEST(CLight, PropertiesTakeOverChangedValues)
{
    CPointLight light;
    light.GetProperties(nullptr);
    light.SetProperties(nullptr, true);
    CObjectProperties list;
    light.GetProperties(&list);
    EXPECT_FLOAT_EQ(list.GetValF("Light", "LightRange"), 150.0f);
    EXPECT_EQ(list.GetValEnumI("Light", "Linkage"), 0);
    EXPECT_TRUE(list.IsValid("Light", "RangeIpol"));

    list.SetValF("Light", "LightRange", 10.0f);
    list.SetValColor("Light", "DiffuseColor", color4(0.1f, 0.2f, 0.3f, 1.0f));
    list.SetValEnum("Light", "Linkage", 2);
    list.SetValB("Light", "bLocalLight", true);
    light.SetProperties(&list, false);
    EXPECT_FLOAT_EQ(light.GetRange(), 10.0f);
    EXPECT_FLOAT_EQ(light.invAttenuation, 6.25f);
    EXPECT_FLOAT_EQ(light.rangeIpol.value[0], 10.0f);
    EXPECT_FLOAT_EQ(light.GetDiffuseColor().b, 0.3f);
    EXPECT_FLOAT_EQ(light.diffuseIpol.value[2], 0.3f);
    EXPECT_EQ(light.linkage, LIGHT_LINK_DYNAMIC);
    EXPECT_TRUE(light.localLight);
    EXPECT_FALSE(light.castShadows);
}

TEST(CLight, LitListsStayInStepWithMeshes)
{
    CPointLight light;
    CMesh a, b, c;
    auto* sector = reinterpret_cast<CSector*>(&c); // only compared, never used
    light.SelectLitList(sector);
    light.SetLitListSector(sector);
    light.AddLitMesh(&a);
    light.AddLitMesh(&b);
    light.DeselectLitList();
    light.SelectLitList(nullptr);
    light.AddLitMesh(&a);
    light.DeselectLitList();
    ASSERT_EQ(light.GetLitListCount(), 2);
    // Selecting the sector again finds its entry.
    light.SelectLitList(sector);
    EXPECT_EQ(light.currentLitList, light.GetLitList(0));
    light.DeselectLitList();
    EXPECT_EQ(a.staticLights.GetCount(), 1);
    EXPECT_EQ(b.staticLights.GetCount(), 1);

    light.RemoveLitMesh(&c); // in no list
    EXPECT_EQ(light.GetLitList(0)->meshes.GetCount(), 2);
    light.RemoveLitMesh(&b);
    EXPECT_EQ(b.staticLights.GetCount(), 0);
    EXPECT_EQ(light.GetLitList(0)->meshes.GetCount(), 1);

    light.ClearLitMeshes();
    EXPECT_EQ(light.GetLitListCount(), 0);
    EXPECT_EQ(a.staticLights.GetCount(), 0);

    light.SelectLitList(nullptr);
    light.AddLitMesh(&a);
    light.AddExcludedObject(3);
    light.ClearLitMeshes();
    light.Reset();
    EXPECT_EQ(light.GetLitListCount(), 0);
    EXPECT_EQ(light.GetExcludedCount(), 0);
    EXPECT_EQ(light.currentLitList, nullptr);
    EXPECT_EQ(a.staticLights.GetCount(), 0);
}

TEST(CLight, FrameListsReuseFreedRecords)
{
    CPointLight light;
    CMesh mesh;
    MeshLightRecord* first = light.LinkLitMesh(&mesh);
    MeshLightRecord* second = light.LinkLitMesh(&mesh);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(light.LitMeshes()->next, first);
    EXPECT_EQ(light.LitMeshes()->prev, second);
    CMeshLight* asMeshLight = &light;
    asMeshLight->FreeLightRecord(first);
    EXPECT_EQ(light.LitMeshes()->next, second);
    EXPECT_EQ(light.LinkLitMesh(&mesh), first);

    MeshLightRecord* shadow = light.LinkShadowMesh(&mesh);
    ASSERT_NE(shadow, nullptr);
    EXPECT_NE(shadow, first);
    light.Reset();
    EXPECT_EQ(light.LitMeshes()->next, light.LitMeshes());
    EXPECT_EQ(light.ShadowMeshes()->next, light.ShadowMeshes());
    EXPECT_EQ(light.LinkShadowMesh(&mesh), shadow);
}

TEST(CLight, UnlinkMeshMovesTheLastIdIntoPlace)
{
    CPointLight light;
    for (int id : {4, 5, 6})
        light.AddExcludedObject(id);
    light.UnlinkMesh(9); // not in the list
    EXPECT_EQ(light.GetExcludedCount(), 3);
    light.UnlinkMesh(4);
    ASSERT_EQ(light.GetExcludedCount(), 2);
    EXPECT_EQ(light.excluded[0], 6);
    EXPECT_EQ(light.excluded[1], 5);
    EXPECT_FALSE(light.IsMeshLinked(4));
}
