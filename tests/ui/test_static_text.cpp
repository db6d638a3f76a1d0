// Static texts: the word wrap, clicks left of the scroll bar's edge, and input handed to
// the bar.
#include "ControlFixture.h"

#include "ui/ScrollBar.h"
#include "ui/StaticText.h"

namespace
{
std::vector<std::string> Lines(const char* text, int maxChars, bool multiLine = true)
{
    CStaticText t;
    t.SetMultiLine(multiLine);
    t.SetWndText(text);
    std::vector<std::string> lines;
    int p = 0;
    std::string line;
    while (t.GetNextLine(&p, maxChars, &line) && lines.size() < 100)
        lines.push_back(line);
    return lines;
}
} // namespace

class StaticTextTest : public ControlTest
{
};

TEST(StaticTextWrapTest, LinesOfTheWordWrap)
{
    using L = std::vector<std::string>;
    const struct
    {
        const char* text;
        int max;
        L lines;
    } cases[] = {
        {"one two three", 8, {"one two", "three"}},
        {"one two three", 7, {"one", "two", "three"}},
        {"one two three", 13, {"one two three"}},
        {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
        {"ab\ncd", 10, {"ab", "cd"}},
        {"ab\rcd", 10, {"ab", "cd"}},
        {"ab\n\ncd", 10, {"ab", "\n", "cd"}},
        {"ab\\ncd", 10, {"ab", "cd"}},
        {"\\nab", 10, {"", "ab"}},
        {"ab\\", 10, {"ab\\"}},
        {"ab\\n", 3, {"ab\\", "n"}}, // the n falls outside the window: no break
        {"rest fits  ", 20, {"rest fits  "}},
        {" abcdefgh", 5, {" abcd", "efgh"}},
        {"", 5, {}},
        {"abc", 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(c.text, c.max), c.lines) << c.text << " at " << c.max;
    EXPECT_TRUE(Lines("one two", 8, false).empty()) << "a single-line text has no wrapped lines";
}

TEST_F(StaticTextTest, ClicksLeaveTheRightEdgeOut)
{
    CStaticText t;
    t.Create(nullptr, Box(100, 100, 200, 50), "t", 0);
    MapAll(t);
    EXPECT_EQ(t.GetBackgroundDrawType(), BDT_None);
    const struct
    {
        int x, y;
        bool click;
    } cases[] = {
        {275, 120, true},  {276, 120, false}, {299, 120, false}, {101, 101, true},
        {100, 120, false}, {150, 100, false}, {150, 150, true},  {150, 151, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Down(t, c.x, c.y), c.click) << c.x << "," << c.y;
        EXPECT_EQ(Calls(), c.click ? "t:3" : "") << c.x << "," << c.y;
    }
    EXPECT_TRUE(Feed(t, UIEVENT_RBUTTON_DOWN, 150, 120));
    EXPECT_FALSE(Up(t, 150, 120));

    // With a bar the right edge's events go to it.
    ASSERT_TRUE(t.ScrollBarEnable(SCROLLBAR_VERT, true));
    t.ScrollBarShow(SCROLLBAR_VERT, true);
    CScrollBar* bar = t.ScrollBarGet(SCROLLBAR_VERT);
    bar->totalItems = 20;
    bar->visibleItems = 5;
    bar->SetRange(0, 15);
    t.SetWndPosition(point(0, 0));
    t.ArrangeChildren();
    EXPECT_EQ(bar->GetWndRect().pos.x, 175);
    EXPECT_EQ(bar->GetWndRect().pos.y, 0);
    EXPECT_TRUE(Down(t, 190, 45)) << "the bar's forward arrow";
    EXPECT_EQ(bar->GetPos(), 1);
    Calls();
}
