// Buttons, check boxes and the scroll bar's arrow buttons driven by synthetic events: the
// state machines, the events raised for the scripts and the sounds asked for.
#include "ControlFixture.h"

#include "ui/ScrollBar.h"

namespace
{
// One step of a script of events: the kind (m move, d press, u release) and the point.
struct Step
{
    char kind;
    int x, y;
};

bool Apply(CWindow& w, const Step& s)
{
    UIInputEvent e;
    int x = s.x, y = s.y;
    e.type = s.kind == 'm'   ? UIEVENT_MOUSE_MOVE
             : s.kind == 'd' ? UIEVENT_LBUTTON_DOWN
                             : UIEVENT_LBUTTON_UP;
    e.a = &x;
    e.b = &y;
    return w.OnInput(e);
}
} // namespace

class ButtonTest : public ControlTest
{
};
class CheckBoxTest : public ControlTest
{
};
class ArrowButtonTest : public ControlTest
{
};

TEST_F(ButtonTest, StateMachineRaisesItsEventsInOrder)
{
    const struct
    {
        const char* what;
        std::vector<Step> steps;
        const char* calls;
        int finalState;
    } cases[] = {
        {"a click",
         {{'m', 50, 30}, {'d', 50, 30}, {'u', 50, 30}, {'m', 300, 300}},
         "b:7 b:1 b:2 b:3 b:8",
         BS_Normal},
        {"press, out, back in, release: no click",
         {{'d', 50, 30}, {'m', 300, 300}, {'m', 50, 30}, {'u', 50, 30}},
         "b:1 b:7 b:2",
         BS_Rollover},
        {"release without a press", {{'u', 50, 30}}, "b:2", BS_Rollover},
        {"moves inside raise one move-in",
         {{'m', 50, 30}, {'m', 51, 31}, {'m', 52, 32}},
         "b:7",
         BS_Rollover},
        {"press on the right and bottom edges", {{'d', 110, 60}}, "b:1", BS_Pressed},
        {"press and release outside", {{'d', 111, 30}, {'u', 111, 30}}, "", BS_Normal},
        {"move while pressed stays pressed", {{'d', 50, 30}, {'m', 60, 40}}, "b:1", BS_Pressed},
    };
    for (const auto& c : cases)
    {
        CButton b;
        b.Create(nullptr, Box(10, 20, 100, 40), "b", 0);
        MapAll(b);
        Calls();
        for (const Step& s : c.steps)
            EXPECT_EQ(Apply(b, s), s.kind == 'd' && b.GetWndRect().IsInRect(point(s.x, s.y)))
                << c.what << ": only a press inside is consumed";
        EXPECT_EQ(Calls(), c.calls) << c.what;
        EXPECT_EQ(b.GetState(), c.finalState) << c.what;
    }
}

TEST_F(ButtonTest, SoundsAndTheDisabledButton)
{
    CButton b;
    b.Create(nullptr, Box(0, 0, 50, 50), "b", 0);
    MapAll(b);
    Move(b, 10, 10);
    Move(b, 11, 11);
    EXPECT_EQ(Sounds(UISND_ButtonRollOver), 1);
    Down(b, 10, 10);
    EXPECT_EQ(Sounds(UISND_ButtonClick), 1);
    Up(b, 10, 10);
    Calls();

    b.Enable(false);
    EXPECT_FALSE(Down(b, 10, 10));
    EXPECT_FALSE(Down(b, 80, 80)) << "outside: no sound";
    EXPECT_FALSE(Move(b, 20, 20));
    EXPECT_FALSE(Up(b, 10, 10));
    EXPECT_EQ(Sounds(UISND_DisabledClick), 1);
    EXPECT_EQ(Sounds(UISND_ButtonClick), 1);
    EXPECT_EQ(Calls(), "") << "a disabled button raises nothing";

    b.Enable(true);
    b.Show(false);
    EXPECT_FALSE(Down(b, 10, 10));
    EXPECT_EQ(Sounds(UISND_DisabledClick), 1) << "a hidden button plays nothing";
}

TEST_F(ButtonTest, ShowLeavesAPressedButtonNormal)
{
    CButton b;
    b.Create(nullptr, Box(0, 0, 50, 50), "b", 0);
    ASSERT_TRUE(Down(b, 5, 5));
    ASSERT_EQ(b.GetState(), BS_Pressed);
    b.Show(false);
    EXPECT_EQ(b.GetState(), BS_Normal);
    Down(b, 5, 5);
    b.Show(true);
    EXPECT_EQ(b.GetState(), BS_Normal);
    EXPECT_EQ(b.GetTextAlignment(), TEXTALIGN_Center);
}

