// The UI manager's drawing on a real GL context (Xvfb): rectangles, nine-slice boxes and
// texts read back with glReadPixels, the style textures and window background textures
// through the resource manager, and Init's font. The window is 640 x 480; the UI scale is
// set apart from it with SetResolution, so that scaled drawing stays inside the window.
#include "DrawFixture.h"

#include "gfx/GPUProgram.h"
#include "gfx/RenderTarget.h"
#include "gfx/Texture.h"
#include "gfx/TextureFactory.h"
#include "ui/DrawWindow.h"
#include "ui/UIManager.h"

TEST_F(UIDrawTest, FilledRectanglesGainAPixelAtScalesOtherThanOne)
{
    const float white[4] = {1, 1, 1, 1};
    const struct
    {
        int width, height;
        std::pair<int, int> xs, ys;
    } cases[] = {
        // At scale 1 the far edge lies on x + width: pixels 10..109.
        {640, 480, {10, 109}, {10, 29}},
        // At scale 2 the quad runs from 20 to 221 and 20 to 61.
        {1280, 960, {20, 220}, {20, 60}},
    };
    for (const auto& c : cases)
    {
        ui.SetResolution(c.width, c.height);
        Clear();
        ui.SetColor(white, false);
        ui.DrawRect(rect(point(10, 10), point(110, 30)), true);
        EXPECT_EQ(Span(true, c.ys.first + 2, 0, 300), c.xs) << c.width;
        EXPECT_EQ(Span(false, c.xs.first + 2, 0, 200), c.ys) << c.width;
    }
}

TEST_F(UIDrawTest, NineSliceBoxesPlaceEachPieceAndOpenTheirTop)
{
    ASSERT_TRUE(ui.SetBorderBoxTexture("box.tga"));
    ui.SetResolution(1280, 960);
    // UI (50, 50, 200, 100): L = T = 104, R = 496, B = 296, corner half size 4.
    const rect box(point(50, 50), point(250, 150));
    Clear();
    ui.DrawBorderBox(box, 0, false);
    EXPECT_EQ(Name(Pixel(104, 104)), Name(kRed)) << "top-left corner";
    EXPECT_EQ(Name(Pixel(496, 104)), Name(kMagenta)) << "top-right corner";
    EXPECT_EQ(Name(Pixel(300, 104)), Name(kYellow)) << "top edge";
    EXPECT_EQ(Name(Pixel(300, 296)), Name(kCyan)) << "bottom edge";
    EXPECT_EQ(Name(Pixel(104, 200)), Name(kGreen)) << "left edge";
    EXPECT_EQ(Name(Pixel(300, 200)), Name(kBlue)) << "centre";
    // The outer edge lies on the window's rectangle (UI 50 -> screen 100).
    EXPECT_EQ(Span(true, 200, 90, 110).first, 100);
    EXPECT_EQ(Span(false, 300, 90, 110).first, 100);

    Clear();
    ui.DrawBorderBox(box, 0, true);
    EXPECT_EQ(Name(Pixel(300, 104)), Name(kBlack)) << "no top edge";
    EXPECT_EQ(Name(Pixel(106, 104)), Name(kBlack));
    // The top corners turn outward, 2 UI pixels (4 here) beyond the box, with the other
    // corner's piece.
    EXPECT_EQ(Name(Pixel(98, 104)), Name(kMagenta));
    EXPECT_EQ(Name(Pixel(502, 104)), Name(kRed));
    EXPECT_EQ(Span(true, 104, 80, 120).first, 96);
    EXPECT_EQ(Name(Pixel(300, 200)), Name(kBlue));

    // The roll-over kind has no texture of its own yet: nothing is drawn.
    Clear();
    ui.DrawBorderBox(box, 1, false);
    EXPECT_EQ(Name(Pixel(300, 200)), Name(kBlack));
}

