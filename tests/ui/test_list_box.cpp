// List boxes: sorted insertion and re-sorting, selection by index and text, removal, the
// scroll bar's range, clicks, the wheel and the selection keys with scrolling into view.
#include "ControlFixture.h"

#include "ui/ListBox.h"
#include "ui/ScrollBar.h"

#include <algorithm>
#include <random>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
using Texts = std::vector<std::string>;

Texts Entries(const CListBox& list)
{
    Texts texts;
    for (int i = 0; i < list.NumberOfStrings(); ++i)
        texts.push_back(list.GetStringAt(i));
    return texts;
}

bool KeyDown(CWindow& w, int code)
{
    UIInputEvent e;
    e.type = UIEVENT_KEY_DOWN;
    e.a = &code;
    return w.OnInput(e);
}

bool Wheel(CWindow& w, int type)
{
    UIInputEvent e;
    e.type = type;
    return w.OnInput(e);
}
} // namespace

class ListBoxTest : public ControlTest
{
protected:
    ListBoxTest()
    {
        list.Create(nullptr, Box(100, 100, 200, 100), "l", 0);
        MapAll(list);
    }
    void Fill(int count)
    {
        list.SetSort(SORT_None);
        for (int i = 0; i < count; ++i)
            list.AddString(("e" + std::to_string(i)).c_str());
    }

    CListBox list;
};

TEST(ListBoxSortTest, EntriesAreAddedAndResortedByTheMode)
{
    const struct
    {
        int mode;
        Texts added;
        Texts listed;
    } cases[] = {
        {SORT_Ascending, {"pear", "Apple", "banana"}, {"Apple", "banana", "pear"}},
        {SORT_None, {"pear", "Apple", "banana"}, {"pear", "Apple", "banana"}},
        {SORT_Descending, {"pear", "Apple", "banana"}, {"pear", "banana", "Apple"}},
        {SORT_Ascending, {"B", "b", "a", "A"}, {"a", "A", "B", "b"}}, // equal: in added order
        {SORT_Descending, {"B", "b"}, {"b", "B"}}, // equal: the new one goes first
        {SORT_Descending, {"a", "c", "b", "C"}, {"C", "c", "b", "a"}},
        {7, {"pear", "Apple", "banana"}, {"pear", "Apple", "banana"}}, // another mode: at the end
    };
    for (const auto& c : cases)
    {
        CListBox list;
        list.SetSort(c.mode);
        for (const std::string& t : c.added)
            list.AddString(t.c_str());
        EXPECT_EQ(Entries(list), c.listed) << c.mode << " " << c.added[0];
        EXPECT_EQ(list.NumberOfStrings(), int(c.listed.size()));
    }
}

// A long run of adds with many equal texts, removals, mode changes and clearing keeps
// the order of the rule applied one entry at a time: ascending after the equal texts,
// descending before them.
TEST(ListBoxSortTest, ALongRunOfAddsKeepsTheOrderOfTheRuleWithTies)
{
    auto place = [](Texts& model, const std::string& text, int mode)
    {
        auto less = [](const std::string& a, const std::string& b)
        { return strcasecmp(a.c_str(), b.c_str()) < 0; };
        if (mode == SORT_Ascending)
            model.insert(std::upper_bound(model.begin(), model.end(), text, less), text);
        else if (mode == SORT_Descending)
        {
            auto at = model.begin();
            while (at != model.end() && less(text, *at))
                ++at;
            model.insert(at, text);
        }
        else
            model.push_back(text);
    };
    const char* const words[] = {"alpha", "Alpha", "ALPHA", "beta", "Beta", "gamma", "", "b", "B"};
    std::mt19937 random(11);
    CListBox list;
    Texts model;
    int mode = list.GetSort();
    for (int step = 0; step < 4000; ++step)
    {
        const unsigned roll = random() % 100;
        if (roll < 80)
        {
            std::string text = words[random() % std::size(words)];
            text += std::to_string(random() % 3 == 0 ? random() % 4 : 0);
            list.AddString(text.c_str());
            place(model, text, mode);
        }
        else if (roll < 92 && !model.empty())
        {
            const int at = int(random() % model.size());
            list.RemoveStringAt(at);
            model.erase(model.begin() + at);
        }
        else if (roll < 99)
        {
            const int modes[] = {SORT_Ascending, SORT_Descending, SORT_None};
            mode = modes[random() % 3];
            list.SetSort(mode);
            model = Entries(list); // the re-sort has its own test
        }
        else
        {
            list.RemoveAllStrings();
            model.clear();
        }
        if (step % 50 == 0 || step == 3999)
        {
            ASSERT_EQ(Entries(list), model) << "step " << step;
        }
    }
}

