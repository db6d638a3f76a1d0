// Calls by name: typed arguments and results, every error path, the stack afterwards,
// and the registered event callbacks.
#include "ScriptFixture.h"

#include <cstring>
#include <string>

namespace
{
int g_redraws = 0;
void CountRedraw()
{
    ++g_redraws;
}

class ScriptCallTest : public ScriptTest
{
protected:
    ScriptCallTest()
    {
        EXPECT_TRUE(script.InitVM("game"));
        g_redraws = 0;
        CScriptSubsystem::SetRedrawHandler(CountRedraw);
        console.text.clear();
    }

    // Calls a global with the expected result type; the script's return is `source`.
    bool CallReturning(const std::string& source, int expected, CScriptCall* call)
    {
        Run("function Answer() return " + source + " end");
        *call = CScriptCall("Answer", expected);
        return script.CallFunction(*call);
    }
};
} // namespace

TEST(ScriptCallRecordTest, CellsKeepTheirTypeAndAtMost63Characters)
{
    CScriptArg none;
    EXPECT_EQ(none.type, SCRIPTARG_NONE);
    EXPECT_EQ(CScriptArg(7).type, SCRIPTARG_INT);
    EXPECT_EQ(CScriptArg(1.5f).type, SCRIPTARG_FLOAT);
    EXPECT_EQ(CScriptArg(true).type, SCRIPTARG_BOOL);
    EXPECT_EQ(CScriptArg(static_cast<void*>(&none)).value.p, &none);
    std::string longText(100, 'x');
    CScriptArg text(longText.c_str());
    EXPECT_EQ(text.type, SCRIPTARG_TEXT);
    EXPECT_EQ(std::string(text.value.text), std::string(63, 'x'));
    EXPECT_STREQ(CScriptArg(static_cast<const char*>(nullptr)).value.text, "");
    CScriptArg copy = text;
    EXPECT_EQ(copy.type, SCRIPTARG_TEXT);
    EXPECT_STREQ(copy.value.text, text.value.text);

    CScriptCall call;
    EXPECT_STREQ(call.name, "");
    EXPECT_EQ(call.argCount, 0);
    EXPECT_EQ(call.expectedType, 0);
    EXPECT_EQ(call.resultType, 0);
    for (int i = 0; i < CScriptCall::MAX_ARGS; ++i)
        EXPECT_TRUE(call.AddArg(CScriptArg(i)));
    EXPECT_FALSE(call.AddArg(CScriptArg(10)));
    call.SetName(longText.c_str());
    EXPECT_EQ(std::strlen(call.name), 63u);
}

TEST(ScriptCallRecordTest, ACopyOverAnotherCellTakesTheNewTypeAndValueWhole)
{
    int marker = 0;
    const CScriptArg sources[] = {CScriptArg(-7),      CScriptArg(2.5f),
                                  CScriptArg(true),    CScriptArg(static_cast<void*>(&marker)),
                                  CScriptArg("short"), CScriptArg()};
    for (const CScriptArg& source : sources)
    {
        SCOPED_TRACE(source.type);
        // The cell held a long text and a pointer before; nothing of either may show.
        CScriptArg cell(std::string(63, 'x').c_str());
        cell = source;
        CScriptCall call;
        call.AddArg(CScriptArg(static_cast<void*>(&call)));
        call.args[0] = cell;
        for (const CScriptArg& copy : {cell, call.args[0]})
        {
            EXPECT_EQ(copy.type, source.type);
            switch (source.type)
            {
            case SCRIPTARG_INT:
                EXPECT_EQ(copy.value.i, -7);
                break;
            case SCRIPTARG_FLOAT:
                EXPECT_EQ(copy.value.f, 2.5f);
                break;
            case SCRIPTARG_BOOL:
                EXPECT_TRUE(copy.value.b);
                break;
            case SCRIPTARG_POINTER:
                EXPECT_EQ(copy.value.p, &marker);
                break;
            case SCRIPTARG_TEXT:
                EXPECT_STREQ(copy.value.text, "short");
                break;
            default:
                EXPECT_EQ(copy.value.p, nullptr);
            }
        }
    }
    // A fresh record reads as no result of any type.
    CScriptCall fresh("F", SCRIPTARG_TEXT);
    EXPECT_EQ(fresh.resultType, SCRIPTARG_NONE);
    EXPECT_STREQ(fresh.result.text, "");
    EXPECT_EQ(fresh.result.p, nullptr);
}

