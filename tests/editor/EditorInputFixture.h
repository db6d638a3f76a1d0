// An editor with a new map over the systems its input reaches: the key bindings, a UI
// manager (not initialised: no window needs drawing), a script host whose VM logs every
// callback and editor script call into the global text `log`, and the two right-click
// menu commands registered by the script. Picks come from a pick source that hands out
// the records a test lays down, so no GL is needed.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/Camera.h"
#include "common/FileManager.h"
#include "common/Input.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "script/ScriptSubsystem.h"
#include "ui/UIManager.h"
#include "world/Light.h"
#include "world/Path.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

// A hit: minimum depth and name (the handle id, or a way point's index + 1).
struct Hit
{
    uint32_t depth;
    uint32_t name;
};

// Stands in for picking by drawing. A test fills the three lists, and each pick call lays its own
// list into the one shared buffer, so Records() shows the latest call only and its pointer holds
// until the next one.
class ListedPicks : public CEditorPickSource
{
public:
    int PickWorld(CWorld*, int, int) override { return Lay(world); }
    int PickPathPoints(CPath*, int, int) override
    {
        // Counts the calls, so a test can tell whether the path points were asked for at all.
        ++pathPasses;
        return Lay(points);
    }
    int PickPSysGizmos(CParticleSystem*, int, int) override { return Lay(gizmos); }
    const uint32_t* Records() const override { return records.data(); }

    std::vector<Hit> world, points, gizmos;
    int pathPasses = 0;

private:
    // Writes four words per hit, in the layout of GL selection records: name count, minimum depth,
    // maximum depth, name. A hit {5, 9} becomes 1, 5, 15, 9. The result is the number of hits, not
    // of words.
    int Lay(const std::vector<Hit>& hits)
    {
        records.clear();
        for (const Hit& h : hits)
            records.insert(records.end(), {1u, h.depth, h.depth + 10, h.name});
        // With no hits the buffer still gets four zeros, so Records() points at readable memory
        // although the count is 0.
        if (records.empty())
            records.assign(4, 0);
        return int(hits.size());
    }
    std::vector<uint32_t> records;
};

