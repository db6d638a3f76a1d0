// What the control tests share: the UI fixture with a script handler that notes every
// UI command as "name:event" and helpers that feed a control synthetic input events.
#pragma once

#include "UIFixture.h"

#include <string>

class ControlTest : public UITest
{
protected:
    ControlTest()
    {
        script.RegisterUICmdHandler("Handler");
        Run("calls = '' function Handler(id, name, data) "
            "if calls ~= '' then calls = calls .. ' ' end calls = calls .. name .. ':' .. id end");
    }

    // Every UI event of the window is mapped to a command id equal to the event id.
    static void MapAll(CWindow& w)
    {
        for (int e = WCMD_PRESSED; e <= WCMD_MOUSE_MOVE_OUT; ++e)
            w.RegisterUICmd(e, e);
    }
    // The commands noted since the last call, e.g. "b:7 b:1".
    std::string Calls()
    {
        std::string c = Global("calls");
        Run("calls = ''");
        return c;
    }
    static bool Feed(CWindow& w, int type, int x, int y)
    {
        UIInputEvent e;
        e.type = type;
        e.a = &x;
        e.b = &y;
        return w.OnInput(e);
    }
    static bool Move(CWindow& w, int x, int y) { return Feed(w, UIEVENT_MOUSE_MOVE, x, y); }
    static bool Down(CWindow& w, int x, int y) { return Feed(w, UIEVENT_LBUTTON_DOWN, x, y); }
    static bool Up(CWindow& w, int x, int y) { return Feed(w, UIEVENT_LBUTTON_UP, x, y); }
    int Sounds(int slot) const { return ui.GetSoundRequests(slot); }
};

inline rect Box(int x, int y, int w, int h)
{
    return rect(point(x, y), point(x + w, y + h));
}