TEST_F(ScriptCallTest, EveryArgumentTypeArrivesAsItsLuaValue)
{
    Run("function Args(...) got = {} for i = 1, select('#', ...) do "
        "local v = select(i, ...) got[i] = type(v) .. '=' .. tostring(v) end "
        "last = select(5, ...) return #got end");
    int marker = 0;
    CScriptCall call("Args", SCRIPTARG_INT);
    call.AddArg(CScriptArg(-42));
    call.AddArg(CScriptArg(2.5f));
    call.AddArg(CScriptArg("text"));
    call.AddArg(CScriptArg(false));
    call.AddArg(CScriptArg(static_cast<void*>(&marker)));
    ASSERT_TRUE(script.CallFunction(call));
    EXPECT_EQ(call.resultType, SCRIPTARG_INT);
    EXPECT_EQ(call.result.i, 5);
    Run("a, b, c, d, e = got[1], got[2], got[3], got[4], type(last)");
    EXPECT_EQ(Global("a"), "number=-42");
    EXPECT_EQ(Global("b"), "number=2.5");
    EXPECT_EQ(Global("c"), "string=text");
    EXPECT_EQ(Global("d"), "boolean=false");
    EXPECT_EQ(Global("e"), "userdata");
    lua_getglobal(script.GetState(), "last");
    EXPECT_EQ(lua_touserdata(script.GetState(), -1), &marker);
    lua_pop(script.GetState(), 1);

    // Ten arguments is the most a call carries.
    Run("function Count(...) return select('#', ...) end");
    CScriptCall ten("Count", SCRIPTARG_INT);
    for (int i = 0; i < 10; ++i)
        ten.AddArg(CScriptArg(i));
    ASSERT_TRUE(script.CallFunction(ten));
    EXPECT_EQ(ten.result.i, 10);
    EXPECT_EQ(Top(), 0);
}

TEST_F(ScriptCallTest, ResultsOfEachType)
{
    CScriptCall call;
    const struct
    {
        const char* source;
        int expected;
        int asInt;
    } ints[] = {{"2.9", SCRIPTARG_INT, 2},
                {"-2.9", SCRIPTARG_INT, -2},
                {"'17'", SCRIPTARG_INT, 17},
                {"1e12", SCRIPTARG_INT, 2147483647},
                {"-1e12", SCRIPTARG_INT, -2147483647 - 1},
                {"0/0", SCRIPTARG_INT, 0}};
    for (const auto& c : ints)
    {
        ASSERT_TRUE(CallReturning(c.source, c.expected, &call)) << c.source;
        EXPECT_EQ(call.resultType, SCRIPTARG_INT);
        EXPECT_EQ(call.result.i, c.asInt) << c.source;
    }
    ASSERT_TRUE(CallReturning("'0.25'", SCRIPTARG_FLOAT, &call));
    EXPECT_EQ(call.resultType, SCRIPTARG_FLOAT);
    EXPECT_FLOAT_EQ(call.result.f, 0.25f);

    ASSERT_TRUE(CallReturning("string.rep('t', 100)", SCRIPTARG_TEXT, &call));
    EXPECT_EQ(call.resultType, SCRIPTARG_TEXT);
    EXPECT_EQ(std::string(call.result.text), std::string(63, 't'));
    ASSERT_TRUE(CallReturning("12", SCRIPTARG_TEXT, &call));
    EXPECT_STREQ(call.result.text, "12");

    ASSERT_TRUE(CallReturning("false", SCRIPTARG_BOOL, &call));
    EXPECT_EQ(call.resultType, SCRIPTARG_BOOL);
    EXPECT_FALSE(call.result.b);
    ASSERT_TRUE(CallReturning("true", SCRIPTARG_BOOL, &call));
    EXPECT_TRUE(call.result.b);

    // Full user data gives the address of its block, light user data its pointer.
    ASSERT_TRUE(CallReturning("newproxy()", SCRIPTARG_POINTER, &call));
    EXPECT_EQ(call.resultType, SCRIPTARG_POINTER);
    EXPECT_NE(call.result.p, nullptr);
    int marker = 0;
    lua_pushlightuserdata(script.GetState(), &marker);
    lua_setglobal(script.GetState(), "light");
    ASSERT_TRUE(CallReturning("light", SCRIPTARG_POINTER, &call));
    EXPECT_EQ(call.result.p, &marker);

    // No result expected: whatever the function returns is dropped.
    ASSERT_TRUE(CallReturning("1, 2, 3", SCRIPTARG_NONE, &call));
    EXPECT_EQ(call.resultType, 0);
    EXPECT_EQ(TakeConsole(), "");
    EXPECT_EQ(Top(), 0);
}

