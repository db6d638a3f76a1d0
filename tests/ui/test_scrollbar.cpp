// Slideables, scroll bars and sliders: clamping, the thumb's geometry, paging, dragging
// and track presses, and the window's scroll bar operations.
#include "ControlFixture.h"

#include "ui/Slider.h"

#include <climits>

namespace
{
// A vertical bar 200 high at (0, 0) showing 10 of 100 lines.
void Lines(CScrollBar& bar, int total, int visible)
{
    bar.Create(nullptr, Box(0, 0, 25, 200), "bar", 0);
    bar.Show(true);
    bar.totalItems = total;
    bar.visibleItems = visible;
    bar.SetRange(0, total - visible > 0 ? total - visible : 0);
}
} // namespace

class ScrollBarInputTest : public ControlTest
{
};
class SliderTest : public ControlTest
{
};

TEST(SlideableTest, PositionStaysInTheRange)
{
    CSlideable s;
    s.SetRange(0, 10);
    const struct
    {
        int set, expect;
    } cases[] = {{5, 5}, {15, 10}, {-3, 0}, {10, 10}, {0, 0}};
    for (const auto& c : cases)
    {
        s.SetPos(c.set);
        EXPECT_EQ(s.GetPos(), c.expect) << c.set;
    }
    s.SetRange(0, 100);
    s.SetPos(15);
    s.SetRange(0, 10);
    EXPECT_EQ(s.GetPos(), 10) << "a narrower range pulls the position in";
    s.SetRange(20, 30);
    EXPECT_EQ(s.GetPos(), 20);
    EXPECT_EQ(s.GetUnitIncrement(), 1);
    EXPECT_EQ(s.GetBlockIncrement(), 10);
}

TEST(ScrollBarTest, ThumbGeometryFollowsTheLines)
{
    CScrollBar bar;
    EXPECT_FALSE(bar.IsVisible()) << "a new bar is hidden";
    Lines(bar, 100, 10);
    EXPECT_NEAR(bar.GetThumbLength(), 148.0f / 91.0f + 14.0f, 1e-4);
    EXPECT_NEAR(bar.GetThumbLength(), 15.626f, 1e-3);
    bar.SetPos(45);
    EXPECT_EQ(bar.GetThumbOffset(), 66);
    // The thumb is placed at once, not only when drawn.
    EXPECT_EQ(bar.thumb->GetWndRect().pos.y, 66 + 26);
    EXPECT_EQ(bar.thumb->GetWndRect().size.y, 15);
    EXPECT_EQ(bar.thumb->GetWndRect().pos.x, 1);
}

TEST_F(ScrollBarInputTest, ABarWithEverythingVisibleDoesNotMove)
{
    CScrollBar bar;
    Lines(bar, 10, 10);
    EXPECT_FLOAT_EQ(bar.GetThumbLength(), 148.0f);
    EXPECT_EQ(bar.GetThumbOffset(), 0);
    Down(bar, 10, 190); // forward arrow
    Down(bar, 10, 10);  // back arrow
    bar.ScrollBlockForward();
    bar.ScrollUnitForward();
    bar.BeginDrag();
    bar.DragThumb(point(10, 50), point(10, 150));
    EXPECT_EQ(bar.GetPos(), 0);
}

TEST_F(ScrollBarInputTest, PagesTowardThePress)
{
    CScrollBar bar;
    Lines(bar, 100, 10);
    MapAll(bar);
    Calls();
    // The thumb is at y 26..41: a press below pages forward by the block increment.
    EXPECT_TRUE(Down(bar, 10, 150));
    EXPECT_EQ(bar.GetPos(), 10);
    EXPECT_FALSE(Up(bar, 10, 170));
    EXPECT_EQ(Calls(), "bar:1 bar:3");
    bar.SetPos(85);
    Down(bar, 10, 170);
    EXPECT_EQ(bar.GetPos(), 90) << "paging stops at the end of the range";
    Down(bar, 10, 30);
    EXPECT_EQ(bar.GetPos(), 80) << "a press above the thumb pages back";
    bar.SetPos(5);
    Down(bar, 10, 30);
    EXPECT_EQ(bar.GetPos(), 0);
}

TEST_F(ScrollBarInputTest, DraggingAThumbMovesByLinesAndStopsAtTheEnds)
{
    CScrollBar bar;
    Lines(bar, 100, 10);
    const rect t = bar.thumb->GetWndRect();
    const int x = t.pos.x + 5, y = t.pos.y + 5;
    EXPECT_TRUE(Down(bar, x, y));
    Move(bar, x, y + 10);
    EXPECT_EQ(bar.GetPos(), 6) << "10 pixels at 1.4778 pixels a line";
    Move(bar, x, y + 20);
    EXPECT_EQ(bar.GetPos(), 13) << "measured from where the drag began";
    // The drag goes on with the pointer off the thumb and the bar.
    Move(bar, x + 100, y + 1000);
    EXPECT_EQ(bar.GetPos(), 90);
    Move(bar, x, y - 1000);
    EXPECT_EQ(bar.GetPos(), 0);
    Up(bar, x + 100, y + 500);
    EXPECT_EQ(bar.thumb->dragging, 0);
    Move(bar, x, y + 100);
    EXPECT_EQ(bar.GetPos(), 0) << "the release ended the drag";
}

