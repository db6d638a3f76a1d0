// The key-binding editor without a screen: the rows' slots as the table scrolls, row
// accounting and the scroll range, where new rows go, the key columns a click selects,
// the selection across rows, and the key names read back from the input system.
#include "ControlFixture.h"

#include "common/Input.h"
#include "ui/ScrollBar.h"
#include "ui/UIControlsBind.h"

#include <sstream>

namespace
{
class ControlsBindTest : public ControlTest
{
protected:
    ControlsBindTest() { bind.Create(nullptr, Box(0, 0, 200, 105), "binds", 0); }

    // Two groups of three rows: 8 rows in all.
    void Fill()
    {
        for (const char* g : {"A", "B"})
        {
            ASSERT_TRUE(bind.AddBindGroup(g, g));
            for (const char* n : {"1", "2", "3"})
            {
                std::string name = std::string(g) + n;
                ASSERT_TRUE(
                    bind.AddBindItem(g, name.c_str(), name.c_str(), BindItemInsert_Tail, nullptr));
            }
        }
    }
    // The visible groups and rows as "name@slot", in display order.
    std::string Shown() const
    {
        std::ostringstream out;
        auto note = [&](const CWindow* w)
        {
            if (!w->IsVisible())
                return;
            const rect& r = w->GetWndRect();
            const int slot = (r.pos.y - 1) / CUIControlsBind::ROW_STEP;
            EXPECT_EQ(r, bind.SlotRect(slot)) << w->GetWindowName();
            out << (out.tellp() > 0 ? " " : "") << w->GetWindowName() << "@" << slot;
        };
        for (CNode* g = bind.groups.GetHead(); g; g = g->GetNext())
        {
            auto* group = static_cast<CUIControlsBindGroup*>(g);
            note(group);
            for (CNode* n = group->items.GetHead(); n; n = n->GetNext())
                note(static_cast<CWindow*>(n));
        }
        return out.str();
    }
    // The row names of a group in order.
    std::string Order(const char* group) const
    {
        std::string out;
        CUIControlsBindGroup* g = bind.FindGroup(group);
        for (CNode* n = g ? g->items.GetHead() : nullptr; n; n = n->GetNext())
            out +=
                (out.empty() ? "" : " ") + std::string(static_cast<CWindow*>(n)->GetWindowName());
        return out;
    }

    CUIControlsBind bind;
};
} // namespace

TEST_F(ControlsBindTest, RowsFillTheSlotsFromTheScrollPosition)
{
    Fill();
    EXPECT_EQ(bind.GetVisibleRows(), 5);
    EXPECT_EQ(bind.GetRowCount(), 8);
    EXPECT_EQ(bind.ScrollBarGetMin(SCROLLBAR_VERT), 0);
    EXPECT_EQ(bind.ScrollBarGetMax(SCROLLBAR_VERT), 3);
    EXPECT_EQ(bind.ScrollBarGet(SCROLLBAR_VERT)->totalItems, 8);
    EXPECT_EQ(bind.ScrollBarGet(SCROLLBAR_VERT)->visibleItems, 5);

    // In this order: each layout starts from what the one before left.
    const struct
    {
        int scroll;
        const char* shown;
    } cases[] = {
        {0, "A@0 A1@1 A2@2 A3@3 B@4"},
        {1, "A1@0 A2@1 A3@2 B@3 B1@4"},
        {3, "A3@0 B@1 B1@2 B2@3 B3@4"},
        // The rows of B placed before are hidden again, not left where they were.
        {0, "A@0 A1@1 A2@2 A3@3 B@4"},
        {9, "A3@0 B@1 B1@2 B2@3 B3@4"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scroll);
        bind.ScrollBarSetPos(SCROLLBAR_VERT, c.scroll);
        bind.LayOutRows(false, 0.0f);
        EXPECT_EQ(Shown(), c.shown);
    }
    // The first slot sits one in from the editor's corner, rows 20 high, 21 apart.
    EXPECT_EQ(bind.SlotRect(0), Box(1, 1, 172, 20));
    EXPECT_EQ(bind.SlotRect(2), Box(1, 43, 172, 20));
}

