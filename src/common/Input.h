// CInput: the key bindings and the routing of key and mouse events.
// A member of the engine, initialised early in start-up (after the file manager) and
// shut down last. It holds one binding slot per key code (SDL 1.2 key symbols 0..308;
// the mouse buttons 1..5 share slots 1..5), each an owned command line or empty, edited
// by bindkey, unbindkey, unbindallkeys and keybindlist and saved in configuration files
// as "unbindallkeys" followed by "bindkey" lines.
//
// The main loop hands every key and mouse event to OnKeyEvent, OnMouseButtonEvent and
// OnMouseMotionEvent. The backquote key toggles the console and the keypad's multiply
// key quits; everything else goes to the console while it is open, otherwise to the
// client and then the editor. Those receivers live above this library, so each installs
// itself as a CInputTarget while it exists (and the engine installs the console hooks);
// a receiver that does not take an event asks HandleKeyEvent or HandleMouseButtonEvent
// to run the bound command. Main thread only.
#pragma once

#include "common/String.h"
#include "common/Subsystem.h"

#include <SDL/SDL_events.h>

class Archive;

// A receiver of routed input events (the console, the client, the editor).
class CInputTarget
{
public:
    virtual ~CInputTarget() = default;
    virtual void OnKeyEvent(const SDL_Event& event) {}
    virtual void OnMouseButtonEvent(const SDL_Event& event) {}
    virtual void OnMouseMotionEvent(const SDL_Event& event) {}
};

enum InputTargetSlot
{
    INPUT_TARGET_CONSOLE = 0,
    INPUT_TARGET_CLIENT = 1,
    INPUT_TARGET_EDITOR = 2,
    INPUT_TARGET_COUNT = 3,
};

class CInput : public CSubsystem
{
public:
    // Key codes 0..308 have a slot; higher key symbols run nothing.
    static constexpr int KEY_SLOTS = 309;
    // Longest bound command, and longest line WriteBindings writes, so that a saved
    // binding reads back whole through exec.
    static constexpr int MAX_BINDING = 1023;
    static constexpr int MAX_BINDING_LINE = 1023;
    // Size of the name buffer of GetKeyNameForCommand.
    static constexpr int KEY_NAME_SIZE = 64;

    static constexpr int KEY_BACKQUOTE = 96;
    static constexpr int KEY_KP_MULTIPLY = 268;

    // The console's state lives in the engine, above this library.
    using ConsoleIsOpenHook = bool (*)();
    using ConsoleToggleHook = bool (*)();

    CInput() = default;
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;
    ~CInput() override { UnbindAllKeys(); }

    bool Init() override;
    void Shutdown() override;
    void ExecCommand(int id, Params* params) override;

    // -1 when the name is no key.
    static int GetKeyCode(const char* name);
    // Empty when the code has no name.
    static String GetKeyName(int code);

    // Replaces the slot's command with a copy (null or "" empties it); codes without a
    // slot are ignored.
    void SetBinding(int code, const char* command);
    // The slot's command, or null.
    const char* GetBinding(int code) const;
    bool IsCommandBound(const char* command) const;
    int FindKeyByCommand(const char* command) const;
    bool GetKeyNameForCommand(const char* command, char name[KEY_NAME_SIZE]) const;
    void UnbindAllKeys();

    // Writes "unbindallkeys" and one "bindkey" line per named binding; only when the
    // archive is open for writing.
    void WriteBindings(Archive& archive) const;

    // Run the bound command of the key or button; true when one ran.
    bool HandleKeyEvent(const SDL_KeyboardEvent& event);
    bool HandleMouseButtonEvent(const SDL_MouseButtonEvent& event);

    // The routing the main loop calls.
    void OnKeyEvent(const SDL_Event& event);
    void OnMouseButtonEvent(const SDL_Event& event);
    void OnMouseMotionEvent(const SDL_Event& event);

    // Receivers install themselves while they exist and remove themselves (null) after.
    void SetTarget(InputTargetSlot slot, CInputTarget* target);
    CInputTarget* GetTarget(InputTargetSlot slot) const;
    void SetConsoleHooks(ConsoleIsOpenHook isOpen, ConsoleToggleHook toggle);

private:
    enum
    {
        CMD_BINDKEY = 0,
        CMD_UNBINDKEY = 1,
        CMD_UNBINDALLKEYS = 2,
        CMD_KEYBINDLIST = 3,
    };

    void BindKey(Params* params);
    void UnbindKey(Params* params);
    void ListBindings() const;
    bool RunBinding(int code, bool pressed);
    bool IsConsoleOpen() const { return consoleIsOpen && consoleIsOpen(); }

    char* bindings[KEY_SLOTS] = {};
    CInputTarget* targets[INPUT_TARGET_COUNT] = {};
    ConsoleIsOpenHook consoleIsOpen = nullptr;
    ConsoleToggleHook consoleToggle = nullptr;
};

extern CInput* g_Input;