TEST_F(ScriptCallTest, AResultOfTheWrongKindIsRefused)
{
    const struct
    {
        const char* source;
        int expected;
    } cases[] = {
        {"1", SCRIPTARG_BOOL},  {"nil", SCRIPTARG_BOOL},   {"'x'", SCRIPTARG_INT},
        {"{}", SCRIPTARG_TEXT}, {"true", SCRIPTARG_FLOAT}, {"'p'", SCRIPTARG_POINTER},
        {"", SCRIPTARG_INT},
    };
    for (const auto& c : cases)
    {
        CScriptCall call;
        EXPECT_FALSE(CallReturning(c.source, c.expected, &call)) << c.source;
        EXPECT_EQ(call.resultType, 0) << c.source;
        EXPECT_EQ(TakeConsole(), "Script: Wrong return type from function 'Answer'\n") << c.source;
    }
    EXPECT_EQ(Top(), 0);
}

TEST_F(ScriptCallTest, FailingCallsWriteBothLines)
{
    CScriptCall missing("NoSuchFunction", SCRIPTARG_NONE);
    EXPECT_FALSE(script.CallFunction(missing));
    EXPECT_TRUE(InOrder(
        TakeConsole(), {"Script: Error while running chunk : ", "attempt to call a nil value", "\n",
                        "Script: Error calling function 'NoSuchFunction'. Err "
                        "code: LUA_ERRRUN\n"}));

    // An error deep inside shows the traceback after " : ".
    Run("function Inner() error('deep trouble') end function Outer() Inner() end");
    CScriptCall nested("Outer", SCRIPTARG_INT);
    EXPECT_FALSE(script.CallFunction(nested));
    std::string out = TakeConsole();
    EXPECT_TRUE(InOrder(out, {"Script: Error while running chunk : ", "deep trouble",
                              "stack traceback:", "Inner", "Outer", "Err code: LUA_ERRRUN\n"}))
        << out;
    EXPECT_TRUE(LogHas("Error calling function 'Outer'. Err code: LUA_ERRRUN"));

    // An error value that is no string prints safely.
    Run("function Odd() error({}) end function Empty() error() end");
    CScriptCall odd("Odd", SCRIPTARG_NONE);
    EXPECT_FALSE(script.CallFunction(odd));
    out = TakeConsole();
    EXPECT_NE(out.find("Script: Error while running chunk : "), std::string::npos) << out;
    CScriptCall empty("Empty", SCRIPTARG_NONE);
    EXPECT_FALSE(script.CallFunction(empty));
    EXPECT_NE(TakeConsole().find("Err code: LUA_ERRRUN\n"), std::string::npos);

    // A handler that fails itself: status 5, the value not shown, an empty line after.
    Run("function _TRACEBACK() error('handler broke') end function Bad() error('x') end");
    CScriptCall bad("Bad", SCRIPTARG_NONE);
    EXPECT_FALSE(script.CallFunction(bad));
    EXPECT_EQ(TakeConsole(),
              "Script: Generic error or an error occurred while running the error handler\n\n"
              "Script: Error calling function 'Bad'. Err code: LUA_ERRERR\n");
    EXPECT_EQ(Top(), 0);
}