TEST(ListBoxSortTest, SetSortReordersEveryEntryAndNoneKeepsTheOrder)
{
    CListBox list;
    for (const char* t : {"pear", "Apple", "banana", "apple", "Cherry"})
        list.AddString(t);
    EXPECT_EQ(Entries(list), (Texts{"Apple", "apple", "banana", "Cherry", "pear"}));
    list.Select(1, true);
    list.SetSort(SORT_Descending);
    EXPECT_EQ(Entries(list), (Texts{"pear", "Cherry", "banana", "apple", "Apple"}));
    EXPECT_EQ(list.GetSelectedIndex(), 1) << "the index is not adjusted";
    list.SetSort(SORT_None);
    EXPECT_EQ(Entries(list), (Texts{"pear", "Cherry", "banana", "apple", "Apple"}));
    list.SetSort(SORT_Ascending);
    EXPECT_EQ(Entries(list), (Texts{"apple", "Apple", "banana", "Cherry", "pear"}));
    list.SetSort(SORT_Ascending);
    EXPECT_EQ(list.NumberOfStrings(), 5);
}

TEST_F(ListBoxTest, SelectionByIndexAndByText)
{
    for (const char* t : {"pear", "Apple", "banana"})
        list.AddString(t);
    EXPECT_EQ(list.GetStringAt(-1), nullptr);
    EXPECT_EQ(list.GetStringAt(3), nullptr);
    EXPECT_EQ(list.GetSelectedString(), nullptr);

    EXPECT_EQ(list.Select(5, true), nullptr);
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    EXPECT_NE(list.Select(2, true), nullptr);
    EXPECT_STREQ(list.GetSelectedString(), "pear");
    list.Select(1, false);
    EXPECT_EQ(list.GetSelectedIndex(), 2) << "clearing another index leaves the selection";
    list.Select(2, false);
    EXPECT_EQ(list.GetSelectedIndex(), -1);

    list.SelectString("apple", true);
    EXPECT_EQ(list.GetSelectedIndex(), -1) << "the case counts";
    list.SelectString(nullptr, true);
    list.SelectString("Apple", true);
    EXPECT_EQ(list.GetSelectedIndex(), 0);
    list.AddString("Aardvark");
    EXPECT_EQ(list.GetSelectedIndex(), 0) << "now names the entry before";
    EXPECT_STREQ(list.GetSelectedString(), "Aardvark");
    list.SelectString("Apple", true);
    list.SelectString("Apple", false);
    EXPECT_EQ(list.GetSelectedIndex(), -1);

    list.SetSort(SORT_None);
    list.AddString("pear");
    list.SelectString("pear", true);
    EXPECT_EQ(list.GetSelectedIndex(), 4) << "the last equal entry wins";
}

TEST_F(ListBoxTest, RemovingClearsTheSelectionAndUpdatesTheBar)
{
    Fill(8);
    ASSERT_NE(list.ScrollBarGet(1), nullptr);
    CScrollBar* bar = list.ScrollBarGet(1);
    EXPECT_EQ(list.NumberOfVisStrings(), 5);
    EXPECT_EQ(bar->GetMax(), 3);
    EXPECT_EQ(bar->totalItems, 8);
    EXPECT_EQ(bar->visibleItems, 5);
    for (int removed : {7, 0, 3})
    {
        list.Select(2, true);
        list.RemoveStringAt(removed);
        EXPECT_EQ(list.GetSelectedIndex(), -1) << removed;
    }
    EXPECT_EQ(Entries(list), (Texts{"e1", "e2", "e3", "e5", "e6"}));
    EXPECT_EQ(bar->GetMax(), 0);
    list.Select(1, true);
    list.RemoveStringAt(5);
    list.RemoveStringAt(-1);
    EXPECT_EQ(list.GetSelectedIndex(), 1) << "a missing index removes nothing";
    EXPECT_EQ(list.NumberOfStrings(), 5);

    Fill(10);
    bar->SetPos(6);
    list.RemoveAllStrings();
    EXPECT_EQ(list.NumberOfStrings(), 0);
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    EXPECT_EQ(bar->GetPos(), 0);
    EXPECT_EQ(bar->totalItems, 0);
}

