// Edit fields: typing, caret moves and deletions through the manager's key routing, the
// Shift table, focus by click, the length limit and the text's scrolling with the caret.
#include "ControlFixture.h"

#include "common/GameConsole.h"
#include "ui/EditField.h"

#include <string>
#include <vector>

namespace
{
enum
{
    SHIFT_DOWN = -1,
    SHIFT_UP = -2,
    BACKSPACE = 8,
    TAB = 9,
    ENTER = 13,
    ESCAPE = 27,
    DEL = 127,
    RIGHT = 275,
    LEFT = 276,
    HOME = 278,
    END = 279,
    LSHIFT = 304,
};

int CountOf(const std::string& calls, const std::string& what)
{
    int n = 0;
    for (size_t at = calls.find(what); at != std::string::npos; at = calls.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

class EditFieldTest : public ControlTest
{
protected:
    EditFieldTest()
    {
        field.Create(nullptr, Box(100, 100, 200, 30), "e", 0);
        MapAll(field);
        ui.AddWindow(&field);
    }
    ~EditFieldTest() override { ui.RemoveWindow(&field); }

    void Type(const std::vector<int>& keys)
    {
        for (int k : keys)
        {
            if (k == SHIFT_DOWN)
                ui.OnKey(Key(LSHIFT, true));
            else if (k == SHIFT_UP)
                ui.OnKey(Key(LSHIFT, false));
            else
            {
                ui.OnKey(Key(k, true));
                ui.OnKey(Key(k, false));
            }
        }
    }
    static bool KeyDown(CWindow& w, int code)
    {
        UIInputEvent e;
        e.type = UIEVENT_KEY_DOWN;
        e.a = &code;
        return w.OnInput(e);
    }

    CEditField field;
};

TEST_F(EditFieldTest, KeysEditTheTextAtTheCaret)
{
    const struct
    {
        std::vector<int> keys;
        const char* text;
        int caret;
        int changes;
    } cases[] = {
        {{'a', 'b', 'c'}, "abc", 3, 3},
        {{'a', 'b', 'c', LEFT, LEFT, BACKSPACE}, "bc", 0, 4},
        {{'a', 'b', 'c', LEFT, LEFT, BACKSPACE, DEL}, "c", 0, 5},
        {{'a', 'b', HOME, BACKSPACE}, "ab", 0, 3}, // nothing removed, still reported
        {{'a', 'b', END, DEL}, "ab", 2, 3},
        {{'a', 'b', 'c', HOME, RIGHT, 'x'}, "axbc", 2, 4},
        {{'a', LEFT, LEFT, RIGHT, RIGHT, 'b'}, "ab", 2, 2}, // the caret stays in range
        {{'a', 'b', 'c', SHIFT_DOWN, '1', SHIFT_UP}, "abc!", 4, 4},
        {{SHIFT_DOWN, 'a', ' ', SHIFT_UP, ' ', 'b'}, "A b", 3, 4}, // Shift+space: nothing
        {{'a', ENTER, ESCAPE, TAB}, "a", 1, 1},
    };
    for (const auto& c : cases)
    {
        field.SetWndText("");
        field.caretPos = 0;
        ui.SetFocusedWindow(&field);
        Calls();
        Type(c.keys);
        const std::string calls = Calls();
        EXPECT_STREQ(field.GetWndText(), c.text) << c.text;
        EXPECT_EQ(field.GetCaretPosition(), c.caret) << c.text;
        EXPECT_EQ(CountOf(calls, "e:4"), c.changes) << c.text << ": " << calls;
        EXPECT_EQ(CountOf(calls, ":"), c.changes) << "only content changes: " << calls;
    }
}

TEST_F(EditFieldTest, AFocusedFieldConsumesEveryKeyAndAnUnfocusedOneNone)
{
    ui.SetFocusedWindow(&field);
    for (int k : std::vector<int>{ENTER, ESCAPE, TAB, 'q', 282})
        EXPECT_TRUE(KeyDown(field, k)) << k;
    EXPECT_STREQ(field.GetWndText(), "");
    EXPECT_EQ(Calls(), "");

    ui.SetFocusedWindow(nullptr);
    EXPECT_FALSE(KeyDown(field, 'a'));
    Type({'a', BACKSPACE});
    EXPECT_STREQ(field.GetWndText(), "");
    EXPECT_EQ(Calls(), "");

    // Shift goes down only while focused, and up also after the focus left.
    ui.OnKey(Key(LSHIFT, true));
    EXPECT_EQ(field.shiftDown, 0);
    ui.SetFocusedWindow(&field);
    ui.OnKey(Key(LSHIFT, true));
    EXPECT_EQ(field.shiftDown, 1);
    ui.SetFocusedWindow(nullptr);
    ui.OnKey(Key(LSHIFT, false));
    EXPECT_EQ(field.shiftDown, 0);
}

TEST_F(EditFieldTest, AClickFocusesAndPutsTheCaretAtTheEnd)
{
    field.SetWndText("hello");
    const struct
    {
        int x, y;
        bool focus;
    } cases[] = {
        {101, 101, true},  {287, 129, true},  {288, 115, false}, {100, 115, false},
        {150, 100, false}, {150, 130, false}, {299, 115, false},
    };
    for (const auto& c : cases)
    {
        ui.SetFocusedWindow(nullptr);
        field.caretPos = 1;
        EXPECT_FALSE(Down(field, c.x, c.y)) << "a click is never consumed";
        EXPECT_EQ(ui.GetFocusedWindow() == &field, c.focus) << c.x << "," << c.y;
        EXPECT_EQ(field.GetCaretPosition(), c.focus ? 5 : 1) << c.x << "," << c.y;
    }
    // A click on the focused field focuses it anew: the caret goes to the end again.
    field.caretPos = 2;
    Down(field, 150, 115);
    EXPECT_EQ(field.GetCaretPosition(), 5);

    field.Enable(false);
    ui.SetFocusedWindow(nullptr);
    Down(field, 150, 115);
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    field.Enable(true);
    field.Show(false);
    Down(field, 150, 115);
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
}

TEST(EditFieldShiftTest, TheUsLayoutTable)
{
    const char* const plain = "',-./0123456789;=[\\]";
    const char* const shifted = "\"<_>?)!@#$%^&*(:+{|}";
    for (int i = 0; plain[i]; ++i)
        EXPECT_EQ(GetShiftedChar(plain[i]), shifted[i]) << plain[i];
    for (int c = 'a'; c <= 'z'; ++c)
        EXPECT_EQ(GetShiftedChar(c), c - 32);
    for (int c : std::vector<int>{' ', 'A', 'Z', '!', '`' + 1000, 0, 13, 127, 200, 276, -5})
        EXPECT_EQ(GetShiftedChar(c), 0) << c;
}

TEST_F(EditFieldTest, TheCaretIsClampedToTheText)
{
    field.SetWndText("abcde");
    field.SetCaretPosition(100);
    EXPECT_EQ(field.GetTextAfterCaret(), "");
    EXPECT_EQ(field.GetTextBeforeCaret(), "abcde");
    EXPECT_EQ(field.GetCaretPosition(), 5) << "stored back when beyond the end";

    field.SetCaretPosition(100);
    ui.SetFocusedWindow(&field);
    field.SetCaretPosition(100);
    Type({BACKSPACE, 'x'});
    EXPECT_STREQ(field.GetWndText(), "abcdx");

    field.SetCaretPosition(-3);
    Type({'y'});
    EXPECT_STREQ(field.GetWndText(), "yabcdx");
    EXPECT_EQ(field.GetCaretPosition(), 1);
    EXPECT_FALSE(field.IsEmpty());
    field.SetWndText(nullptr);
    EXPECT_TRUE(field.IsEmpty());
    Type({'z'});
    EXPECT_STREQ(field.GetWndText(), "z");
}

TEST_F(EditFieldTest, TheTextStopsAtItsLimit)
{
    EXPECT_TRUE(CEditField().IsEmpty());
    EXPECT_STREQ(CEditField().GetWndText(), "") << "never null from the start";

    const std::string longText(2000, 'k');
    EXPECT_EQ(field.SetWndText(longText.c_str()), CEditField::MAX_TEXT);
    EXPECT_EQ(std::string(field.GetWndText()), longText.substr(0, CEditField::MAX_TEXT));

    ui.SetFocusedWindow(&field);
    Type({'x', HOME, 'y'});
    EXPECT_EQ(std::string(field.GetWndText()), longText.substr(0, CEditField::MAX_TEXT));
    Type({BACKSPACE, DEL, 'y'});
    const std::string expected = "y" + longText.substr(1, CEditField::MAX_TEXT - 1);
    EXPECT_EQ(std::string(field.GetWndText()), expected);
    Type({'w'});
    EXPECT_EQ(std::string(field.GetWndText()), expected) << "full again";
}

TEST_F(EditFieldTest, TheTextScrollsToKeepTheCaretInside)
{
    field.SetWndText(std::string(30, 'm').c_str());
    const struct
    {
        int caret, width, advance, offset;
    } cases[] = {
        {0, 100, 8, 0},      {12, 100, 8, 0}, {13, 100, 8, -4}, {30, 100, 8, -140},
        {100, 100, 8, -140}, {30, 300, 8, 0}, {30, 240, 8, 0},
    };
    for (const auto& c : cases)
    {
        field.SetCaretPosition(c.caret);
        EXPECT_EQ(field.GetScrollOffset(c.width, c.advance), c.offset)
            << c.caret << " in " << c.width;
    }
}
