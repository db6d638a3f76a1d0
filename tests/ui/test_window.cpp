// The window base on its own: hit tests, input, names, texts, text scale and the
// command map. Drawing and textures are tested on a GL context (test_ui_draw.cpp).
#include "UIFixture.h"

#include "ui/Slider.h"
#include "ui/UIObject.h"

#include <climits>
#include <cmath>
#include <functional>
#include <string>

namespace
{
UIInputEvent Mouse(int type, int* x, int* y)
{
    UIInputEvent e;
    e.type = type;
    e.a = x;
    e.b = y;
    return e;
}
} // namespace

TEST(WindowTest, StartsWithTheDefaults)
{
    CWindow w;
    EXPECT_TRUE(w.IsVisible());
    EXPECT_TRUE(w.IsEnabled());
    EXPECT_FALSE(w.IsFocused());
    EXPECT_EQ(w.GetTextAlignment(), TEXTALIGN_Left);
    EXPECT_EQ(w.GetBackgroundDrawType(), BDT_Default);
    EXPECT_FLOAT_EQ(w.GetTextColor()[0], 0.87f);
    EXPECT_FLOAT_EQ(w.GetInFocusColor()[1], 0.9f);
    EXPECT_EQ(w.GetWndText(), nullptr);
    EXPECT_STREQ(w.GetWindowName(), "");
}

TEST(WindowTest, HitTestsIncludeBothEdgesAndSkipHiddenWindows)
{
    const struct
    {
        int x, y;
        bool visible, enabled;
        bool hit, consumed;
    } cases[] = {
        {50, 30, true, true, true, true},    // inside
        {10, 20, true, true, true, true},    // top-left corner
        {110, 60, true, true, true, true},   // right and bottom edges
        {111, 30, true, true, false, false}, // one past the right edge
        {50, 61, true, true, false, false},  // one past the bottom edge
        {9, 30, true, true, false, false},   // one before the left edge
        {50, 30, false, true, false, false}, // hidden
        {50, 30, true, false, true, false},  // disabled: hit, but takes no input
    };
    for (const auto& c : cases)
    {
        CWindow w;
        w.Create(nullptr, rect(point(10, 20), point(110, 60)), "w", 0);
        w.visible = c.visible;
        w.enabled = c.enabled;
        int x = c.x, y = c.y;
        EXPECT_EQ(w.WindowFromPoint(point(x, y)) == &w, c.hit) << x << "," << y;
        EXPECT_EQ(w.OnInput(Mouse(UIEVENT_LBUTTON_DOWN, &x, &y)), c.consumed) << x << "," << y;
    }
}

TEST(WindowTest, OnlyButtonPressesInsideAreTaken)
{
    CWindow w;
    w.Create(nullptr, rect(point(0, 0), point(100, 100)), "w", 0);
    int x = 5, y = 5;
    for (int type = UIEVENT_MOUSE_MOVE; type <= UIEVENT_CHAR; ++type)
    {
        bool press = type == UIEVENT_LBUTTON_DOWN || type == UIEVENT_MBUTTON_DOWN ||
                     type == UIEVENT_RBUTTON_DOWN;
        EXPECT_EQ(w.OnInput(Mouse(type, &x, &y)), press) << type;
    }
}

TEST(WindowTest, NamesKeepSixtyThreeCharactersAndCompareWithoutCase)
{
    CWindow w;
    std::string longName(70, 'n');
    EXPECT_TRUE(w.Create(nullptr, rect(), longName.c_str(), WNDSTYLE_BORDER));
    EXPECT_EQ(std::string(w.GetWindowName()), std::string(63, 'n'));
    w.SetWindowName("MainMenu");
    EXPECT_TRUE(w.IsWindowName("mainmenu"));
    EXPECT_TRUE(w.IsWindowName("MAINMENU"));
    EXPECT_FALSE(w.IsWindowName("MainMen"));
    EXPECT_FALSE(w.IsWindowName(nullptr));
    EXPECT_EQ(w.FindChildByName("MAINmenu"), &w);
    w.SetWindowName(nullptr);
    EXPECT_STREQ(w.GetWindowName(), "");
}

TEST(WindowTest, TextIsAnOwnedCopyAndReportsItsLength)
{
    CWindow w;
    char text[] = "Start 100%";
    EXPECT_EQ(w.SetWndText(text), 10);
    text[0] = 'X';
    EXPECT_STREQ(w.GetWndText(), "Start 100%");
    EXPECT_EQ(w.SetWndText(""), 0);
    EXPECT_STREQ(w.GetWndText(), "");
    EXPECT_EQ(w.SetWndText(nullptr), 0);
    EXPECT_EQ(w.GetWndText(), nullptr);
}

TEST(WindowTest, TextScaleStaysBetweenTheMinimumAndTheMaximum)
{
    const struct
    {
        float given, stored;
    } cases[] = {{0.0f, 0.001f},
                 {-3.0f, 0.001f},
                 {0.0005f, 0.001f},
                 {0.001f, 0.001f},
                 {2.5f, 2.5f},
                 // A script's NaN or a scale whose cells no int holds (the draws compute in int).
                 {std::nanf(""), 0.001f},
                 {1e30f, CWindow::MAX_TEXT_SCALE},
                 {HUGE_VALF, CWindow::MAX_TEXT_SCALE}};
    for (const auto& c : cases)
    {
        CWindow w;
        w.SetTextScale(c.given);
        EXPECT_FLOAT_EQ(w.GetTextScale(), c.stored) << c.given;
    }
}

