// The client's input routing between the key-binding mode, the user interface, the key
// bindings and the scripts, and its mouse look.
#include "ClientScriptHost.h"

#include "client/ClientInput.h"
#include "client/ClientPresentation.h"
#include "common/UIServices.h"

#include <string>

namespace
{
// The numbers are SDL key symbols, for which letters and Escape use their ASCII codes. They come
// back unchanged in the logs, so "key 97 0" below is the release of KEY_A.
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_A = 97;
constexpr int KEY_B = 98;
constexpr int BUTTON_LEFT = 1;

// The user interface as the client sees it: what is shown, and what reached it.
class FakeUI : public CUIServices
{
public:
    void OnKey(const SDL_KeyboardEvent& e) override
    {
        // Only the symbol is noted, not press or release, so a full key press that reaches the
        // interface reads as the same entry twice.
        seen += "ui key " + std::to_string(e.keysym.sym) + ";";
    }
    void OnMouseButton(const SDL_MouseButtonEvent& e) override
    {
        seen += "ui button " + std::to_string(e.button) + ";";
    }
    void OnMouseMotion(const SDL_MouseMotionEvent&) override { seen += "ui motion;"; }
    void Tick(float) override {}
    // The fake's own address serves as a non-null pointer and is not a control, so nothing may be
    // called through it.
    void* GetCapturedControl() const override { return focused ? (void*)this : nullptr; }
    // Window pixels are twice the interface's units, so a test that clicks at pixel 150 asks about
    // interface position 75.
    float GetScaleX() const override { return 2.0f; }
    float GetScaleY() const override { return 2.0f; }
    // A modal window counts here but not in IsNonModalWindowVisible, which lets the tests tell
    // "some window" from "a plain window".
    bool IsAnyWindowVisible() const override { return modal || plain; }
    bool IsNonModalWindowVisible() const override { return plain; }
    bool IsFrameWindowVisible() const override { return false; }
    // One window over UI (0, 0)-(100, 100).
    bool IsPointOverWindow(int x, int y) const override
    {
        // The far edges are outside: 99 is over the window and 100 is not. With no window shown,
        // no point is over one.
        return IsAnyWindowVisible() && x >= 0 && y >= 0 && x < 100 && y < 100;
    }
    std::string Take()
    {
        // Reading empties the log, so each check sees only what arrived since the one before.
        std::string s = seen;
        seen.clear();
        return s;
    }

    bool modal = false, plain = false, focused = false;
    std::string seen;
};

class ClientInputTest : public ClientScriptHost
{
protected:
    void SetUp() override
    {
        ClientScriptHost::SetUp();
        // The service pointer is global and refers to a member of this fixture, so TearDown has to
        // clear it before the member is destroyed.
        SetUIServices(&ui);
        // One command on all three inputs: "fire" in a log means a binding ran, whichever input it
        // was. KEY_B stays unbound, so that the script's share can be seen as well.
        input.SetBinding(KEY_A, "fire");
        input.SetBinding(KEY_ESCAPE, "fire");
        input.SetBinding(BUTTON_LEFT, "fire");
    }
    void TearDown() override
    {
        SetUIServices(nullptr);
        ClientScriptHost::TearDown();
    }
    static SDL_KeyboardEvent Key(int code, bool down)
    {
        // Zeroing first gives the fields not set below, such as the modifiers, a known value.
        SDL_KeyboardEvent e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.keysym.sym = SDLKey(code);
        return e;
    }
    static SDL_MouseButtonEvent Button(int button, bool down, int x, int y)
    {
        SDL_MouseButtonEvent e = {};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button = uint8_t(button);
        // The event holds unsigned 16-bit coordinates, so a negative x or y would wrap to a large
        // one. The tests pass only positive positions.
        e.x = uint16_t(x);
        e.y = uint16_t(y);
        return e;
    }
    void KeyPress(int code)
    {
        client.OnKeyEvent(Key(code, true));
        client.OnKeyEvent(Key(code, false));
    }
    void Click(int x, int y)
    {
        client.OnMouseButtonEvent(Button(BUTTON_LEFT, true, x, y));
        client.OnMouseButtonEvent(Button(BUTTON_LEFT, false, x, y));
    }
    // The interface's entries come first whatever the real order was. A combined string therefore
    // shows who received what, and the order within each log, but not the order between the two.
    std::string Take() { return ui.Take() + TakeLog(); }

