// The container and list controls drawn on a real GL context and read back: the tab
// panel's active tab text and page, its arrows only when needed, the tabbed dialog's
// caption line, the list box's lines and selection, the edit field's text and caret, and
// long texts costing only what their window shows. The font is solid, so every character
// is a filled 16 x 16 cell 10 apart.
#include "GlyphCounter.h"
#include "DrawFixture.h"

#include "ui/DropDownList.h"
#include "ui/EditField.h"
#include "ui/FrameWindow.h"
#include "ui/ListBox.h"
#include "ui/StaticText.h"
#include "ui/TabPanel.h"

#include "gfx/GLDispatch.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Within a step of rounding of the colour (r, g, b) given in 0..1.
bool Is(const Rgba& c, float r, float g, float b)
{
    auto near = [](uint8_t v, float f) { return std::abs(int(v) - int(f * 255.0f + 0.5f)) <= 2; };
    return near(c[0], r) && near(c[1], g) && near(c[2], b);
}

const float kRollOver[3] = {1.0f, 0.8f, 0.0f};
const float kText[3] = {0.87f, 0.85f, 0.7f};
const float kForeground[3] = {0.4f, 0.4f, 1.0f};

class ControlDrawTest : public UIDrawTest
{
protected:
    bool IsColour(int x, int y, const float* c) { return Is(Pixel(x, y), c[0], c[1], c[2]); }
    // Whether any pixel of the rectangle has the colour.
    bool Any(const rect& r, const float* c)
    {
        for (int y = r.pos.y; y < r.pos.y + r.size.y; ++y)
            for (int x = r.pos.x; x < r.pos.x + r.size.x; ++x)
                if (IsColour(x, y, c))
                    return true;
        return false;
    }
};

rect Area(int x, int y, int w, int h)
{
    return rect(point(x, y), point(x + w, y + h));
}
} // namespace

TEST_F(ControlDrawTest, TheActiveTabsTextAndPageShowAndTheArrowsOnlyWhenNeeded)
{
    CTabPanel panel;
    ASSERT_TRUE(panel.Create(nullptr, Area(100, 50, 300, 200), "tp", 0));
    for (const char* t : {"A", "B", "C"})
        ASSERT_TRUE(panel.AddTab(t));
    CButton onB;
    onB.Create(nullptr, Area(50, 50, 40, 40), "onB", 0);
    onB.SetBackgroundDrawType(BDT_Color);
    onB.SetBackgroundColor(1, 0, 0, 1);
    panel.AddTabChildWindow(&onB, "B");
    panel.ArrangeChildren();
    // The buttons are 34 wide from x 102, one apart; each text cell is centred in its
    // button: A's at (111, 54), B's at (146, 54).
    Clear();
    panel.Draw(0.0f);
    EXPECT_TRUE(IsColour(118, 60, kRollOver)) << Name(Pixel(118, 60));
    EXPECT_TRUE(IsColour(153, 60, kText)) << Name(Pixel(153, 60));
    EXPECT_EQ(Name(Pixel(170, 145)), Name(kBlack)) << "B's page is not drawn";
    EXPECT_FALSE(Any(Area(348, 50, 52, 25), kForeground)) << "the buttons fit: no arrows";

    panel.SetActiveTab("B");
    Clear();
    panel.Draw(0.0f);
    EXPECT_TRUE(IsColour(118, 60, kText));
    EXPECT_TRUE(IsColour(153, 60, kRollOver));
    EXPECT_EQ(Name(Pixel(170, 145)), Name(kRed)) << "B's page shows its button";

    // Buttons of 74 + 84 + 74 + 84 pixels in a row of 200: the arrows are drawn.
    CTabPanel wide;
    ASSERT_TRUE(wide.Create(nullptr, Area(100, 300, 200, 100), "wide", 0));
    for (const char* t : {"First", "Second", "Third", "Fourth"})
        ASSERT_TRUE(wide.AddTab(t));
    wide.ArrangeChildren();
    Clear();
    wide.Draw(0.0f);
    EXPECT_TRUE(Any(Area(275, 300, 25, 25), kForeground));
    EXPECT_TRUE(Any(Area(248, 300, 25, 25), kForeground));
    panel.RemoveTabChildWindow(&onB, "B");
}