TEST_F(ListBoxTest, ClicksSelectTheLineUnderThePoint)
{
    Fill(8);
    list.ScrollBarGet(1)->SetPos(2);
    const struct
    {
        int x, y;
        bool consumed;
        int selected;
        const char* calls;
    } cases[] = {
        {150, 101, true, 2, "l:1 l:4"},
        {150, 136, true, 4, "l:1 l:4"}, // (136 - 100) / 18 = 2 below the first shown
        {275, 190, true, 7, "l:1 l:4"}, // the edge is inclusive
        {99, 150, false, 7, ""},
        {150, 99, false, 7, ""},
    };
    for (const auto& c : cases)
    {
        const int sounds = Sounds(UISND_ListBoxSelChange);
        EXPECT_EQ(Down(list, c.x, c.y), c.consumed) << c.x << "," << c.y;
        EXPECT_EQ(list.GetSelectedIndex(), c.selected) << c.x << "," << c.y;
        EXPECT_EQ(Calls(), c.calls) << c.x << "," << c.y;
        EXPECT_EQ(Sounds(UISND_ListBoxSelChange) - sounds, c.consumed ? 1 : 0);
    }

    // The bar's column is the bar's.
    Down(list, 276, 150);
    EXPECT_EQ(list.GetSelectedIndex(), 7);
    EXPECT_EQ(Calls(), "");

    // Below the last entry: the selection stays and is reported again.
    list.RemoveAllStrings();
    list.AddString("only");
    EXPECT_TRUE(Down(list, 150, 180));
    EXPECT_EQ(Calls(), "l:1");
    list.Select(0, true);
    EXPECT_TRUE(Down(list, 150, 180));
    EXPECT_EQ(list.GetSelectedIndex(), 0);
    EXPECT_EQ(Calls(), "l:1 l:4");

    list.Enable(false);
    EXPECT_FALSE(Down(list, 150, 101));
}

TEST_F(ListBoxTest, KeysMoveTheSelectionAndScrollItIntoView)
{
    Fill(12);
    CScrollBar* bar = list.ScrollBarGet(1);
    EXPECT_FALSE(KeyDown(list, 274)) << "not focused";
    list.SetFocused(true);
    EXPECT_FALSE(KeyDown(list, 274)) << "nothing selected";
    list.Select(0, true);
    const struct
    {
        int key;
        int selected;
        int first;
        bool sound;
    } steps[] = {
        {274, 1, 0, true},  {281, 5, 1, true},  {281, 9, 5, true}, {281, 11, 7, true},
        {274, 11, 7, true}, {273, 10, 7, true}, {280, 6, 6, true}, {280, 2, 2, true},
        {280, 0, 0, true},  {273, 0, 0, true},  {13, 0, 0, false},
    };
    for (const auto& s : steps)
    {
        const int sounds = Sounds(UISND_ListBoxSelChange);
        EXPECT_TRUE(KeyDown(list, s.key)) << s.key;
        EXPECT_EQ(list.GetSelectedIndex(), s.selected) << s.key << " to " << s.selected;
        EXPECT_EQ(bar->GetPos(), s.first) << s.key << " to " << s.selected;
        EXPECT_EQ(Calls(), "l:4") << s.key;
        EXPECT_EQ(Sounds(UISND_ListBoxSelChange) - sounds, s.sound ? 1 : 0) << s.key;
    }
}

TEST_F(ListBoxTest, TheWheelScrollsOnlyWhileFocused)
{
    Fill(12);
    CScrollBar* bar = list.ScrollBarGet(1);
    EXPECT_FALSE(Wheel(list, UIEVENT_WHEELDOWN_UP));
    EXPECT_EQ(bar->GetPos(), 0);
    list.SetFocused(true);
    EXPECT_TRUE(Wheel(list, UIEVENT_WHEELDOWN_UP));
    EXPECT_TRUE(Wheel(list, UIEVENT_WHEELDOWN_UP));
    EXPECT_EQ(bar->GetPos(), 2);
    EXPECT_TRUE(Wheel(list, UIEVENT_WHEELUP_UP));
    EXPECT_EQ(bar->GetPos(), 1);
    EXPECT_EQ(list.GetIndexAtPoint(point(150, 101)), 1);
}
