#include "RecordBytes.h"

#include "gfx/RenderDevice.h"
#include "world/ObjectProperties.h"
#include "world/RenderableObject.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class Drawn : public CRenderableObject
{
public:
    float IntersectRay(const CSegment&) override { return -1.0f; }
};

class Tested : public CVisualFXObject
{
public:
    Tested() { occlusionTested = 1; }
};

std::string Display(uint8_t transparent, uint8_t unlit, uint8_t shadows, uint8_t bright,
                    float transparency)
{
    return Bytes()
        .Byte(transparent)
        .Byte(unlit)
        .Byte(shadows)
        .Byte(bright)
        .Float(transparency)
        .data;
}

struct DeviceScope
{
    DeviceScope() { g_RenderDevice = &device; }
    ~DeviceScope() { g_RenderDevice = nullptr; }
    CRenderDevice device;
};
} // namespace

TEST(CRenderableObject, DisplayRecordKeepsItsOwnOrder)
{
    Drawn object;
    EXPECT_TRUE(object.renderable);
    EXPECT_FLOAT_EQ(object.transparency, 1.0f);
    object.transparent = 1;
    object.castShadows = 1;
    object.transparency = 0.5f;
    CStoreBuffer buffer;
    ASSERT_TRUE(object.Save(&buffer));
    std::string bytes = Contents(buffer);
    ASSERT_GE(bytes.size(), size_t(8));
    // Transparent, unlit, cast shadows, full bright, transparency.
    EXPECT_EQ(bytes.substr(bytes.size() - 8), Display(1, 0, 1, 0, 0.5f));

    // Reading sees the same order: the third byte is the shadow switch.
    Fill(buffer, Bytes().Common(4).Raw(Display(0, 1, 0, 7, 0.25f)).data);
    Drawn loaded;
    ASSERT_TRUE(loaded.Load(&buffer));
    EXPECT_FALSE(loaded.transparent);
    EXPECT_EQ(loaded.unlit, 1);
    EXPECT_FALSE(loaded.castShadows);
    EXPECT_EQ(loaded.fullBright, 1);
    EXPECT_FLOAT_EQ(loaded.transparency, 0.25f);
}

TEST(CRenderableObject, RecordCutShortFailsKeepingWhatWasRead)
{
    std::string whole = Bytes().Common(4).Raw(Display(1, 1, 1, 1, 0.5f)).data;
    const size_t common = whole.size() - 8;
    for (size_t cut = common; cut < whole.size(); ++cut)
    {
        CStoreBuffer buffer;
        Fill(buffer, whole.substr(0, cut));
        Drawn object;
        EXPECT_FALSE(object.Load(&buffer)) << cut;
        EXPECT_EQ(object.transparent, cut > common ? 1 : 0) << cut;
        EXPECT_FLOAT_EQ(object.transparency, 1.0f) << cut;
    }
}

TEST(CRenderableObject, DisplayPropertiesAndTransparencyClamp)
{
    Drawn object;
    object.GetProperties(nullptr);
    object.SetProperties(nullptr, true);
    EXPECT_FLOAT_EQ(object.transparency, 1.0f);

    CObjectProperties list;
    object.unlit = 1;
    object.GetProperties(&list);
    EXPECT_TRUE(list.GetValB("Display", "bUnlit"));
    EXPECT_FALSE(list.GetValB("Display", "bCastShadows"));
    EXPECT_FLOAT_EQ(list.GetValF("Display", "Transparency"), 1.0f);

    // Unchanged properties are ignored without all, taken over with it.
    object.unlit = 0;
    object.SetProperties(&list, false);
    EXPECT_FALSE(object.unlit);
    object.SetProperties(&list, true);
    EXPECT_EQ(object.unlit, 1);

    const struct
    {
        float given, stored;
    } cases[] = {{-0.5f, 0.0f}, {3.0f, 1.0f}, {0.25f, 0.25f}};
    for (const auto& c : cases)
    {
        list.SetValF("Display", "Transparency", c.given);
        object.SetProperties(&list, false);
        EXPECT_FLOAT_EQ(object.transparency, c.stored) << c.given;
    }
    list.SetValB("Display", "bFullBright", true);
    object.SetProperties(&list, false);
    EXPECT_EQ(object.fullBright, 1);
}