TEST(ScrollBarTest, HorizontalBarLaysOutAlongItsWidth)
{
    CScrollBar bar;
    bar.SetOrientation(0);
    bar.Create(nullptr, Box(0, 100, 200, 25), "h", 0);
    EXPECT_EQ(bar.forwardButton->arrowDirection, ARROW_RIGHT);
    EXPECT_EQ(bar.backButton->arrowDirection, ARROW_LEFT);
    EXPECT_EQ(bar.backButton->GetWndRect().pos.x, 0);
    EXPECT_EQ(bar.forwardButton->GetWndRect().pos.x, 175);
    bar.totalItems = 100;
    bar.visibleItems = 10;
    bar.SetRange(0, 90);
    bar.SetPos(45);
    EXPECT_EQ(bar.thumb->GetWndRect().pos.x, 26 + 66);
    EXPECT_EQ(bar.thumb->GetWndRect().pos.y, 101);
}

TEST(WindowScrollBarTest, KindsBarsAndMissingBars)
{
    CWindow w;
    w.Create(nullptr, Box(100, 50, 200, 100), "w", WNDSTYLE_BORDER);
    EXPECT_TRUE(w.ScrollBarEnable(3, true));
    EXPECT_EQ(w.ScrollBarGet(3), nullptr);
    EXPECT_EQ(w.ScrollBarGet(1), nullptr);
    EXPECT_EQ(w.ScrollBarGetPos(2), 0);
    EXPECT_EQ(w.ScrollBarGetMax(1), 0);
    w.ScrollBarSetRange(1, 0, 10); // no bar: nothing
    w.ScrollBarShow(1, true);

    ASSERT_TRUE(w.ScrollBarEnable(1, true));
    CScrollBar* bar = w.ScrollBarGet(1);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(w.ScrollBarEnable(1, true));
    EXPECT_EQ(w.ScrollBarGet(1), bar) << "enabling again keeps the bar";
    EXPECT_TRUE(bar->IsVertical());
    EXPECT_EQ(bar->GetWndRect().pos.x, 275);
    EXPECT_EQ(bar->GetWndRect().size.y, 100);
    EXPECT_EQ(bar->GetParent(), &w);
    EXPECT_EQ(bar->GetStyle(), WNDSTYLE_BORDER);
    EXPECT_FALSE(bar->IsVisible());
    w.ScrollBarShow(1, true);
    EXPECT_TRUE(bar->IsVisible());

    w.ScrollBarSetRange(1, 0, 10);
    w.ScrollBarSetPos(1, 15);
    EXPECT_EQ(w.ScrollBarGetPos(1), 10);
    w.ScrollBarSetPos(1, -3);
    EXPECT_EQ(w.ScrollBarGetPos(1), 0);
    EXPECT_EQ(w.ScrollBarGetMin(1), 0);
    EXPECT_EQ(w.ScrollBarGetMax(1), 10);

    ASSERT_TRUE(w.ScrollBarEnable(2, true));
    EXPECT_FALSE(w.ScrollBarGet(2)->IsVertical());
    EXPECT_EQ(w.ScrollBarGet(2)->GetWndRect().pos.y, 125);
    w.Enable(false);
    EXPECT_FALSE(w.ScrollBarGet(2)->thumb->IsEnabled()) << "the parts follow the window";
    EXPECT_TRUE(w.ScrollBarEnable(1, false));
    EXPECT_EQ(w.ScrollBarGet(1), nullptr);
}

TEST_F(SliderTest, PlacesItsThumbByThePosition)
{
    CSlider s;
    s.Create(nullptr, Box(100, 50, 110, 20), "s", 0);
    EXPECT_EQ(s.GetMax(), 100);
    EXPECT_EQ(s.GetBackgroundDrawType(), BDT_Transparent);
    const struct
    {
        int set, pos, thumbX;
    } cases[] = {{50, 50, 148}, {100, 100, 198}, {0, 0, 98}, {150, 100, 198}, {-5, 0, 98}};
    for (const auto& c : cases)
    {
        s.SetPos(c.set);
        EXPECT_EQ(s.GetPos(), c.pos) << c.set;
        EXPECT_EQ(s.thumb->GetWndRect().pos.x, c.thumbX) << c.set;
        EXPECT_EQ(s.thumb->GetWndRect().pos.y, 53);
    }
    s.SetPos(50);
    EXPECT_EQ(s.thumb->GetWndRect().CenterPoint().x, 155);
}

