// What the UI tests share: a UI manager published as g_UIManager over the common systems
// and a script host with a VM (no packages but four test functions that delete, remove
// or hide a window by name, as a script's handler would through the UI package, or read
// a button's state), and a window that records what the manager asks of it.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "script/ScriptSubsystem.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A window that notes every input event and focus change it is given, in one shared log.
class RecordingWindow : public CWindow
{
public:
    explicit RecordingWindow(std::vector<std::string>* log = nullptr) : log(log) {}

    bool OnInput(const UIInputEvent& event) override
    {
        if (log)
        {
            std::string entry = std::string(GetWindowName()) + ":" + std::to_string(event.type);
            if (event.a)
                entry += ":" + std::to_string(*event.a);
            log->push_back(entry);
        }
        if (passThrough)
        {
            // Raises its command on every event and lets the event go on to the windows
            // below, as controls that only watch do.
            SendUICmd(WCMD_CLICKED, nullptr);
            return false;
        }
        return CWindow::OnInput(event);
    }
    void SetFocused(bool focus) override
    {
        if (log)
            log->push_back(std::string(GetWindowName()) + (focus ? ":focus" : ":unfocus"));
        CWindow::SetFocused(focus);
    }

    std::vector<std::string>* log;
    bool passThrough = false;
};

class UITest : public ::testing::Test
{
protected:
    UITest();
    ~UITest() override;

    // A new window created at (x, y, w, h) with the name, added on top; the test owns it.
    RecordingWindow* Add(const char* name, int x, int y, int w, int h);
    // Runs Lua source in the VM; the test fails when it does not run.
    void Run(const std::string& source);
    std::string Global(const char* name);
    // One console line through the command buffer.
    void Command(const char* line) { core.Run(line); }

    static SDL_MouseButtonEvent Button(int button, bool pressed, int x, int y);
    static SDL_MouseMotionEvent Motion(int x, int y);
    static SDL_KeyboardEvent Key(int symbol, bool pressed);
    void Press(int x, int y)
    {
        ui.OnMouseButton(Button(1, true, x, y));
        ui.OnMouseButton(Button(1, false, x, y));
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CScriptSubsystem script;
    CUIManager ui;
    std::vector<std::string> events;
    std::vector<CWindow*> owned;
};