TEST_F(ControlsBindTest, RowCountAndRangeFollowEveryChange)
{
    Fill();
    bind.RemoveBindItem("A", "a2");
    EXPECT_EQ(bind.GetRowCount(), 7);
    EXPECT_EQ(bind.ScrollBarGetMax(SCROLLBAR_VERT), 2);
    bind.RemoveBindItem("A", "A2");
    bind.RemoveBindItem("C", "A1");
    EXPECT_EQ(bind.GetRowCount(), 7) << "nothing without the row or the group";
    bind.RemoveBindGroup("b");
    EXPECT_EQ(bind.GetRowCount(), 3);
    EXPECT_EQ(bind.ScrollBarGetMax(SCROLLBAR_VERT), 0);
    EXPECT_EQ(bind.GetBindItem("B", "B1"), nullptr);
    bind.RemoveAllItems();
    EXPECT_EQ(bind.GetRowCount(), 0);
    EXPECT_EQ(bind.GetFirstGroup(), nullptr);

    // A script may have removed the bar: the counts go on without it.
    bind.ScrollBarEnable(SCROLLBAR_VERT, false);
    Fill();
    EXPECT_EQ(bind.GetRowCount(), 8);
    bind.LayOutRows(false, 0.0f);
    EXPECT_EQ(Shown(), "A@0 A1@1 A2@2 A3@3 B@4");
}

