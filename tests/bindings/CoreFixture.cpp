/*
 * Builds the engine surroundings of one test around a Lua VM and dismantles them afterwards. The
 * hooks capture nothing and work on the static engine record, so the constructor resets that
 * record first, and what a script asks of the engine can be read back there. Files, input and
 * packages are in place before the VM starts.
 */
#include "CoreFixture.h"

#include "bindings/Packages.h"

FakeEngine CoreTest::engine;

CoreTest::CoreTest()
{
    engine = FakeEngine();
    CoreEngineHooks hooks;
    hooks.engineKind = [] { return engine.kind; };
    hooks.isConsoleOpen = [] { return engine.consoleOpen; };
    // Opening the console also makes the mouse inactive, and closing it makes the mouse active
    // again.
    hooks.toggleConsole = []
    {
        ++engine.toggles;
        engine.consoleOpen = !engine.consoleOpen;
        engine.mouseActive = !engine.consoleOpen;
    };
    hooks.showMousePointer = [](bool show) { engine.pointerHidden = !show; };
    hooks.isMousePointerHidden = [] { return engine.pointerHidden; };
    hooks.setMouseActive = [](bool active) { engine.mouseActive = active; };
    hooks.isMouseActive = [] { return engine.mouseActive; };
    hooks.setDrawCursor = [](bool draw) { engine.drawCursor = draw; };
    hooks.getDrawCursor = [] { return engine.drawCursor; };
    // A null name clears the texture and reports false; any other name, even an empty one, reports
    // true.
    hooks.setCursorTexture = [](const char* name)
    {
        engine.cursorTexture = name ? name : "";
        return name != nullptr;
    };
    // Each side is taken on its own and only when positive: (0, 48) on the initial 32x32 gives
    // 32x48.
    hooks.setCursorSize = [](int width, int height)
    {
        if (width > 0)
            engine.cursorWidth = width;
        if (height > 0)
            engine.cursorHeight = height;
    };
    hooks.loadDefaultUserVars = [] { ++engine.loads; };
    hooks.saveDefaultUserVars = [] { ++engine.saves; };
    SetCoreEngineHooks(hooks);

    // A base folder: <tmp>\bin\tnh is the program, so <tmp>\ is the base.
    dir.MakeDir("bin");
    dir.MakeDir("scripts");
    dir.MakeDir("shaders");
    dir.MakeDir("profiles/default");
    g_FileManager = &fileManager;
    fileManager.Init(dir.EngineJoin("bin\\tnh").c_str());

    g_Input = &input;
    input.Init();

    g_ScriptSubsystem = &script;
    InstallScriptPackages();
    CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
    CScriptSubsystem::SetRedrawHandler([] { ++engine.redraws; });
    CScriptSubsystem::debugAttachWaitMs = 0;
    script.Init();
    script.InitVM("game");
}

CoreTest::~CoreTest()
{
    // The VM goes down first, while the input, file manager and hooks its scripts can reach are
    // still set.
    script.Shutdown();
    ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
    CScriptSubsystem::SetPackageOpeners(none);
    CScriptSubsystem::SetRedrawHandler(nullptr);
    // This setting is static and outlives the fixture, so the constructor's 0 must not leak into
    // later tests.
    CScriptSubsystem::debugAttachWaitMs = 1000;
    g_ScriptSubsystem = nullptr;
    input.Shutdown();
    g_Input = nullptr;
    g_FileManager = nullptr;
    SetCoreEngineHooks(CoreEngineHooks());
}

std::string CoreTest::Run(const std::string& source)
{
    lua_State* L = script.GetState();
    if (!L)
        return "no VM";
    int top = lua_gettop(L);
    std::string error;
    // A failed load skips the call, and either failure leaves its error value on top. A table
    // raised as an error has no string form and gets the fixed text.
    if (luaL_loadbuffer(L, source.data(), source.size(), "=test") != 0 ||
        lua_pcall(L, 0, 0, 0) != 0)
        error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error without text";
    lua_settop(L, top);
    return error;
}

std::string CoreTest::RunFile(const std::string& name)
{
    lua_State* L = script.GetState();
    std::string path = std::string(TNH_SOURCE_DIR) + "/tests/bindings/lua/" + name;
    int top = lua_gettop(L);
    std::string error;
    if (luaL_loadfile(L, path.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0)
        error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error without text";
    lua_settop(L, top);
    return error;
}