    FakeUI ui;
    CClientInput client;
};

// A focused control or a modal window on its own claims the keyboard. A plain window does not, and
// beside a modal one it even gives the keys back to the bindings.
TEST_F(ClientInputTest, KeysGoToTheUIWhenItClaimsThemElseToTheBindingsThenTheScript)
{
    struct Case
    {
        const char* what;
        bool modal, plain, focused;
        // A bound key (a), then an unbound one (b), each pressed and released.
        const char* routed;
    };
    // In "fire;key 97 0;" the press of the bound key runs its command and only its release reaches
    // the script. The unbound key hands both to the script: "key 98 1;key 98 0;".
    const Case cases[] = {
        {"no window", false, false, false, "fire;key 97 0;key 98 1;key 98 0;"},
        {"only a modal window", true, false, false, "ui key 97;ui key 97;ui key 98;ui key 98;"},
        {"a modal and a plain window", true, true, false, "fire;key 97 0;key 98 1;key 98 0;"},
        {"a plain window", false, true, false, "fire;key 97 0;key 98 1;key 98 0;"},
        {"a focused control", false, true, true, "ui key 97;ui key 97;ui key 98;ui key 98;"},
    };
    // All cases share one client and one interface, so the three flags are set anew each time and
    // Take leaves both logs empty for the next case.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ui.modal = c.modal;
        ui.plain = c.plain;
        ui.focused = c.focused;
        KeyPress(KEY_A);
        KeyPress(KEY_B);
        EXPECT_EQ(Take(), c.routed);
    }
}

TEST_F(ClientInputTest, EscapeAlwaysGoesToTheKeyInputFunctionAlone)
{
    // Bound, with a control holding the keyboard, and in the binding mode alike.
    ui.plain = ui.focused = true;
    KeyPress(KEY_ESCAPE);
    EXPECT_EQ(Take(), "key 27 1;key 27 0;");
    // The binding mode would report another key as "bind 97"; Escape must still arrive as an
    // ordinary key, with no "bind 27".
    client.keyBinding = true;
    KeyPress(KEY_ESCAPE);
    EXPECT_EQ(Take(), "key 27 1;key 27 0;");
}

TEST_F(ClientInputTest, TheBindingModeTakesPressesOnlyAndPassesNothingOn)
{
    client.keyBinding = true;
    // A lone modal window would claim the keys, so this also shows that the binding mode is asked
    // before the interface.
    ui.modal = true;
    KeyPress(KEY_A);
    // Pixel (500, 500) is (250, 250) in interface units, clear of the window, yet neither the
    // interface nor the binding gets the click.
    Click(500, 500);
    EXPECT_EQ(Take(), "bind 97;bind 1;");
    client.keyBinding = false;
    // With the mode off, the modal window that was there all along takes the keys again.
    KeyPress(KEY_B);
    EXPECT_EQ(Take(), "ui key 98;ui key 98;");
}

