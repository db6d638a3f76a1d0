// The UI manager's window list, focus, hover, input events, console commands and UI
// commands to a script handler, including handlers that remove, hide or delete windows
// while the manager is dispatching to them.
#include "UIFixture.h"

#include <algorithm>

namespace
{
// Compares whole entries, so "w:2:10" does not match a logged "w:2:100". It ignores order and
// repeats; a test that depends on those compares the whole vector instead.
bool Has(const std::vector<std::string>& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}
} // namespace

TEST_F(UITest, APressOverOverlappingWindowsGoesToTheTopmostAndFocusesIt)
{
    RecordingWindow* back = Add("back", 0, 0, 200, 200);
    RecordingWindow* front = Add("front", 100, 100, 200, 200);
    back->RegisterUICmd(WCMD_CLICKED, 1);
    front->RegisterUICmd(WCMD_CLICKED, 2);
    script.RegisterUICmdHandler("Handler");
    // Each call appends one record, so comparing the whole string also proves that the handler ran
    // exactly once. The id is the number the window mapped to WCMD_CLICKED: 2 for front, 1 for
    // back.
    Run("calls = '' function Handler(id, name, data) "
        "calls = calls .. id .. ' ' .. name .. ' ' .. type(data) .. ';' end");
    events.clear();
    // The point lies in the overlap, which runs from 100 to 200 on both axes. The window added
    // last is on top, so front takes the press and the walk ends before back.
    ui.OnMouseButton(Button(1, true, 150, 150));
    EXPECT_EQ(Global("calls"), "2 front userdata;");
    EXPECT_EQ(ui.GetFocusedWindow(), front);
    EXPECT_TRUE(front->IsFocused());
    EXPECT_FALSE(Has(events, "back:2:150")) << "the back window is offered nothing";

    // Outside every window: the focus goes, and the old window is told.
    events.clear();
    ui.OnMouseButton(Button(1, true, 400, 20));
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    EXPECT_FALSE(front->IsFocused());
    EXPECT_TRUE(Has(events, "front:unfocus"));
    EXPECT_EQ(Global("calls"), "2 front userdata;");
}

TEST_F(UITest, WheelEventsChangeNeitherHoverNorFocus)
{
    RecordingWindow* w = Add("w", 0, 0, 100, 100);
    ui.OnMouseButton(Button(1, true, 10, 10));
    ASSERT_EQ(ui.GetFocusedWindow(), w);
    for (int button : {4, 5})
        for (bool pressed : {true, false})
        {
            // The point is outside w, so an ordinary press here would clear the focus. Buttons 4
            // and 5 are the wheel and must leave both pointers alone, on press and on release.
            ui.OnMouseButton(Button(button, pressed, 300, 300));
            EXPECT_EQ(ui.GetFocusedWindow(), w);
            EXPECT_EQ(ui.GetHoverWindow(), w);
        }
    ui.OnMouseMotion(Motion(300, 300));
    EXPECT_EQ(ui.GetHoverWindow(), nullptr);
    EXPECT_EQ(ui.GetFocusedWindow(), w) << "motion moves the hover, not the focus";
}

TEST_F(UITest, ButtonsBecomeTheirEventKinds)
{
    Add("w", 0, 0, 100, 100);
    // An entry reads name, event kind, x. The kind is twice the button, plus one for a release:
    // button 3 released gives 2 * 3 + 1 = 7, hence "w:7:10".
    const struct
    {
        int button;
        bool pressed;
        const char* entry;
    } cases[] = {
        {1, true, "w:2:10"},  {1, false, "w:3:10"},  {2, true, "w:4:10"}, {2, false, "w:5:10"},
        {3, true, "w:6:10"},  {3, false, "w:7:10"},  {4, true, "w:8:10"}, {4, false, "w:9:10"},
        {5, true, "w:10:10"}, {5, false, "w:11:10"},
    };
    for (const auto& c : cases)
    {
        events.clear();
        ui.OnMouseButton(Button(c.button, c.pressed, 10, 20));
        EXPECT_TRUE(Has(events, c.entry)) << c.entry;
    }
    events.clear();
    // A button above 5 has no event kind, and a state of 2 is neither SDL's pressed (1) nor
    // released (0). Both must be dropped without any window seeing them.
    ui.OnMouseButton(Button(6, true, 10, 20));
    SDL_MouseButtonEvent odd = Button(1, true, 10, 20);
    odd.state = 2;
    ui.OnMouseButton(odd);
    EXPECT_TRUE(events.empty());
}

