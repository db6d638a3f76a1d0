// Key bindings: key names, the binding commands, running bindings from key and mouse
// events, the routing order of events, and bindings saved and read back through exec.
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/Archive.h"
#include "common/Input.h"

#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Records every command line it is given under the names it registers.
struct Recorder : CCmdHandler
{
    std::vector<std::string> lines;
    void ExecCommand(int id, Params* params) override { lines.emplace_back(params->GetLine()); }
};

SDL_Event KeyEvent(int code, bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = SDLKey(code);
    return event;
}

SDL_Event ButtonEvent(int button, bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.type = event.type;
    event.button.button = Uint8(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

SDL_Event MotionEvent()
{
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.type = SDL_MOUSEMOTION;
    return event;
}

class InputTest : public ::testing::Test
{
protected:
    InputTest()
    {
        g_Input = &input;
        input.Init();
        for (const char* name : {"jump", "+forward", "-forward", "+attack", "-attack", "say"})
            core.cmdSystem.AddCommand(name, 0, &recorder);
        console.text.clear();
    }
    ~InputTest() override
    {
        input.Shutdown();
        g_Input = nullptr;
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    Recorder recorder;
    CInput input;
};

// A receiver that writes its name into a shared trace and, like the client and the
// editor, hands keys it does not take to the bindings.
struct TraceTarget : CInputTarget
{
    TraceTarget(const char* name, std::string* trace) : name(name), trace(trace) {}
    void OnKeyEvent(const SDL_Event& event) override
    {
        *trace += std::string(name) + ".key ";
        if (runBindings && g_Input)
            g_Input->HandleKeyEvent(event.key);
    }
    void OnMouseButtonEvent(const SDL_Event& event) override
    {
        *trace += std::string(name) + ".button ";
    }
    void OnMouseMotionEvent(const SDL_Event& event) override
    {
        *trace += std::string(name) + ".motion ";
    }
    const char* name;
    std::string* trace;
    bool runBindings = false;
};

bool s_consoleOpen = false;
int s_toggles = 0;
bool ConsoleOpen()
{
    return s_consoleOpen;
}
bool ToggleConsole()
{
    ++s_toggles;
    s_consoleOpen = !s_consoleOpen;
    return s_consoleOpen;
}
} // namespace

TEST(KeyNamesTest, NamesAndCodesBothWays)
{
    const struct
    {
        const char* name;
        int code;
    } codes[] = {
        {"a", 97},         {"A", 97},
        {"`", 96},         {"!", 33},
        {"~", 126},        {"space", 32},
        {"SPACE", 32},     {"Escape", 27},
        {"kp_enter", 271}, {"KP_MULTIPLY", 268},
        {"F12", 293},      {"DELETE", 127},
        {"MOUSE_LEFT", 1}, {"mouse_wheeldown", 5},
        {"nosuch", -1},    {"", -1},
    };
    for (const auto& c : codes)
        EXPECT_EQ(CInput::GetKeyCode(c.name), c.code) << c.name;
    EXPECT_EQ(CInput::GetKeyCode(nullptr), -1);

    const struct
    {
        int code;
        const char* name;
    } names[] = {
        {97, "a"},         {33, "!"},         {126, "~"},
        {32, "SPACE"},     {13, "ENTER"},     {127, "DELETE"},
        {271, "KP_ENTER"}, {1, "MOUSE_LEFT"}, {5, "MOUSE_WHEELDOWN"},
        {308, "LEFTALT"},  {-1, ""},          {0, ""},
        {200, ""},         {309, ""},         {100000, ""},
    };
    for (const auto& n : names)
        EXPECT_STREQ(CInput::GetKeyName(n.code).Get(), n.name) << n.code;
}

TEST(KeyNamesTest, EveryNamedCodeReadsBackToItsName)
{
    for (int code = -1; code <= CInput::KEY_SLOTS; ++code)
    {
        String name = CInput::GetKeyName(code);
        if (name.IsEmpty())
            continue;
        // Single characters come back in lower case, so upper-case letters have no name.
        EXPECT_EQ(CInput::GetKeyCode(name.Get()), code >= 'A' && code <= 'Z' ? code + 32 : code)
            << name.Get();
    }
}

TEST_F(InputTest, BindShowUnbindAndRebind)
{
    core.Run("bindkey A jump");
    EXPECT_STREQ(input.GetBinding('a'), "jump");
    core.Run("bindkey space   say  hello   world");
    EXPECT_STREQ(input.GetBinding(32), "say hello world");
    core.Run("bindkey MOUSE_LEFT +attack");
    EXPECT_STREQ(input.GetBinding(1), "+attack");

    console.text.clear();
    core.Run("keybindlist");
    EXPECT_EQ(console.text, "MOUSE_LEFT \"+attack\"\nSPACE \"say hello world\"\na \"jump\"\n");

    console.text.clear();
    core.Run("bindkey Space");
    core.Run("bindkey x");
    core.Run("bindkey nosuch jump");
    core.Run("bindkey");
    core.Run("unbindkey");
    core.Run("unbindkey a b");
    core.Run("unbindkey nosuch");
    EXPECT_EQ(console.text, "\"Space\" = \"say hello world\"\n"
                            "\"x\" is not set\n"
                            "\"nosuch\" isn't a valid key\n"
                            "usage: bindkey <key> [command]\n"
                            "usage: unbindkey <key>\n"
                            "usage: unbindkey <key>\n"
                            "\"nosuch\" not found\n");

    core.Run("bindkey a +forward");
    EXPECT_STREQ(input.GetBinding('a'), "+forward");
    EXPECT_EQ(input.FindKeyByCommand("+forward"), 'a');
    EXPECT_FALSE(input.IsCommandBound("jump"));
    char name[CInput::KEY_NAME_SIZE];
    ASSERT_TRUE(input.GetKeyNameForCommand("+attack", name));
    EXPECT_STREQ(name, "MOUSE_LEFT");
    EXPECT_FALSE(input.GetKeyNameForCommand("jump", name));

    core.Run("unbindkey a");
    EXPECT_EQ(input.GetBinding('a'), nullptr);
    core.Run("unbindallkeys");
    for (int code = 0; code < CInput::KEY_SLOTS; ++code)
        EXPECT_EQ(input.GetBinding(code), nullptr) << code;
}

TEST_F(InputTest, LookupsOutsideTheTableFindNothing)
{
    for (int code : {-5, -1, CInput::KEY_SLOTS, 323, 100000})
    {
        input.SetBinding(code, "jump");
        EXPECT_EQ(input.GetBinding(code), nullptr) << code;
    }
    // Key symbols SDL has beyond the table, and mouse buttons beyond the named five.
    for (int code : {CInput::KEY_SLOTS, 322, 511})
        EXPECT_FALSE(input.HandleKeyEvent(KeyEvent(code, true).key)) << code;
    EXPECT_FALSE(input.HandleMouseButtonEvent(ButtonEvent(255, true).button));
    EXPECT_EQ(input.FindKeyByCommand("jump"), -1);
    EXPECT_EQ(input.FindKeyByCommand(nullptr), -1);
    EXPECT_TRUE(recorder.lines.empty());
}

TEST_F(InputTest, KeysAndButtonsRunTheirBindings)
{
    core.Run("bindkey w +forward");
    core.Run("bindkey space jump");
    core.Run("bindkey MOUSE_LEFT +attack");

    EXPECT_TRUE(input.HandleKeyEvent(KeyEvent('w', true).key));
    EXPECT_TRUE(input.HandleKeyEvent(KeyEvent('w', false).key));
    EXPECT_TRUE(input.HandleKeyEvent(KeyEvent(32, true).key));
    // A binding without '+' runs on press only.
    EXPECT_FALSE(input.HandleKeyEvent(KeyEvent(32, false).key));
    EXPECT_FALSE(input.HandleKeyEvent(KeyEvent('q', true).key));
    EXPECT_TRUE(input.HandleMouseButtonEvent(ButtonEvent(1, true).button));
    EXPECT_TRUE(input.HandleMouseButtonEvent(ButtonEvent(1, false).button));
    EXPECT_FALSE(input.HandleMouseButtonEvent(ButtonEvent(3, true).button));

    EXPECT_EQ(recorder.lines,
              (std::vector<std::string>{"+forward", "-forward", "jump", "+attack", "-attack"}));
}

TEST_F(InputTest, EventsAreRoutedToConsoleOrClientThenEditor)
{
    std::string trace;
    TraceTarget console("console", &trace), client("client", &trace), editor("editor", &trace);
    s_consoleOpen = false;
    s_toggles = 0;
    input.SetConsoleHooks(ConsoleOpen, ToggleConsole);

    // Nobody installed: events go nowhere.
    input.OnKeyEvent(KeyEvent('a', true));
    input.OnMouseButtonEvent(ButtonEvent(1, true));
    EXPECT_EQ(trace, "");

    input.SetTarget(INPUT_TARGET_CONSOLE, &console);
    input.SetTarget(INPUT_TARGET_CLIENT, &client);
    input.SetTarget(INPUT_TARGET_EDITOR, &editor);
    input.OnKeyEvent(KeyEvent('a', true));
    input.OnMouseButtonEvent(ButtonEvent(1, true));
    input.OnMouseMotionEvent(MotionEvent());
    EXPECT_EQ(trace, "client.key editor.key client.button editor.button client.motion "
                     "editor.motion ");

    // The backquote toggles the console on key down only, and reaches nobody.
    trace.clear();
    core.Run("bindkey ` jump");
    input.OnKeyEvent(KeyEvent(CInput::KEY_BACKQUOTE, true));
    input.OnKeyEvent(KeyEvent(CInput::KEY_BACKQUOTE, false));
    EXPECT_EQ(s_toggles, 1);
    EXPECT_TRUE(s_consoleOpen);
    EXPECT_EQ(trace, "");

    // An open console takes every key and no mouse event.
    input.OnKeyEvent(KeyEvent('a', true));
    input.OnMouseButtonEvent(ButtonEvent(1, true));
    input.OnMouseMotionEvent(MotionEvent());
    EXPECT_EQ(trace, "console.key ");
    EXPECT_TRUE(recorder.lines.empty());

    // Closed again, a key the client does not take runs its binding.
    input.OnKeyEvent(KeyEvent(CInput::KEY_BACKQUOTE, true));
    EXPECT_FALSE(s_consoleOpen);
    trace.clear();
    core.Run("bindkey a jump");
    client.runBindings = true;
    input.OnKeyEvent(KeyEvent('a', true));
    EXPECT_EQ(trace, "client.key editor.key ");
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"jump"});

    input.SetTarget(INPUT_TARGET_CLIENT, nullptr);
    trace.clear();
    input.OnKeyEvent(KeyEvent('a', true));
    EXPECT_EQ(trace, "editor.key ");
    input.SetConsoleHooks(nullptr, nullptr);
}