// Unlike a key, a click beside a window is delivered twice: to the interface, and then to the
// binding or the script. Only a click over a window stops at the interface.
TEST_F(ClientInputTest, ButtonsReachTheUIAndOutsideItsWindowsTheBindingsToo)
{
    struct Case
    {
        const char* what;
        bool shown;
        int x, y;
        const char* routed;
    };
    // The pointer is in window pixels, twice the UI's units: (150, 150) is over the
    // window at UI (75, 75), (250, 250) is not.
    const Case cases[] = {
        {"no window", false, 150, 150, "fire;mouse 1 0;"},
        {"over a window", true, 150, 150, "ui button 1;ui button 1;"},
        {"beside a window", true, 250, 250, "ui button 1;ui button 1;fire;mouse 1 0;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ui.plain = c.shown;
        Click(c.x, c.y);
        EXPECT_EQ(Take(), c.routed);
    }
    // Unbound buttons reach the mouse-button function.
    input.SetBinding(BUTTON_LEFT, nullptr);
    ui.plain = false;
    // With its binding removed, the button's press goes to the script too, where before only the
    // release did.
    Click(10, 10);
    EXPECT_EQ(Take(), "mouse 1 1;mouse 1 0;");
}

TEST_F(ClientInputTest, TheEnginesInputReachesTheClientThroughItsSlot)
{
    input.SetTarget(INPUT_TARGET_CLIENT, &client);
    // SDL_Event is a union: filling in the button or the motion overwrites the key, so each event
    // has to be sent before the next is written.
    SDL_Event event = {};
    event.key = Key(KEY_B, true);
    input.OnKeyEvent(event);
    event.button = Button(BUTTON_LEFT, true, 10, 10);
    input.OnMouseButtonEvent(event);
    // The window is shown only now. Motion needs one to reach the interface, but the click at
    // pixel (10, 10) would have been over it and never have fired.
    ui.plain = true;
    event.motion = SDL_MouseMotionEvent{};
    event.motion.type = SDL_MOUSEMOTION;
    input.OnMouseMotionEvent(event);
    // The motion was sent last but stands first, because Take puts the interface's log in front.
    EXPECT_EQ(Take(), "ui motion;key 98 1;fire;");
    // The slot must not keep a pointer to the fixture's client after the test.
    input.SetTarget(INPUT_TARGET_CLIENT, nullptr);
}

TEST_F(ClientInputTest, TheSlotIsEmptiedWhenThePresentationGoes)
{
    {
        CClientPresentation presentation;
        input.SetTarget(INPUT_TARGET_CLIENT, &presentation.input);
    }
    // The presentation's end has to clear the slot itself, or the engine would go on sending input
    // to a destroyed object.
    EXPECT_EQ(input.GetTarget(INPUT_TARGET_CLIENT), nullptr);
    // Another receiver in the slot stays.
    {
        CClientPresentation presentation;
        input.SetTarget(INPUT_TARGET_CLIENT, &client);
    }
    // The slot may be cleared only if it still holds the presentation's own input; emptying it
    // regardless would cut off whoever took it over.
    EXPECT_EQ(input.GetTarget(INPUT_TARGET_CLIENT), &client);
    input.SetTarget(INPUT_TARGET_CLIENT, nullptr);
}

TEST_F(ClientInputTest, MotionReachesTheUIOnlyWhileAWindowIsShown)
{
    SDL_MouseMotionEvent motion = {};
    motion.type = SDL_MOUSEMOTION;
    client.OnMouseMotionEvent(motion);
    EXPECT_EQ(Take(), "");
    ui.modal = true;
    client.OnMouseMotionEvent(motion);
    EXPECT_EQ(Take(), "ui motion;");
}

// Yaw grows to the left and pitch upwards. Ten pixels left at sensitivity 5 give (320 - 310) * 5 *
// 0.022 = 1.1, and 20 down at sensitivity 2 give (240 - 260) * 2 * 0.022 = -0.88. Inverting flips
// the pitch alone.
TEST(ClientMouseLook, DeltasFromThePointersOffsetOfTheCentre)
{
    struct Case
    {
        const char* what;
        int x, y;
        float sensitivityX, sensitivityY;
        bool invert;
        float yaw, pitch;
        bool moved;
    };
    // A 640 x 480 window: the centre is (320, 240); 0.022 degrees per pixel and unit.
    const Case cases[] = {
        {"centre", 320, 240, 5, 5, false, 0.0f, 0.0f, false},
        {"10 px left", 310, 240, 5, 5, false, 1.1f, 0.0f, true},
        {"10 px right", 330, 240, 5, 5, false, -1.1f, 0.0f, true},
        {"20 px down", 320, 260, 5, 2, false, 0.0f, -0.88f, true},
        {"20 px down, inverted", 320, 260, 5, 2, true, 0.0f, 0.88f, true},
        {"up and left, inverted", 300, 230, 1, 3, true, 0.44f, -0.66f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The start value of 99 shows that both results are written even when nothing moved: the
        // centre case expects 0, not 99.
        float yaw = 99.0f, pitch = 99.0f;
        EXPECT_EQ(CClientInput::MouseDelta(c.x, c.y, 640, 480, c.sensitivityX, c.sensitivityY,
                                           c.invert, yaw, pitch),
                  c.moved);
        EXPECT_NEAR(yaw, c.yaw, 1e-5f);
        EXPECT_NEAR(pitch, c.pitch, 1e-5f);
    }
    // An odd size rounds the centre down.
    float yaw = 0.0f, pitch = 0.0f;
    // 641 / 2 and 481 / 2 are 320 and 240 in whole numbers, so a pointer resting there must not
    // count as moved and cause a steady drift.
    EXPECT_FALSE(CClientInput::MouseDelta(320, 240, 641, 481, 5, 5, false, yaw, pitch));
}

// The client takes plain functions for reading and moving the pointer, so the state they share has
// to be static. It outlives a test and is reset before use.
struct Pointer
{
    static inline int x = 0, y = 0, warps = 0;
    static void Get(int& px, int& py)
    {
        px = x;
        py = y;
    }
    static void Warp(int px, int py)
    {
        x = px;
        y = py;
        ++warps;
    }
};

TEST(ClientMouseLook, CaptureReadsTheVariablesAndWarpsBackOnlyAfterAMove)
{
    CoreSystems core;
    for (const char* line :
         {"set mouse_sensitivity_x 5\n", "set mouse_sensitivity_y 5\n", "set mouse_invert 1\n"})
        core.Run(line);
    CClientInput::SetPointerFunctions(Pointer::Get, Pointer::Warp);
    CClientInput input;
    Pointer::x = Pointer::y = 0;
    Pointer::warps = 0;
    // Switching the capture on warps to the centre at once, so that the first delta is not
    // measured from wherever the pointer happened to be.
    input.CaptureMouseDeltaMove(true, 800, 600);
    EXPECT_TRUE(input.captureMouseDeltaMove);
    EXPECT_EQ(Pointer::warps, 1);
    EXPECT_EQ(Pointer::x, 400);
    EXPECT_EQ(Pointer::y, 300);

    // The pointer is still at the centre: no delta, and no second warp.
    input.CaptureMouseDelta(800, 600, false);
    EXPECT_EQ(input.mouseMoveX, 0.0f);
    EXPECT_EQ(Pointer::warps, 1);
    // Ten pixels left and ten down of (400, 300). The yaw is 10 * 5 * 0.022 = 1.1, and the pitch
    // of -1.1 turns to 1.1 because mouse_invert is 1.
    Pointer::x = 390;
    Pointer::y = 310;
    input.CaptureMouseDelta(800, 600, false);
    EXPECT_NEAR(input.mouseMoveX, 1.1f, 1e-5f);
    EXPECT_NEAR(input.mouseMoveY, 1.1f, 1e-5f);
    EXPECT_EQ(Pointer::warps, 2);
    EXPECT_EQ(Pointer::x, 400);
    // While the console is open the pointer is left alone.
    Pointer::x = 0;
    // The pointer is 400 pixels off centre, yet it is not warped and the last deltas of 1.1 stay
    // as they were.
    input.CaptureMouseDelta(800, 600, true);
    EXPECT_EQ(Pointer::warps, 2);
    EXPECT_NEAR(input.mouseMoveX, 1.1f, 1e-5f);
    // The functions are set for the whole class, so they are taken back here and do not reach
    // later tests.
    CClientInput::SetPointerFunctions(nullptr, nullptr);
}
} // namespace
