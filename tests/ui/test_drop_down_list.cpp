// Drop-down lists: opening by the button, hover, choosing and restoring by clicks, keys
// while open, the open list's height, and the rectangle put back after input and drawing.
#include "ControlFixture.h"

#include "ui/DropDownList.h"
#include "ui/ScrollBar.h"

#include <lua.hpp>

#include <string>

class DropDownListTest : public ControlTest
{
protected:
    DropDownListTest()
    {
        list.Create(nullptr, Box(100, 100, 200, 20), "d", 0);
        MapAll(list);
        ui.AddWindow(&list);
        for (const char* t : {"one", "two", "three", "four", "five"})
            list.AddString(t);
        list.Select(0, true);
    }
    ~DropDownListTest() override { ui.RemoveWindow(&list); }

    void Open()
    {
        ASSERT_TRUE(Down(list, 290, 110));
        Up(list, 290, 110);
        ASSERT_TRUE(list.IsOpen());
        Calls();
    }
    static bool KeyDown(CWindow& w, int code)
    {
        UIInputEvent e;
        e.type = UIEVENT_KEY_DOWN;
        e.a = &code;
        return w.OnInput(e);
    }
    // The open list starts at y 122; its lines are 18 high from there.
    static int LineY(int line) { return 122 + 18 * line + 5; }

    CUIDropDownList list;
};

TEST_F(DropDownListTest, TheButtonOpensAndClosesRestoringTheSelection)
{
    EXPECT_EQ(list.GetSort(), SORT_None);
    EXPECT_FALSE(Down(list, 150, 110)) << "closed, the box takes no click";
    Open();
    EXPECT_EQ(ui.GetFocusedWindow(), &list) << "opening takes the focus";
    EXPECT_FALSE(Move(list, 150, LineY(3)));
    EXPECT_EQ(list.GetSelectedIndex(), 3) << "hover moves the selection";
    EXPECT_EQ(list.savedSelection, 0);
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(list.GetWndRect(), Box(100, 100, 200, 20)) << "put back after input";
    EXPECT_TRUE(Down(list, 290, 110));
    EXPECT_FALSE(list.IsOpen());
    EXPECT_EQ(list.GetSelectedIndex(), 0);
}

TEST_F(DropDownListTest, ClicksChooseOrRestoreAndAlwaysClose)
{
    const struct
    {
        int x, y;
        int selected;
        const char* calls;
    } cases[] = {
        {150, LineY(2), 2, "d:1 d:4"},
        {150, LineY(4), 4, "d:1 d:4"},
        {150, 300, 0, ""}, // outside the list and the button: restored
        {20, 20, 0, ""},
    };
    for (const auto& c : cases)
    {
        list.Select(0, true);
        Open();
        Move(list, 150, LineY(1));
        EXPECT_TRUE(Down(list, c.x, c.y)) << c.y;
        EXPECT_FALSE(list.IsOpen()) << c.y;
        EXPECT_EQ(list.GetSelectedIndex(), c.selected) << c.y;
        EXPECT_EQ(Calls(), c.calls) << c.y;
        EXPECT_EQ(list.GetWndRect(), Box(100, 100, 200, 20));
    }
}

TEST_F(DropDownListTest, KeysMoveTheSelectionWhileOpenAndEnterKeepsIt)
{
    EXPECT_FALSE(KeyDown(list, 274)) << "closed";
    Open();
    const int sounds = Sounds(UISND_ListBoxSelChange);
    EXPECT_TRUE(KeyDown(list, 274));
    EXPECT_TRUE(KeyDown(list, 274));
    EXPECT_TRUE(KeyDown(list, 27));
    EXPECT_EQ(list.GetSelectedIndex(), 2) << "Escape changes nothing";
    EXPECT_TRUE(list.IsOpen());
    EXPECT_TRUE(KeyDown(list, 13));
    EXPECT_FALSE(list.IsOpen());
    EXPECT_EQ(list.GetSelectedIndex(), 2);
    EXPECT_EQ(Calls(), "d:4 d:4 d:4 d:4");
    EXPECT_EQ(Sounds(UISND_ListBoxSelChange), sounds) << "no sound while open";
}

TEST_F(DropDownListTest, TheOpenListIsAsHighAsItsEntriesUpToTheMaximum)
{
    const struct
    {
        int entries;
        int maximum;
        int height;
    } cases[] = {{20, 100, 105}, {3, 100, 59}, {0, 100, 5}, {3, 30, 35}};
    for (const auto& c : cases)
    {
        list.RemoveAllStrings();
        for (int i = 0; i < c.entries; ++i)
            list.AddString(std::to_string(i).c_str());
        list.SetMaxListHeight(c.maximum);
        EXPECT_EQ(list.GetListArea(), Box(100, 122, 200, c.height)) << c.entries;
    }
}

TEST_F(DropDownListTest, TheWheelScrollsTheOpenList)
{
    list.RemoveAllStrings();
    for (int i = 0; i < 20; ++i)
        list.AddString(std::to_string(i).c_str());
    list.Select(0, true);
    Open();
    UIInputEvent wheel;
    wheel.type = UIEVENT_WHEELDOWN_UP;
    EXPECT_TRUE(list.OnInput(wheel));
    EXPECT_TRUE(list.OnInput(wheel));
    EXPECT_EQ(list.ScrollBarGet(1)->GetPos(), 2);
    EXPECT_EQ(list.ScrollBarGet(1)->visibleItems, 5) << "measured on the open list";
    EXPECT_FALSE(Move(list, 150, LineY(0)));
    EXPECT_EQ(list.GetSelectedIndex(), 2);

    list.Enable(false);
    EXPECT_FALSE(list.listButton->IsEnabled());
    EXPECT_FALSE(list.OnInput(wheel));
}

namespace
{
CWindow* s_watched = nullptr;
rect s_seen;
int Where(lua_State*)
{
    s_seen = s_watched->GetWndRect();
    return 0;
}
int MoveTo(lua_State* L)
{
    s_watched->SetWndPosition(point(int(lua_tonumber(L, 1)), int(lua_tonumber(L, 2))));
    return 0;
}
} // namespace

// The handlers of a choice, by click or by key, see the list where it stands on the
// screen, and a move they make stays.
TEST_F(DropDownListTest, HandlersSeeAndMoveTheListWhereItStands)
{
    s_watched = &list;
    lua_register(script.GetState(), "Where", Where);
    lua_register(script.GetState(), "MoveTo", MoveTo);
    Run("function Handler(id, name) if id == WCMD_CONTENT_CHANGED then Where() MoveTo(10, 20) "
        "end end");
    Run("WCMD_CONTENT_CHANGED = " + std::to_string(WCMD_CONTENT_CHANGED));
    Open();
    ASSERT_TRUE(Down(list, 150, LineY(2)));
    EXPECT_EQ(list.GetSelectedIndex(), 2);
    EXPECT_EQ(s_seen, Box(100, 100, 200, 20));
    EXPECT_EQ(list.GetWndRect(), Box(10, 20, 200, 20));

    list.SetWndPosition(point(100, 100));
    Open();
    s_seen = rect();
    EXPECT_TRUE(KeyDown(list, 274)); // Down
    EXPECT_EQ(s_seen, Box(100, 100, 200, 20));
    EXPECT_EQ(list.GetWndRect(), Box(10, 20, 200, 20));
    s_watched = nullptr;
}