TEST_F(InputTest, KeypadMultiplyQuitsOnPressAndRelease)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(64, 64, 0, 0), nullptr) << SDL_GetError();
    std::string trace;
    TraceTarget client("client", &trace);
    input.SetTarget(INPUT_TARGET_CLIENT, &client);
    core.Run("bindkey KP_MULTIPLY jump");
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
    }

    int quits = 0;
    for (bool down : {true, false})
    {
        input.OnKeyEvent(KeyEvent(CInput::KEY_KP_MULTIPLY, down));
        while (SDL_PollEvent(&event))
            quits += event.type == SDL_QUIT;
    }
    SDL_Quit();
    EXPECT_EQ(quits, 2);
    EXPECT_EQ(trace, "");
    EXPECT_TRUE(recorder.lines.empty());
}

TEST_F(InputTest, SavedBindingsReadBackExactly)
{
    TempDir dir;
    // Longer than the 255 characters lines were once cut at, and with blanks in it.
    std::string longCommand = "say";
    while (longCommand.size() < 1000)
        longCommand += " word";
    core.Run("bindkey space jump");
    core.Run(("bindkey F1 " + longCommand).c_str());
    core.Run("bindkey MOUSE_LEFT +attack");
    // A code without a name cannot be written as a line, so it is not saved.
    input.SetBinding(200, "jump");

    std::string path = dir.EngineJoin("bindings.cfg");
    {
        Archive archive;
        ASSERT_TRUE(archive.Open(path.c_str(), false, false));
        input.WriteBindings(archive);
    }
    EXPECT_EQ(dir.ReadFile("bindings.cfg"), "unbindallkeys\nbindkey MOUSE_LEFT +attack\n"
                                            "bindkey SPACE jump\nbindkey F1 " +
                                                longCommand + "\n");

    // Reading it back first clears what is bound now, then binds exactly the saved keys.
    core.Run("bindkey x jump");
    core.Run(("exec " + path).c_str());
    EXPECT_EQ(input.GetBinding('x'), nullptr);
    EXPECT_EQ(input.GetBinding(200), nullptr);
    EXPECT_STREQ(input.GetBinding(32), "jump");
    EXPECT_STREQ(input.GetBinding(1), "+attack");
    ASSERT_NE(input.GetBinding(282), nullptr);
    EXPECT_EQ(std::string(input.GetBinding(282)), longCommand);

    // An archive open for reading is left alone.
    Archive reading;
    ASSERT_TRUE(reading.Open(path.c_str(), true, false));
    input.WriteBindings(reading);
    EXPECT_EQ(dir.ReadFile("bindings.cfg").substr(0, 14), "unbindallkeys\n");
}

TEST_F(InputTest, BindingLinesStopAtTheLineLimit)
{
    TempDir dir;
    input.SetBinding('k', std::string(3000, 'x').c_str());
    std::string path = dir.EngineJoin("long.cfg");
    {
        Archive archive;
        ASSERT_TRUE(archive.Open(path.c_str(), false, false));
        input.WriteBindings(archive);
    }
    std::string text = dir.ReadFile("long.cfg");
    std::string line = text.substr(text.find("bindkey"));
    EXPECT_EQ(line.size(), size_t(CInput::MAX_BINDING_LINE) + 1);
    EXPECT_EQ(line.back(), '\n');
}