TEST_F(ControlDrawTest, ATabbedDialogsCaptionShowsTheActiveTabsText)
{
    CDialogWindow dialog;
    ASSERT_TRUE(dialog.CreateTabbed(nullptr, Area(100, 100, 300, 200), "d", WNDSTYLE_CAPTION));
    dialog.SetWndText("Options");
    CTabPanel* tabs = dialog.GetTabPanel();
    ASSERT_TRUE(tabs->AddTab("video"));
    ASSERT_TRUE(tabs->AddTab("controls"));
    tabs->SetTabWndText("video", " - Video");
    tabs->SetTabWndText("controls", " - Controls");
    dialog.ArrangeChildren();
    dialog.Show(true);
    const float caption[3] = {1.0f, 0.72f, 0.1f};
    // "Options - Video", 15 characters: 14 advances and a cell, 156 pixels, from x 100 + 2
    // or, centred, from 100 + 150 - 78; the caption's row from y 100 + 7.
    const struct
    {
        const char* tab;
        int alignment;
        int first, last;
    } cases[] = {
        {"video", TEXTALIGN_Left, 102, 257},
        {"controls", TEXTALIGN_Left, 102, 287},
        {"video", TEXTALIGN_Center, 172, 327},
        {"controls", TEXTALIGN_Center, 157, 342},
    };
    for (const auto& c : cases)
    {
        tabs->SetActiveTab(c.tab);
        dialog.SetTextAlignment(c.alignment);
        Clear();
        dialog.Draw(0.0f);
        EXPECT_EQ(Span(true, 114, 100, 399), std::make_pair(c.first, c.last)) << c.tab;
        EXPECT_TRUE(IsColour(c.first, 114, caption)) << Name(Pixel(c.first, 114));
        EXPECT_EQ(Span(false, c.first + 2, 100, 127), std::make_pair(107, 122)) << c.tab;
    }
}

TEST_F(ControlDrawTest, AListBoxDrawsTheLinesThatFitAndTheSelectionInItsColour)
{
    CListBox list;
    ASSERT_TRUE(list.Create(nullptr, Area(100, 100, 200, 100), "l", 0));
    for (const char* t : {"pear", "Apple", "banana", "kiwi", "lime", "melon", "zucchini"})
        list.AddString(t);
    list.Select(1, true);
    // Lines of 18 from y 103, texts from x 103: Apple, banana (selected), kiwi, lime,
    // melon; zucchini would start at 193 and is not drawn.
    Clear();
    list.Draw(0.0f);
    EXPECT_TRUE(IsColour(110, 110, kText)) << Name(Pixel(110, 110));
    EXPECT_TRUE(IsColour(110, 128, kRollOver)) << Name(Pixel(110, 128));
    EXPECT_TRUE(IsColour(110, 182, kText)) << "the fifth line";
    EXPECT_EQ(Name(Pixel(110, 196)), Name(kBlack)) << "no sixth line";
    // "Apple" ends at 103 + 4 x 10 + 15; "banana" at 103 + 5 x 10 + 15.
    EXPECT_EQ(Span(true, 110, 101, 270), std::make_pair(103, 158));
    EXPECT_TRUE(IsColour(165, 128, kRollOver));

    list.SetSort(SORT_Descending);
    Clear();
    list.Draw(0.0f);
    EXPECT_EQ(Span(true, 110, 101, 270), std::make_pair(103, 188)) << "zucchini first";
}