TEST_F(UITest, AKeyWithACharacterSendsTheCharacterFirst)
{
    RecordingWindow* w = Add("w", 0, 0, 100, 100);
    ui.SetFocusedWindow(w);
    events.clear();
    // Kind 14 carries the character, 12 the key going down and 13 the key coming up; 97 is 'a'.
    // Only the press yields a character, and F1 has none, so it logs kind 12 alone.
    ui.OnKey(Key('a', true));
    ui.OnKey(Key('a', false));
    ui.OnKey(Key(282, true)); // F1
    // The focused window is offered first, then the list (the window again) as it refuses.
    EXPECT_EQ(events, (std::vector<std::string>{"w:14:97", "w:14:97", "w:12:97", "w:12:97",
                                                "w:13:97", "w:13:97", "w:12:282", "w:12:282"}));
}

TEST_F(UITest, MousePositionsConvertToTheUISpace)
{
    ui.SetResolution(1280, 960);
    EXPECT_FLOAT_EQ(ui.GetScaleX(), 2.0f);
    ui.OnMouseMotion(Motion(640, 480));
    EXPECT_EQ(ui.GetMouseX(), 320);
    EXPECT_EQ(ui.GetMouseY(), 240);
    ui.SetResolution(800, 600);
    // The scale is 800 / 640 = 1.25, so 799 / 1.25 = 639.2 becomes 639 and 599 / 1.25 = 479.2
    // becomes 479. The last screen pixel thus stays inside the 640 x 480 UI space.
    ui.OnMouseMotion(Motion(799, 599));
    EXPECT_EQ(ui.GetMouseX(), 639);
    EXPECT_EQ(ui.GetMouseY(), 479);
    ui.SetResolution(0, 600);
    EXPECT_EQ(ui.GetScreenWidth(), 800) << "a size without area is ignored";
}

TEST_F(UITest, HidingTheFocusedWindowDropsTheFocus)
{
    RecordingWindow* w = Add("w", 0, 0, 100, 100);
    ui.SetFocusedWindow(w);
    w->Show(false);
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    EXPECT_FALSE(w->IsFocused());
    w->Show(true);
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr) << "a plain window takes no focus when shown";

    // A frame window takes it when shown; the one before keeps its flag.
    RecordingWindow* frame = Add("frame", 0, 0, 50, 50);
    frame->isFrameWnd = 1;
    ui.SetFocusedWindow(w);
    // The manager's focus pointer and each window's own flag are separate. Showing a frame window
    // moves the pointer without unfocusing w, so for a while two windows can report focus.
    frame->Show(true);
    EXPECT_EQ(ui.GetFocusedWindow(), frame);
    EXPECT_TRUE(w->IsFocused());
    // Hiding the frame window does not hand the focus back to w, although w's flag is still set.
    frame->Show(false);
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    EXPECT_FALSE(frame->IsFocused());

    // A focused window that became hidden otherwise is dropped at the next tick.
    ui.SetFocusedWindow(w);
    // Writing the field directly skips the focus handling in Show(false), which leaves it to the
    // tick to notice the hidden window.
    w->visible = 0;
    ui.Tick(0.01f);
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    EXPECT_FALSE(w->IsFocused());
}

