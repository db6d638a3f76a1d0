// UI objects without a screen: where their text starts by the alignments and scales, the
// scale floor, Create and its material layer, the calls that need a shader, and the UI
// manager's object list (ticking, removal, an object deleted while listed).
#include "ControlFixture.h"

#include "common/ResourceFactory.h"
#include "ui/UIObject.h"

#include <memory>

namespace
{
class UIObjectTest : public UITest
{
};
} // namespace

// The UI font's cells are 16 x 16 with an advance of 10; "abc" spans 2 * 10 + 16 = 36.
TEST_F(UIObjectTest, TheTextStartsWhereItsAlignmentsPutIt)
{
    const struct
    {
        int horz, vert;
        bool extra;
        float scale;
        int x, y;
    } cases[] = {
        {TEXTALIGN_Left, TEXTALIGN_Center, false, 1.0f, 100, 112},
        {TEXTALIGN_Right, TEXTALIGN_Center, false, 1.0f, 264, 112},
        {TEXTALIGN_Right, TEXTALIGN_Center, true, 1.0f, 256, 112},
        {TEXTALIGN_Center, TEXTALIGN_Center, false, 1.0f, 182, 112},
        // Alignments the axis does not know centre.
        {TEXTALIGN_Up, TEXTALIGN_Left, false, 1.0f, 182, 112},
        {TEXTALIGN_Left, TEXTALIGN_Up, false, 1.0f, 100, 116},
        {TEXTALIGN_Left, TEXTALIGN_Down, false, 1.0f, 100, 124},
        // At half scale: cells of 8, advance 5, "abc" spans 18.
        {TEXTALIGN_Right, TEXTALIGN_Center, false, 0.5f, 282, 116},
        {TEXTALIGN_Right, TEXTALIGN_Center, true, 0.5f, 275, 116},
    };
    CUIObject object;
    ASSERT_TRUE(object.Create("label", Box(100, 100, 200, 40)));
    object.SetText("abc");
    for (const auto& c : cases)
    {
        object.SetHorzTextAlignment(c.horz);
        object.SetVertTextAlignment(c.vert);
        object.RightAlignCalcExtraSpace(c.extra);
        object.SetTextScale(c.scale);
        SCOPED_TRACE(testing::Message() << c.horz << "/" << c.vert << (c.extra ? " extra" : "")
                                        << " scale " << c.scale);
        const point at = object.TextOrigin();
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

TEST_F(UIObjectTest, ScalesNeverFallBelowTheFloor)
{
    CUIObject object;
    EXPECT_FLOAT_EQ(object.GetTextScale(), 1.0f);
    object.SetTextScale(0.0f);
    EXPECT_FLOAT_EQ(object.textHorzScale, 0.001f);
    EXPECT_FLOAT_EQ(object.textVertScale, 0.001f);
    object.SetTextHorzScale(2.0f);
    object.SetTextVertScale(-3.0f);
    EXPECT_FLOAT_EQ(object.GetTextScale(), 2.0f);
    EXPECT_FLOAT_EQ(object.GetTextVertScale(), 0.001f);
}

TEST_F(UIObjectTest, CreateNeedsANameAndDefinesTheBaseTextureLayer)
{
    CUIObject object;
    EXPECT_FALSE(object.Create(nullptr, Box(1, 2, 3, 4)));
    EXPECT_EQ(object.GetObjectRect(), rect()) << "nothing changes";
    EXPECT_FALSE(object.GetMaterial().GetTextureLayer(0)->defined);

    ASSERT_TRUE(object.Create(std::string(70, 'n').c_str(), Box(1, 2, 3, 4)));
    EXPECT_EQ(std::string(object.GetObjectName()), std::string(63, 'n'));
    EXPECT_EQ(object.GetObjectRect(), Box(1, 2, 3, 4));
    const CTextureLayer* layer = object.GetMaterial().GetTextureLayer(0);
    EXPECT_TRUE(layer->defined && layer->enabled);
    EXPECT_STREQ(layer->description, "Base Texture");
    EXPECT_EQ(layer->kind, TK_Texture2D);

    // Without a shader no technique is chosen; a null name sets no shader.
    EXPECT_FALSE(object.SetShaderActiveTechique("any"));
    EXPECT_FALSE(object.SetShader(nullptr));
    EXPECT_FALSE(object.SetFont("font_game.tga", 16, 16, 10)) << "no resource manager";
    EXPECT_EQ(object.GetFont(), nullptr);

    object.SetText("text");
    EXPECT_STREQ(object.GetText(), "text");
    object.SetText(nullptr);
    EXPECT_EQ(object.GetText(), nullptr);
    object.SetText("again");
    object.Destroy();
    EXPECT_EQ(object.GetText(), nullptr);
    EXPECT_FALSE(object.GetMaterial().GetTextureLayer(0)->defined);
}

TEST_F(UIObjectTest, TheManagerTicksItsObjectsAndOnlyLinksThem)
{
    CUIObject a, b;
    auto c = std::make_unique<CUIObject>();
    EXPECT_FALSE(ui.AddUIObject(nullptr));
    EXPECT_TRUE(ui.AddUIObject(&a));
    EXPECT_FALSE(ui.AddUIObject(&a)) << "already in the list";
    EXPECT_TRUE(ui.AddUIObject(&b));
    EXPECT_TRUE(ui.AddUIObject(c.get()));
    EXPECT_EQ(ui.GetUIObjectCount(), 3);

    ui.Tick(0.25f);
    ui.Tick(0.5f);
    EXPECT_FLOAT_EQ(a.frameTime, 0.5f);
    EXPECT_FLOAT_EQ(a.time, 0.75f);
    EXPECT_FLOAT_EQ(b.time, 0.75f);

    EXPECT_EQ(ui.RemoveUIObject(&b), &b);
    EXPECT_EQ(ui.RemoveUIObject(&b), nullptr);
    ui.Tick(1.0f);
    EXPECT_FLOAT_EQ(b.time, 0.75f) << "no longer ticked";
    c.reset();
    EXPECT_EQ(ui.GetUIObjectCount(), 1) << "a deleted object leaves the list";

    // Drawing nothing is nothing; the draw flag opens once and closes.
    ui.DrawUIObject(nullptr);
    ui.BeginUIObjectsDraw();
    ui.BeginUIObjectsDraw();
    EXPECT_TRUE(ui.IsUIObjectDrawOpen());
    ui.EndUIObjectsDraw();
    EXPECT_FALSE(ui.IsUIObjectDrawOpen());
    ui.RemoveAllUIObjects();
    EXPECT_EQ(ui.GetUIObjectCount(), 0);
    EXPECT_FALSE(a.IsLinked());
}

TEST(UIObjectList, ObjectsOutlivingTheManagerAreUnlinked)
{
    CUIObject object;
    {
        CUIManager manager;
        manager.AddUIObject(&object);
    }
    EXPECT_FALSE(object.IsLinked());
}