TEST_F(SliderTest, TrackPressMovesTheThumbToThePointer)
{
    CSlider s;
    s.Create(nullptr, Box(100, 50, 110, 20), "s", 0);
    s.SetPos(50);
    MapAll(s);
    Calls();
    EXPECT_TRUE(Down(s, 155 + 20, 60));
    EXPECT_EQ(s.GetPos(), 70);
    EXPECT_EQ(s.thumb->GetWndRect().CenterPoint().x, 175);
    EXPECT_FALSE(Up(s, 190, 60));
    EXPECT_EQ(Calls(), "s:1 s:5 s:3");
    Down(s, 110, 60);
    EXPECT_EQ(s.GetPos(), 5);
}

TEST_F(SliderTest, ThumbDragsClampAndReportChanges)
{
    CSlider s;
    s.Create(nullptr, Box(100, 50, 110, 20), "s", 0);
    s.SetPos(50);
    MapAll(s);
    MapAll(*s.thumb);
    Calls();
    EXPECT_TRUE(Down(s, 155, 60));
    Move(s, 165, 60);
    EXPECT_EQ(s.GetPos(), 60);
    Move(s, 600, 60);
    EXPECT_EQ(s.GetPos(), 100) << "past the right end";
    Move(s, -400, 60);
    EXPECT_EQ(s.GetPos(), 0) << "past the left end";
    Up(s, -400, 60);
    Move(s, 300, 60);
    EXPECT_EQ(s.GetPos(), 0);
    // The thumb's press and click go to its own map, the rest to the slider's.
    EXPECT_EQ(Calls(), ":1 s:7 s:5 s:5 s:5")
        << "a move onto the track from the pressed state counts as moving in";
}

TEST_F(SliderTest, EmptyRangeOrNarrowSliderKeepsItsThumbAtTheLeft)
{
    const struct
    {
        int width, min, max;
    } cases[] = {{110, 50, 50}, {10, 0, 100}, {4, 0, 100}};
    for (const auto& c : cases)
    {
        CSlider s;
        s.Create(nullptr, Box(100, 50, c.width, 20), "s", 0);
        s.SetRange(c.min, c.max);
        s.SetPos(c.min);
        EXPECT_EQ(s.thumb->GetWndRect().pos.x, 98) << c.width << " " << c.max;
        const int pos = s.GetPos();
        Down(s, 101, 60);
        Move(s, 500, 60);
        Up(s, 500, 60);
        s.DragThumb(point(0, 0), point(50, 0));
        EXPECT_EQ(s.GetPos(), pos);
        EXPECT_EQ(s.thumb->GetWndRect().pos.x, 98);
    }
    // A range not starting at 0 still spans the track.
    CSlider s;
    s.Create(nullptr, Box(100, 50, 110, 20), "s", 0);
    s.SetRange(50, 150);
    s.SetPos(150);
    EXPECT_EQ(s.thumb->GetWndRect().pos.x, 198);
}

// Ranges as wide as the int allows: the thumb lies where the position puts it along the
// 200-pixel track and never leaves it, and drags map pixels to values over the full range.
TEST_F(SliderTest, RangesNearTheIntLimitsKeepTheThumbOnItsTrack)
{
    const struct
    {
        int min, max, pos, thumbX;
    } cases[] = {
        {INT_MIN, INT_MAX, INT_MIN, 98},
        {INT_MIN, INT_MAX, INT_MAX, 298},
        {INT_MIN, INT_MAX, 0, 198},
        {INT_MIN, INT_MAX, -1, 197},
        {0, INT_MAX, INT_MAX / 4 * 3, 247},
        {-20000000, 20000000, 10000000, 248},
        {INT_MAX - 100, INT_MAX, INT_MAX - 50, 198},
        {INT_MIN, INT_MIN + 100, INT_MIN + 25, 148},
    };
    for (const auto& c : cases)
    {
        CSlider s;
        s.Create(nullptr, Box(100, 50, 210, 20), "s", 0);
        s.SetRange(c.min, c.max);
        s.SetPos(c.pos);
        EXPECT_EQ(s.GetPos(), c.pos);
        EXPECT_EQ(s.thumb->GetWndRect().pos.x, c.thumbX) << c.min << ".." << c.max << " @" << c.pos;
    }

    CSlider s;
    s.Create(nullptr, Box(100, 50, 210, 20), "s", 0);
    s.SetRange(INT_MIN, INT_MAX);
    s.SetPos(INT_MIN);
    // A press on the track 50 pixels right of the thumb's centre (105) moves a quarter.
    ASSERT_TRUE(Down(s, 155, 60));
    EXPECT_EQ(s.GetPos(), INT_MIN + 1073741823);
    Up(s, 155, 60);
    s.SetPos(INT_MIN);
    ASSERT_TRUE(Down(s, 105, 60)) << "the thumb takes the press";
    const struct
    {
        int x, pos;
    } drags[] = {{205, -1}, {305, INT_MAX}, {5105, INT_MAX}, {-4895, INT_MIN}, {155, -1073741825}};
    for (const auto& d : drags)
    {
        Move(s, d.x, 60);
        EXPECT_EQ(s.GetPos(), d.pos) << d.x;
        const int x = s.thumb->GetWndRect().pos.x;
        EXPECT_TRUE(x >= 98 && x <= 298) << d.x << ": thumb at " << x;
    }
}