TEST_F(ScriptCallTest, CallsThatCannotStartLeaveTheStackAlone)
{
    CScriptCall unnamed;
    EXPECT_FALSE(script.CallFunction(unnamed));
    Run("function F() called = true end");
    CScriptCall badArg("F", SCRIPTARG_NONE);
    CScriptArg broken;
    broken.type = 9;
    badArg.AddArg(CScriptArg(1));
    badArg.AddArg(broken);
    EXPECT_FALSE(script.CallFunction(badArg));
    EXPECT_EQ(Global("called"), "nil");
    EXPECT_EQ(Top(), 0);
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(ScriptCallTest, ManyCallsKeepTheStackWhereItWas)
{
    Run("n = 0 function Tick(dt) n = n + 1 return n, n, n end function Boom() error('b') end");
    lua_State* L = script.GetState();
    lua_pushstring(L, "caller's own value");
    int top = lua_gettop(L);
    for (int i = 0; i < 5000; ++i)
    {
        CScriptCall call("Tick", i % 2 ? SCRIPTARG_INT : SCRIPTARG_NONE);
        call.AddArg(CScriptArg(0.1f));
        ASSERT_TRUE(script.CallFunction(call));
        script.CallFunctionWithNumber("Tick", 0.1f);
    }
    for (int i = 0; i < 200; ++i)
    {
        CScriptCall call("Boom", SCRIPTARG_TEXT);
        EXPECT_FALSE(script.CallFunction(call));
    }
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_STREQ(lua_tostring(L, -1), "caller's own value");
    lua_pop(L, 1);
    EXPECT_EQ(Global("n"), "10000");
}

TEST_F(ScriptCallTest, RegisteredCallbacksGetTheirArguments)
{
    Run("seen = {} function Log(...) local t = {} for i = 1, select('#', ...) do "
        "t[i] = tostring(select(i, ...)) end seen[#seen + 1] = table.concat(t, ',') end "
        "function Fail() error('callback failed') end");
    script.RegisterKeyInputFunc("Log");
    script.RegisterMouseButtonFunc("Log");
    script.RegisterBindKeyFunc("Log");
    script.RegisterUICmdHandler("Log");

    SDL_KeyboardEvent key{};
    key.state = SDL_PRESSED;
    key.keysym.sym = SDLK_a;
    script.CallKeyInputFunc(key);
    script.CallBindKeyFunc(key);
    SDL_MouseButtonEvent mouse{};
    mouse.button = SDL_BUTTON_RIGHT;
    mouse.state = SDL_RELEASED;
    mouse.x = 640;
    mouse.y = 12;
    script.CallMouseButtonFunc(mouse);
    script.CallBindKeyFuncForMouse(mouse);
    script.CallUICmdHandler(7, "MainMenu", nullptr);
    script.CallFunctionWithText("Log", "free text");
    script.CallFunctionWithText("Log", nullptr);

    Run("n = #seen s1, s2, s3, s4, s5, s6 = seen[1], seen[2], seen[3], seen[4], seen[5], seen[6]");
    EXPECT_EQ(Global("n"), "6");
    EXPECT_EQ(Global("s1"), "97,1");
    EXPECT_EQ(Global("s2"), "97");
    EXPECT_EQ(Global("s3"), "3,0,640,12");
    EXPECT_EQ(Global("s4"), "3");
    EXPECT_EQ(Global("s5").substr(0, 11), "7,MainMenu,");
    EXPECT_EQ(Global("s6"), "free text");
    EXPECT_EQ(TakeConsole(), "");

    // A failing callback says so once; unregistered names call nothing.
    script.RegisterKeyInputFunc("Fail");
    script.CallKeyInputFunc(key);
    EXPECT_EQ(TakeConsole(), "Script: Error calling function 'Fail'. Err code: LUA_ERRRUN\n");
    script.UnRegisterKeyInputFunc();
    script.UnRegisterBindKeyFunc();
    script.CallKeyInputFunc(key);
    script.CallBindKeyFunc(key);
    EXPECT_EQ(TakeConsole(), "");
    EXPECT_FALSE(script.CallFunctionWithNumber("Fail", 1.0f));
    EXPECT_EQ(TakeConsole(), "") << "the number form writes nothing";
    EXPECT_EQ(Top(), 0);
}

TEST_F(ScriptCallTest, RegistrationKeepsACopyAndIgnoresNull)
{
    std::string name = "First";
    script.RegisterLngChangeFunc(name.c_str());
    name = "Changed";
    EXPECT_STREQ(script.GetLngChangeFunc(), "First");
    script.RegisterLngChangeFunc(nullptr);
    EXPECT_STREQ(script.GetLngChangeFunc(), "First");
    script.RegisterLngChangeFunc(script.GetLngChangeFunc());
    EXPECT_STREQ(script.GetLngChangeFunc(), "First");
    script.RegisterMouseMoveFunc("Move");
    EXPECT_STREQ(script.GetMouseMoveFunc(), "Move");
    script.UnRegisterMouseMoveFunc();
    script.UnRegisterLngChangeFunc();
    EXPECT_EQ(script.GetMouseMoveFunc(), nullptr);
    EXPECT_EQ(script.GetLngChangeFunc(), nullptr);
}

TEST_F(ScriptCallTest, LoadingCallbacksAndTheRedraw)
{
    Run("function Progress(text, step, total) progress = text .. ' ' .. step .. '/' .. total end "
        "function Status(text) status = text return text == 'draw' end "
        "function Fail() error('no') end");
    script.RegisterLoadingProgressCallback("Progress");
    script.loadingStep = 3;
    script.loadingStepTotal = 8;
    script.CallLoadingProgressFunc("Loading map");
    EXPECT_EQ(Global("progress"), "Loading map 3/8");
    EXPECT_EQ(g_redraws, 1);
    // The screen advances even when the function fails.
    script.RegisterLoadingProgressCallback("Fail");
    script.CallLoadingProgressFunc("again");
    EXPECT_EQ(g_redraws, 2);
    EXPECT_EQ(TakeConsole(), "Script: Error calling function 'Fail'. Err code: LUA_ERRRUN\n");
    script.CallLoadingProgressFunc(nullptr);
    EXPECT_EQ(g_redraws, 2);

    script.RegisterLoadingStatusCallback("Status");
    script.CallLoadingStatusFunc("quiet");
    EXPECT_EQ(Global("status"), "quiet");
    EXPECT_EQ(g_redraws, 2);
    script.CallLoadingStatusFunc("draw");
    EXPECT_EQ(g_redraws, 3);
    script.RegisterLoadingStatusCallback("Fail");
    script.CallLoadingStatusFunc("draw");
    EXPECT_EQ(g_redraws, 3);
    EXPECT_EQ(TakeConsole(), "Script: Error calling function 'Fail'. Err code: LUA_ERRRUN\n");
    EXPECT_EQ(Top(), 0);
}

// A name called once with success is looked up by the string the host keeps for it the
// next time, without the protected lookup around the call (when nothing can raise there).
// Every outcome of such a call reads as that of a name's first call.
TEST_F(ScriptCallTest, ALaterCallOfANameReadsAsItsFirst)
{
    struct Case
    {
        const char* body;    // what the function does when called with an argument
        int expected;        // the result type asked for
        const char* setup;   // run before each compared call; null for none
        const char* cleanup; // run after
    };
    const Case cases[] = {
        {"error('boom')", SCRIPTARG_INT, nullptr, nullptr},
        {"local t = nil return t.x", SCRIPTARG_NONE, nullptr, nullptr},
        {"error({})", SCRIPTARG_INT, nullptr, nullptr},
        {"error(42)", SCRIPTARG_INT, nullptr, nullptr},
        {"error()", SCRIPTARG_INT, nullptr, nullptr},
        {"return 'twelve'", SCRIPTARG_INT, nullptr, nullptr},
        {"return '12'", SCRIPTARG_INT, nullptr, nullptr},
        {"return 1e300", SCRIPTARG_INT, nullptr, nullptr},
        {"return 2.5", SCRIPTARG_FLOAT, nullptr, nullptr},
        {"return false", SCRIPTARG_BOOL, nullptr, nullptr},
        {"return nil", SCRIPTARG_BOOL, nullptr, nullptr},
        {"return io.stdout", SCRIPTARG_POINTER, nullptr, nullptr},
        {"return 1", 99, nullptr, nullptr},
        {"error('no handler')", SCRIPTARG_INT, "_TRACEBACK = 5", "_TRACEBACK = debug.traceback"},
        {"error('handler fails')", SCRIPTARG_INT, "_TRACEBACK = function() error('again') end",
         "_TRACEBACK = debug.traceback"},
        {"return 1", SCRIPTARG_INT, "NAME = nil", nullptr},
        {"return 1", SCRIPTARG_INT, "NAME = 7", nullptr},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body + std::string(c.setup ? std::string(" after ") + c.setup : ""));
        ++index;
        auto named = [&](const std::string& text, const std::string& name)
        {
            std::string out = text;
            for (size_t at = out.find("NAME"); at != std::string::npos; at = out.find("NAME"))
                out.replace(at, 4, name);
            return out;
        };
        // The outcome of a call of `name` with one argument: its result, what it printed
        // and its result cell.
        auto outcome = [&](const std::string& name)
        {
            if (c.setup)
                Run(named(c.setup, name));
            CScriptCall call(name.c_str(), c.expected);
            call.AddArg(CScriptArg(true));
            const bool ok = script.CallFunction(call);
            std::string out = TakeConsole();
            if (c.cleanup)
                Run(c.cleanup);
            return std::to_string(ok) + "|" + std::to_string(call.resultType) + "|" +
                   std::to_string(call.result.i) + "|" + out;
        };
        const std::string later = "Later" + std::to_string(index);
        const std::string first = "First" + std::to_string(index);
        const std::string source =
            std::string("function NAME(x) if not x then return 0 end ") + c.body + " end";
        Run(named(source, later));
        Run(named(source, first));
        CScriptCall warm(later.c_str(), SCRIPTARG_NONE);
        ASSERT_TRUE(script.CallFunction(warm));
        TakeConsole();
        const std::string once = outcome(first);
        std::string again = outcome(later);
        for (size_t at = again.find(later); at != std::string::npos; at = again.find(later))
            again.replace(at, later.size(), first);
        EXPECT_EQ(again, once);
        EXPECT_EQ(Top(), 0);
    }
}