TEST_F(ControlDrawTest, AnEditFieldDrawsItsTextAndTheCaretWhileFocused)
{
    CEditField field;
    ASSERT_TRUE(field.Create(nullptr, Area(100, 300, 200, 30), "e", 0));
    field.SetWndText("abc");
    // The text's cells from x 101, centred on y 315; the caret two wide after 3
    // advances (x 134), 20 high, only while focused.
    Clear();
    field.Draw(0.0f);
    EXPECT_EQ(Span(true, 314, 100, 299), std::make_pair(101, 136));
    EXPECT_EQ(Span(false, 110, 300, 329), std::make_pair(307, 322));
    EXPECT_EQ(Name(Pixel(134, 324)), Name(kBlack));
    field.SetFocused(true);
    field.SetCaretPosition(3);
    Clear();
    field.Draw(0.0f);
    EXPECT_EQ(Name(Pixel(134, 324)), Name(kWhite));
    EXPECT_EQ(Span(false, 134, 300, 329).first, 305);
}

TEST_F(ControlDrawTest, TheDropDownButtonIsFramedWithItsBox)
{
    for (int style : {0, int(WNDSTYLE_BORDER)})
    {
        CUIDropDownList drop;
        ASSERT_TRUE(drop.Create(nullptr, Area(100, 100, 150, 25), "d", style));
        Clear();
        drop.Draw(0.0f);
        // The button is the last 25 pixels; its frame runs down its right edge.
        EXPECT_EQ(Any(Area(249, 108, 3, 10), kForeground), style != 0) << style;
        EXPECT_TRUE(Any(Area(226, 101, 23, 23), kForeground)) << "the arrow, " << style;
    }
}

// A 64 KB text in a small window, on one line, wrapped in a window taller than the screen,
// and scrolled to its end in an edit field: the glyphs drawn are bounded by what shows, and
// the picture is the one a text of only the characters that reach the window gives (the
// field scrolls by its caret, so that its last characters end at its right edge).
TEST_F(ControlDrawTest, LongTextsDrawOnlyTheGlyphsTheirWindowShows)
{
    std::string words;
    while (words.size() < 65536)
        words += "word ";
    const std::string solid(65536, 'x');
    CStaticText line;
    ASSERT_TRUE(line.Create(nullptr, Area(100, 100, 200, 30), "line", 0));
    CStaticText wrapped;
    ASSERT_TRUE(wrapped.Create(nullptr, Area(100, 100, 200, 1 << 30), "wrapped", 0));
    wrapped.SetMultiLine(true);
    CEditField field;
    ASSERT_TRUE(field.Create(nullptr, Area(100, 100, 200, 30), "field", 0));
    field.SetFocused(true);
    const struct
    {
        const char* what;
        CWindow* window;
        std::string text, shortText;
        size_t most;
    } cases[] = {
        // 200 pixels hold at most 200 / 10 + 3 cells of 16 pixels 10 apart.
        {"one line", &line, solid, solid.substr(0, 30), 23},
        // Lines of 19 characters 16 apart, from y 103 to the screen's bottom at 480.
        {"wrapped", &wrapped, words, words.substr(0, 19 * 30), 19 * ((480 - 103) / 16 + 1)},
        {"an edit field at its end", &field, solid, solid.substr(0, 30), 23},
    };
    for (const auto& c : cases)
    {
        std::vector<Rgba> pictures[2];
        for (int pass = 0; pass < 2; ++pass)
        {
            c.window->SetWndText((pass == 0 ? c.text : c.shortText).c_str());
            if (c.window == &field)
                field.SetCaretPosition(int(pass == 0 ? c.text.size() : c.shortText.size()));
            Clear();
            GlyphCounter counter;
            c.window->Draw(0.0f);
            if (pass == 0)
            {
                EXPECT_LE(counter.glyphs, c.most) << c.what;
                EXPECT_GT(counter.glyphs, 0u) << c.what;
            }
            for (int y = 95; y < 480; y += 3)
                for (int x = 95; x < 305; x += 3)
                    pictures[pass].push_back(Pixel(x, y));
        }
        EXPECT_TRUE(pictures[0] == pictures[1]) << c.what;
    }
}
