// Option lists: stepping with the arrows and from scripts, the order of entries, the
// wheel only with a scroll bar, and a disabled list passing nothing to its arrows.
#include "ControlFixture.h"

#include "ui/OptionList.h"

class OptionListTest : public ControlTest
{
protected:
    OptionListTest()
    {
        list.Create(nullptr, Box(100, 100, 200, 30), "o", 0);
        MapAll(list);
        for (const char* t : {"low", "High", "medium"})
            list.AddString(t);
    }
    static bool Wheel(CWindow& w, int type)
    {
        UIInputEvent e;
        e.type = type;
        return w.OnInput(e);
    }

    COptionList list;
};

TEST_F(OptionListTest, TheArrowsStepThroughTheEntriesInTheOrderAdded)
{
    EXPECT_STREQ(list.GetStringAt(0), "low");
    EXPECT_STREQ(list.GetStringAt(2), "medium");
    EXPECT_EQ(list.ScrollBarGet(1), nullptr);
    EXPECT_EQ(list.GetBackgroundDrawType(), BDT_Transparent);
    ASSERT_NE(list.nextButton, nullptr);
    EXPECT_EQ(list.nextButton->GetWndRect(), Box(275, 100, 25, 30));
    EXPECT_EQ(list.prevButton->GetWndRect(), Box(100, 100, 25, 30));

    EXPECT_TRUE(Down(list, 110, 110)) << "left arrow, nothing selected";
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    EXPECT_EQ(Calls(), "");
    const struct
    {
        int x;
        int selected;
        bool changed;
    } presses[] = {
        {290, 0, true}, {290, 1, true}, {290, 2, true},  {290, 2, false},
        {110, 1, true}, {110, 0, true}, {110, 0, false},
    };
    for (const auto& p : presses)
    {
        const int clicks = Sounds(UISND_ArrowClick);
        EXPECT_TRUE(Down(list, p.x, 110));
        Up(list, p.x, 110);
        EXPECT_EQ(list.GetSelectedIndex(), p.selected) << p.x;
        EXPECT_EQ(Calls(), p.changed ? "o:4" : "") << p.x << " to " << p.selected;
        EXPECT_EQ(Sounds(UISND_ArrowClick) - clicks, 1);
    }
    EXPECT_FALSE(Down(list, 200, 110)) << "the middle takes no click";

    list.SelectNext();
    list.SelectNext();
    list.SelectNext();
    EXPECT_EQ(Calls(), "o:4 o:4");
    EXPECT_STREQ(list.GetSelectedString(), "medium");
}

TEST_F(OptionListTest, TheWheelStepsOnlyWithABarAndTheFocus)
{
    list.SetFocused(true);
    EXPECT_FALSE(Wheel(list, UIEVENT_WHEELDOWN_UP));
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    list.ScrollBarEnable(1, true);
    EXPECT_TRUE(Wheel(list, UIEVENT_WHEELDOWN_UP));
    EXPECT_TRUE(Wheel(list, UIEVENT_WHEELDOWN_UP));
    EXPECT_TRUE(Wheel(list, UIEVENT_WHEELUP_UP));
    EXPECT_EQ(list.GetSelectedIndex(), 0);
    list.SetFocused(false);
    EXPECT_FALSE(Wheel(list, UIEVENT_WHEELDOWN_UP));
    EXPECT_EQ(list.GetSelectedIndex(), 0);
}

TEST_F(OptionListTest, ADisabledListPassesNothingOn)
{
    list.Enable(false);
    EXPECT_FALSE(list.nextButton->IsEnabled());
    EXPECT_FALSE(list.prevButton->IsEnabled());
    EXPECT_FALSE(Down(list, 290, 110));
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    list.Enable(true);
    EXPECT_TRUE(list.prevButton->IsEnabled());

    list.SetBackgroundDrawType(BDT_None);
    EXPECT_EQ(list.nextButton->GetBackgroundDrawType(), BDT_None);
    EXPECT_EQ(list.prevButton->GetBackgroundDrawType(), BDT_None);

    list.Destroy();
    EXPECT_EQ(list.nextButton, nullptr);
    EXPECT_EQ(list.NumberOfStrings(), 0);
}