TEST_F(CheckBoxTest, TogglesOnThePress)
{
    CCheckBox c;
    c.Create(nullptr, Box(0, 0, 100, 20), "c", 0);
    MapAll(c);
    EXPECT_EQ(c.GetBackgroundDrawType(), BDT_None);
    Move(c, 5, 5);
    EXPECT_EQ(Sounds(UISND_ButtonRollOver), 0) << "check boxes move silently";
    EXPECT_TRUE(Down(c, 5, 5));
    EXPECT_TRUE(c.IsChecked()) << "toggled before the release";
    EXPECT_EQ(Sounds(UISND_CheckboxClick), 1);
    EXPECT_FALSE(Up(c, 5, 5));
    EXPECT_EQ(Calls(), "c:7 c:1 c:2 c:3");

    // Two presses without a release between them leave it as it was.
    Down(c, 5, 5);
    Down(c, 5, 5);
    EXPECT_TRUE(c.IsChecked());
    Up(c, 5, 5);
    Move(c, 200, 5);
    EXPECT_EQ(Calls(), "c:1 c:1 c:2 c:3 c:8");

    c.Enable(false);
    EXPECT_FALSE(Down(c, 5, 5));
    EXPECT_TRUE(c.IsChecked()) << "a disabled check box keeps its value";
    EXPECT_EQ(Sounds(UISND_DisabledClick), 1);
}

// Each event is raised before the state change it reports: a handler sees the state as
// it was (the press sets the pressed state first, the check box toggles after it).
TEST_F(ControlTest, HandlersSeeTheStateBeforeTheChangeTheirEventReports)
{
    CButton button;
    CCheckBox box;
    const struct
    {
        CButton* control;
        const char* seen;
    } cases[] = {
        {&button, "7@0 1@1 2@1 3@1 8@2"},
        {&box, "7@0:false 1@1:false 2@1:true 3@1:true 8@2:true"},
    };
    Run("seen = '' function Handler(id, name) "
        "if seen ~= '' then seen = seen .. ' ' end seen = seen .. id .. '@' .. StateOf(name) end");
    for (const auto& c : cases)
    {
        c.control->Create(nullptr, Box(0, 0, 100, 20), "control", 0);
        MapAll(*c.control);
        ui.AddWindow(c.control);
        Run("seen = ''");
        Move(*c.control, 5, 5);
        Down(*c.control, 5, 5);
        Up(*c.control, 5, 5);
        Move(*c.control, 200, 5);
        EXPECT_EQ(Global("seen"), c.seen);
        EXPECT_EQ(c.control->GetState(), BS_Normal);
        ui.RemoveWindow(c.control);
    }
}

// A handler that deletes the control on any of its events: nothing of it is touched
// afterwards (ASan), and the events after that one are not raised.
TEST_F(ControlTest, AHandlerMayDeleteTheControlOnEachEvent)
{
    for (int kind = 0; kind < 2; ++kind)
        for (int deleteOn = WCMD_PRESSED; deleteOn <= WCMD_MOUSE_MOVE_OUT; ++deleteOn)
        {
            if (deleteOn > WCMD_CLICKED && deleteOn < WCMD_MOUSE_MOVE_IN)
                continue;
            CButton* control = kind == 0 ? new CButton : new CCheckBox;
            control->Create(nullptr, Box(0, 0, 100, 20), "victim", 0);
            MapAll(*control);
            ui.AddWindow(control);
            owned.push_back(control);
            Run("calls = '' function Handler(id, name) calls = calls .. id .. ' ' "
                "if id == " +
                std::to_string(deleteOn) + " then DeleteWindow(name) end end");
            const Step steps[] = {{'m', 5, 5}, {'d', 5, 5}, {'u', 5, 5}, {'m', 200, 5}};
            for (const Step& s : steps)
            {
                if (ui.FindWindow("victim") != control)
                    break;
                Apply(*control, s);
            }
            const std::string all = "7 1 2 3 8 ";
            const std::string upTo = all.substr(0, all.find(std::to_string(deleteOn) + " ") + 2);
            EXPECT_EQ(Global("calls"), upTo) << kind << " deleted on " << deleteOn;
            EXPECT_EQ(ui.FindWindow("victim"), nullptr);
        }
}

TEST_F(ArrowButtonTest, ScrollBarArrowsActOncePerPress)
{
    CScrollBar bar;
    bar.Create(nullptr, Box(0, 0, 25, 200), "bar", 0);
    bar.Show(true);
    bar.totalItems = 100;
    bar.visibleItems = 10;
    bar.SetRange(0, 90);
    ASSERT_NE(bar.forwardButton, nullptr);
    EXPECT_EQ(bar.forwardButton->arrowDirection, ARROW_DOWN);
    EXPECT_EQ(bar.backButton->arrowDirection, ARROW_UP);
    MapAll(*bar.forwardButton);
    Calls();

    // Down arrow at (0, 175, 25, 25): pressed and held over several moves.
    Move(bar, 10, 190);
    EXPECT_EQ(Sounds(UISND_ButtonRollOver), 1);
    EXPECT_TRUE(Down(bar, 10, 190));
    for (int i = 0; i < 5; ++i)
        Move(bar, 10, 190 + i % 2);
    EXPECT_EQ(bar.GetPos(), 1) << "holding does not repeat";
    EXPECT_FALSE(Up(bar, 10, 190));
    EXPECT_EQ(Calls(), ":1 :3") << "pressed and clicked, no move events, no release";
    EXPECT_EQ(Sounds(UISND_ArrowClick), 1);

    // Up arrow: back one line; at 0 it stays.
    Down(bar, 10, 10);
    EXPECT_EQ(bar.GetPos(), 0);
    Down(bar, 10, 10);
    EXPECT_EQ(bar.GetPos(), 0);

    bar.Enable(false);
    EXPECT_FALSE(Down(bar, 10, 190));
    EXPECT_EQ(bar.GetPos(), 0);
}