TEST_F(ControlsBindTest, NewRowsGoWhereTheirModeSays)
{
    const struct
    {
        int mode;
        const char* relative;
        const char* order;
    } cases[] = {
        {BindItemInsert_Tail, "b", "a b c x"},
        {BindItemInsert_Head, nullptr, "x a b c"},
        {BindItemInsert_Before, "B", "a x b c"},
        {BindItemInsert_After, "b", "a b x c"},
        {BindItemInsert_After, "c", "a b c x"},
        // Without the relative row the new one goes to the end.
        {BindItemInsert_Before, "missing", "a b c x"},
        {BindItemInsert_After, nullptr, "a b c x"},
        {7, "a", "a b c x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.order);
        bind.RemoveAllItems();
        ASSERT_TRUE(bind.AddBindGroup("g", "Group"));
        for (const char* n : {"a", "b", "c"})
            ASSERT_TRUE(bind.AddBindItem("g", n, n, BindItemInsert_Tail, nullptr));
        ASSERT_TRUE(bind.AddBindItem("g", "x", "X", c.mode, c.relative));
        EXPECT_EQ(Order("g"), c.order);
        EXPECT_EQ(bind.GetRowCount(), 5);
    }
}

TEST_F(ControlsBindTest, NamesAreUniqueWithoutRegardToCase)
{
    ASSERT_TRUE(bind.AddBindGroup("Move", "Movement"));
    EXPECT_FALSE(bind.AddBindGroup("MOVE", "again"));
    EXPECT_FALSE(bind.AddBindGroup(nullptr, "no name"));
    ASSERT_TRUE(bind.AddBindItem("move", "+forward", "Forward", BindItemInsert_Tail, nullptr));
    EXPECT_FALSE(bind.AddBindItem("Move", "+FORWARD", "Forward", BindItemInsert_Tail, nullptr));
    EXPECT_FALSE(bind.AddBindItem("Look", "+up", "Up", BindItemInsert_Tail, nullptr));
    EXPECT_FALSE(bind.AddBindItem("Move", nullptr, "none", BindItemInsert_Tail, nullptr));
    EXPECT_EQ(bind.GetRowCount(), 2);

    // New rows take the editor's settings and a group's scale; captions change by name.
    bind.SetTextScale(0.5f);
    bind.SetSeparatorLinePos(60);
    bind.SetBindTwoKey(true);
    ASSERT_TRUE(bind.AddBindItem("Move", "+back", "Back", BindItemInsert_Tail, nullptr));
    for (const char* n : {"+forward", "+back"})
    {
        CUIControlsBindItem* item = bind.GetBindItem("MOVE", n);
        ASSERT_NE(item, nullptr) << n;
        EXPECT_EQ(item->separatorPos, 60);
        EXPECT_TRUE(item->bindTwoKey);
        EXPECT_FLOAT_EQ(item->GetTextScale(), 0.5f);
        EXPECT_FALSE(item->IsVisible()) << "hidden until laid out";
    }
    bind.SetBindItemText("Move", "+back", "Backward");
    EXPECT_STREQ(bind.GetBindItem("Move", "+back")->GetWndText(), "Backward");
    bind.SetBindGroupText("move", "Walking");
    EXPECT_STREQ(bind.FindGroup("Move")->GetWndText(), "Walking");

    const struct
    {
        int given, stored;
    } positions[] = {{150, 100}, {-5, 0}, {0, 0}, {100, 100}, {35, 35}};
    for (const auto& p : positions)
    {
        bind.SetSeparatorLinePos(p.given);
        EXPECT_EQ(bind.GetSeparatorLinePos(), p.stored) << p.given;
        EXPECT_EQ(bind.GetBindItem("Move", "+back")->separatorPos, p.stored) << p.given;
    }
}

// A row 200 wide at x 0 with the caption column at 40 %: the key area starts at 86 and is
// 114 wide, in two-key mode two columns of 57.
TEST(ControlsBindItem, TheKeyColumnUnderThePoint)
{
    const struct
    {
        bool twoKey;
        int x;
        int column;
    } cases[] = {
        {false, 50, 0},  {false, 85, 0},  {false, 86, 1}, {false, 150, 1},
        {false, 200, 1}, {false, 201, 0}, {true, 50, 0},  {true, 100, 1},
        {true, 143, 1},  {true, 144, 2},  {true, 150, 2}, {true, 200, 2},
    };
    CUIControlsBindItem item;
    item.Create(nullptr, Box(0, 100, 200, 20), "+forward", 0);
    for (const auto& c : cases)
    {
        item.bindTwoKey = c.twoKey;
        EXPECT_EQ(item.KeyColumnAt(point(c.x, 110)), c.column)
            << (c.twoKey ? "two keys, x " : "one key, x ") << c.x;
    }
    EXPECT_EQ(item.KeyColumnAt(point(150, 130)), 0) << "below the row";
}

TEST_F(ControlsBindTest, AClickSelectsAKeyColumnAndClearsEveryOtherRow)
{
    Fill();
    bind.LayOutRows(false, 0.0f);
    CUIControlsBindItem* a1 = bind.GetBindItem("A", "A1");
    CUIControlsBindItem* a2 = bind.GetBindItem("A", "A2");
    ASSERT_TRUE(a1 && a2);
    const int y1 = bind.SlotRect(1).pos.y + 10, y2 = bind.SlotRect(2).pos.y + 10;

    EXPECT_FALSE(Down(bind, 150, y1)) << "the rows never stop an event";
    EXPECT_EQ(a1->GetSelectedKey(), 1);
    EXPECT_EQ(bind.GetSelectedBindItem(), a1);
    EXPECT_EQ(Sounds(UISND_ListBoxSelChange), 1);

    Down(bind, 150, y2);
    EXPECT_EQ(a1->GetSelectedKey(), 0);
    EXPECT_EQ(a2->GetSelectedKey(), 1);
    EXPECT_EQ(bind.GetSelectedBindItem(), a2);

    // On the caption: cleared, and no sound.
    Down(bind, 20, y2);
    EXPECT_EQ(a2->GetSelectedKey(), 0);
    EXPECT_EQ(bind.GetSelectedBindItem(), nullptr);
    EXPECT_EQ(Sounds(UISND_ListBoxSelChange), 2);

    // The roll-over column follows the mouse; two-key mode has a second column.
    Move(bind, 150, y1);
    EXPECT_EQ(a1->GetRollOverKey(), 1);
    bind.SetBindTwoKey(true);
    Feed(bind, UIEVENT_RBUTTON_DOWN, 160, y1);
    EXPECT_EQ(a1->GetSelectedKey(), 2);
    a1->UnSelect();
    EXPECT_EQ(bind.GetSelectedBindItem(), nullptr);

    // A row scrolled off sees no events: A1 keeps its selection while B1, now in slot 2,
    // takes the click.
    bind.SetBindTwoKey(false);
    Down(bind, 150, y1);
    bind.ScrollBarSetPos(SCROLLBAR_VERT, 3);
    bind.LayOutRows(false, 0.0f);
    Down(bind, 150, y2);
    EXPECT_EQ(a1->GetSelectedKey(), 1);
    EXPECT_EQ(bind.GetBindItem("B", "B1")->GetSelectedKey(), 1);
    EXPECT_EQ(bind.GetSelectedBindItem(), a1) << "the first in display order";

    // A hidden or disabled editor passes nothing on.
    bind.Enable(false);
    EXPECT_FALSE(bind.GetBindItem("B", "B1")->IsEnabled());
    Down(bind, 20, bind.SlotRect(2).pos.y + 10);
    EXPECT_EQ(bind.GetBindItem("B", "B1")->GetSelectedKey(), 1);
    bind.Enable(true);
    bind.Show(false);
    EXPECT_FALSE(bind.GetBindItem("B", "B1")->IsVisible());
    EXPECT_FALSE(bind.FindGroup("B")->IsVisible());
}

TEST_F(ControlsBindTest, TheWheelScrollsOnlyTheFocusedEditor)
{
    Fill();
    EXPECT_FALSE(Feed(bind, UIEVENT_WHEELDOWN_UP, 50, 50));
    EXPECT_EQ(bind.ScrollBarGetPos(SCROLLBAR_VERT), 0);
    bind.SetFocused(true);
    EXPECT_TRUE(Feed(bind, UIEVENT_WHEELDOWN_UP, 50, 50));
    EXPECT_TRUE(Feed(bind, UIEVENT_WHEELDOWN_UP, 50, 50));
    EXPECT_EQ(bind.ScrollBarGetPos(SCROLLBAR_VERT), 2);
    EXPECT_TRUE(Feed(bind, UIEVENT_WHEELUP_UP, 50, 50));
    EXPECT_EQ(bind.ScrollBarGetPos(SCROLLBAR_VERT), 1);
}

TEST_F(ControlsBindTest, KeyTextsComeFromTheBindingsInUpperCase)
{
    CInput input;
    g_Input = &input;
    input.SetBinding(CInput::GetKeyCode("w"), "+forward");
    input.SetBinding(CInput::GetKeyCode("uparrow"), "+lookup");
    ASSERT_TRUE(bind.AddBindGroup("g", "Keys"));
    for (const char* n : {"+forward", "+lookup", "+back"})
        ASSERT_TRUE(bind.AddBindItem("g", n, n, BindItemInsert_Tail, nullptr));
    CUIControlsBindItem* back = bind.GetBindItem("g", "+back");
    back->SetKey1Text("OLD");
    back->SetKey2Text("MOUSE1");
    back->selectedKey = 1;
    bind.GetBindItem("g", "+forward")->selectedKey = 2;

    bind.UpdateKeyBindingsText();
    EXPECT_STREQ(bind.GetBindItem("g", "+forward")->GetKey1Text(), "W");
    EXPECT_STREQ(bind.GetBindItem("g", "+lookup")->GetKey1Text(), "UPARROW");
    EXPECT_STREQ(back->GetKey1Text(), "") << "no key for the command";
    EXPECT_STREQ(back->GetKey2Text(), "MOUSE1") << "the second column is the script's";
    EXPECT_EQ(bind.GetSelectedBindItem(), nullptr);

    // Without the input system every first column is empty.
    g_Input = nullptr;
    bind.UpdateKeyBindingsText();
    EXPECT_STREQ(bind.GetBindItem("g", "+forward")->GetKey1Text(), "");

    // Key texts keep 63 characters; null is empty.
    back->SetKey1Text(std::string(80, 'k').c_str());
    EXPECT_EQ(std::string(back->GetKey1Text()), std::string(63, 'k'));
    back->SetKey2Text(nullptr);
    EXPECT_STREQ(back->GetKey2Text(), "");
}

TEST_F(ControlsBindTest, DestroyDeletesTheGroupsAndRows)
{
    Fill();
    bind.Destroy();
    EXPECT_EQ(bind.GetFirstGroup(), nullptr);
    EXPECT_EQ(bind.GetRowCount(), 0);
    EXPECT_EQ(bind.ScrollBarGet(SCROLLBAR_VERT), nullptr);
    // Usable again without its bar; the leak checker sees the rows go with the editor.
    Fill();
}
