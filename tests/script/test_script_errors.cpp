// What a hostile or broken script can do to the host: a strict globals table that
// raises on every missing name, recursion without end and running out of memory. The
// host reports each and goes on; none reaches Lua's panic.
#include "ScriptFixture.h"

#include "script/LuaProtected.h"

#include <cstdio>
#include <cstdlib>

namespace
{
class ScriptErrorTest : public ScriptTest
{
protected:
    ScriptErrorTest()
    {
        EXPECT_TRUE(script.InitVM("game"));
        console.text.clear();
    }
    // From now on reading an undefined global is an error, as strict-mode scripts do it.
    void MakeGlobalsStrict()
    {
        Run("setmetatable(_G, {__index = function(_, name) error('undefined global ' .. "
            "tostring(name), 2) end})");
    }
};

// An allocator that refuses to grow beyond a limit, over the VM's own.
struct CappedAllocator
{
    lua_Alloc original = nullptr;
    void* originalData = nullptr;
    size_t used = 0, limit = 0;

    static void* Allocate(void* data, void* block, size_t oldSize, size_t newSize)
    {
        CappedAllocator* cap = static_cast<CappedAllocator*>(data);
        if (newSize > oldSize && cap->used + (newSize - oldSize) > cap->limit)
            return nullptr;
        void* result = cap->original(cap->originalData, block, oldSize, newSize);
        if (result || newSize == 0)
            cap->used = cap->used - oldSize + newSize;
        return result;
    }
};
} // namespace

TEST_F(ScriptErrorTest, StrictGlobalsAndMissingCallbacksAreReportedNotFatal)
{
    MakeGlobalsStrict();
    lua_State* L = script.GetState();

    CScriptCall missing("Missing", SCRIPTARG_BOOL);
    EXPECT_FALSE(script.CallFunction(missing));
    EXPECT_TRUE(
        InOrder(TakeConsole(), {"Script: Error while running chunk : ", "undefined global Missing",
                                "Error calling function 'Missing'. Err code: LUA_ERRRUN\n"}));

    EXPECT_FALSE(script.CallFunctionWithNumber("Missing", 0.5f));

    // Every event callback, registered under a name that is not defined.
    script.RegisterKeyInputFunc("Missing");
    script.RegisterMouseButtonFunc("Missing");
    script.RegisterBindKeyFunc("Missing");
    script.RegisterLoadingStatusCallback("Missing");
    script.RegisterUICmdHandler("Missing");
    SDL_KeyboardEvent key{};
    SDL_MouseButtonEvent button{};
    script.CallKeyInputFunc(key);
    script.CallMouseButtonFunc(button);
    script.CallBindKeyFunc(key);
    script.CallLoadingStatusFunc("status");
    script.CallUICmdHandler(1, "window", nullptr);
    std::string out = TakeConsole();
    size_t reports = 0;
    for (size_t at = out.find("Error calling function 'Missing'"); at != std::string::npos;
         at = out.find("Error calling function 'Missing'", at + 1))
        ++reports;
    EXPECT_EQ(reports, 5u) << out;

    // A script file that fails while _ALERT itself is undefined: standard error instead.
    WriteScript("broken.lua", "this is not lua");
    EXPECT_FALSE(script.ExecScript(nullptr, "broken"));
    EXPECT_NE(TakeConsole().find("Syntax error during pre-compilation"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);

    // The quit function at shutdown, then the VM closes as always.
    script.RegisterQuitFunc("Missing");
    script.ShutdownVM();
    EXPECT_TRUE(InOrder(TakeConsole(), {"Shutting down LuaVM\n",
                                        "Error calling function 'Missing'. Err code: LUA_ERRRUN"}));
    EXPECT_FALSE(script.HasVM());
}

TEST_F(ScriptErrorTest, EndlessRecursionIsAStackOverflowAndTheVMGoesOn)
{
    Run("function Down(n) return 1 + Down(n + 1) end function Fine() return 7 end");
    CScriptCall down("Down", SCRIPTARG_INT);
    down.AddArg(CScriptArg(0));
    EXPECT_FALSE(script.CallFunction(down));
    std::string out = TakeConsole();
    EXPECT_NE(out.find("stack overflow"), std::string::npos) << out.substr(0, 400);
    EXPECT_NE(out.find("Err code: LUA_ERRRUN\n"), std::string::npos);

    // Through metamethods, which recurse in C as well.
    WriteScript("deep.lua", "local t = setmetatable({}, {}) getmetatable(t).__index = "
                            "function(s, k) return s[k .. 'x'] end local _ = t.a");
    EXPECT_FALSE(script.ExecScript(nullptr, "deep"));
    EXPECT_NE(TakeConsole().find("Error while running chunk"), std::string::npos);

    CScriptCall fine("Fine", SCRIPTARG_INT);
    ASSERT_TRUE(script.CallFunction(fine));
    EXPECT_EQ(fine.result.i, 7);
    EXPECT_EQ(Top(), 0);
}

TEST_F(ScriptErrorTest, RunningOutOfMemoryIsAMemoryAllocationError)
{
    lua_State* L = script.GetState();
    Run("function Hog() local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 512) .. i end "
        "end function Fine() return 'still here' end");
    script.CollectGarbage();
    CappedAllocator cap;
    cap.original = lua_getallocf(L, &cap.originalData);
    cap.used = size_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + size_t(lua_gc(L, LUA_GCCOUNTB, 0));
    cap.limit = cap.used + 4 * 1024 * 1024;
    lua_setallocf(L, CappedAllocator::Allocate, &cap);

    CScriptCall hog("Hog", SCRIPTARG_NONE);
    EXPECT_FALSE(script.CallFunction(hog));
    EXPECT_EQ(TakeConsole(), "Script: Memory allocation error\n\n"
                             "Script: Error calling function 'Hog'. Err code: LUA_ERRMEM\n");

    WriteScript("hog.lua", "local t = {} for i = 1, 1e9 do t[i] = {i} end");
    EXPECT_FALSE(script.ExecScript(nullptr, "hog"));
    EXPECT_EQ(TakeConsole(), "loading script: hog.lua\nMemory allocation error\n");

    // Still under the cap, the VM works once the garbage is gone.
    script.CollectGarbage();
    CScriptCall fine("Fine", SCRIPTARG_TEXT);
    ASSERT_TRUE(script.CallFunction(fine));
    EXPECT_STREQ(fine.result.text, "still here");
    EXPECT_EQ(Top(), 0);
    lua_setallocf(L, cap.original, cap.originalData);
}

TEST(ScriptPanicTest, AnErrorOutsideEveryProtectedCallShutsDownThroughTheHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            lua_State* L = luaL_newstate();
            InstallLuaPanicHandler(L);
            SetLuaPanicExit(
                []
                {
                    std::fprintf(stderr, "ordered shutdown\n");
                    std::_Exit(3);
                });
            lua_pushnil(L);
            lua_call(L, 0, 0);
        },
        ::testing::ExitedWithCode(3),
        "PANIC: unprotected error in call to Lua API \\(attempt to call a nil value\\)\n"
        "ordered shutdown");
}