TEST_F(UITest, TheWindowListKeepsDrawingOrder)
{
    RecordingWindow* a = Add("a", 0, 0, 10, 10);
    RecordingWindow* b = Add("b", 0, 0, 10, 10);
    EXPECT_FALSE(ui.AddWindow(a)) << "a window already in a list is refused";
    EXPECT_FALSE(ui.AddWindow(nullptr));
    EXPECT_EQ(ui.GetWindowCount(), 2);
    // Index 0 is the back of the list and the last index the front, so moving a turns a, b into b,
    // a.
    ui.SetWindowInFront(a);
    EXPECT_EQ(ui.GetWindowAt(0), b);
    EXPECT_EQ(ui.GetWindowAt(1), a);
    ui.SetWindowInFront(nullptr);

    CWindow loose;
    // The return value tells whether the window was in the list: null for one never added, the
    // window itself once it has been unlinked.
    EXPECT_EQ(ui.RemoveWindow(&loose), nullptr);
    ui.SetFocusedWindow(a);
    EXPECT_EQ(ui.RemoveWindow(a), a);
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    EXPECT_FALSE(ui.ContainsWindow(a));
    EXPECT_EQ(ui.FindWindow("B"), b);
    // Removal only unlinks the window and does not delete it, so the same object can be added
    // again, which was refused while it was still listed.
    EXPECT_TRUE(ui.AddWindow(a));
    ui.RemoveAllWindows();
    EXPECT_EQ(ui.GetWindowCount(), 0);
}

TEST_F(UITest, VisibilityQueriesLookAtTopLevelWindows)
{
    EXPECT_FALSE(ui.IsAnyWindowVisible());
    RecordingWindow* modal = Add("modal", 0, 0, 100, 100);
    modal->SetModal(true);
    EXPECT_TRUE(ui.IsAnyWindowVisible());
    EXPECT_FALSE(ui.IsNonModalWindowVisible());
    EXPECT_FALSE(ui.IsFrameWindowVisible());
    modal->isFrameWnd = 1;
    EXPECT_TRUE(ui.IsFrameWindowVisible());
    // A frame window that is also a dialog does not count as a visible frame window, though it is
    // still shown.
    modal->isDialogWnd = 1;
    EXPECT_FALSE(ui.IsFrameWindowVisible());
    // The right and bottom edges belong to the window: 100 is inside, 101 is not.
    EXPECT_TRUE(ui.IsPointOverWindow(100, 100));
    EXPECT_FALSE(ui.IsPointOverWindow(101, 100));
    modal->visible = 0;
    EXPECT_FALSE(ui.IsPointOverWindow(50, 50));
    EXPECT_FALSE(ui.IsAnyWindowVisible());
}

TEST_F(UITest, ConsoleCommandsNeedTheirWordCounts)
{
    RecordingWindow* a = Add("Menu", 0, 0, 10, 10);
    RecordingWindow* b = Add("Other", 0, 0, 10, 10);
    Command("hidewnd menu");
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(ui.GetWindowAt(1), a) << "also brought to the front";
    Command("showwnd MENU");
    EXPECT_TRUE(a->IsVisible());
    Command("hidewnd");
    // A wrong word count makes the command do nothing; it does not fall back to the first name.
    // Had it done so, Menu would now be hidden.
    Command("hidewnd menu other");
    EXPECT_TRUE(a->IsVisible());
    Command("hidewnd nosuch");

    Command("setwndtext other Hello");
    EXPECT_STREQ(b->GetWndText(), "Hello");
    Command("setwndtext other");
    EXPECT_STREQ(b->GetWndText(), "");
    // Two words clear the text, but four are refused. If the extra word were merely dropped, the
    // text would now be "a".
    Command("setwndtext other a b");
    EXPECT_STREQ(b->GetWndText(), "");

    Command("focuswnd other");
    EXPECT_TRUE(b->IsFocused());
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr) << "the manager's focus is not changed";
    Command("focuswnd");
}