TEST(CRenderableObject, MaterialCallsWithoutMaterial)
{
    Drawn object;
    EXPECT_TRUE(object.SetMatFinalRenderTechnique("glow"));
    CVisualFXObject fx;
    EXPECT_TRUE(fx.offersControllerProperties);
    EXPECT_FALSE(fx.SetMatFinalRenderTechnique("glow"));
    EXPECT_EQ(fx.GetMaterial(), &fx.material);
    EXPECT_FLOAT_EQ(fx.IntersectRay(CSegment()), -1.0f);
}

TEST(CVisualFXObject, TransparencyCurveCalls)
{
    CVisualFXObject fx;
    fx.SetMatTransIpolEnabled(true);
    EXPECT_EQ(fx.material.transparency, 1);
    fx.SetMatTransIpolPaused(true);
    EXPECT_EQ(fx.material.transparencyPaused, 1);
    fx.SetMatTransIpolValue(0.75f);
    EXPECT_FLOAT_EQ(fx.material.GetTransparency(), 0.75f);
    fx.SetMatTransIpolTime(2.0f);
    EXPECT_FLOAT_EQ(fx.material.transparencyTime, 2.0f);
    fx.SetMatTransIpolEnabled(false);
    fx.SetMatTransIpolPaused(false);
    EXPECT_EQ(fx.material.transparency, 0);
    EXPECT_EQ(fx.material.transparencyPaused, 0);
}

TEST(CVisualFXObject, RecordCarriesTheMaterial)
{
    CVisualFXObject fx;
    fx.SetName("fog");
    ASSERT_TRUE(fx.material.SetName("mist"));
    fx.material.transparency = 1;
    fx.unlit = 1;
    CStoreBuffer buffer;
    ASSERT_TRUE(fx.Save(&buffer));
    std::string bytes = Contents(buffer);

    CVisualFXObject loaded;
    buffer.SetReadPos(0);
    ASSERT_TRUE(loaded.Load(&buffer));
    EXPECT_STREQ(loaded.material.GetName(), "mist");
    EXPECT_EQ(loaded.material.transparency, 1);
    EXPECT_EQ(loaded.unlit, 1);

    // Cut inside the material record.
    CVisualFXObject cut;
    Fill(buffer, bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(cut.Load(&buffer));
}

TEST(CVisualFXObject, OcclusionQueryOwnedUntilReset)
{
    DeviceScope scope;
    CVisualFXObject plain;
    EXPECT_TRUE(plain.LoadMaterial());
    EXPECT_EQ(plain.occlusionQuery, nullptr);
    plain.Reset();
    EXPECT_EQ(scope.device.GetOcclusionQueryCount(), size_t(0));

    Tested fx;
    ASSERT_TRUE(fx.LoadMaterial());
    ASSERT_NE(fx.occlusionQuery, nullptr);
    ASSERT_EQ(scope.device.GetOcclusionQueryCount(), size_t(1));
    EXPECT_EQ(scope.device.GetOcclusionQuery(0), fx.occlusionQuery);
    fx.Reset();
    EXPECT_EQ(fx.occlusionQuery, nullptr);
    EXPECT_EQ(scope.device.GetOcclusionQueryCount(), size_t(0));

    {
        Tested dropped;
        dropped.LoadMaterial();
        EXPECT_EQ(scope.device.GetOcclusionQueryCount(), size_t(1));
    }
    EXPECT_EQ(scope.device.GetOcclusionQueryCount(), size_t(0));

    fx.drawnPolygons = 12;
    fx.Render();
    EXPECT_EQ(fx.drawnPolygons, 0);
}