TEST_F(UIDrawTest, TextsDrawWithTheUIFontAtTheUIScale)
{
    const float red[4] = {1, 0, 0, 1};
    ui.SetResolution(1280, 960);
    Clear();
    // Two glyphs of a solid font: cells of 16 UI units, advance 10, doubled.
    ui.PrintText(10, 10, red, "%s", "AB");
    EXPECT_EQ(Span(true, 30, 0, 200), std::make_pair(20, 71));
    EXPECT_EQ(Span(false, 30, 0, 200), std::make_pair(20, 51));
    EXPECT_EQ(Name(Pixel(30, 30)), Name(kRed));

    // A literal text is not a format, and an overlong formatted one is cut, not overrun.
    Clear();
    ui.DrawText(0, 0, 1.0f, 1.0f, red, "%s%n%d");
    EXPECT_EQ(Span(true, 10, 0, 200).second, 2 * (5 * 10 + 16) - 1);
    std::string longText(5000, 'x');
    ui.PrintTextScaled(0, 100, 0.1f, 0.1f, red, "%s", longText.c_str());
    int w = 0, h = 0;
    ui.GetCharCellSize(0.5f, 2.0f, &w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(ui.GetCharAdvance(1.5f), 15);
}

TEST_F(UIDrawTest, StyleTexturesLoadByNameAndEmptyOnNil)
{
    for (int slot = 0; slot < UITEX_COUNT; ++slot)
    {
        EXPECT_TRUE(ui.SetStyleTexture(slot, "plain.tga")) << slot;
        ASSERT_NE(ui.GetStyleTexture(slot), nullptr);
    }
    EXPECT_FALSE(ui.SetStyleTexture(UITEX_ArrowUp, "missing.tga"));
    EXPECT_EQ(ui.GetStyleTexture(UITEX_ArrowUp), nullptr);
    EXPECT_TRUE(ui.SetStyleTexture(UITEX_ArrowDown, nullptr));
    EXPECT_EQ(ui.GetStyleTexture(UITEX_ArrowDown), nullptr);
    // Reloading the same name holds one reference, not two.
    ASSERT_TRUE(ui.SetBorderBoxTexture("plain.tga"));
    EXPECT_TRUE(ui.SetBorderBoxTexture("plain.tga"));
    EXPECT_EQ(ui.GetStyleTexture(UITEX_BorderBox)->refCount, UITEX_COUNT - 2)
        << "every other slot holds it too";

    ui.SetTexturedUIStyle(true);
    EXPECT_TRUE(ui.IsTexturedUIStyle());
    EXPECT_TRUE(ui.SetTexturedUIStyle(false));
    EXPECT_TRUE(ui.SetTexturedUIStyle(true));
    for (int slot = 0; slot < UITEX_COUNT; ++slot)
        EXPECT_EQ(ui.GetStyleTexture(slot), nullptr) << slot;
}

TEST_F(UIDrawTest, WindowBackgroundsKeepTheirTextureForTheSameNameInAnyCase)
{
    CWindow w;
    ASSERT_TRUE(w.SetBackgroundTexture("plain.tga"));
    CTexture* texture = w.GetBackgroundTexture();
    ASSERT_NE(texture, nullptr);
    const int refs = texture->refCount;
    EXPECT_TRUE(w.SetBackgroundTexture("PLAIN.TGA"));
    EXPECT_EQ(w.GetBackgroundTexture(), texture);
    EXPECT_EQ(texture->refCount, refs);
    EXPECT_FALSE(w.SetBackgroundTexture("missing.tga"));
    EXPECT_EQ(w.GetBackgroundTexture(), nullptr);
    ASSERT_TRUE(w.SetBackgroundTexture("plain.tga"));
    EXPECT_FALSE(w.SetBackgroundTexture(nullptr));
    EXPECT_EQ(w.GetBackgroundTexture(), nullptr);

    // The roll-over texture likewise, and the window gives both back when destroyed.
    ASSERT_TRUE(w.SetRollOverTextureByName("box.tga"));
    EXPECT_TRUE(w.SetRollOverTextureByName("Box.Tga"));
    ASSERT_TRUE(w.SetBackgroundTexture("plain.tga"));
    w.Destroy();
    EXPECT_EQ(w.GetRollOverTexture(), nullptr);
    EXPECT_EQ(w.GetBackgroundTexture(), nullptr);
}

TEST_F(UIDrawTest, WindowsDrawTheirBackgroundsByDrawType)
{
    ui.SetResolution(640, 480);
    CWindow w;
    w.Create(nullptr, rect(point(100, 100), point(200, 200)), "w", 0);
    ASSERT_TRUE(w.SetBackgroundTexture("plain.tga"));
    const struct
    {
        int type;
        Rgba centre;
    } cases[] = {
        {BDT_None, kBlack},   {BDT_Texture, kGreen}, {BDT_Transparent, kGreen},
        {BDT_Default, kBlue}, // the background box style texture
        {99, kBlack},
    };
    ASSERT_TRUE(ui.SetBackgroundBoxTexture("box.tga"));
    for (const auto& c : cases)
    {
        Clear();
        w.SetBackgroundDrawType(c.type);
        w.DrawBackground(w.GetWndRect());
        EXPECT_EQ(Name(Pixel(150, 150)), Name(c.centre)) << c.type;
    }
    w.SetBackgroundColor(1, 0, 0, 1);
    w.SetBackgroundDrawType(BDT_Color);
    Clear();
    w.DrawBackground(w.GetWndRect());
    EXPECT_EQ(Name(Pixel(150, 150)), Name(kRed));
    EXPECT_EQ(Name(Pixel(150, 101)), Name(kRed)) << "the band along the top edge";

    // The effects draw inside the window's rectangle only.
    for (int effect : {BDT_Effect1, BDT_Effect2, BDT_Effect3})
    {
        Clear();
        w.SetBackgroundDrawType(effect);
        w.DrawBackground(w.GetWndRect());
        EXPECT_EQ(Name(Pixel(50, 50)), Name(kBlack)) << effect;
        EXPECT_EQ(Name(Pixel(150, 150)), Name(kGreen)) << effect;
    }
}

TEST_F(UIDrawTest, EffectsUseAWholeNumberAspectRatio)
{
    const struct
    {
        int width, height;
        float aspect;
    } cases[] = {{640, 480, 1.0f}, {800, 600, 1.0f}, {1280, 480, 2.0f}, {480, 640, 0.0f}};
    for (const auto& c : cases)
    {
        ui.SetResolution(c.width, c.height);
        EXPECT_FLOAT_EQ(ui.GetEffectAspect(), c.aspect) << c.width << "x" << c.height;
    }
}

TEST_F(UIDrawTest, TheTickDrawsVisibleWindowsInOrderAndLeavesBlendingOff)
{
    struct Box : CWindow
    {
        float colour[4];
        Box(float r, float g, float b) : colour{r, g, b, 1} {}
        void Draw(float) override
        {
            g_UIManager->SetColor(colour, false);
            g_UIManager->DrawRect(GetWndRect(), true);
        }
    };
    Box back(1, 0, 0), front(0, 0, 1), hidden(0, 1, 0);
    back.Create(nullptr, rect(point(0, 0), point(100, 100)), "back", 0);
    front.Create(nullptr, rect(point(50, 50), point(150, 150)), "front", 0);
    hidden.Create(nullptr, rect(point(0, 0), point(200, 200)), "hidden", 0);
    hidden.visible = 0;
    ui.AddWindow(&hidden);
    ui.AddWindow(&back);
    ui.AddWindow(&front);
    Clear();
    // A program object left current by the frame before draws nothing of the UI.
    // A program object left current by the frame before draws nothing of the UI.
    CGPUProgramObjectStandardGL leftOver;
    device.BindShader(&leftOver);
    ui.Tick(0.1f);
    EXPECT_EQ(device.GetRenderState()->programObject, nullptr);
    EXPECT_EQ(Name(Pixel(20, 20)), Name(kRed));
    EXPECT_EQ(Name(Pixel(75, 75)), Name(kBlue));
    EXPECT_EQ(Name(Pixel(180, 180)), Name(kBlack));
    EXPECT_FALSE(device.GetRenderState()->blendEnabled);
    EXPECT_FLOAT_EQ(ui.GetTotalTime(), 0.1f);

    // A render target left current: the UI goes back to the window.
    CRenderTarget* target = device.CreateRenderTarget(RT_KIND_FRAMEBUFFER, 64, 64, 0);
    ASSERT_NE(target, nullptr);
    device.SetRenderTarget(target, false);
    ASSERT_EQ(device.GetRenderTarget(), target);
    ui.Tick(0.1f);
    EXPECT_EQ(device.GetRenderTarget(), nullptr);
    device.ReleaseRenderTarget(target);
    ui.RemoveAllWindows();
}

TEST_F(UIDrawTest, ThePulseSwingsBetweenItsTwoAlphas)
{
    const struct
    {
        float time, alpha;
    } cases[] = {{0.3f, 0.86f}, {1.2f, 0.44f}, {1.8f, 0.44f}, {2.7f, 0.86f}, {3.3f, 0.86f}};
    float now = 0.0f;
    for (const auto& c : cases)
    {
        ui.Tick(c.time - now);
        now = c.time;
        EXPECT_NEAR(ui.GetPulseAlpha(), c.alpha, 0.01f) << c.time;
    }
}

TEST(UIInitTest, FailsWithoutItsFont)
{
    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CFileManager files;
    dir.MakeDir("bin");
    g_FileManager = &files;
    ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
    CResourceManager manager;
    g_ResourceManager = &manager;
    CUIManager ui;
    g_UIManager = &ui;
    // No window and no font loaders: the font cannot be made.
    EXPECT_FALSE(ui.Init());
    ui.Shutdown();
    g_UIManager = nullptr;
    g_ResourceManager = nullptr;
    g_FileManager = nullptr;
}

TEST_F(UIDrawTest, DrawWindowsShowTheirObjectOrRollOverTexture)
{
    // The object texture is green; the roll-over texture's centre is blue.
    const struct
    {
        int method;
        bool hover, rollOver;
        Rgba centre;
    } cases[] = {
        {DrawObjMethod_Texture, false, true, kGreen},
        {DrawObjMethod_Texture, true, true, kBlue},
        {DrawObjMethod_Texture, true, false, kGreen},
        {DrawObjMethod_TextureTransparent, true, true, kBlue},
        {DrawObjMethod_TextureTransparent, true, false, kGreen},
        {DrawObjMethod_TextureTransparent, false, true, kGreen},
        {DrawObjMethod_Color, false, false, kBlack},
        {DrawObjMethod_Material, false, false, kBlack},
    };
    for (const auto& c : cases)
    {
        CDrawWindow d;
        d.Create(nullptr, rect(point(100, 100), point(200, 200)), "d", 0);
        d.SetDrawWindowBackground(false);
        ASSERT_TRUE(d.SetObjectTextureByName("plain.tga"));
        EXPECT_TRUE(d.SetObjectTextureByName("PLAIN.TGA")) << "kept in any case";
        if (c.rollOver)
        {
            ASSERT_TRUE(d.SetRollOverTextureByName("box.tga"));
        }
        d.SetDrawObjectMethod(c.method);
        d.SetDrawObjectType(DrawObjType_Box);
        d.mouseOver = c.hover;
        Clear();
        d.Draw(0.0f);
        EXPECT_EQ(Name(Pixel(150, 150)), Name(c.centre))
            << c.method << " hover " << c.hover << " roll-over " << c.rollOver;
        EXPECT_EQ(Name(Pixel(205, 150)), Name(kBlack)) << "nothing beyond the window";
    }
    // A texture handed in by the engine is not given back by the window.
    CTexture* shared = static_cast<CTexture*>(manager.LoadTexture2D(nullptr, "plain.tga", false));
    ASSERT_NE(shared, nullptr);
    const int references = shared->refCount;
    {
        CDrawWindow d;
        d.SetObjectTexture(shared);
        EXPECT_FALSE(d.SetObjectTextureByName(nullptr));
        d.SetObjectTexture(shared);
    }
    EXPECT_EQ(shared->refCount, references);
    manager.ReleaseTexture(shared);
}