TEST(WindowTest, CommandMapReplacesAndRemovesByEvent)
{
    CWindow w;
    int id = 0;
    EXPECT_TRUE(w.RegisterUICmd(WCMD_CLICKED, 10));
    EXPECT_TRUE(w.RegisterUICmd(WCMD_PRESSED, 11));
    EXPECT_TRUE(w.RegisterUICmd(WCMD_CLICKED, 12));
    EXPECT_EQ(w.GetUICmdCount(), 2);
    ASSERT_TRUE(w.FindUICmd(WCMD_CLICKED, &id));
    EXPECT_EQ(id, 12);
    w.UnRegisterUICmd(WCMD_CLICKED);
    EXPECT_FALSE(w.FindUICmd(WCMD_CLICKED, &id));
    w.UnRegisterUICmd(WCMD_CHANGED);
    EXPECT_EQ(w.GetUICmdCount(), 1);
    w.ClearUICmds();
    EXPECT_EQ(w.GetUICmdCount(), 0);
}

TEST(WindowTest, SettingTheRectangleMovesNothingElse)
{
    CWindow w;
    w.SetWndRect(rect(point(1, 2), point(11, 22)));
    w.SetWndPosition(point(5, 6));
    EXPECT_EQ(w.GetWndRect(), rect(point(5, 6), point(15, 26)));
    w.SetWndSize(point(3, 4));
    EXPECT_EQ(w.GetWndSize(), point(3, 4));
    EXPECT_EQ(w.GetWndPosition(), point(5, 6));
}

// Through every entry of a window's or a UI object's rectangle, each coordinate and size
// is kept within the limit, so that sums of a position and a size cannot overflow; values
// inside pass unchanged.
TEST(WindowTest, CoordinatesAndSizesAreKeptWithinTheLimit)
{
    const std::pair<const char*, std::function<rect(const rect&)>> entries[] = {
        {"Create",
         [](const rect& r)
         {
             CWindow w;
             w.Create(nullptr, r, "w", 0);
             return w.GetWndRect();
         }},
        {"SetWndRect",
         [](const rect& r)
         {
             CWindow w;
             w.SetWndRect(r);
             return w.GetWndRect();
         }},
        {"SetWndPosition, SetWndSize",
         [](const rect& r)
         {
             CWindow w;
             w.SetWndPosition(r.pos);
             w.SetWndSize(r.size);
             return w.GetWndRect();
         }},
        {"slider Create",
         [](const rect& r)
         {
             CSlider s;
             s.Create(nullptr, r, "s", 0);
             return s.GetWndRect();
         }},
        {"CUIObject::Create",
         [](const rect& r)
         {
             CUIObject o;
             o.Create("o", r);
             return o.GetObjectRect();
         }},
        {"SetObjectRect",
         [](const rect& r)
         {
             CUIObject o;
             o.SetObjectRect(r);
             return o.GetObjectRect();
         }},
        {"SetObjectPosition, SetObjectSize",
         [](const rect& r)
         {
             CUIObject o;
             o.SetObjectPosition(r.pos);
             o.SetObjectSize(r.size);
             return o.GetObjectRect();
         }},
    };
    const int limit = UI_COORD_LIMIT;
    const struct
    {
        int in, out;
    } values[] = {{INT_MAX, limit},
                  {INT_MIN, -limit},
                  {limit + 1, limit},
                  {-limit - 1, -limit},
                  {limit, limit},
                  {-limit, -limit},
                  {0, 0},
                  {1234, 1234},
                  {-5, -5}};
    for (const auto& [name, entry] : entries)
        for (const auto& v : values)
        {
            rect in;
            in.pos = point(v.in, v.in);
            in.size = point(v.in, v.in);
            rect out;
            out.pos = point(v.out, v.out);
            out.size = point(v.out, v.out);
            EXPECT_EQ(entry(in), out) << name << " " << v.in;
        }
}

TEST(WindowTest, DestroyReleasesWhatTheWindowOwnsAndItCanBeUsedAgain)
{
    CWindow w;
    w.SetWndText("x");
    w.RegisterUICmd(WCMD_CLICKED, 1);
    w.Destroy();
    EXPECT_EQ(w.GetWndText(), nullptr);
    EXPECT_EQ(w.GetUICmdCount(), 0);
    w.SetWndText("again");
    EXPECT_STREQ(w.GetWndText(), "again");
}

TEST(WindowTest, ADeletedWindowLeavesItsList)
{
    CList list;
    CWindow* a = new CWindow;
    CWindow* b = new CWindow;
    list.AddTail(a);
    list.AddTail(b);
    delete a;
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHead(), b);
    delete b;
    EXPECT_TRUE(list.IsEmpty());
}

TEST(WindowTest, DeletesWithinADeferScopeFreeWhenTheOutermostScopeEnds)
{
    {
        CWindow::DeferFrees outer;
        {
            CWindow::DeferFrees inner;
            delete new CWindow;
        }
        EXPECT_TRUE(CWindow::AreFreesDeferred());
    }
    EXPECT_FALSE(CWindow::AreFreesDeferred());
}