// Feeds SDL events straight into the editor's handlers and reads back what the scripts noted. The
// systems are members, and the global pointers refer to them only between SetUp and TearDown. A
// test typically lays down picks or windows, sends input through KeyPress or Click, and compares
// TakeLog() with the calls it expects.
class EditorInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        g_Input = &input;
        g_UIManager = &ui;
        g_ScriptSubsystem = &script;
        // All openers are null, so no script package is supplied from here.
        ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
        CScriptSubsystem::SetPackageOpeners(none);
        CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
        // A static setting that outlives the fixture; TearDown puts it back to 1000.
        CScriptSubsystem::debugAttachWaitMs = 0;
        script.Init();
        ASSERT_TRUE(script.InitVM("editor"));
        Lua(R"(
            log = ""
            function Note(s) log = log .. s .. ";" end
            function KeyIn(k, s) Note("key " .. k .. " " .. tostring(s)) end
            function MouseIn(b, s, x, y) Note("mouse " .. b .. " " .. tostring(s)) end
            function BindIn(k) Note("bind " .. k) end
            function PathEditor_ChangeSelectedPathPoint() Note("changepoint") end
            function PathEditor_UpdateSelPathPointProp() Note("updatepoint") end
            function GameEditor_UpdateEntityProp(id) Note("entity " .. id) end
            function CommonMenu(a) Note("common " .. a) end
            function ObjectMenu(a) Note("object " .. a) end
        )");
        script.RegisterKeyInputFunc("KeyIn");
        script.RegisterMouseButtonFunc("MouseIn");
        script.RegisterBindKeyFunc("BindIn");
        script.RegisterCmd("togglemapcommonmenu", "CommonMenu");
        script.RegisterCmd("toggleworldobjectmenu", "ObjectMenu");
        ASSERT_TRUE(editor.Init());
        editor.SetPickSource(&picks);
        ASSERT_TRUE(editor.NewMap());
        editor.SetEditMode(1);
        map = editor.GetMapWorld();
        // Throws away whatever the setup itself noted, so each test starts with an empty log.
        TakeLog();
    }
    void TearDown() override
    {
        // The editor goes first, while the systems it uses and the global pointers to them are
        // still in place.
        editor.Shutdown();
        // The windows leave the manager before they are deleted, so it keeps no pointers to freed
        // windows.
        ui.RemoveAllWindows();
        for (CWindow* w : windows)
            delete w;
        script.ShutdownVM();
        script.Shutdown();
        CScriptSubsystem::debugAttachWaitMs = 1000;
        g_ScriptSubsystem = nullptr;
        g_UIManager = nullptr;
        g_Input = nullptr;
        g_FileManager = nullptr;
    }

    void Lua(const char* source)
    {
        lua_State* L = script.GetState();
        // A chunk that fails to load is not called. Either failure leaves one message on the
        // stack, which is reported and popped, and the test goes on.
        if (luaL_loadstring(L, source) != 0 || lua_pcall(L, 0, 0, 0) != 0)
        {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }
    // What the scripts noted since the last call.
    std::string TakeLog()
    {
        lua_State* L = script.GetState();
        lua_getglobal(L, "log");
        // Copied into a std::string before the pop, because Lua may free the text once it is off
        // the stack.
        std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        Lua("log = \"\"");
        return text;
    }

    static SDL_KeyboardEvent Key(int code, bool down)
    {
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
        // Coordinates are unsigned 16-bit in the event, so a negative one would wrap: -1 arrives
        // as 65535.
        e.x = uint16_t(x);
        e.y = uint16_t(y);
        return e;
    }
    static SDL_MouseMotionEvent Motion(int x, int y)
    {
        SDL_MouseMotionEvent e = {};
        e.type = SDL_MOUSEMOTION;
        e.x = uint16_t(x);
        e.y = uint16_t(y);
        return e;
    }
    void KeyPress(int code)
    {
        editor.HandleKeyEvent(Key(code, true));
        editor.HandleKeyEvent(Key(code, false));
    }
    // A negative releaseX means release where it was pressed. Click(b, 10, 20, 40) presses at (10,
    // 20) and releases at (40, 20), which makes a drag along x without a motion event.
    void Click(int button, int x, int y, int releaseX = -1)
    {
        editor.HandleMouseButtonEvent(Button(button, true, x, y));
        editor.HandleMouseButtonEvent(Button(button, false, releaseX < 0 ? x : releaseX, y));
    }
    // A shown window of the UI space's rectangle.
    CWindow* Window(const char* name, int x, int y, int w, int h, bool modal = false)
    {
        auto* window = new CWindow;
        // The rectangle is given by its corners: x 10, y 20, w 100, h 50 spans (10, 20) to (110,
        // 70).
        window->Create(nullptr, rect(point(x, y), point(x + w, y + h)), name, 0);
        window->SetModal(modal);
        ui.AddWindow(window);
        // The fixture owns the window and deletes it in TearDown, so tests must not.
        windows.push_back(window);
        return window;
    }
    // Points lie 10 units apart on the x axis: n = 3 puts them at x 0, 10 and 20, with 0, 1 and 2
    // as first argument.
    CPath* PathWithPoints(int n)
    {
        CPath* path = map->CreatePath("walk", true);
        for (int i = 0; i < n; ++i)
            path->AddPoint(float(i), vector3(float(i) * 10, 0, 0), quaternion());
        return path;
    }

    // Declared first, so it is built before the other systems and destroyed after them.
    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    CInput input;
    CUIManager ui;
    CScriptSubsystem script;
    CEditor editor;
    ListedPicks picks;
    // Borrowed from the editor once NewMap has succeeded; null until then.
    CWorldEditor* map = nullptr;
    std::vector<CWindow*> windows;
};
