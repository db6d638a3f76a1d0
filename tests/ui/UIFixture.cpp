#include "UIFixture.h"

#include "ui/Button.h"

#include <lua.hpp>

#include <algorithm>
#include <string>

namespace
{
std::vector<CWindow*>* s_owned = nullptr;

CWindow* Named(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    return g_UIManager ? g_UIManager->FindWindow(name) : nullptr;
}

int DeleteWindow(lua_State* L)
{
    CWindow* w = Named(L);
    if (s_owned)
        s_owned->erase(std::remove(s_owned->begin(), s_owned->end(), w), s_owned->end());
    delete w;
    return 0;
}

int RemoveWindow(lua_State* L)
{
    if (CWindow* w = Named(L))
        g_UIManager->RemoveWindow(w);
    return 0;
}

int HideWindow(lua_State* L)
{
    if (CWindow* w = Named(L))
        w->Show(false);
    return 0;
}

// The button's state, and for a check box whether it is checked: "1" or "1:true".
int StateOf(lua_State* L)
{
    auto* button = dynamic_cast<CButton*>(Named(L));
    if (!button)
        return 0;
    std::string text = std::to_string(button->GetState());
    if (auto* box = dynamic_cast<CCheckBox*>(button))
        text += box->IsChecked() ? ":true" : ":false";
    lua_pushstring(L, text.c_str());
    return 1;
}

int OpenTestCore(lua_State* L)
{
    lua_register(L, "DeleteWindow", DeleteWindow);
    lua_register(L, "RemoveWindow", RemoveWindow);
    lua_register(L, "HideWindow", HideWindow);
    lua_register(L, "StateOf", StateOf);
    return 1;
}
} // namespace

UITest::UITest()
{
    g_ScriptSubsystem = &script;
    g_UIManager = &ui;
    s_owned = &owned;
    ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
    openers[SCRIPT_PACKAGE_CORE] = OpenTestCore;
    CScriptSubsystem::SetPackageOpeners(openers);
    CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
    CScriptSubsystem::debugAttachWaitMs = 0;
    dir.MakeDir("scripts");
    core.varSystem.CreateVar("scriptsdir", (dir.EngineJoin("scripts") + "\\").c_str(), 0, nullptr);
    script.Init();
    EXPECT_TRUE(script.InitVM("editor"));
    ui.RegisterCommands();
}

UITest::~UITest()
{
    ui.UnregisterCommands();
    ui.RemoveAllWindows();
    for (CWindow* w : owned)
        delete w;
    script.ShutdownVM();
    script.Shutdown();
    ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
    CScriptSubsystem::SetPackageOpeners(none);
    CScriptSubsystem::debugAttachWaitMs = 1000;
    g_UIManager = nullptr;
    g_ScriptSubsystem = nullptr;
    s_owned = nullptr;
}

RecordingWindow* UITest::Add(const char* name, int x, int y, int w, int h)
{
    auto* window = new RecordingWindow(&events);
    window->Create(nullptr, rect(point(x, y), point(x + w, y + h)), name, 0);
    ui.AddWindow(window);
    owned.push_back(window);
    return window;
}

void UITest::Run(const std::string& source)
{
    lua_State* L = script.GetState();
    ASSERT_NE(L, nullptr);
    int top = lua_gettop(L);
    if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0)
    {
        ADD_FAILURE() << lua_tostring(L, -1);
    }
    lua_settop(L, top);
}

std::string UITest::Global(const char* name)
{
    lua_State* L = script.GetState();
    lua_getglobal(L, name);
    std::string text = lua_isnil(L, -1)       ? "nil"
                       : lua_isstring(L, -1)  ? lua_tostring(L, -1)
                       : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                              : luaL_typename(L, -1);
    lua_pop(L, 1);
    return text;
}

SDL_MouseButtonEvent UITest::Button(int button, bool pressed, int x, int y)
{
    SDL_MouseButtonEvent e = {};
    e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button = uint8_t(button);
    e.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.x = uint16_t(x);
    e.y = uint16_t(y);
    return e;
}

SDL_MouseMotionEvent UITest::Motion(int x, int y)
{
    SDL_MouseMotionEvent e = {};
    e.type = SDL_MOUSEMOTION;
    e.x = uint16_t(x);
    e.y = uint16_t(y);
    return e;
}

SDL_KeyboardEvent UITest::Key(int symbol, bool pressed)
{
    SDL_KeyboardEvent e = {};
    e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    e.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.keysym.sym = SDLKey(symbol);
    return e;
}