TEST_F(UITest, UnmappedOrUnhandledCommandsReachNoScript)
{
    RecordingWindow* w = Add("w", 0, 0, 100, 100);
    Run("calls = 0 function Handler() calls = calls + 1 end");
    w->RegisterUICmd(WCMD_CLICKED, 5);
    Press(10, 10);
    EXPECT_EQ(Global("calls"), "0") << "no handler yet";
    script.RegisterUICmdHandler("Handler");
    Press(10, 10);
    EXPECT_EQ(Global("calls"), "1");
    w->UnRegisterUICmd(WCMD_CLICKED);
    Press(10, 10);
    EXPECT_EQ(Global("calls"), "1");
    // The mapping is restored first, so that the last press can fail to reach the script only
    // because the handler is gone.
    w->RegisterUICmd(WCMD_CLICKED, 5);
    script.UnRegisterUICmdHandler();
    Press(10, 10);
    EXPECT_EQ(Global("calls"), "1");
}

TEST_F(UITest, ARaisingHandlerIsReportedOnceAndTheUIGoesOn)
{
    RecordingWindow* w = Add("w", 0, 0, 100, 100);
    w->RegisterUICmd(WCMD_CLICKED, 5);
    Run("function BadHandler() error('broken') end");
    script.RegisterUICmdHandler("BadHandler");
    console.text.clear();
    ui.OnMouseButton(Button(1, true, 10, 10));
    const std::string line = "Error calling function 'BadHandler'. Err code: LUA_ERRRUN\n";
    size_t at = console.text.find(line);
    ASSERT_NE(at, std::string::npos) << console.text;
    // Searching again from just past the first match proves that the error is reported once for
    // the press.
    EXPECT_EQ(console.text.find(line, at + 1), std::string::npos);
    // The script error does not cut the press short: the window still gets the focus.
    EXPECT_EQ(ui.GetFocusedWindow(), w);
}

// Handlers that change the window list under the dispatch: the walk never follows a
// link of a window the script touched, and deleted windows are never read (ASan).
TEST_F(UITest, HandlersMayRemoveHideOrDeleteWindowsWhileTheyAreDispatched)
{
    const struct
    {
        // Lua source placed at the end of Handler, where name is the window whose command is being
        // dispatched.
        const char* body;
        bool passThrough;
        bool frontRemains;
        bool backRemains;
    } cases[] = {
        {"DeleteWindow(name)", false, false, true},
        {"RemoveWindow(name)", false, false, true},
        {"HideWindow(name)", false, true, true},
        {"DeleteWindow(name) DeleteWindow('back')", false, false, false},
        {"RemoveWindow('back') DeleteWindow(name)", false, false, false},
        // The front window lets the event through after its handler: the walk must not
        // offer it to a back window the handler deleted or removed.
        {"if name == 'front' then DeleteWindow('back') end", true, true, false},
        {"if name == 'front' then RemoveWindow('back') DeleteWindow('front') end", true, false,
         false},
        {"if name == 'front' then HideWindow('back') end", true, true, true},
    };
    for (const auto& c : cases)
    {
        // Added first, so it lies beneath front. Both windows cover the pressed point.
        RecordingWindow* back = Add("back", 0, 0, 200, 200);
        RecordingWindow* front = Add("front", 0, 0, 200, 200);
        back->RegisterUICmd(WCMD_CLICKED, 1);
        front->RegisterUICmd(WCMD_CLICKED, 2);
        front->passThrough = c.passThrough;
        // The name is recorded before the body runs, so the record survives a body that deletes
        // its own window. Running the chunk again also resets seen for each case.
        Run(std::string("seen = '' function Handler(id, name) seen = seen .. name .. ';' ") +
            c.body + " end");
        script.RegisterUICmdHandler("Handler");
        ui.OnMouseButton(Button(1, true, 50, 50));
        EXPECT_EQ(ui.FindWindow("front") != nullptr, c.frontRemains) << c.body;
        // back may point to a deleted window by now. The condition below therefore tests
        // backRemains before it calls back->IsVisible(). In the HideWindow('back') case back is
        // still listed but hidden, so seen stays "front;".
        EXPECT_EQ(ui.FindWindow("back") != nullptr, c.backRemains) << c.body;
        // A back window still listed and shown gets the press the front one let through.
        const bool backOffered = c.passThrough && c.backRemains && back->IsVisible();
        EXPECT_EQ(Global("seen"), backOffered ? "front;back;" : "front;") << c.body;
        if (!c.passThrough)
        {
            // In these cases the handler always removes, hides or deletes front, and the focus
            // must not pass to back instead.
            EXPECT_EQ(ui.GetFocusedWindow(), nullptr) << "no shown window keeps the focus";
        }
        // Every later use of the manager is sound.
        ui.OnMouseMotion(Motion(60, 60));
        ui.OnKey(Key('x', true));
        ui.Tick(0.01f);
        Command("showwnd front");
        // The list is emptied before the windows are deleted. Clearing owned afterwards keeps the
        // next case from deleting them twice.
        ui.RemoveAllWindows();
        for (CWindow* w : owned)
            delete w;
        owned.clear();
    }
}

TEST_F(UITest, DeletingAFocusedWindowClearsTheManagersPointers)
{
    RecordingWindow* w = Add("w", 0, 0, 100, 100);
    ui.OnMouseButton(Button(1, true, 10, 10));
    ASSERT_EQ(ui.GetFocusedWindow(), w);
    ASSERT_EQ(ui.GetHoverWindow(), w);
    // The test deletes the window itself, so owned must give up its pointer first or the window
    // could be deleted a second time.
    owned.clear();
    delete w;
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    EXPECT_EQ(ui.GetHoverWindow(), nullptr);
    EXPECT_EQ(ui.GetWindowCount(), 0);
    // Keys go to the focused window first and the tick checks its visibility, so both would read a
    // stale pointer if the destructor had left one behind.
    ui.OnKey(Key('q', true));
    ui.Tick(0.0f);
}

TEST_F(UITest, TheManagerServesTheClientThroughItsInterface)
{
    ui.SetResolution(1280, 960);
    CUIServices* services = &ui;
    RecordingWindow* w = Add("w", 0, 0, 100, 100);
    services->OnMouseButton(Button(1, true, 20, 20));
    // The captured control is the window that took the press.
    EXPECT_EQ(services->GetCapturedControl(), w);
    EXPECT_FLOAT_EQ(services->GetScaleY(), 2.0f);
    EXPECT_TRUE(services->IsPointOverWindow(100, 100));
}

TEST_F(UITest, SoundSlotsNeverSetPlayNothing)
{
    for (int slot = 0; slot < UISND_COUNT; ++slot)
    {
        EXPECT_FALSE(ui.PlaySound(slot));
        // Clearing a valid slot succeeds even when it was already empty, whereas UISND_COUNT, one
        // past the last slot, is refused.
        EXPECT_TRUE(ui.SetSound(slot, nullptr));
    }
    EXPECT_FALSE(ui.PlayButtonClickSound());
    EXPECT_FALSE(ui.SetSound(UISND_COUNT, nullptr));
}

// A container's children are found through their container link: hiding, removing or
// deleting the container leaves no focus or hover on a window inside it.
TEST_F(UITest, TheFocusLeavesAWindowInsideOneThatIsHiddenOrDeleted)
{
    RecordingWindow* panel = Add("panel", 0, 0, 100, 100);
    // The child lives on the stack and is not in the manager's list; only its container link ties
    // it to panel.
    RecordingWindow child(&events);
    child.Create(panel, rect(point(10, 10), point(20, 20)), "child", 0);
    child.SetContainer(panel);
    EXPECT_TRUE(child.IsInside(panel));
    EXPECT_FALSE(panel->IsInside(&child));

    ui.SetFocusedWindow(&child);
    panel->Show(false);
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    EXPECT_FALSE(child.IsFocused());

    // The panel is shown again so that its deletion, not its hidden state, is what drops the focus
    // this time.
    panel->Show(true);
    ui.SetFocusedWindow(&child);
    owned.clear();
    delete panel;
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    // The child outlives its panel, so the link is cleared before the child's destructor runs at
    // the end of the test.
    child.SetContainer(nullptr);
}
